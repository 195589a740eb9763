// The rollback journal of a Vam bank (its layout, and whose journal it is: vamjournal.h).
//
// What is written when. A change is the writes of one store, or of one command of the Vam
// gateway (VamChange, BankChange). In order:
// 1. Once, when first needed: the journal file, made new (O_EXCL, the bank's permissions), and
//    its header, never rewritten; between changes the file is that header, a kind-0 byte and
//    the records of earlier changes, whose pages the next change writes over. (Where none
//    can be made, one warning says so and the bank's writes go on unprotected.)
// 2. The change's first save (startChange): another journal's stamps cleared from the bank,
//    this journal's stamp written into the bank, a fresh salt drawn, and the bank with its
//    size (kind 1) the first of the records.
// 3. Each save, before its write: the present bytes of the ranges that change (read here, or
//    handed over by a caller that read them), a packed-matrix file stamped and then named
//    (kind 1) at its first save, the records written after the change's records so far in
//    one positioned write, then the change's first record (kind 3: the salt and the records'
//    new length) over its old bytes; only then does the caller write the new bytes. A range
//    saved once in a change is not saved again: its oldest bytes are the ones to put back.
// 4. The end of the outermost change (end): a failed change put back first; a kind-0 byte
//    written over the first record's kind (the file keeps its pages); then the stamps cleared. The element tables never go through the journal (vtitle,
//    setveclag and pmfile rewrite a field in place): a journal saving bytes of them is damage.
//
// Why a kill leaves every file whole. At every moment the journal holds no change, or the
// old bytes of every write the change has begun: a write begins only after the write of its
// records, and of the first record that counts them in, has returned. A kill in step 3
// leaves the last save's records cut short or whole, beyond the length the first record
// gives, or that first record (one write inside a page) old or new; either way none of the
// save's writes began, and its records hold bytes that still stand. The length in the first
// record, and checks seeded with the change's salt, keep records of an earlier change from
// passing for this one's, so a record within the length failing its check is damage, never
// a cut-short write. The order holds for a killed program through the kernel's page
// cache; for a crash of the system only with JexBank::syncWrites, which forces each journal
// write and stamp to the device before the write it protects (a save's records before the
// first record that counts them in), the files of a change (its new bytes, or what a failed
// change put back) before the kind-0 byte, and that byte before the stamps are cleared.
//
// On opening (recover: the lock held, the element tables read, the bank not yet used), every
// record is read and checked before anything is written. A journal of no change goes. A
// change whose files are the ones it names (name, size, stamp) is put back newest first
// (bytes that stand as saved are not written again, so a kill during the put-back only
// means it is done again), then cut back, the stamps cleared and the journal removed. One not
// this bank's, or damaged, is never removed and nothing of it is put back: it is renamed aside
// (<journal>.not-this-bank, .damaged). One that cannot be put back stays; the bank is refused.
#include "vam/vamjournal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <utility>

#include "banks/jexbank.h"
#include "core/bytes.h"
#include "core/printout.h"
#include "platform/files.h"
#include "platform/process.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

constexpr char journalMagic[4] = {'J', 'X', 'V', 'J'};
constexpr std::uint32_t journalVersion = 3;
// The version before: the journal was cut back after each change, so its records always ran
// to the end of the file (its first record held the salt alone).
constexpr std::uint32_t cutBackVersion = 2;
constexpr std::size_t headerFixed = 34;  // magic, version, stamp, its position, name length
constexpr std::size_t recordHead = 9;    // kind, body length, head check
constexpr std::size_t recordCheck = 8;
constexpr std::uint8_t kindNone = 0;
constexpr std::uint8_t kindFile = 1;
constexpr std::uint8_t kindSaved = 2;
constexpr std::uint8_t kindBegin = 3;
constexpr std::size_t fileBodyFixed = 1 + 8 + 8;  // number, size, stamp position
constexpr std::size_t savedBodyFixed = 1 + 8;     // number, position
constexpr std::size_t beginBody = 8 + 8;          // the salt, the length of the records after it
constexpr std::size_t beginRecord = recordHead + beginBody + recordCheck;
// The most bytes a change's records may hold (a length beyond is damage).
constexpr std::uint64_t maxChangeLength = std::uint64_t{1} << 56;
constexpr std::size_t maxNameLength = 4096;
constexpr int maxTargets = 255;
constexpr std::uint64_t stampSeed = 0x504d415453565a4aull;
// Saved bytes from this many up are written from the caller's memory rather than copied.
constexpr std::size_t outsideAtLeast = std::size_t{16} << 10;
// The room of the save buffer is not kept beyond this.
constexpr std::size_t keptRoom = std::size_t{4} << 20;
// Bytes read or put back at a time.
constexpr std::size_t chunk = std::size_t{1} << 20;

// The earlier layout: "JXVJ", u32 flags (1: the checks cover the saved bytes), u64 salt,
// u64 check of the 16 bytes before it; records of u8 kind, u32 body length, body, u64 check
// (of the kind, the length and the body; of a kind-2 record without its saved bytes unless
// flag 1), seeded with the salt; kind 1: u8 number, u64 device, u64 inode, i64 size, the
// absolute path; kind 2: u8 number, i64 position, the saved bytes. Records of an earlier
// change may follow the last whole one: the first that fails ends them.
namespace earlier {
constexpr std::size_t headerSize = 24;
constexpr std::size_t recordHead = 5;
constexpr std::size_t fileBodyFixed = 1 + 8 + 8 + 8;
}  // namespace earlier

std::uint64_t hashof(std::uint64_t seed, const std::uint8_t* p, std::size_t n) {
    return XXH3_64bits_withSeed(p, n, seed);
}

// A hash state on the stack, started with a seed. XXH3 compares the seed with the one the state
// held before and keeps its secret when they agree: a state never started must be cleared
// first, or stale bytes of the stack that happen to hold the same seed give another hash.
void startstate(XXH3_state_t& state, std::uint64_t seed) {
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset_withSeed(&state, seed);
}

std::uint32_t headcheck(const std::uint8_t* head, std::uint64_t seed) {
    return static_cast<std::uint32_t>(hashof(seed, head, 5));
}

// Salts and stamps: from a generator seeded afresh in each process (a forked child must not
// draw what its parent draws).
std::uint64_t nextsalt() {
    static std::mt19937_64 next;
    static std::int64_t seededIn = 0;
    if (seededIn != platform::processId()) {
        seededIn = platform::processId();
        next.seed(std::random_device{}() ^ (static_cast<std::uint64_t>(seededIn) << 32) ^
                  static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    return next();
}

std::string filename(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string systemerror() { return errno ? std::strerror(errno) : "the file ends before the bytes asked for"; }

std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<VamJournal>>& journals() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<VamJournal>> all;
    return all;
}

// Reads through a journal's bytes, hashing them in pieces; false when they cannot be read.
bool hashrange(const VamJournalRead& read, std::int64_t pos, std::size_t n, XXH3_state_t& state,
               std::vector<std::uint8_t>& buffer) {
    while (n > 0) {
        const std::size_t m = std::min(n, chunk);
        buffer.resize(m);
        if (!read(pos, buffer.data(), m)) return false;
        XXH3_64bits_update(&state, buffer.data(), m);
        pos += static_cast<std::int64_t>(m);
        n -= m;
    }
    return true;
}

using State = VamJournalContents::State;

VamJournalContents& damage(VamJournalContents& c, std::string why) {
    c.state = State::damaged;
    c.why = std::move(why);
    return c;
}

// The earlier layout's journal (its header read): every whole record up to the first that
// is cut short or fails its check.
VamJournalContents& readearlier(VamJournalContents& c, const VamJournalRead& read, std::int64_t size,
                                const std::uint8_t* header) {
    if (size < static_cast<std::int64_t>(earlier::headerSize)) return c;  // cut short: nothing
    const std::uint32_t flags = bytes::getU32(header + 4);
    if (bytes::getU64(header + 16) != hashof(0, header, 16))
        return damage(c, "its header fails its check");
    const bool bytesChecked = (flags & 1) != 0;
    const std::uint64_t salt = bytes::getU64(header + 8);
    std::int64_t pos = earlier::headerSize;
    std::vector<std::uint8_t> record, buffer;
    while (size - pos >= static_cast<std::int64_t>(earlier::recordHead + recordCheck)) {
        std::uint8_t head[earlier::recordHead];
        if (!read(pos, head, sizeof head)) break;
        const std::uint8_t kind = head[0];
        const std::uint32_t n = bytes::getU32(head + 1);
        if (kind == kindFile ? n <= earlier::fileBodyFixed || n > earlier::fileBodyFixed + maxNameLength
                             : kind == kindSaved ? n <= savedBodyFixed : true)
            break;
        if (static_cast<std::int64_t>(n) > size - pos - static_cast<std::int64_t>(earlier::recordHead + recordCheck))
            break;
        const std::size_t fixed = kind == kindFile ? n : savedBodyFixed;
        record.resize(earlier::recordHead + fixed);
        std::uint8_t check[recordCheck];
        if (!read(pos, record.data(), record.size()) ||
            !read(pos + static_cast<std::int64_t>(earlier::recordHead + n), check, recordCheck))
            break;
        XXH3_state_t state;
        startstate(state, salt);
        XXH3_64bits_update(&state, record.data(), record.size());
        if (kind == kindSaved && bytesChecked &&
            !hashrange(read, pos + static_cast<std::int64_t>(record.size()), n - savedBodyFixed, state, buffer))
            break;
        if (bytes::getU64(check) != XXH3_64bits_digest(&state)) break;
        const std::uint8_t* body = record.data() + earlier::recordHead;
        if (kind == kindFile) {
            VamJournalContents::File& f = c.files[body[0]];
            f.named = true;
            f.device = bytes::getU64(body + 1);
            f.inode = bytes::getU64(body + 9);
            f.size = static_cast<std::int64_t>(bytes::getU64(body + 17));
            f.name.assign(reinterpret_cast<const char*>(body) + earlier::fileBodyFixed, n - earlier::fileBodyFixed);
        } else if (const VamJournalContents::File& f = c.files[body[0]]; f.named) {
            // A range outside its file as the journal found it is left out, as that layout did.
            const auto at = static_cast<std::int64_t>(bytes::getU64(body + 1));
            if (at >= 0 && at <= f.size && static_cast<std::int64_t>(n - savedBodyFixed) <= f.size - at)
                c.saved.push_back({body[0], at, pos + static_cast<std::int64_t>(earlier::recordHead + savedBodyFixed),
                                   n - savedBodyFixed});
        }
        pos += static_cast<std::int64_t>(earlier::recordHead + n + recordCheck);
    }
    if (!c.saved.empty()) c.state = State::earlier;
    return c;
}

}  // namespace

std::string nonamecause(std::FILE* f, const std::string& path) {
    // A file with no name left would take the write and lose it when it is closed.
    platform::FileFacts facts;
    if (!f || !platform::fileFacts(f, facts) || facts.links > 0) return "";
    return path + " has no name left: it, or its folder, was removed or moved to another file system while the "
                  "bank was open, and what is written into it is lost";
}

bool isvamstamp(const std::uint8_t* bytes) {
    return bytes::getU64(bytes + 8) == hashof(stampSeed, bytes, 8);
}

VamJournalContents readvamjournal(const VamJournalRead& read, std::int64_t size) {
    VamJournalContents c;
    if (size <= 0) return c;
    std::uint8_t start[earlier::headerSize] = {};
    const std::size_t first = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof start));
    if (!read(0, start, first)) return damage(c, "it cannot be read");
    if (std::memcmp(start, journalMagic, std::min<std::size_t>(first, 4)) != 0) {
        // The earlier layout's journal holding no change begins with its header cleared.
        if (first == earlier::headerSize &&
            std::all_of(start, start + earlier::headerSize, [](std::uint8_t b) { return b == 0; }))
            return c;
        c.state = State::notJournal;
        c.why = "it does not begin as a journal does";
        return c;
    }
    if (first < 8) return c;  // its header cut short: nothing after it was written
    const std::uint32_t version = bytes::getU32(start + 4);
    if (version == 0 || version == 1) return readearlier(c, read, size, start);
    if (version != journalVersion && version != cutBackVersion) {
        c.state = State::notJournal;
        c.why = "it is a journal of an unknown version (" + std::to_string(version) + ")";
        return c;
    }
    if (size < static_cast<std::int64_t>(headerFixed)) return c;
    std::vector<std::uint8_t> header(headerFixed);
    if (!read(0, header.data(), headerFixed)) return damage(c, "its header cannot be read");
    const std::size_t nameLength = bytes::getU16(header.data() + 32);
    if (nameLength == 0 || nameLength > maxNameLength) return damage(c, "its header names no bank");
    const std::int64_t headerSize = static_cast<std::int64_t>(headerFixed + nameLength + recordCheck);
    if (size < headerSize) return c;
    header.resize(static_cast<std::size_t>(headerSize));
    if (!read(0, header.data(), header.size())) return damage(c, "its header cannot be read");
    const std::uint64_t headerCheck = bytes::getU64(header.data() + headerFixed + nameLength);
    if (headerCheck != hashof(0, header.data(), headerFixed + nameLength))
        return damage(c, "its header fails its check");
    std::memcpy(c.stamp, header.data() + 8, vamStampSize);
    c.bankStampAt = static_cast<std::int64_t>(bytes::getU64(header.data() + 24));
    c.bankName.assign(reinterpret_cast<const char*>(header.data()) + headerFixed, nameLength);
    c.headerSize = headerSize;
    if (!isvamstamp(c.stamp) || c.bankStampAt < 0 || c.bankName.find('/') != std::string::npos ||
        c.bankName.find('\0') != std::string::npos || c.bankName == "." || c.bankName == "..")
        return damage(c, "its header holds what no journal holds");

    // Where the change's records end: at the end of the file in a journal that was cut back
    // after each change; where the first record says in one whose pages are written over
    // from change to change (what follows is an earlier change's, or a save whose write a
    // kill cut short: its writes never began).
    const bool cutBack = version == cutBackVersion;
    std::int64_t end = size;
    std::int64_t pos = headerSize;
    std::uint64_t salt = 0;
    bool begun = false;
    std::vector<std::uint8_t> body, buffer;
    while (pos < end) {
        // No change: a kind-0 byte stands where the first record goes.
        std::uint8_t first = 0;
        if (!begun && read(pos, &first, 1) && first == kindNone) break;
        if (size - pos < static_cast<std::int64_t>(recordHead)) {
            c.cutShort = true;
            break;
        }
        std::uint8_t head[recordHead];
        if (!read(pos, head, recordHead)) return damage(c, "a record cannot be read");
        const std::uint8_t kind = head[0];
        const std::uint64_t seed = begun ? salt : headerCheck;
        const std::string where = "the record at byte " + std::to_string(pos);
        if (bytes::getU32(head + 5) != headcheck(head, seed)) return damage(c, where + " fails its check");
        const std::uint32_t n = bytes::getU32(head + 1);
        const bool fits = !begun ? kind == kindBegin && n == (cutBack ? beginBody - 8 : beginBody)
                                 : kind == kindFile   ? n > fileBodyFixed && n <= fileBodyFixed + maxNameLength
                                 : kind == kindSaved  ? n > savedBodyFixed
                                                      : false;
        if (!fits) return damage(c, where + " is of no kind a journal holds there");
        if (static_cast<std::int64_t>(n) > size - pos - static_cast<std::int64_t>(recordHead + recordCheck)) {
            c.cutShort = true;
            break;
        }
        if (static_cast<std::int64_t>(n) > end - pos - static_cast<std::int64_t>(recordHead + recordCheck))
            return damage(c, where + " runs past the end its change's first record gives");
        const std::size_t kept = kind == kindSaved ? savedBodyFixed : n;
        body.resize(kept);
        std::uint8_t check[recordCheck];
        if (!read(pos + static_cast<std::int64_t>(recordHead), body.data(), kept) ||
            !read(pos + static_cast<std::int64_t>(recordHead + n), check, recordCheck))
            return damage(c, where + " cannot be read");
        XXH3_state_t state;
        startstate(state, seed);
        XXH3_64bits_update(&state, head, recordHead);
        XXH3_64bits_update(&state, body.data(), kept);
        if (n > kept && !hashrange(read, pos + static_cast<std::int64_t>(recordHead + kept), n - kept, state, buffer))
            return damage(c, where + " cannot be read");
        if (bytes::getU64(check) != XXH3_64bits_digest(&state)) return damage(c, where + " fails its check");
        if (kind == kindBegin) {
            salt = bytes::getU64(body.data());
            begun = true;
            if (!cutBack) {
                const std::uint64_t length = bytes::getU64(body.data() + 8);
                if (length == 0 || length > maxChangeLength)
                    return damage(c, where + " gives its change a length no change has");
                end = pos + static_cast<std::int64_t>(beginRecord + length);
                c.countedEnd = end;
            }
        } else if (kind == kindFile) {
            VamJournalContents::File& f = c.files[body[0]];
            if (f.named) return damage(c, where + " names a file a second time");
            f.named = true;
            f.size = static_cast<std::int64_t>(bytes::getU64(body.data() + 1));
            f.stampAt = static_cast<std::int64_t>(bytes::getU64(body.data() + 9));
            f.name.assign(reinterpret_cast<const char*>(body.data()) + fileBodyFixed, n - fileBodyFixed);
            if (f.size < 0 || f.stampAt < 0 || f.name.find('\0') != std::string::npos ||
                (body[0] == 0) != (f.name == c.bankName && f.name.find('/') == std::string::npos))
                return damage(c, where + " names a file no journal names");
        } else {
            const int number = body[0];
            const auto at = static_cast<std::int64_t>(bytes::getU64(body.data() + 1));
            if (!c.files[number].named) return damage(c, where + " saves bytes of a file no record named");
            if (at < 0 || at > c.files[number].size ||
                static_cast<std::int64_t>(n - savedBodyFixed) > c.files[number].size - at)
                return damage(c, where + " saves bytes outside its file");
            c.saved.push_back({number, at, pos + static_cast<std::int64_t>(recordHead + savedBodyFixed),
                               n - savedBodyFixed});
        }
        pos += static_cast<std::int64_t>(recordHead + n + recordCheck);
    }
    if (!c.saved.empty()) c.state = State::whole;
    return c;
}

// ---- the journal of a bank ----

std::string VamJournal::pathFor(const std::string& bankPath) {
    return platform::resolveLinks(bankPath) + "-journal";
}

std::shared_ptr<VamJournal> VamJournal::of(std::FILE* bank, const platform::Folder& folder, const std::string& name,
                                           Bank places) {
    std::uint64_t device = 0, inode = 0;
    if (!platform::fileIdentity(bank, device, inode)) return nullptr;
    auto& all = journals();
    const auto key = std::make_pair(device, inode);
    if (auto it = all.find(key); it != all.end())
        if (auto shared = it->second.lock()) return shared;
    std::FILE* own = platform::duplicateFile(bank);
    if (!own) return nullptr;
    std::shared_ptr<VamJournal> made(new VamJournal(folder, name, own, device, inode, std::move(places)));
    all[key] = made;
    return made;
}

VamJournal::VamJournal(const platform::Folder& folder, std::string name, std::FILE* bank, std::uint64_t device,
                       std::uint64_t inode, Bank places)
    : folder_(folder),
      bankIn_(name),
      name_(platform::resolveLinks(folder, name) + "-journal"),
      path_(folder.shown(name_)),
      bankPath_(platform::fullPath(folder, name)),
      bankName_(filename(bankPath_)),
      bank_(bank),
      device_(device),
      inode_(inode),
      places_(std::move(places)) {}

VamJournal::~VamJournal() {
    auto& all = journals();
    if (auto it = all.find(std::make_pair(device_, inode_)); it != all.end() && it->second.expired())
        all.erase(it);
    if (file_) {
        std::fclose(file_);
        // A journal still holding a change (one that could not be ended) stays for the next
        // opening to put back.
        if (length_ == 0 && !changeStarted_) {
            platform::removeFile(folder_, name_);
            if (JexBank::syncWrites) platform::syncFolderOf(folder_, name_);
        }
    }
    if (bank_) std::fclose(bank_);
}

void VamJournal::noteFailure(const std::string& what) { failure_ = what + ": " + systemerror(); }

std::string VamJournal::folderPath() const {
    return std::filesystem::path(platform::fullPath(folder_, name_)).parent_path().string();
}

// ---- the opening ----

namespace {

// Clears the stamp `stamp` where a file holds it; false when it is there and stays.
bool clearstamp(std::FILE* f, std::int64_t at, const std::uint8_t* stamp) {
    std::uint8_t there[vamStampSize];
    if (!f || at <= 0 || !platform::readAt(f, at, there, sizeof there) ||
        std::memcmp(there, stamp, vamStampSize) != 0)
        return true;
    const std::uint8_t zeros[vamStampSize] = {};
    return platform::writeAt(f, at, zeros, sizeof zeros, JexBank::syncWrites);
}

bool clearstampof(const std::string& path, std::int64_t at, const std::uint8_t* stamp) {
    if (platform::pathKind(path) != platform::PathKind::file) return true;
    std::FILE* f = platform::openOwnFile(path, "r+b");
    const bool ok = clearstamp(f, at, stamp);
    if (f) std::fclose(f);
    return ok;
}

bool holdsstamp(std::FILE* f, std::int64_t at, const std::uint8_t* stamp) {
    std::uint8_t there[vamStampSize];
    return platform::readAt(f, at, there, sizeof there) && std::memcmp(there, stamp, vamStampSize) == 0;
}

}  // namespace

VamRecovery VamJournal::recover() {
    VamRecovery r;
    if (active() || file_) return r;  // this program is writing the bank: nothing was left
    switch (platform::pathKind(folder_, name_)) {
    case platform::PathKind::none: return r;
    case platform::PathKind::file: break;
    default:
        r.outcome = VamRecovery::Outcome::folder;
        return r;
    }
    std::FILE* j = platform::openExistingNoFollow(folder_, name_);
    if (!j) {
        r.outcome = VamRecovery::Outcome::failed;
        r.why = "it cannot be read (" + systemerror() + ")";
        return r;
    }
    const VamJournalRead read = [j](std::int64_t pos, std::uint8_t* out, std::size_t n) {
        return platform::readAt(j, pos, out, n);
    };
    const VamJournalContents c = readvamjournal(read, platform::fileSize(j));
    auto isbank = [&](int number) {
        const VamJournalContents::File& f = c.files[number];
        return c.state == State::earlier ? f.device == device_ && f.inode == inode_ : number == 0;
    };
    // (A file of the earlier layout named by this bank's path counts as the bank in what is
    // said, whatever file stands there now.)
    for (const VamJournalContents::Saved& s : c.saved) {
        const VamJournalContents::File& f = c.files[s.number];
        const bool bank = isbank(s.number) || (c.state == State::earlier && f.name == bankPath_);
        r.ranges.push_back({bank ? std::string() : f.name, s.pos, static_cast<std::int64_t>(s.n)});
    }
    // The stamps of a journal whose header was read: of the bank, of the packed files its
    // change named and of the bank's other packed files (a change stamps a packed file before
    // a record names it).
    auto clearstamps = [&] {
        if (c.headerSize == 0) return;
        if (c.bankName == bankName_) clearstamp(bank_, c.bankStampAt, c.stamp);
        for (int k = 1; k <= maxTargets; ++k)
            if (c.files[k].named && c.files[k].stampAt > 0)
                clearstampof((std::filesystem::path(folderPath()) / c.files[k].name).string(), c.files[k].stampAt, c.stamp);
        for (const std::string& p : places_.packedFiles) clearstampof(p, packedStampAt, c.stamp);
    };
    auto keepaside = [&](const char* suffix, std::string why) {
        std::fclose(j);
        clearstamps();
        r.outcome = VamRecovery::Outcome::keptAside;
        r.why = std::move(why);
        r.moreUnread = c.state == State::damaged || c.state == State::notJournal;
        r.damaged = std::strcmp(suffix, ".damaged") == 0;
        r.keptAs = keepAside(folder_, name_, suffix, r.movedWhy);
        return r;
    };
    if (c.state == State::notJournal) return keepaside(".damaged", c.why);
    // No store writes the bank's element tables through the journal.
    for (const VamJournalContents::Saved& s : c.saved)
        if (isbank(s.number) && s.pos < places_.recordsAt)
            return keepaside(".damaged", "it saves bytes of the bank's element tables");
    if (c.state == State::damaged) return keepaside(".damaged", c.why);
    if (c.state == State::empty) {
        // Nothing whole to put back. A journal that holds no record at all is left by a change
        // that ended, or by one killed before its first write: it goes. One cut inside its
        // header or its first record while the bank carries the stamp of a change (its own;
        // any, when its header cannot be read) cannot tell what was written: a kill leaves
        // the journal's records in the system before any write they protect, but a crash of
        // the system may keep the writes and lose the records. It is kept aside as damaged
        // and the bank said to be perhaps incomplete. One cut so beside a bank that does not
        // carry its stamp is another bank's: kept aside, the bank left as it is.
        const std::int64_t size = platform::fileSize(j);
        const bool headerRead = c.headerSize > 0;
        const bool cut = headerRead ? c.cutShort : true;  // (unread: empty, or cut inside it)
        const bool ownName = headerRead && c.bankName == bankName_;
        if (headerRead) {
            r.stampHeld = ownName && c.bankStampAt > 0 && holdsstamp(bank_, c.bankStampAt, c.stamp);
        } else {
            for (std::int64_t at : places_.stampPlaces) {
                std::uint8_t there[vamStampSize];
                if (platform::readAt(bank_, at, there, sizeof there) && isvamstamp(there)) r.stampHeld = true;
            }
        }
        const std::string where = size == 0 ? std::string("it is empty")
                                             : "it ends at byte " + std::to_string(size) + ", inside its " +
                                                   (headerRead ? "first record" : "header");
        // (A bank without room for a stamp cannot tell: its own name is enough.)
        if (cut && (r.stampHeld || (ownName && c.bankStampAt == 0))) {
            keepaside(".damaged", where);
            r.outcome = VamRecovery::Outcome::noWholeRecord;
            return r;
        }
        if (cut && headerRead) {
            keepaside(".not-this-bank", where + ", and " + bankName_ + " does not carry its stamp");
            r.bankUntouched = true;
            return r;
        }
        std::fclose(j);
        clearstamps();
        platform::removeFile(folder_, name_);
        if (JexBank::syncWrites) platform::syncFolderOf(folder_, name_);
        return r;
    }

    // The files the change wrote, each checked to be the one the journal names.
    std::vector<std::FILE*> files(maxTargets + 1, nullptr);
    auto closeall = [&] {
        for (std::FILE*& f : files) {
            if (f && f != bank_) std::fclose(f);
            f = nullptr;
        }
    };
    std::string mismatch;
    if (c.state == State::whole && c.bankName != bankName_)
        mismatch = "it was written for " + c.bankName + ", not for " + bankName_;
    for (int k = 0; k <= maxTargets && mismatch.empty(); ++k) {
        const VamJournalContents::File& f = c.files[k];
        if (!f.named) continue;
        if (c.state == State::earlier) {
            // By absolute path and identity, as the earlier layout names its files; the bank
            // always through this opening's own stream.
            if (isbank(k)) {
                files[k] = bank_;
            } else if (platform::pathKind(f.name) == platform::PathKind::file) {
                files[k] = platform::openOwnFile(f.name, "r+b");
                std::uint64_t d = 0, i = 0;
                if (files[k] && (!platform::fileIdentity(files[k], d, i) || d != f.device || i != f.inode)) {
                    std::fclose(files[k]);
                    files[k] = nullptr;
                }
            }
            if (!files[k] || platform::fileSize(files[k]) != f.size)
                mismatch = "it was written by an earlier version for " + f.name + " as it was then";
            continue;
        }
        if (k == 0) {
            files[k] = bank_;
        } else {
            const std::string path = (std::filesystem::path(folderPath()) / f.name).string();
            if (platform::pathKind(path) == platform::PathKind::file) files[k] = platform::openOwnFile(path, "r+b");
        }
        if (!files[k]) {
            mismatch = "the file " + f.name + " it names is not there";
        } else if (platform::fileSize(files[k]) != f.size) {
            mismatch = f.name + " is not of the size it had";
        } else if (f.stampAt > 0 && !holdsstamp(files[k], f.stampAt, c.stamp)) {
            mismatch = f.name + " does not carry its stamp (another session has written it since, or it is another file)";
        }
    }
    if (!mismatch.empty()) {
        closeall();
        return keepaside(".not-this-bank", mismatch);
    }
    // This bank's journal, but shorter than its first record counts: the records lost may
    // have protected writes that were made (a kill never leaves this; a crash of the system
    // that kept the bank's writes and lost the journal's can). Putting back the records left
    // would leave the element part old, part new, as if whole: nothing is put back.
    if (c.cutShort && c.countedEnd > 0) {
        closeall();
        VamRecovery kept = keepaside(".damaged", "it holds " + std::to_string(platform::fileSize(j)) +
                                                     " bytes, but its first record counts records up to byte " +
                                                     std::to_string(c.countedEnd));
        kept.moreUnread = true;  // the records lost may name other elements
        return kept;
    }
    std::string why;
    bool ok = putBack(c, j, files, why);
    if (ok && JexBank::syncWrites)
        for (std::FILE* f : files)
            if (f && !platform::flushFile(f, true)) ok = false;
    closeall();
    if (!ok) {
        std::fclose(j);
        r.outcome = VamRecovery::Outcome::failed;
        r.why = why;
        return r;
    }
    // Put back: the journal now holds nothing (cut back to its header first, so that a kill
    // before the stamps are cleared leaves a journal of no change), then it goes.
    if (c.headerSize > 0 && platform::truncateFile(j, c.headerSize) && JexBank::syncWrites)
        platform::flushFile(j, true);
    std::fclose(j);
    clearstamps();
    platform::removeFile(folder_, name_);
    if (JexBank::syncWrites) platform::syncFolderOf(folder_, name_);
    r.outcome = VamRecovery::Outcome::putBack;
    return r;
}

std::string VamJournal::keepAside(const platform::Folder& folder, const std::string& path, const char* suffix,
                                  std::string& why) {
    for (int n = 1; n <= 99; ++n) {
        const std::string name = path + suffix + (n == 1 ? std::string() : "." + std::to_string(n));
        if (platform::renameNoReplace(folder, path, name)) {
            if (JexBank::syncWrites) platform::syncFolderOf(folder, path);
            return folder.shown(name);
        }
        if (errno != EEXIST) break;
    }
    why = systemerror();
    return "";
}

// Puts back the saved ranges, newest first, into the files by number (checked to be the
// journal's own): every record of the journal was checked before. Bytes that stand as saved
// are not written again (a write the failure stopped before it began needs nothing); a range
// that cannot be put back does not stop the others.
bool VamJournal::putBack(const VamJournalContents& c, std::FILE* journal, const std::vector<std::FILE*>& files,
                         std::string& why) {
    bool ok = true;
    std::vector<std::uint8_t> old, now;
    for (auto it = c.saved.rbegin(); it != c.saved.rend(); ++it) {
        std::FILE* f = files[static_cast<std::size_t>(it->number)];
        const std::string& name = c.files[it->number].name;
        if (!f) {
            why = "cannot write " + name;
            ok = false;
            continue;
        }
        for (std::size_t done = 0; done < it->n;) {
            const std::size_t m = std::min(it->n - done, chunk);
            const std::int64_t at = it->pos + static_cast<std::int64_t>(done);
            old.resize(m);
            now.resize(m);
            if (!platform::readAt(journal, it->at + static_cast<std::int64_t>(done), old.data(), m) ||
                !((platform::readAt(f, at, now.data(), m) && now == old) ||
                  platform::writeAt(f, at, old.data(), m, false))) {
                why = "cannot put back " + std::to_string(it->n) + " bytes of " + name + " (" + systemerror() + ")";
                ok = false;
            }
            done += m;
        }
    }
    return ok;
}

// ---- changes ----

void VamJournal::begin() {
    if (depth_++ == 0) {
        failed_ = false;
        targets_.clear();
        saved_.clear();
    }
}

bool VamJournal::end(bool failed) {
    if (depth_ == 0) return false;
    failed_ = failed_ || failed;
    if (--depth_ > 0) return true;
    bool ok = true;
    if (changeStarted_) {
        if (length_ > 0 && failed_) {
            const VamJournalRead read = [this](std::int64_t pos, std::uint8_t* out, std::size_t n) {
                return platform::readAt(file_, pos, out, n);
            };
            const VamJournalContents c = readvamjournal(read, headerSize_ + static_cast<std::int64_t>(beginRecord) + length_);
            std::vector<std::FILE*> files(maxTargets + 1, nullptr);
            files[0] = bank_;
            for (std::size_t k = 1; k < targets_.size(); ++k)
                files[k] = platform::openOwnFile(targets_[k].path, "r+b");
            std::string why;
            ok = c.state == State::whole && putBack(c, file_, files, why);
            // What was put back reaches the disk before the journal that holds it is emptied.
            if (ok && JexBank::syncWrites)
                for (std::FILE* f : files)
                    if (f && !platform::flushFile(f, true)) ok = false;
            for (std::size_t k = 1; k < files.size(); ++k)
                if (files[k]) std::fclose(files[k]);
            if (!ok) failure_ = why.empty() ? "the journal " + path_ + " cannot be read back" : why;
        } else if (length_ > 0 && JexBank::syncWrites) {
            ok = syncTargets();
        }
        // A kind-0 byte where the first record stands: the journal holds nothing to put back,
        // the change stands (or was undone). Its records stay where they are, and the next
        // change writes over their pages. Written to the disk (under syncWrites) before the
        // stamps go: a crash between the two leaves a journal of no change, never one whose
        // stamps are gone from the files it names.
        if (ok) {
            const std::uint8_t none = kindNone;
            ok = platform::writeAt(file_, headerSize_, &none, 1, JexBank::syncWrites);
            if (!ok) noteFailure("cannot empty " + path_);
        }
        if (ok) {
            length_ = 0;
            changeStarted_ = false;
            endStamps();
        } else {
            // The journal keeps the change (and the files their stamps) for the next opening
            // to put back; this program writes nothing more into the bank.
            stuck_ = true;
        }
    }
    targets_.clear();
    saved_.clear();
    failed_ = false;
    return ok;
}

void VamJournal::endStamps() {
    if (stampAt_ > 0) clearstamp(bank_, stampAt_, stamp_);
    for (std::size_t k = 1; k < targets_.size(); ++k)
        if (targets_[k].stampAt > 0) clearstampof(targets_[k].path, targets_[k].stampAt, stamp_);
}

bool VamJournal::syncTargets() {
    bool ok = platform::flushFile(bank_, true);
    for (std::size_t k = 1; k < targets_.size(); ++k) {
        std::FILE* f = platform::openOwnFile(targets_[k].path, "rb");
        if (!f || !platform::flushFile(f, true)) ok = false;
        if (f) std::fclose(f);
    }
    return ok;
}

bool VamJournal::makeFile() {
    // Only beside the bank: a folder that no longer holds it (one that could not be held, and
    // has moved) gets no journal.
    if (!platform::namesFile(folder_, bankIn_, bank_)) {
        errno = ENOENT;
        return false;
    }
    file_ = platform::createNew(folder_, name_, 0666);
    if (!file_) return false;
    // The journal holds the bank's values: it takes the bank's permissions.
    platform::copyPermissions(bank_, file_);
    std::mt19937_64 next(nextsalt());
    bytes::putU64(stamp_, next());
    bytes::putU64(stamp_ + 8, hashof(stampSeed, stamp_, 8));
    stampAt_ = places_.stampPlaces.empty() ? 0 : places_.stampPlaces.front();
    std::vector<std::uint8_t> header(headerFixed);
    std::memcpy(header.data(), journalMagic, 4);
    bytes::putU32(header.data() + 4, journalVersion);
    std::memcpy(header.data() + 8, stamp_, vamStampSize);
    bytes::putU64(header.data() + 24, static_cast<std::uint64_t>(stampAt_));
    bytes::putU16(header.data() + 32, static_cast<std::uint16_t>(bankName_.size()));
    header.insert(header.end(), bankName_.begin(), bankName_.end());
    headerCheck_ = hashof(0, header.data(), header.size());
    header.resize(header.size() + recordCheck);
    bytes::putU64(header.data() + header.size() - recordCheck, headerCheck_);
    headerSize_ = static_cast<std::int64_t>(header.size());
    if (!platform::writeAt(file_, 0, header.data(), header.size(), JexBank::syncWrites)) {
        const int saved = errno;
        std::fclose(file_);
        file_ = nullptr;
        platform::removeFile(folder_, name_);
        errno = saved;
        return false;
    }
    if (JexBank::syncWrites) platform::syncFolderOf(folder_, name_);
    length_ = 0;
    return true;
}

// The start of a change, at its first save: another journal's stamps cleared, the bank
// stamped, then the first records in `out` (the change's salt, the bank named).
bool VamJournal::startChange(JournalBuffer& out) {
    changeStarted_ = true;
    length_ = 0;
    const std::uint8_t zeros[vamStampSize] = {};
    for (std::int64_t at : foreign_) {
        std::uint8_t there[vamStampSize];
        if (platform::readAt(bank_, at, there, sizeof there) && isvamstamp(there) &&
            !platform::writeAt(bank_, at, zeros, sizeof zeros, JexBank::syncWrites)) {
            noteFailure("cannot write " + bankPath_);
            return false;
        }
    }
    foreign_.clear();
    if (stampAt_ > 0 && !platform::writeAt(bank_, stampAt_, stamp_, vamStampSize, JexBank::syncWrites)) {
        noteFailure("cannot write " + bankPath_);
        return false;
    }
    // A fresh salt seeds the checks of this change's records (its first record, which gives
    // the salt, is written after each save's records: writeBegin).
    salt_ = nextsalt();
    std::uint8_t fixed[fileBodyFixed];
    fixed[0] = 0;
    bytes::putU64(fixed + 1, static_cast<std::uint64_t>(platform::fileSize(bank_)));
    bytes::putU64(fixed + 9, static_cast<std::uint64_t>(stampAt_));
    append(out, kindFile, fixed, fileBodyFixed, reinterpret_cast<const std::uint8_t*>(bankName_.data()),
           bankName_.size());
    targets_.assign(1, Target{device_, inode_, bankPath_, stampAt_});
    return true;
}

// Writes the change's first record where it stands, after the header: the salt, and the
// length of the records after it. 33 bytes in the journal's first page (a bank's file name is
// at most 255 bytes), so a kill leaves the old record or the new one, never a mix.
bool VamJournal::writeBegin(std::int64_t length) {
    std::uint8_t at[beginRecord];
    at[0] = kindBegin;
    bytes::putU32(at + 1, static_cast<std::uint32_t>(beginBody));
    bytes::putU32(at + 5, headcheck(at, headerCheck_));
    bytes::putU64(at + recordHead, salt_);
    bytes::putU64(at + recordHead + 8, static_cast<std::uint64_t>(length));
    bytes::putU64(at + recordHead + beginBody, hashof(headerCheck_, at, recordHead + beginBody));
    return platform::writeAt(file_, headerSize_, at, sizeof at, JexBank::syncWrites);
}

// Appends a record to `out`: its kind, the length of its body, its head check, the body
// (`fixed`, then `n` bytes from `data`, or read from `f` at `pos` when data is null), and its
// check over all of them. False when the bytes could not be read.
bool VamJournal::append(JournalBuffer& out, std::uint8_t kind, const std::uint8_t* fixed,
                        std::size_t fixedSize, const std::uint8_t* data, std::size_t n, std::FILE* f,
                        std::int64_t pos) {
    const std::size_t start = out.size();
    const std::size_t body = fixedSize + n;
    // The record's head and fixed part in `out`, with room for `inlineBytes` of the saved
    // bytes and the check.
    auto head = [&](std::size_t inlineBytes) {
        const std::size_t end = start + recordHead + fixedSize + inlineBytes + recordCheck;
        if (out.capacity() < end) out.reserve(std::max(end, 2 * out.capacity()));
        out.resize(end);
        std::uint8_t* at = out.data() + start;
        at[0] = kind;
        bytes::putU32(at + 1, static_cast<std::uint32_t>(body));
        bytes::putU32(at + 5, headcheck(at, salt_));
        if (fixedSize) std::memcpy(at + recordHead, fixed, fixedSize);
        return at;
    };
    // Large saved bytes that the caller holds are written from where they are (a period of a
    // matrix is a megabyte and more): the record's other bytes go in `out`, and the write
    // puts the saved bytes between them.
    if (data && n >= outsideAtLeast) {
        std::uint8_t* at = head(0);
        XXH3_state_t state;
        startstate(state, salt_);
        XXH3_64bits_update(&state, at, recordHead + fixedSize);
        XXH3_64bits_update(&state, data, n);
        bytes::putU64(at + recordHead + fixedSize, XXH3_64bits_digest(&state));
        outside_.push_back({start + recordHead + fixedSize, data, n});
        return true;
    }
    std::uint8_t* at = head(n);
    std::uint8_t* bytesAt = at + recordHead + fixedSize;
    if (data) {
        if (n) std::memcpy(bytesAt, data, n);
    } else if (n && !platform::readAt(f, pos, bytesAt, n)) {
        out.resize(start);
        return false;
    }
    bytes::putU64(at + recordHead + body, hashof(salt_, at, recordHead + body));
    return true;
}

int VamJournal::targetFor(std::FILE* f, const std::string& path, JournalBuffer& out) {
    std::uint64_t device = 0, inode = 0;
    if (!platform::fileIdentity(f, device, inode)) return -1;
    for (std::size_t k = 0; k < targets_.size(); ++k)
        if (targets_[k].device == device && targets_[k].inode == inode) return static_cast<int>(k);
    if (static_cast<int>(targets_.size()) > maxTargets) return -1;
    // A packed-matrix file: stamped (where its matrix name leaves the room free) before a
    // record names it, by its path from the journal's folder.
    const std::string where = platform::fullPath(path);
    std::int64_t stampAt = 0;
    std::uint8_t name[72];
    if (platform::fileSize(f) >= 119 && platform::readAt(f, 0, name, sizeof name) &&
        std::memchr(name, 0, packedStampAt) != nullptr &&
        (std::all_of(name + packedStampAt, name + 72, [](std::uint8_t b) { return b == 0; }) ||
         isvamstamp(name + packedStampAt))) {
        if (!platform::writeAt(f, packedStampAt, stamp_, vamStampSize, JexBank::syncWrites)) {
            noteFailure("cannot write " + path);
            return -1;
        }
        stampAt = packedStampAt;
    }
    const int number = static_cast<int>(targets_.size());
    targets_.push_back({device, inode, where, stampAt});
    const std::string relative = std::filesystem::path(where).lexically_relative(folderPath()).string();
    std::uint8_t fixed[fileBodyFixed];
    fixed[0] = static_cast<std::uint8_t>(number);
    bytes::putU64(fixed + 1, static_cast<std::uint64_t>(platform::fileSize(f)));
    bytes::putU64(fixed + 9, static_cast<std::uint64_t>(stampAt));
    append(out, kindFile, fixed, fileBodyFixed, reinterpret_cast<const std::uint8_t*>(relative.data()),
           relative.size());
    return number;
}

bool VamJournal::save(std::FILE* f, const std::string& path, const std::vector<Range>& ranges) {
    if (!active() || !f) return false;
    if (std::string lost = nonamecause(f, path); !lost.empty()) {
        failure_ = std::move(lost);
        return false;
    }
    if (stuck_) {
        failure_ = "the journal " + path_ + " holds a change that could not be put back";
        return false;
    }
    JournalBuffer& out = out_;
    out.clear();  // keeps its room
    outside_.clear();
    const bool first = !changeStarted_;
    if (first) {
        if (!file_ && cannotMake_) return true;
        if (!file_ && !makeFile()) {
            // No journal can be made beside the bank (a folder that may not be written, say):
            // its stores go on as before, unprotected, rather than fail.
            cannotMake_ = true;
            printout("Warning:  the journal %s cannot be made (%s); stores into %s are not "
                     "protected from a program killed while it writes.\n",
                     path_.c_str(), std::strerror(errno), bankPath_.c_str());
            return true;
        }
        if (!startChange(out)) return false;
    }
    const std::size_t knownTargets = targets_.size();
    auto failed = [&] {
        // A file named only in what was not written is named again by the next save; its
        // stamp (if it got one) is cleared when the change ends.
        if (targets_.size() > knownTargets) {
            for (std::size_t k = knownTargets; k < targets_.size(); ++k)
                if (targets_[k].stampAt > 0) clearstampof(targets_[k].path, targets_[k].stampAt, stamp_);
            targets_.resize(knownTargets);
        }
        return false;
    };
    const int number = targetFor(f, path, out);
    if (number < 0) return failed();
    std::vector<std::tuple<int, std::int64_t, std::size_t>> keys;
    keys.reserve(ranges.size());
    std::uint8_t fixed[savedBodyFixed];
    fixed[0] = static_cast<std::uint8_t>(number);
    for (const Range& r : ranges) {
        if (r.n == 0) continue;
        auto key = std::make_tuple(number, r.pos, r.n);
        if (saved_.count(key)) continue;
        bytes::putU64(fixed + 1, static_cast<std::uint64_t>(r.pos));
        if (!append(out, kindSaved, fixed, savedBodyFixed, r.old, r.n, f, r.pos)) {
            noteFailure("cannot read " + path);
            return failed();
        }
        keys.push_back(key);
    }
    if (keys.empty() && !first) {
        targets_.resize(knownTargets);
        return true;
    }
    // The records in order, the saved bytes held outside `out` in their places: one write,
    // at the end of the journal.
    std::vector<platform::WritePiece> pieces;
    pieces.reserve(2 * outside_.size() + 1);
    std::size_t from = 0, total = out.size();
    for (const Outside& o : outside_) {
        pieces.push_back({out.data() + from, o.at - from});
        pieces.push_back({o.data, o.n});
        from = o.at;
        total += o.n;
    }
    pieces.push_back({out.data() + from, out.size() - from});
    // The records after those of the saves before, over the pages of earlier changes; then
    // the first record, which gives their new length: only then are they the change's. (A
    // failed write, or a kill inside it, leaves bytes beyond the length the first record
    // gives, which no reader takes for the change's.)
    const std::int64_t recordsAt = headerSize_ + static_cast<std::int64_t>(beginRecord);
    if (!platform::writeAt(file_, recordsAt + length_, pieces.data(), pieces.size(), JexBank::syncWrites) ||
        !writeBegin(length_ + static_cast<std::int64_t>(total))) {
        noteFailure("cannot write " + path_);
        return failed();
    }
    length_ += static_cast<std::int64_t>(total);
    saved_.insert(keys.begin(), keys.end());
    // The room of a very large change is not kept for the next.
    if (out.capacity() > keptRoom) JournalBuffer().swap(out);
    return true;
}

VamChange::VamChange(std::shared_ptr<VamJournal> journal) : journal_(std::move(journal)) {
    if (journal_) journal_->begin();
}

bool VamChange::finish() {
    if (done_) return true;
    done_ = true;
    return !journal_ || journal_->end(failed_);
}
