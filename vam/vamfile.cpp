// Opening a Vam bank, its element tables and accessors, and the in-place rewrites of its
// header and tables.
#include "vam/vamfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "core/bytes.h"
#include "core/printout.h"
#include "platform/files.h"
#include "vam/floatio.h"
#include "vam/groups.h"
#include "vam/vampath.h"

bool pmModeAdvanced = false;

namespace {

// Bytes before the data: 104 + 32P + 73N + S.
long long tablesSize(long long n, long long p, long long s) { return 104 + 32 * p + 73 * n + s; }

// The places of a bank where its journal may put a stamp: the last 16 bytes of a row- or
// column-title file name whose text ends before them, holding zeros or a stamp. Column
// titles first (a vector has none: its field is all zeros), from the last element.
std::vector<std::int64_t> stampplaces(std::span<const std::uint8_t> tables, int n) {
    std::vector<std::int64_t> places;
    const std::int64_t size = static_cast<std::int64_t>(tables.size());
    const std::int64_t rowsAt = size - 2LL * vamStubNameSize * n, columnsAt = size - 1LL * vamStubNameSize * n;
    constexpr std::int64_t textRoom = vamStubNameSize - static_cast<std::int64_t>(vamStampSize);
    for (std::int64_t first : {columnsAt, rowsAt})
        for (int i = n - 1; i >= 0; --i) {
            const std::uint8_t* field = tables.data() + first + 1LL * vamStubNameSize * i;
            const std::uint8_t* tail = field + textRoom;
            if (std::memchr(field, 0, textRoom) != nullptr &&
                (std::all_of(tail, tail + vamStampSize, [](std::uint8_t b) { return b == 0; }) || isvamstamp(tail)))
                places.push_back(first + 1LL * vamStubNameSize * i + textRoom);
        }
    return places;
}

bool quietdate(float x, JexDate& d) {
    if (!std::isfinite(x) || std::fabs(x) > 1.0e6f) return false;
    if (d.fromFloat(x) != 0) return false;
    return d.frequency != 0;
}

// The header's dates and counts, in their order: the one list its writer and its reader go
// through.
template <class Stream, class Header>
void vamcounts(Stream& s, Header& h) {
    s.f32(h.firstDate);
    s.f32(h.endDate);
    s.i32(h.recordFloats);
    s.i32(h.dataStart);
    s.i16(h.elementTotal);
    s.u16(h.poolSize);
    s.i16(h.packedTotal);
}

}  // namespace

std::vector<std::uint8_t> encodevamtables(const VamTables& t) {
    bytes::ByteWriter w;
    const VamHeader& h = t.header;
    vamcounts(w, h);
    w.fixedText(h.title, vamTitleSize);
    for (const std::string& s : t.packedNames) w.fixedText(s.c_str(), vamPackedNameSize);
    std::uint16_t offset = 0;
    w.u16(0);
    for (const std::string& s : t.names) {
        offset = static_cast<std::uint16_t>(offset + s.size() + 1);
        w.u16(offset);
    }
    for (auto v : t.sizes) w.i32(v);
    for (auto v : t.rows) w.u16(v);
    for (auto v : t.columns) w.u16(v);
    for (auto v : t.lags) w.i16(v);
    for (char c : t.types) w.u8(static_cast<std::uint8_t>(c));
    for (const std::string& s : t.names) w.name(s.c_str());
    for (const std::string& s : t.rowStubs) w.fixedText(s.c_str(), vamStubNameSize);
    for (const std::string& s : t.columnStubs) w.fixedText(s.c_str(), vamStubNameSize);
    return w.data();
}

bool decodevamtables(const std::uint8_t* data, std::size_t size, long long fileSize,
                     VamLayout& out, std::string* why) {
    auto bad = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    auto num = [](long long v) { return std::to_string(v); };
    bytes::ByteReader r(data, size);
    VamTables& t = out.t;
    VamHeader& h = t.header;
    vamcounts(r, h);
    if (!r.raw(h.title, vamTitleSize))
        return bad(size == 0 ? "the file is empty"
                             : "the file ends inside its header (" + num(static_cast<long long>(size)) +
                                   " of 102 bytes)");
    h.title[vamTitleSize - 1] = 0;
    if (h.packedTotal < 0) h.packedTotal = 0;
    const int n = h.elementTotal;
    const int p = h.packedTotal;
    const int s = h.poolSize;
    if (n < 0 || n > vamMaxElements)
        return bad("the header counts " + num(n) + " elements (from 0 to 999 are possible)");
    if (h.dataStart != tablesSize(n, p, s))
        return bad("the header puts the period records at byte " + num(h.dataStart) +
                   ", but its counts put them at byte " + num(tablesSize(n, p, s)));
    if (static_cast<long long>(size) < tablesSize(n, p, s))
        return bad("the file ends inside its element tables");

    if (!quietdate(h.firstDate, out.first)) return bad("the first date is not a date");
    if (!quietdate(h.endDate, out.last)) return bad("the last date is not a date");
    if (out.first.frequency != out.last.frequency)
        return bad("the first and last dates have different frequencies");
    const long long periods = static_cast<long long>(out.last - out.first) + 1;
    if (periods < 1) return bad("the last date comes before the first");
    if (periods > 32767) return bad("the dates span " + num(periods) + " periods (at most 32767)");
    out.periods = static_cast<int>(periods);

    t.packedNames.resize(p);
    for (auto& name : t.packedNames)
        if (!r.fixedText(name, vamPackedNameSize)) return bad("the file ends inside its element tables");
    std::vector<std::uint16_t> offsets(n + 1);
    for (auto& o : offsets)
        if (!r.u16(o)) return bad("the file ends inside its element tables");
    if (offsets[0] != 0 || offsets[n] != s)
        return bad("the name offsets do not span the name pool of " + num(s) + " bytes");
    for (int i = 0; i < n; ++i)
        if (offsets[i + 1] <= offsets[i])
            return bad("the name of element " + num(i + 1) + " has no length (its offsets do not increase)");
    t.sizes.resize(n);
    t.rows.resize(n);
    t.columns.resize(n);
    t.lags.resize(n);
    t.types.resize(n);
    bool whole = true;
    for (auto& v : t.sizes) whole = whole && r.i32(v);
    for (auto& v : t.rows) whole = whole && r.u16(v);
    for (auto& v : t.columns) whole = whole && r.u16(v);
    for (auto& v : t.lags) whole = whole && r.i16(v);
    for (auto& c : t.types) {
        std::uint8_t b = 0;
        whole = whole && r.u8(b);
        c = static_cast<char>(b);
    }
    std::vector<char> pool(s);
    whole = whole && r.raw(pool.data(), pool.size());
    if (!whole) return bad("the file ends inside its element tables");
    t.names.resize(n);
    for (int i = 0; i < n; ++i) {
        const std::size_t length = offsets[i + 1] - offsets[i] - 1u;
        const char* start = pool.data() + offsets[i];
        if (start[length] != 0 || std::memchr(start, 0, length) != nullptr)
            return bad("the name of element " + num(i + 1) + " does not end where its offsets say");
        t.names[i].assign(start, length);
    }
    t.rowStubs.resize(n);
    t.columnStubs.resize(n);
    for (auto& v : t.rowStubs) whole = whole && r.fixedText(v, vamStubNameSize);
    for (auto& v : t.columnStubs) whole = whole && r.fixedText(v, vamStubNameSize);
    if (!whole) return bad("the file ends inside its element tables");

    out.floatOffsets.assign(n + 1, 0);
    long long floats = 0;
    out.seriesCount = 0;
    for (int i = 0; i < n; ++i) {
        const char type = t.types[i];
        const std::string name = "element " + num(i + 1) + " (" + t.names[i] + ")";
        if (type != 'v' && type != 'l' && type != 'm' && type != 'p') {
            const unsigned char c = static_cast<unsigned char>(type);
            return bad(name + " has the type " +
                       (c >= 32 && c < 127 ? "'" + std::string(1, type) + "'" : "code " + num(c)) +
                       ", not v, l, m or p");
        }
        if (t.rows[i] == 0 || t.columns[i] == 0) return bad(name + " has no rows or no columns");
        // A packed element's size takes all 32 bits of its field (it has no room in the records).
        const long long size = type == 'p' ? static_cast<long long>(static_cast<std::uint32_t>(t.sizes[i])) : t.sizes[i];
        if (static_cast<long long>(t.rows[i]) * t.columns[i] != size)
            return bad(name + " has the size " + num(size) + ", not its rows times its columns");
        if (type == 'p' && (t.lags[i] < 0 || t.lags[i] >= p))
            return bad(name + " is packed, but its packed-matrix file slot " + num(t.lags[i]) +
                       " does not exist");
        out.floatOffsets[i] = static_cast<std::int32_t>(floats);
        if (type != 'p') floats += t.sizes[i];
        if (floats > 0x7fffffffLL) return bad("a period record would hold more than 2147483647 values");
        if (t.columns[i] == 1) out.seriesCount += t.sizes[i];
    }
    out.floatOffsets[n] = static_cast<std::int32_t>(floats);
    if (floats != h.recordFloats)
        return bad("the header gives " + num(h.recordFloats) + " values a period, the elements " +
                   num(floats));
    if (fileSize >= 0 && fileSize < h.dataStart + 4 * floats * periods)
        return bad("the file ends inside its period records (" + num(fileSize) + " of " +
                   num(h.dataStart + 4 * floats * periods) + " bytes)");
    return true;
}

VamFile::VamFile(const char* stem, bool forSlot) : DataBank(stem) {
    emptydynamicgroup();
    const std::string path = vampath(stem) + ".vam";
    dataPath_ = path;
    // Its files stay in this folder, whatever the working directory or the folder's name
    // becomes.
    holdFolder(path);
    // A bank that cannot be used is refused with "Cannot open", then a line that says why
    // when the file exists.
    auto refuse = [&](const std::string& reason) {
        printout("Cannot open %s.\n", path.c_str());
        if (!reason.empty()) printout("%s", reason.c_str());
        kind_ = 'x';
        status_ = -1;
        journal_.reset();
        lock_.release();
        if (dataFile_) std::fclose(dataFile_);
        dataFile_ = nullptr;
        layout_ = VamLayout{};
    };
    auto damaged = [&](const std::string& why) {
        refuse("Error:  cannot read " + path + ": " + why + ".\n");
    };
    platform::FileFacts facts;
    if (!platform::fileFacts(folder_, dataName_, facts)) { refuse(""); return; }
    if (facts.kind != platform::PathKind::file) { damaged("it is not a file"); return; }
    className_ = "VamFile";
    title_ = " ";
    kind_ = 'v';

    // Any program that has the bank open may write it: one program at a time. The lock is
    // taken on the file the path names once it is held: a bank made anew under the name
    // (vamcreate renames a new file over it) between the opening and the lock is opened again.
    // A bank beside which a save of it in place was cut short (vamcreate over a bank of
    // another user's) may be part new, part old: it is not opened, so that nothing is written
    // into it, until the user has put one of the two in place (the opening names the file
    // beside it and says what to do).
    for (int tries = 0;; ++tries) {
        dataFile_ = platform::openFile(folder_, dataName_, "r+b", tries > 0);
        if (const int cause = errno; !dataFile_ && (cause == EEXIST || cause == EBUSY)) {
            const std::string beside = platform::unfinishedSavePath(folder_, dataName_);
            refuse(cause == EEXIST ? "Error:  the Vam bank " + path + " is not opened while " + beside +
                                         " stands beside it: put one of the two in place first.\n"
                                   : "Error:  the Vam bank " + path + " is being saved in place by another "
                                         "program; it is not opened.\n");
            return;
        }
        if (!dataFile_) {
            damaged(std::string("it cannot be opened to read and write (") + std::strerror(errno) + ")");
            return;
        }
        const platform::FileLock::Result locked = lock_.acquire(dataFile_, folder_, dataName_);
        const int cause = errno;
        if (locked == platform::FileLock::InUse) {
            refuse("Error:  the Vam bank " + path + " is in use by another program.\n");
            return;
        }
        // Locked (or, on a file system without locks, not lockable) and still the file the
        // path names: opened. A lock that could not be taken (no descriptor or memory left)
        // may be another program's: the bank is not opened.
        const bool named = platform::namesFile(folder_, dataName_, dataFile_);
        if (named && locked == platform::FileLock::Failed) {
            refuse("Error:  the Vam bank " + path + " cannot be locked against another program's writing (" +
                   std::strerror(cause) + ").\n");
            return;
        }
        if (named) break;
        lock_.release();
        std::fclose(dataFile_);
        dataFile_ = nullptr;
        if (tries == 20) {
            damaged("the file changes under its name while it is opened");
            return;
        }
    }

    // One slot at a time: the bank of another slot on this file would write its own copy
    // of an element over this one's stores, and this one over its. (Re-assigning a slot
    // closes its bank before the new one opens.)
    if (const int held = forSlot ? vamslotof(dataFile_, this) : -1; held >= 0) {
        const std::string heldPath = bankSlots[held]->dataPath();
        refuse("Error:  the Vam bank " + path + " is open already as bank " + std::string(1, static_cast<char>('a' + held)) +
               (heldPath == path ? std::string() : " (as " + heldPath + ")") +
               "; use that bank, or close it first.\n");
        return;
    }

    // The element tables, checked; the bytes a store cut short left in the records are put
    // back from the journal before anything else reads them.
    platform::TableVector<std::uint8_t> tables;
    auto readtables = [&]() {
        long long length = 0;
        long long n = 0;
        // The header counts the elements, the name pool's bytes and the packed-matrix files.
        const auto tablesEnd = [&n](const std::uint8_t* fixed) -> long long {
            n = bytes::getI16(fixed + 16);
            const long long s = bytes::getU16(fixed + 18);
            long long p = bytes::getI16(fixed + 20);
            if (p < 0) p = 0;
            if (n < 0 || n > vamMaxElements) return -1;
            return tablesSize(n, p, s);
        };
        switch (readleading(dataFile_, vamHeaderSize, tablesEnd, tables, length)) {
        case LeadingRead::shortHeader:
            damaged(length == 0 ? "the file is empty"
                                : "the file ends inside its header (" + std::to_string(length) +
                                      " of 102 bytes)");
            return false;
        case LeadingRead::badCounts:
            damaged("the header counts " + std::to_string(n) + " elements (from 0 to 999 are possible)");
            return false;
        case LeadingRead::pastEnd:
            damaged("the file ends inside its element tables");
            return false;
        case LeadingRead::unreadable:
            damaged("its element tables cannot be read");
            return false;
        case LeadingRead::read:
            break;
        }
        std::string why;
        layout_ = VamLayout{};
        if (!decodevamtables(tables.data(), tables.size(), length, layout_, &why)) {
            damaged(why);
            return false;
        }
        return true;
    };
    if (!readtables()) return;
    const std::vector<std::int64_t> places = stampplaces(tables, elementCount());
    journal_ = VamJournal::of(dataFile_, folder_, dataName_, {places, packedFilePaths(), dataOffset()});
    // Without its journal (no descriptor or memory left for it) a store cut short would not be
    // put back, and the bank's stores could not be undone: the bank is not opened.
    if (!journal_) {
        refuse("Error:  the Vam bank " + path + " cannot be opened with its journal (" + std::strerror(errno) + ").\n");
        return;
    }
    const VamRecovery found = journal_->recover();
    if (found.outcome == VamRecovery::Outcome::failed) {
        damaged("a store cut short could not be undone from " + journal_->path() + " (" + found.why + ")");
        return;
    }
    reportRecovery(found);
    if (found.outcome != VamRecovery::Outcome::none && !readtables()) return;
    // A stamp still in the bank is another journal's: one beside another name of this
    // file, or moved away from it.
    std::vector<std::int64_t> foreign;
    for (std::int64_t at : places) {
        std::uint8_t there[vamStampSize];
        if (platform::readAt(dataFile_, at, there, sizeof there) && isvamstamp(there)) foreign.push_back(at);
    }
    // (Not said again after a journal kept aside: that warning named the bank already.)
    if (!foreign.empty() && found.outcome != VamRecovery::Outcome::keptAside &&
        found.outcome != VamRecovery::Outcome::noWholeRecord)
        printout("Warning:  %s holds the stamp of a store that was cut short, but no journal of it "
                 "lies beside it as %s (the store was made through another name of the file, or "
                 "its journal was moved away): an element of %s may be incomplete.\n",
                 path.c_str(), journal_->path().c_str(), path.c_str());
    if (!foreign.empty()) journal_->foreignStamps(std::move(foreign));
    sayJournalsKeptAside(found.keptAs);

    status_ = 1;
    index_.reserve(layout_.t.names.size());
    for (int i = 0; i < elementCount(); ++i) index_.try_emplace(layout_.t.names[i], i);

    if (vamMode == 'a') {
        const std::string companion = dataName_.substr(0, dataName_.size() - 4);
        if (std::FILE* probe = platform::openFile(folder_, companion + ".bnk", "rb", true)) {  // (its index is checked as it opens)
            std::fclose(probe);
            companionBank_ = new JexBank(folder_, companion, "Read", 1965, 200, 1, 1);
            companionOpen_ = companionBank_->isOpen();
        }
    }
    long long count = layout_.seriesCount;
    if (companionOpen_) count += companionBank_->seriesCount();
    layout_.seriesCount = count;
    seriesCount_ = static_cast<std::uint16_t>(count > 65535 ? 65535 : count);
    firstMonth_ = 1;
    baseYear_ = static_cast<std::uint16_t>(layout_.first.year);
    maxObs_ = static_cast<std::uint16_t>(layout_.periods);
    printout("Found %d static groups.\n", namedgroupcount());
    frequency_ = layout_.first.frequency;
}

std::string VamFile::directory() const {
    std::string folder = folder_.fullPath("");
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string VamFile::packedPathOf(const std::string& name) const {
    const std::string given = vampath(name.c_str());
    std::error_code ec;
    const std::string inDirectory = (std::filesystem::path(directory()) / given).string();
    const std::string path = !pmModeAdvanced && std::filesystem::is_regular_file(given, ec) ? given : inDirectory;
    return platform::fullPath(path);
}

std::vector<std::string> VamFile::packedFilePaths() const {
    std::vector<std::string> paths;
    for (const std::string& name : layout_.t.packedNames)
        if (!name.empty() && name != " ") paths.push_back(packedPathOf(name));
    return paths;
}

std::string VamFile::elementsTouched(const std::vector<VamRecovery::Range>& ranges) const {
    std::vector<bool> touched(static_cast<std::size_t>(elementCount()), false);
    bool tables = false;
    std::vector<std::string> others;
    const long long F = floatsPerPeriod(), start = dataOffset();
    auto mark = [&](long long from, long long to) {  // floats [from, to) of a period record
        for (int i = 0; i < elementCount(); ++i)
            if (typeOf(i) != 'p' && offsetOf(i) < to && offsetOf(i) + sizeOf(i) > from) touched[i] = true;
    };
    const std::string folder = journal_ ? journal_->folderPath() : directory();
    for (const VamRecovery::Range& r : ranges) {
        if (!r.file.empty()) {
            const std::string path = platform::fullPath((std::filesystem::path(folder) / r.file).string());
            bool named = false;
            for (int i = 0; i < elementCount(); ++i) {
                const char* name = typeOf(i) == 'p' ? packedFileName(lagsOf(i)) : nullptr;
                if (name && *name && std::string(name) != " " && packedPathOf(name) == path) {
                    touched[i] = true;
                    named = true;
                }
            }
            if (!named && std::find(others.begin(), others.end(), r.file) == others.end()) others.push_back(r.file);
            continue;
        }
        if (r.pos < start) tables = true;
        if (F <= 0 || r.pos + r.n <= start) continue;
        const long long from = std::max<long long>(r.pos, start) - start;
        const long long to = r.pos + r.n - start;
        if (to - from >= 4 * F) {
            mark(0, F);
            continue;
        }
        const long long a = (from / 4) % F, b = a + (to - from + 3) / 4;
        mark(a, std::min(b, F));
        if (b > F) mark(0, b - F);
    }
    std::string list;
    for (int i = 0; i < elementCount(); ++i)
        if (touched[i]) list += (list.empty() ? "" : ", ") + std::string(nameOf(i));
    if (tables) list += (list.empty() ? "" : ", ") + std::string("its element tables");
    for (const std::string& o : others) list += (list.empty() ? "" : ", ") + o;
    return list;
}

void VamFile::reportRecovery(const VamRecovery& found) {
    const char* path = dataPath_.c_str();
    const std::string journal = journal_->path();
    switch (found.outcome) {
    case VamRecovery::Outcome::none:
        return;
    case VamRecovery::Outcome::putBack:
        printout("Warning:  a store into %s was cut short; what it had written is put back.\n", path);
        return;
    case VamRecovery::Outcome::folder:
        printout("Warning:  %s stands where the journal of %s goes and is no file; it is left as it is.\n",
                 journal.c_str(), path);
        return;
    case VamRecovery::Outcome::failed:
        return;
    case VamRecovery::Outcome::noWholeRecord:
        // An error: what the cut-short store wrote cannot be told, nor put back.
        if (found.stampHeld)
            printout("Error:  %s holds the stamp of a store that was cut short, but its journal %s holds "
                     "no whole record of it (%s): an element of %s may be incomplete.\n",
                     path, journal.c_str(), found.why.c_str(), path);
        else
            printout("Error:  the journal %s of a store into %s that was cut short holds no whole record "
                     "of it (%s): an element of %s may be incomplete.\n",
                     journal.c_str(), path, found.why.c_str(), path);
        sayKeptAside(found);
        return;
    case VamRecovery::Outcome::keptAside:
        break;
    }
    // A damaged journal is an error: what the store wrote can be neither told whole nor put
    // back. One of another bank is not.
    if (found.damaged)
        printout("Error:  the journal %s is not put back into %s: %s.\n", journal.c_str(), path, found.why.c_str());
    else
        printout("Warning:  the journal %s is not put back into %s: %s.\n", journal.c_str(), path, found.why.c_str());
    sayKeptAside(found);
    if (found.bankUntouched) return;
    // Elements that may be incomplete fail the run, as a damaged journal's error does, also
    // when the journal kept aside is another bank's.
    if (!found.damaged) noteerror();
    const std::string touched = elementsTouched(found.ranges);
    if (touched.empty())
        printout("Warning:  an element of %s may be incomplete: a store into it was cut short.\n", path);
    else
        printout("Warning:  %s%s of %s may be incomplete: a store into %s was cut short.\n", touched.c_str(),
                 found.moreUnread ? " (and perhaps others)" : "", path,
                 touched.find(", ") == std::string::npos ? "it" : "them");
}

void VamFile::sayJournalsKeptAside(const std::string& justKept) {
    const std::filesystem::path journal(journal_->path());
    const std::string base = journal.filename().string();
    const std::filesystem::path folder = journal.parent_path();
    // <journal><suffix>, or with .2 to .99 after it (VamJournal::keepAside).
    auto keptas = [&](const std::string& name, const std::string& suffix) {
        const std::string kept = base + suffix;
        if (name.compare(0, kept.size(), kept) != 0) return false;
        if (name.size() == kept.size()) return true;
        const std::string more = name.substr(kept.size());
        return more.size() >= 2 && more.size() <= 3 && more[0] == '.' &&
               std::all_of(more.begin() + 1, more.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::vector<std::string> names = platform::folderEntries(folder.empty() ? "." : folder.string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const bool damaged = keptas(name, ".damaged");
        if (!damaged && !keptas(name, ".not-this-bank")) continue;
        const std::string shown = folder.empty() ? name : (folder / name).string();
        if (shown == justKept) continue;  // said by the opening that kept it aside
        if (damaged)
            printout("Warning:  the damaged journal %s lies beside %s: nothing of it was put back, and an "
                     "element of %s may be incomplete (remove it once the bank is checked).\n",
                     shown.c_str(), dataPath_.c_str(), dataPath_.c_str());
        else
            printout("Warning:  the journal %s, not this bank's, lies beside %s: nothing of it was put back "
                     "(remove it once it is not needed).\n",
                     shown.c_str(), dataPath_.c_str());
    }
}

void VamFile::sayKeptAside(const VamRecovery& found) {
    if (!found.keptAs.empty())
        printout("It is kept as %s; nothing is put back.\n", found.keptAs.c_str());
    else
        printout("It stays where it is (it cannot be renamed: %s); nothing is put back, and stores into "
                 "%s are not protected while it is there.\n",
                 found.movedWhy.c_str(), dataPath_.c_str());
}

void (*vamBankClosingHook)(const DataBank* bank) = nullptr;

int vamslotof(std::FILE* f, const VamFile* except) {
    std::uint64_t device = 0, number = 0;
    if (!f || !platform::fileIdentity(f, device, number)) return -1;
    for (int slot = 0; slot < bankSlotCount; ++slot) {
        const VamFile* open = vamof(bankSlots[slot]);
        std::uint64_t d = 0, n = 0;
        if (open && open != except && open->file() && platform::fileIdentity(open->file(), d, n) &&
            d == device && n == number)
            return slot;
    }
    return -1;
}

bool VamFile::readyToClose(int slot) {
    // The grid window of this bank closes first: its edits may still be saved into the bank.
    if (vamBankClosingHook) vamBankClosingHook(this);
    if (!isLoaded() || storecmd() == 0) return true;
    // The command that copies the loaded element, as it is loaded, into the default Vam bank.
    const char letter = static_cast<char>('a' + slot);
    const std::string name = loadedName_, from = std::string(1, letter) + "." + name;
    const int i = loadedIndex_, line = static_cast<int>(std::floor(loadedLine_));
    std::string copy;
    if (typeOf(i) != 'p') {
        if (loadedView_ == 'x' && (rowsOf(i) == 1 || columnsOf(i) == 1)) {
            copy = "vmake " + name + " " + from;
        } else if (loadedView_ == 'r' || loadedView_ == 'c') {
            const std::string lines = std::string(" (") + loadedView_ + " " + std::to_string(line) + ")";
            copy = "vmake " + name + lines + " " + from + lines;
        } else if (loadedView_ == 'y') {
            char year[32];
            std::snprintf(year, sizeof year, "%g", static_cast<double>(loadedLine_));
            copy = "mcopy " + name + " = " + from + " " + year;
        }
    }
    printout("Error:  bank %c stays assigned with %s loaded, as its changes cannot be stored. To keep them, open "
             "the bank where its files are now under a free letter (vam <file> <letter>), make it the default Vam "
             "bank (dvam <letter>) and copy %s into it%s%s%s: the end of the session discards them.\n",
             letter, name.c_str(), name.c_str(), copy.empty() ? "" : " (", copy.c_str(), copy.empty() ? "" : ")");
    return false;
}

VamFile::~VamFile() {
    // The grid window of this bank closes first: its edits may still be saved into the bank.
    if (vamBankClosingHook) vamBankClosingHook(this);
    closing_ = true;
    if (isLoaded()) storecmd();
    emptydynamicgroup();
    delete companionBank_;
    if (dataFile_ && std::fclose(dataFile_) != 0)
        printout("\nProblem in vam destructor:  cannot close pbank.\n");
    dataFile_ = nullptr;
    // The journal goes (its file removed by the bank's last user) while the lock is held.
    journal_.reset();
    lock_.release();
}

bool VamFile::noteCause(const std::string& what) {
    // The first cause of a store stays: what failed later follows from it.
    if (cause_.empty()) {
        if (!what.empty())
            cause_ = what + ": " + (errno ? std::strerror(errno) : "the file ends before the bytes asked for");
        else if (journal_)
            cause_ = journal_->failure();
    }
    return false;
}

void VamFile::sayCause() {
    if (!cause_.empty()) printout("Error:  %s.\n", cause_.c_str());
    cause_.clear();
}

bool VamFile::writeRecords(long long pos, const float* values, long n) {
    return writeOther(dataFile_, dataPath_, pos, values, n);
}

bool VamFile::writeOther(std::FILE* f, const std::string& path, long long pos,
                         const float* values, long n, const float* old) {
    if (n <= 0) return true;
    if (!journal_) return writefloatsat(f, pos, values, n) || noteCause("cannot write " + path);
    // The floats as read are the file's bytes only on a little-endian machine.
    if constexpr (std::endian::native != std::endian::little) old = nullptr;
    VamChange change(journal_);  // joins the change of the store or command under way
    if (!journal_->save(f, path, {{pos, static_cast<std::size_t>(n) * 4, reinterpret_cast<const std::uint8_t*>(old)}})) {
        cause_ = cause_.empty() ? journal_->failure() : cause_;
        change.fail();
        return false;
    }
    if (!writefloatsat(f, pos, values, n)) {
        noteCause("cannot write " + path);
        change.fail();
        return false;
    }
    return true;
}

// ---- elements ----

int VamFile::findser(const char* name) {
    if (!name) return -1;
    const auto found = index_.find(std::string_view(name));
    return found == index_.end() ? -1 : found->second;
}

const char* VamFile::nameOf(int i) const {
    return i >= 0 && i < elementCount() ? layout_.t.names[i].c_str() : nullptr;
}
int VamFile::rowsOf(int i) const { return i >= 0 && i < elementCount() ? layout_.t.rows[i] : -1; }
int VamFile::columnsOf(int i) const {
    return i >= 0 && i < elementCount() ? layout_.t.columns[i] : -1;
}
char VamFile::typeOf(int i) const { return i >= 0 && i < elementCount() ? layout_.t.types[i] : 0; }
int VamFile::lagsOf(int i) const { return i >= 0 && i < elementCount() ? layout_.t.lags[i] : -1; }
long VamFile::offsetOf(int i) const {
    return i >= 0 && i < elementCount() ? layout_.floatOffsets[i] : -1;
}
long VamFile::sizeOf(int i) const {
    if (i < 0 || i >= elementCount()) return -1;
    // A packed element's size takes all 32 bits of its field.
    return layout_.t.types[i] == 'p' ? static_cast<long>(static_cast<std::uint32_t>(layout_.t.sizes[i]))
                                      : layout_.t.sizes[i];
}
const char* VamFile::packedFileName(int slot) const {
    return slot >= 0 && slot < packedCount() ? layout_.t.packedNames[slot].c_str() : nullptr;
}
const char* VamFile::rowStubFile(int i) const {
    return i >= 0 && i < elementCount() ? layout_.t.rowStubs[i].c_str() : nullptr;
}
const char* VamFile::columnStubFile(int i) const {
    return i >= 0 && i < elementCount() ? layout_.t.columnStubs[i].c_str() : nullptr;
}

// Rows and columns go up to 65,535: read whole, never through a signed 16-bit number.
int VamFile::rows(int i) {
    if (i < 0 || i >= elementCount() || layout_.t.columns[i] <= 0) return -1;
    return static_cast<int>(sizeOf(i) / layout_.t.columns[i]);
}
int VamFile::cols(int i) { return i >= 0 && i < elementCount() ? static_cast<int>(layout_.t.columns[i]) : -1; }
char VamFile::eltype(int i) { return i >= 0 && i < elementCount() ? layout_.t.types[i] : -1; }

long long VamFile::elementPos(int i, long k) const {
    return static_cast<long long>(dataOffset()) +
           4LL * (static_cast<long long>(k) * floatsPerPeriod() + offsetOf(i));
}

bool VamFile::periodOf(const JexDate& date, int& k) const {
    if (date.frequency != layout_.first.frequency) return false;
    const long d = date - layout_.first;
    if (d < 0 || d >= layout_.periods) return false;
    k = static_cast<int>(d);
    return true;
}

// ---- in-place rewrites ----

bool VamFile::rewriteInPlace(long long pos, const std::uint8_t* data, std::size_t size) {
    cause_ = nonamecause(dataFile_, dataPath_);
    return cause_.empty() &&
           (platform::writeAt(dataFile_, pos, data, size, false) || noteCause("cannot write " + dataPath_));
}

bool VamFile::writeHeader() {
    std::vector<std::uint8_t> all = encodevamtables(layout_.t);
    return rewriteInPlace(0, all.data(), vamHeaderSize);
}

bool VamFile::writeTables() {
    const int n = elementCount();
    bytes::ByteWriter w;
    for (auto v : layout_.t.lags) w.i16(v);
    for (char c : layout_.t.types) w.u8(static_cast<std::uint8_t>(c));
    const long long pos = 104 + 32LL * packedCount() + 10LL * n;
    return rewriteInPlace(pos, w.data().data(), w.size());
}

int VamFile::setLag(int i, int lags) {
    if (i < 0 || i >= elementCount()) return -1;
    const std::int16_t oldLag = layout_.t.lags[i];
    const char oldType = layout_.t.types[i];
    layout_.t.lags[i] = static_cast<std::int16_t>(lags);
    layout_.t.types[i] = lags > 0 ? 'l' : 'v';
    if (!writeTables()) {
        layout_.t.lags[i] = oldLag;
        layout_.t.types[i] = oldType;
        printout("\nError:  cannot write the lags of %s into %s.\n", nameOf(i), dataPath());
        sayCause();
        return -1;
    }
    return 0;
}

int VamFile::setVamTitle(const char* text) {
    char old[vamTitleSize];
    std::memcpy(old, layout_.t.header.title, vamTitleSize);
    std::memset(layout_.t.header.title, 0, vamTitleSize);
    std::strncpy(layout_.t.header.title, text, vamTitleSize - 1);
    if (!writeHeader()) {
        std::memcpy(layout_.t.header.title, old, vamTitleSize);
        printout("\nError:  cannot write the title into %s.\n", dataPath());
        sayCause();
        return -1;
    }
    return 0;
}

int VamFile::setPackedFileName(int slot, const char* name) {
    if (slot < 0 || slot >= packedCount()) return -1;
    std::uint8_t field[vamPackedNameSize] = {};
    std::strncpy(reinterpret_cast<char*>(field), name, vamPackedNameSize - 1);
    if (!rewriteInPlace(vamHeaderSize + 32LL * slot, field, sizeof field)) {
        printout("\nError:  cannot write the packed matrix file name into %s.\n", dataPath());
        sayCause();
        return -1;
    }
    layout_.t.packedNames[slot] = reinterpret_cast<char*>(field);
    return 0;
}

// ---- files beside the bank ----

std::string VamFile::findFile(const char* name) const {
    const std::string given = vampath(name);
    std::error_code ec;
    const std::string inDirectory = (std::filesystem::path(directory()) / given).string();
    if (pmModeAdvanced) {
        if (std::filesystem::is_regular_file(inDirectory, ec)) return inDirectory;
    } else {
        if (std::filesystem::is_regular_file(given, ec)) return given;
        if (std::filesystem::is_regular_file(inDirectory, ec)) return inDirectory;
    }
    printout("Cannot open %s for reading.\r\n", name);
    return "";
}

int VamFile::readTitleFile(const char* name, std::vector<std::string>& list, int count) const {
    if (count < 1 || count > 100000) {
        printout("Error:  Illegal size specified for title file.\n");
        list.clear();
        return -1;
    }
    list.assign(count, std::string());
    int filled = 0;
    const std::string path = findFile(name);
    if (!path.empty()) {
        if (std::FILE* f = platform::openFile(path, "r")) {
            char line[492];
            while (filled < count && std::fgets(line, sizeof line, f)) {
                std::size_t n = std::strlen(line);
                const bool whole = n > 0 && line[n - 1] == '\n';
                while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
                list[filled++] = line;
                if (!whole) {  // drop the rest of an over-long line
                    int c;
                    while ((c = std::fgetc(f)) != EOF && c != '\n') {}
                }
            }
            std::fclose(f);
        } else {
            printout("Cannot open %s for reading.\r\n", name);
        }
    }
    for (int i = filled; i < count; ++i) list[i] = std::to_string(i + 1) + ";" + std::to_string(i + 1);
    return 0;
}
