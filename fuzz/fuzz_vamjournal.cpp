// Fuzz target: a Vam journal from arbitrary bytes. The reader of the journal takes it (every
// saved range it gives lies inside the journal), then the journal lies beside a fixed bank,
// which carries the stamp the journal's header names, and the bank is opened: the journal is
// put back, kept aside or refused, and the bank never changes its size, nor any byte outside
// its period records and the stamp's place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "core/bytes.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "vam/vamfile.h"
#include "vam/vamjournal.h"

namespace {

// The bank: x (3 x 1) and m (2 x 2) over 1990-1991; its first stamp place is the last 16
// bytes of m's column-title file name.
std::vector<std::uint8_t> bankbytes() {
    VamTables t;
    t.header.firstDate = 1990;
    t.header.endDate = 1991;
    t.header.recordFloats = 7;
    t.header.elementTotal = 2;
    t.header.poolSize = 4;
    t.header.packedTotal = 0;
    t.header.dataStart = 104 + 146 + 4;
    t.names = {"x", "m"};
    t.sizes = {3, 4};
    t.rows = {3, 2};
    t.columns = {1, 2};
    t.lags = {0, 0};
    t.types = {'v', 'm'};
    t.rowStubs = {"r", "r"};
    t.columnStubs = {"", "c"};
    std::vector<std::uint8_t> b = encodevamtables(t);
    for (int k = 0; k < 2 * 7; ++k) {
        std::uint8_t f[4];
        bytes::putF32(f, static_cast<float>(k + 1));
        b.insert(b.end(), f, f + 4);
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        fuzzsupport::installQuietPlatform();
        fuzzsupport::workspaceFrom1990();
        return fuzzsupport::makeTempDir("/tmp/jexjournalfuzzXXXXXX");
    }();
    static const std::vector<std::uint8_t> made = bankbytes();
    constexpr std::int64_t dataStart = 104 + 146 + 4;
    constexpr std::int64_t stampPlace = dataStart - 16;

    // The reader alone, over memory.
    const VamJournalRead read = [&](std::int64_t pos, std::uint8_t* out, std::size_t n) {
        if (pos < 0 || static_cast<std::uint64_t>(pos) > size || n > size - static_cast<std::size_t>(pos))
            return false;
        if (n) std::memcpy(out, data + pos, n);
        return true;
    };
    const VamJournalContents c = readvamjournal(read, static_cast<std::int64_t>(size));
    for (const VamJournalContents::Saved& s : c.saved)
        if (s.at < 0 || static_cast<std::uint64_t>(s.at) + s.n > size || !c.files[s.number].named) std::abort();

    // Beside the bank, at its opening.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
    std::vector<std::uint8_t> bank = made;
    if (c.headerSize > 0 && c.bankStampAt == stampPlace)
        std::memcpy(bank.data() + stampPlace, c.stamp, vamStampSize);
    fuzzsupport::writefile(dir + "/bank.vam", bank.data(), bank.size());
    fuzzsupport::writefile(dir + "/bank.vam-journal", data, size);
    {
        VamFile opened((dir + "/bank").c_str());
        if (opened.isOpen() && platform::fileSize(opened.file()) != static_cast<long long>(made.size()))
            std::abort();
    }
    std::FILE* f = std::fopen((dir + "/bank.vam").c_str(), "rb");
    if (!f) std::abort();
    std::vector<std::uint8_t> now(made.size() + 1);
    const std::size_t n = std::fread(now.data(), 1, now.size(), f);
    std::fclose(f);
    if (n != made.size()) std::abort();
    for (std::int64_t k = 0; k < dataStart; ++k)
        if (now[k] != made[k] && !(k >= stampPlace && k < stampPlace + 16)) std::abort();
    return 0;
}
