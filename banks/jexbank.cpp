// The workspace-format bank (.bnk data file and .ind index file).
//
// What is written when (the layout of the files is in jexbank.h). The index has no room to
// append a name, since its offsets come before its names, so it is written whole, and only at
// these moments: when the bank is made, when a name is renamed, when a writer opens a bank
// that has a journal (it folds the journal in), when the journal would hold an eighth of the
// names or 256 deletes, and when a writer closes the bank with entries pending. Each rewrite
// goes through platform::ReplacingFile: the new index is complete under a temporary name
// before it is renamed over the old one, so the .ind is always one whole index, the old or
// the new; only then is the journal removed. (An index of another user's, or of two names, is
// written over in place instead: the new index stands whole beside it as <index>.jex-save
// first, so a kill while it is written over leaves that whole copy, named at the next
// opening, and the journal, whose digest no longer matches the index; every name in the copy
// has its record in the data file already.) Between rewrites a change goes to the journal:
//   new series   its record first (a record new at the end of the file is written whole, in
//                one positioned write, missing values after those given, so the file grows
//                by exactly one record), then its 'a' entry;
//   replaced     its record alone, in place (through the shared mapping, or one positioned
//                write): its name is in the index already;
//   delete       its 'd' entry; for any series but the last, then the last record copied
//                over the deleted one (its old place beyond the names is left as it is);
//   rename       the index whole, at once; the title: the 86-byte header, in place.
// Callers that store many series and then write the index themselves (the cache's
// write-back into a fresh bank) pass 'n' and write neither entries nor index per series.
// The file a change writes by name (the new index, opened beside the old one, or the journal)
// is opened before its record is written; where a later step fails, the record's old bytes,
// the journal and the names are put back, so a refused change leaves the bank as it was.
//
// Why a kill leaves the bank whole. A name reaches the journal or the index only once its
// record lies complete in the data file, and replay refuses an 'a' entry whose record the
// file does not hold. An entry cut short, or failing its FNV-1a check, ends the replay: the
// entries before it stand and the change it held never happened (its record, if written,
// lies beyond the names, unused). A journal whose header names another index (count and
// 64-bit digest: the index was rewritten and the journal not yet removed) is ignored whole;
// that index holds all it said. A reader that opens the bank between a delete's entry and
// the end of its copy reads the moved series from its old record (movedFrom_), and the next
// writer redoes the copy before it folds the journal in. Each write reaches the operating
// system before the command returns, which is what survives a killed program; syncWrites
// forces each to the device too, for a crash of the system. The one write not made whole by
// this order is a replaced record: a kill in the middle of it leaves that series part old
// and part new, every other series and every name as they were.
#include "banks/jexbank.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "banks/lookup.h"
#include "core/bytes.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/platform.h"

// Off by default: writes reach the operating system before a command returns (which is
// what survives a crash or kill of the program); forcing them to the device as well costs
// several times a store (see docs/performance.md).
bool JexBank::syncWrites = false;
std::size_t JexBank::recordCacheLimit = std::size_t{256} << 20;
bool JexBank::mapRecords = true;

namespace {

bool flushfile(std::FILE* f) { return platform::flushFile(f, JexBank::syncWrites); }

bool writeat(std::FILE* f, std::int64_t pos, const std::uint8_t* data, std::size_t n) {
    return platform::writeAt(f, pos, data, n, JexBank::syncWrites);
}

// The system's cause of a failed write (errno as the write left it), for its message.
const char* writecause(int error) { return std::strerror(error ? error : EIO); }

std::int64_t filesize(std::FILE* f) { return platform::fileSize(f); }

bool readat(std::FILE* f, std::int64_t pos, std::uint8_t* out, std::size_t n) {
    return platform::readAt(f, pos, out, n);
}

bool seekto(std::FILE* f, std::int64_t pos) { return platform::seekTo(f, pos); }

// FNV-1a over bytes, 32 and 64 bits: the check of a journal entry and the digest of an index.
std::uint32_t fnv32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 16777619u;
    return h;
}

struct Fnv64 {
    std::uint64_t h = 14695981039346656037ull;
    void add(std::uint8_t b) { h = (h ^ b) * 1099511628211ull; }
    void add16(std::uint16_t v) {
        add(static_cast<std::uint8_t>(v & 0xFF));
        add(static_cast<std::uint8_t>(v >> 8));
    }
};

constexpr char journalMagic[4] = {'J', 'X', 'J', '1'};
constexpr std::size_t journalHeaderSize = 16;
// Bytes of an entry around its name: type, ordinal, length, check.
constexpr std::size_t journalEntryFrame = 9;

// The journal beside the index file `index` of the folder (its links followed).
std::string journalnamefor(const platform::Folder& folder, const std::string& index) {
    std::string p = platform::resolveLinks(folder, index);
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".ind") == 0) p.resize(p.size() - 4);
    return p + ".inj";
}

std::string withoutextension(std::string p, const char* ext) {
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ext) == 0) p.resize(p.size() - 4);
    return p;
}

// Why a bank file could not be opened, as a line of its own: the system's reason (the
// descriptors all in use, a permission), or nothing for a file that is not there, which the
// line before says already.
std::string openfailure(const platform::Folder& folder, const std::string& name, int error) {
    if (error == 0 || error == ENOENT) return "";
    return "Error:  cannot open " + folder.fullPath(name) + ": " + std::strerror(error) + ".\n";
}

// Every bank of this kind that is open, so that a writer can reach the readers of its files.
std::vector<JexBank*>& openbanks() {
    static std::vector<JexBank*> banks;
    return banks;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

JexBank::JexBank(const char* stem, const char* mode, int baseYear, int maxObs, int firstMonth,
                 int quiet) {
    dataPath_ = std::string(stem ? stem : "") + ".bnk";
    indexPath_ = std::string(stem ? stem : "") + ".ind";
    // The files stay in this folder, whatever the working directory or the folder's name
    // becomes.
    holdFolder(dataPath_);
    open(withoutextension(dataName_, ".bnk"), mode, baseYear, maxObs, firstMonth, quiet);
}

JexBank::JexBank(const platform::Folder& folder, const std::string& stem, const char* mode, int baseYear,
                 int maxObs, int firstMonth, int quiet) {
    folder_ = folder;
    dataName_ = stem + ".bnk";
    dataPath_ = folder.shown(dataName_);
    indexPath_ = folder.shown(stem + ".ind");
    open(stem, mode, baseYear, maxObs, firstMonth, quiet);
}

void JexBank::open(const std::string& stem, const char* mode, int baseYear, int maxObs, int firstMonth,
                   int quiet) {
    className_ = "JexBank";
    indexName_ = stem + ".ind";
    journalName_ = journalnamefor(folder_, indexName_);
    journalPath_ = folder_.shown(journalName_);
    finishReplacement(replacementFor(folder_, stem));
    frequency_ = 1;
    status_ = -1;
    int rc;
    if (mode && std::strcmp(mode, "New") == 0) {
        mode_ = 'n';
        rc = createNew(baseYear, maxObs, firstMonth, quiet);
    } else if (mode && std::strcmp(mode, "ReadWrite") == 0) {
        mode_ = '+';
        rc = openExisting("r+b", quiet);
    } else {
        mode_ = 'r';
        rc = openExisting("rb", quiet);
    }
    if (rc == 0) {
        kind_ = 'w';
        status_ = 1;
        dataSize_ = filesize(dataFile_);
        platform::fileIdentity(dataFile_, fileDevice_, fileInode_);
        // A writer looks at its data file's names before a store only after the system has
        // reported a change of them (a name given through a link is looked at every time: the
        // link may be turned elsewhere unreported).
        if (mode_ != 'r' && folder_.held() && platform::pathKind(folder_, dataName_) == platform::PathKind::file)
            dataWatch_.watch(dataFile_);
        mapRecordsIfAllowed();
        // A writer of the same files opened before this one (zap and wsbank open the new
        // workspace before they let the old one go) has nothing more to write: this bank
        // started the files anew, or took in their journal.
        if (mode_ != 'r')
            for (JexBank* other : openbanks())
                if (other->mode_ != 'r' && other->fileInode_ == fileInode_ &&
                    other->fileDevice_ == fileDevice_)
                    other->supersede();
        openbanks().push_back(this);
        // A new bank truncated files that readers may hold.
        if (mode_ == 'n') notifyReaders();
    } else {
        status_ = -1;
        if (dataFile_) std::fclose(dataFile_);
        dataFile_ = nullptr;
        if (journal_) std::fclose(journal_);
        journal_ = nullptr;
        mapping_.release();
        lock_.release();
        names_.clear();
        nameOffsets_.clear();
        seriesCount_ = 0;
    }
}

JexBank::Replacement JexBank::replacementFor(const platform::Folder& folder, const std::string& stem) {
    Replacement r;
    r.folder = folder;
    r.data = platform::resolveLinks(folder, stem + ".bnk");
    r.index = platform::resolveLinks(folder, stem + ".ind");
    const std::string dataStem = withoutextension(r.data, ".bnk");
    r.newData = dataStem + ".cachepart.bnk";
    r.newIndex = withoutextension(r.index, ".ind") + ".cachepart.ind";
    r.ready = dataStem + ".cachepart.ready";
    return r;
}

bool JexBank::finishReplacement(const Replacement& r) {
    platform::FileFacts facts;
    const auto exists = [&](const std::string& name) { return platform::fileFacts(r.folder, name, facts); };
    if (!exists(r.ready)) return true;
    // A new file that is gone was put in place already. One is renamed over its old file,
    // or (another user's file, one of several names: platform::putInPlace) written over it
    // and then removed, so that a kill before it is removed puts it in place again.
    for (const auto& [from, to] : {std::pair{r.newData, r.data}, std::pair{r.newIndex, r.index}}) {
        if (!exists(from)) continue;
        if (!platform::putInPlace(r.folder, from, to)) return false;
    }
    if (syncWrites) {
        platform::syncFolderOf(r.folder, r.data);
        platform::syncFolderOf(r.folder, r.index);
    }
    platform::removeFile(r.folder, r.ready);
    return true;
}

bool JexBank::replaceFiles(const Replacement& r) {
    // A bank file this user may not write is not renamed over, though the folder allows it.
    const auto writable = [&r](const std::string& name) {
        return platform::pathKind(r.folder, name) == platform::PathKind::none || platform::mayWriteFile(r.folder, name);
    };
    platform::ReplacingFile marker(r.folder, r.ready);
    if (!writable(r.data) || !writable(r.index) || !marker.open("wb") || !marker.commit(syncWrites)) {
        platform::removeFile(r.folder, r.newData);
        platform::removeFile(r.folder, r.newIndex);
        return false;
    }
    if (!finishReplacement(r)) return false;
    // A data file written over in place (not renamed) is the file its readers hold open:
    // they read it and its index again, as they do after a rewrite of the index.
    platform::FileFacts now;
    if (platform::fileFacts(r.folder, r.data, now))
        for (JexBank* other : openbanks())
            if (other->mode_ == 'r' && other->fileInode_ == now.number && other->fileDevice_ == now.device)
                other->reloadFromFiles();
    return true;
}

JexBank::~JexBank() {
    auto& banks = openbanks();
    banks.erase(std::remove(banks.begin(), banks.end(), this), banks.end());
    // Names that stand only in the journal go into the index file before the bank closes,
    // so that the files left behind are the bank's two files alone.
    if (status_ == 1 && mode_ != 'r' && !cacheOn_ && pendingNames_ + pendingDeletes_ > 0)
        writeIndex();
    if (cacheOn_ && writeBackRefused_)
        printout("Warning:  the bank %s is closed with its cache on: its %d cached series, which could not be "
                 "written back, are discarded (its files keep what they held when the cache was turned on).\n",
                 withoutextension(dataPath_, ".bnk").c_str(), static_cast<int>(cache.size()));
    if (journal_) std::fclose(journal_);
    journal_ = nullptr;
    mapping_.release();
    if (dataFile_) std::fclose(dataFile_);
    if (indexFile_) std::fclose(indexFile_);
    dataFile_ = indexFile_ = nullptr;
    cache.clear();
    cacheOn_ = 0;
}

int JexBank::createNew(int baseYear, int maxObs, int firstMonth, int quiet) {
    if (maxObs < 0 || maxObs > maxSeriesObs) {
        if (!quiet)
            printout("\nError:  a bank series may hold at most %d observations (%d asked).\n",
                     maxSeriesObs, maxObs);
        return -1;
    }
    baseYear_ = static_cast<std::uint16_t>(baseYear < 1900 ? baseYear + 1900 : baseYear);
    firstMonth_ = static_cast<std::uint16_t>(firstMonth);
    maxObs_ = static_cast<std::uint16_t>(maxObs);
    title_ = "Untitled";
    // The file is opened without truncating it and cut only once the lock is held, so that
    // a bank in use by another program is left as it is.
    dataFile_ = platform::openForUpdate(folder_, dataName_);
    const int error = errno;
    if (dataFile_ && lockForWriting(quiet) != 0) return -1;
    if (!dataFile_ || !platform::truncateFile(dataFile_, 0) || writeHeader() != 0) {
        if (!quiet) printout("Cannot open %s\r\n%sNo bank now assigned\n", dataPath_.c_str(),
                             dataFile_ ? "" : openfailure(folder_, dataName_, error).c_str());
        kind_ = 'x';
        return -1;
    }
    seriesCount_ = 0;
    nameOffsets_.assign(1, 0);
    names_.assign(1, 0);
    nameBytes_ = 1;
    rebuildNameMap();
    cacheOn_ = 0;
    // writeIndex reports its own failures; the constructor's message follows.
    if (writeIndex() != 0) {
        if (!quiet) printout("Unable to write to index.\r\n");
        return -1;
    }
    return 0;
}

int JexBank::openExisting(const char* fileMode, int quiet) {
    // A bank beside whose index or data file a save in place was cut short (the index of
    // another user's bank, the files the cache's write-back puts in place) may be part new,
    // part old: it is read with the warning the opening gives, and not opened for writing,
    // so that nothing is written into it, until the user has put one of the two in place.
    if (mode_ != 'r') {
        for (const auto& [name, shown] : {std::pair{&dataName_, &dataPath_}, std::pair{&indexName_, &indexPath_}}) {
            if (!platform::unfinishedSaveStands(folder_, *name)) continue;
            if (!quiet) {
                platform::noteUnfinishedSave(folder_, *name);
                printout("\nError:  the bank %s is not opened for writing while %s stands beside %s: put one "
                         "of the two in place first.\nNo bank now assigned\n",
                         dataPath_.c_str(), platform::unfinishedSavePath(folder_, *name).c_str(), shown->c_str());
            }
            kind_ = 'x';
            return -1;
        }
    }
    dataFile_ = platform::openFile(folder_, dataName_, fileMode, quiet);
    const int error = errno;
    std::uint8_t header[bankHeaderSize];
    if (dataFile_ && mode_ != 'r' && lockForWriting(quiet) != 0) return -1;
    if (!dataFile_ || !bytes::readBytes(dataFile_, header, bankHeaderSize)) {
        if (!quiet) printout("Cannot open %s\r\n%sNo bank now assigned\n", dataPath_.c_str(),
                             dataFile_ ? "" : openfailure(folder_, dataName_, error).c_str());
        kind_ = 'x';
        return -1;
    }
    bytes::ByteReader h(header, bankHeaderSize);
    std::uint16_t year = 0, month = 0, obs = 0;
    h.u16(year);
    h.u16(month);
    h.u16(obs);
    h.fixedText(title_, bankTitleSize);  // ends at its NUL, or after 79 characters
    baseYear_ = static_cast<std::uint16_t>(year < 1900 ? year + 1900 : year);
    firstMonth_ = month;
    maxObs_ = obs;
    if (obs > maxSeriesObs) {
        if (!quiet)
            printout("\nError:  %s holds %d observations per series; at most %d are allowed.\n"
                     "No bank now assigned\n",
                     dataPath_.c_str(), obs, maxSeriesObs);
        return -1;
    }
    dataSize_ = filesize(dataFile_);
    if (readIndex(quiet) != 0) return -1;
    replayJournal();
    // A header a crash zeroed gives 0 observations per series: each record would be taken as
    // its frequency byte alone, a reader would read no values and a writer would put records
    // over the values of the series the index names. Refused for writing, read with a
    // warning, as the damage below.
    if (const std::string header = zeroedHeader(); !header.empty()) {
        if (mode_ != 'r') {
            if (!quiet) printout("\nError:  %s.\nNo bank now assigned\n", header.c_str());
            return -1;
        }
        if (!quiet) printout("Warning:  %s; the values of its series cannot be read.\n", header.c_str());
    }
    // A data file cut short (a copy that stopped, a full disk) is refused for writing: the
    // next record would go beyond the gap, and the series whose records are missing would
    // read as whatever lands there. A reader reads what is whole and is told what is not.
    if (const std::string missing = missingRecords(); !missing.empty()) {
        if (mode_ != 'r') {
            if (!quiet) printout("\nError:  %s.\nNo bank now assigned\n", missing.c_str());
            return -1;
        }
        if (!quiet) printout("Warning:  %s; they cannot be read.\n", missing.c_str());
    }
    // The same for an index a crash zeroed (it reads as empty beside records it named): a
    // writer would put new names over the lost series.
    if (const std::string zeroed = zeroedIndex(); !zeroed.empty()) {
        if (mode_ != 'r') {
            if (!quiet) printout("\nError:  %s.\nNo bank now assigned\n", zeroed.c_str());
            return -1;
        }
        if (!quiet) printout("Warning:  %s; the records it does not name cannot be read.\n", zeroed.c_str());
    }
    // Two entries of one name: a reader finds the first, and a writer's whole rewrite (the
    // cache's write-back, keyed by name) would keep one record under the name and lose the
    // other. Refused for writing; read with a warning, the name taken as its first entry.
    if (const std::string twice = duplicateNames(); !twice.empty()) {
        if (mode_ != 'r') {
            if (!quiet) printout("\nError:  %s.\nNo bank now assigned\n", twice.c_str());
            return -1;
        }
        if (!quiet) printout("Warning:  %s.\n", twice.c_str());
    }
    // A writer folds what the journal held into the index at once; a bank whose index
    // cannot be written is not opened for writing.
    if (mode_ != 'r' && journalFound_) {
        if (movedTo_ >= 0) {
            // A delete was interrupted before its move had finished: redo the move.
            std::uint8_t freq = 0;
            std::vector<float> values;
            const int to = movedTo_, from = movedFrom_;
            movedTo_ = movedFrom_ = -1;
            if (readRecord(from, freq, values, maxObs_, nameAt(to)) != 0 ||
                writeRecord(to, freq, values.data(), maxObs_, nameAt(to)) != 0)
                return -1;
        }
        if (writeIndex() != 0) return -1;
    }
    return 0;
}

int JexBank::lockForWriting(int quiet) {
    switch (lock_.acquire(dataFile_, folder_, dataName_)) {
    case platform::FileLock::Locked:
        return 0;
    case platform::FileLock::InUse:
        inUse_ = true;
        if (!quiet)
            printout("\nError:  the bank %s is in use by another program; it is not opened "
                     "for writing.\n",
                     dataPath_.c_str());
        return -1;
    case platform::FileLock::Unsupported:
        // A file system without advisory locks: no program can lock it, and the bank is
        // written unlocked.
        return 0;
    default:
        // The lock could not be taken (no descriptor or memory left): another program may
        // hold it, so the bank is not written.
        if (!quiet)
            printout("\nError:  the bank %s cannot be locked against another program's writing (%s); it is not "
                     "opened for writing.\n",
                     dataPath_.c_str(), std::strerror(errno));
        return -1;
    }
}

int JexBank::readIndex(int quiet) {
    std::FILE* f = platform::openFile(folder_, indexName_, "rb", quiet);
    if (!f) {
        const int error = errno;
        if (!quiet)
            printout(" Cannot open index file %s\r\n%sNo bank now assigned\n", indexPath_.c_str(),
                     openfailure(folder_, indexName_, error).c_str());
        return -1;
    }
    auto fail = [&](const char* message) {
        if (!quiet) printout("%s", message);
        std::fclose(f);
        return -1;
    };
    // What does not agree is said after the reader's own line, when it has one.
    auto damaged = [&](const char* message, const std::string& what) {
        if (!quiet)
            printout("%s\nError:  the index file %s is damaged (%s).\nNo bank now assigned\n",
                     message, indexPath_.c_str(), what.c_str());
        std::fclose(f);
        return -1;
    };
    auto number = [](std::int64_t n) { return std::to_string(n); };
    const std::int64_t size = filesize(f);
    std::uint16_t count = 0;
    if (!bytes::readU16(f, count)) return fail("Cannot read index file.\n");
    // The offsets follow the count (an empty index may end at its count), then the names
    // and one byte of padding.
    const std::int64_t namesAt = 2 + 2 * (static_cast<std::int64_t>(count) + 1);
    std::vector<std::uint16_t> offsets(count + 1, 0);
    if (count != 0) {
        if (namesAt > size)
            return damaged("Index file not read \n",
                           "it counts " + number(count) + " series, but its " + number(size) +
                               " bytes end inside their " + number(count + 1) + " offsets");
        std::vector<std::uint8_t> raw(2 * (static_cast<std::size_t>(count) + 1));
        if (!bytes::readBytes(f, raw.data(), raw.size())) return fail("Index file not read \n");
        for (std::size_t i = 0; i <= count; ++i) offsets[i] = bytes::getU16(&raw[2 * i]);
    }
    if (offsets[count] == 0xFFFF) return fail("\nError:  overflow in Jexbank constructor.\n\n");
    const std::int32_t block = offsets[count] + 1;
    std::vector<std::uint8_t> names(block, 0);
    if (count != 0) {
        // The byte of padding after the last name's NUL holds nothing: an index that ends
        // without it holds every name all the same.
        if (namesAt + offsets[count] > size)
            return damaged("Index file not read.\n", "its names end at byte " + number(namesAt + offsets[count]) +
                                                         ", beyond its " + number(size) + " bytes");
        const std::size_t present = static_cast<std::size_t>(std::min<std::int64_t>(block, size - namesAt));
        if (!bytes::readBytes(f, names.data(), present)) return fail("Index file not read.\n");
    }
    // Every name must begin where the one before it ended, lie inside the block, hold at
    // least one character and no control character, and end at its own NUL: a damaged
    // index is refused rather than trusted.
    std::string what;
    if (offsets[0] != 0) what = "its first name begins at " + number(offsets[0]) + ", not at 0";
    for (std::size_t i = 0; what.empty() && i < count; ++i) {
        const std::uint16_t a = offsets[i], b = offsets[i + 1];
        const std::string name = "name " + number(i + 1);
        if (b <= a) {
            what = "the offsets do not rise after name " + number(i + 1) + "'s (" + number(a) + ", then " +
                   number(b) + ")";
        } else if (b > offsets[count]) {
            what = name + " ends at " + number(b) + ", beyond the end of the names at " + number(offsets[count]);
        } else if (names[a] == 0) {
            what = name + " is empty";
        } else {
            const auto* nul = static_cast<const std::uint8_t*>(std::memchr(&names[a], 0, b - a));
            if (!nul) what = name + " has no NUL before offset " + number(b);
            else if (nul != &names[b - 1])
                what = name + " ends at offset " + number(nul - names.data()) + ", before offset " + number(b - 1);
            for (std::size_t k = a; what.empty() && k + 1 < b; ++k)
                if (names[k] < 0x20 || names[k] == 0x7F) {
                    char byte[8];
                    std::snprintf(byte, sizeof byte, "0x%02x", names[k]);
                    what = name + " holds the byte " + byte;
                }
        }
    }
    if (!what.empty()) return damaged("", what);
    // An empty index: how many NULs the file begins with (see zeroedIndex).
    indexSize_ = size;
    leadingNuls_ = 0;
    std::vector<std::uint8_t> chunk;
    for (std::int64_t at = 0; count == 0 && at < size && leadingNuls_ == at;) {
        chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(size - at, 1 << 16)));
        if (!readat(f, at, chunk.data(), chunk.size())) return fail("Index file not read.\n");
        leadingNuls_ += std::find_if(chunk.begin(), chunk.end(), [](std::uint8_t c) { return c != 0; }) - chunk.begin();
        at += static_cast<std::int64_t>(chunk.size());
    }
    std::fclose(f);
    seriesCount_ = count;
    nameOffsets_ = std::move(offsets);
    names_ = std::move(names);
    nameBytes_ = block;
    diskCount_ = count;
    diskDigest_ = indexDigest();
    pendingNames_ = pendingDeletes_ = 0;
    movedTo_ = movedFrom_ = -1;
    // The look-up of names, before the journal is replayed: an entry that would add a name
    // the index holds is refused there.
    rebuildNameMap();
    return 0;
}

std::string JexBank::zeroedIndex() const {
    // A record the index does not name lies in the data file after a delete (it waits for
    // the next addition), so records beyond the index are no fault in themselves. Nor are
    // bytes after the index: older versions rewrote it in place without cutting it, leaving
    // what their longer index held (after a few renames to shorter names, NULs too). But an
    // index whose first block a crash never wrote reads as empty, and written over it would
    // lose the records it named for good. An empty index is its count alone, or, from an
    // older version, its count, offset 0 and padding byte followed by what its longer index
    // held: the high byte of an offset, then a name, or an offset whose two bytes are never
    // both NUL; at most seven NULs. An empty index that begins with eight NULs or more,
    // beside records it does not name, is such a lost one.
    constexpr std::int64_t emptyIndexNuls = 8;
    const std::int64_t records = (dataSize_ - bankHeaderSize) / (4 * static_cast<std::int64_t>(maxObs_) + 1);
    if (diskCount_ != 0 || leadingNuls_ < emptyIndexNuls || records <= seriesCount_) return "";
    const std::string nuls = leadingNuls_ == indexSize_
                                 ? "its " + std::to_string(indexSize_) + " bytes are all NUL"
                                 : "its first " + std::to_string(leadingNuls_) + " of " + std::to_string(indexSize_) +
                                       " bytes are NUL";
    return "the index file " + indexPath_ + " is damaged (" + nuls + ", so it names no series, yet " + dataPath_ +
           " holds " + std::to_string(records) + " records: blocks a crash left unwritten)";
}

std::string JexBank::zeroedHeader() const {
    // An empty bank may have 0 observations per series (zap makes one), but no series is
    // ever stored in one: an index that names series beside such a header is damage. Other
    // values of the header are what the bank says it is (a first month outside 1 to 12
    // among them) and are not judged here.
    if (maxObs_ != 0 || seriesCount_ == 0) return "";
    return "the data file " + dataPath_ + " is damaged (its header gives 0 observations per series, yet its index " +
           indexPath_ + " names " + std::to_string(seriesCount_) + " series, and " +
           std::to_string(std::max<std::int64_t>(dataSize_ - bankHeaderSize, 0)) + " bytes follow the header)";
}

std::string JexBank::duplicateNames() const {
    // The name map is built with the index (the first entry of a name wins), so a bank whose
    // names are all unique costs no more than that; only a bank that holds a repeat is walked
    // again to say where.
    if (uniqueNames_) return "";
    int first = -1, second = -1, more = 0;
    for (int i = 0; i < seriesCount_; ++i) {
        const auto it = nameMap_.find(std::string_view(nameAt(i)));
        if (it == nameMap_.end() || it->second == i) continue;
        if (second < 0) {
            first = it->second;
            second = i;
        } else {
            ++more;
        }
    }
    if (second < 0) return "";
    std::string stem = dataPath_;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".bnk") == 0) stem.resize(stem.size() - 4);
    std::string text = "the index file " + indexPath_ + " is damaged (it names " + nameAt(second) +
                       " twice, as entries " + std::to_string(first + 1) + " and " + std::to_string(second + 1) +
                       " of its " + std::to_string(seriesCount_);
    if (more > 0)
        text += ", and " + std::to_string(more) + (more == 1 ? " more entry repeats a name" : " more entries repeat a name");
    return text + "): opened read-only, as by bank " + stem + " b, it reads the first of the two, so that the values can be got out";
}

std::string JexBank::missingRecords() const {
    // Records are of one length and dense, so the file's size tells which lie in it whole.
    std::vector<int> missing;
    std::int64_t needed = bankHeaderSize;
    for (int i = 0; i < seriesCount_; ++i) {
        const std::int64_t end = recordOffset(recordOf(i) + 1);
        needed = std::max(needed, end);
        if (end > dataSize_) missing.push_back(i);
    }
    if (missing.empty()) return "";
    std::string names = nameAt(missing.front());
    if (missing.size() == 2) names += std::string(" and ") + nameAt(missing.back());
    if (missing.size() > 2) names += std::string(", ... ") + nameAt(missing.back());
    return "the data file " + dataPath_ + " is cut short (" + std::to_string(dataSize_) + " of " +
           std::to_string(needed) + " bytes): it lacks the records of " + std::to_string(missing.size()) +
           " of the " + std::to_string(seriesCount_) + " series its index " + indexPath_ + " names (" + names + ")";
}

std::uint64_t JexBank::indexDigest() const {
    // The bytes writeIndex writes: the count, then (unless it is 0) the offsets and the
    // name block.
    Fnv64 h;
    h.add16(seriesCount_);
    if (seriesCount_ == 0) return h.h;
    for (int i = 0; i <= seriesCount_; ++i) h.add16(nameOffsets_[i]);
    for (std::int32_t k = 0; k < nameBytes_; ++k) h.add(names_[k]);
    return h.h;
}

bool JexBank::appendName(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::int64_t start = nameOffsets_[seriesCount_];
    if (seriesCount_ >= 65535 || start >= 65535 ||
        start + static_cast<std::int64_t>(length) + 1 >= 65535)
        return false;
    names_.resize(start + length + 2, 0);
    std::memcpy(&names_[start], name, length + 1);
    names_[start + length + 1] = 0;
    nameOffsets_.push_back(static_cast<std::uint16_t>(start + length + 1));
    ++seriesCount_;
    nameBytes_ = nameOffsets_[seriesCount_] + 1;
    if (!nameMap_.emplace(name, seriesCount_ - 1).second) uniqueNames_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------
// The index journal

void JexBank::replayJournal() {
    movedTo_ = movedFrom_ = -1;
    journalFound_ = false;
    std::FILE* j = platform::openOwnFile(folder_, journalName_, "rb");
    if (!j) return;
    journalFound_ = true;
    const std::int64_t size = filesize(j);
    // At most every name of a full index, each with its frame.
    constexpr std::int64_t largest = journalHeaderSize + 2 * 65536 * (journalEntryFrame + 80);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, largest)));
    const bool read = !data.empty() && readat(j, 0, data.data(), data.size());
    std::fclose(j);
    if (!read || data.size() < journalHeaderSize || std::memcmp(data.data(), journalMagic, 4) != 0 ||
        bytes::getU16(&data[4]) != diskCount_ || bytes::getU64(&data[8]) != diskDigest_)
        return;  // written against another index: not ours to apply
    std::size_t pos = journalHeaderSize;
    while (pos + journalEntryFrame <= data.size()) {
        const std::uint8_t type = data[pos];
        const int ordinal = bytes::getU16(&data[pos + 1]);
        const std::size_t length = bytes::getU16(&data[pos + 3]);
        const std::size_t end = pos + journalEntryFrame + length;
        if (end > data.size() || fnv32(&data[pos], 5 + length) != bytes::getU32(&data[end - 4]))
            break;
        const std::string name(reinterpret_cast<const char*>(&data[pos + 5]), length);
        if (name.empty() || name.find('\0') != std::string::npos) break;
        if (type == 'a') {
            if (ordinal != seriesCount_ || findser(name.c_str()) >= 0 ||
                recordOffset(ordinal + 1) > dataSize_)
                break;
            // An entry after a delete was written once the delete's move had finished.
            movedTo_ = movedFrom_ = -1;
            if (!appendName(name.c_str())) break;
            ++pendingNames_;
        } else if (type == 'd') {
            if (ordinal >= seriesCount_ || name != nameAt(ordinal)) break;
            movedTo_ = movedFrom_ = -1;
            const int last = seriesCount_ - 1;
            if (ordinal != last) {
                // Until the move of the last record is known to be done, the last series
                // is read from its own record.
                const std::string lastName = nameAt(last);
                replaceName(ordinal, lastName.c_str(), true);
                movedTo_ = ordinal;
                movedFrom_ = last;
            } else {
                dropLastName();
            }
            ++pendingDeletes_;
        } else {
            break;
        }
        pos = end;
    }
}

int JexBank::openJournal() {
    if (journal_) return 0;
    journal_ = platform::createNew(folder_, journalName_);
    journalMade_ = journal_ != nullptr;
    if (!journal_ && errno == EEXIST) journal_ = platform::openForUpdate(folder_, journalName_);
    journalEnd_ = 0;
    if (journal_) return 0;
    const int error = errno;
    printout("\n");
    errno = error;
    reportNotMade(journalName_, "the journal " + journalPath_ + " is made there");
    return -1;
}

int JexBank::appendJournal(char type, int ordinal, const char* name) {
    if (openJournal() != 0) return -1;
    bytes::ByteWriter w;
    if (journalEnd_ == 0) {
        w.raw(journalMagic, 4);
        w.u16(diskCount_);
        w.u16(0);
        w.u32(static_cast<std::uint32_t>(diskDigest_ & 0xFFFFFFFFu));
        w.u32(static_cast<std::uint32_t>(diskDigest_ >> 32));
    }
    const std::size_t start = w.size();
    const std::size_t length = std::strlen(name);
    w.u8(static_cast<std::uint8_t>(type));
    w.u16(static_cast<std::uint16_t>(ordinal));
    w.u16(static_cast<std::uint16_t>(length));
    w.raw(name, length);
    w.u32(fnv32(w.data().data() + start, 5 + length));
    if ((journalEnd_ == 0 && !platform::truncateFile(journal_, 0)) ||
        !writeat(journal_, journalEnd_, w.data().data(), w.size())) {
        printout("\nError:  cannot write %s: %s.\n", journalPath_.c_str(), writecause(errno));
        // A write cut short is taken back (a reader would stop at its failed check).
        withdrawJournal(journalEnd_);
        return -1;
    }
    journalEnd_ += static_cast<std::int64_t>(w.size());
    return 0;
}

void JexBank::withdrawJournal(std::int64_t end) {
    if (!journal_) return;
    if (end > 0) {
        if (platform::truncateFile(journal_, end)) journalEnd_ = end;
        return;
    }
    // A journal that held nothing before goes, as after an index rewrite.
    std::fclose(journal_);
    journal_ = nullptr;
    journalEnd_ = 0;
    platform::removeFile(folder_, journalName_);
}

void JexBank::withdrawNewJournal() {
    if (journal_ && journalMade_ && journalEnd_ == 0) withdrawJournal(0);
}

void JexBank::supersede() {
    // The newer writer may cut the file short: nothing more is touched through the mapping.
    mapping_.release();
    if (journal_) std::fclose(journal_);
    journal_ = nullptr;
    journalEnd_ = 0;
    pendingNames_ = pendingDeletes_ = 0;
}

void JexBank::dropJournal() {
    if (journal_) std::fclose(journal_);
    journal_ = nullptr;
    journalEnd_ = 0;
    pendingNames_ = pendingDeletes_ = 0;
    journalFound_ = false;
    platform::removeFile(folder_, journalName_);
}

void JexBank::rebuildNameMap() {
    nameMap_.clear();
    nameMap_.reserve(seriesCount_);
    for (int i = 0; i < seriesCount_; ++i) nameMap_.emplace(nameAt(i), i);  // first one wins
    uniqueNames_ = nameMap_.size() == static_cast<std::size_t>(seriesCount_);
    lastFound_ = -1;
}

int JexBank::writeHeader() {
    bytes::ByteWriter w;
    w.u16(baseYear_);
    w.u16(firstMonth_);
    w.u16(maxObs_);
    w.fixedText(title_.c_str(), bankTitleSize);
    if (!seekto(dataFile_, 0)) return -2;
    if (!bytes::writeBytes(dataFile_, w.data().data(), w.size()) || !flushfile(dataFile_))
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Index

int JexBank::writeIndex() {
    if (cacheOn_) return 0;
    if (nameOffsets_.empty()) return -1;  // a bank that failed to open has no index
    if (!holdsDataFile(indexPath_)) return -1;
    const auto out = beginIndex();
    return out ? finishIndex(*out) : -1;
}

std::unique_ptr<platform::ReplacingFile> JexBank::beginIndex() {
    auto out = std::make_unique<platform::ReplacingFile>(folder_, indexName_);
    if (out->open("wb")) return out;
    const int error = errno;
    printout("Cannot write index file.\n");
    errno = error;
    reportNotMade(out->target(), "the new index is written there beside " + indexPath_ + " before it takes its place");
    return nullptr;
}

int JexBank::finishIndex(platform::ReplacingFile& out) {
    std::FILE* f = out.file();
    auto fail = [&](const char* message) {
        const int error = errno;
        printout("%s", message);
        printout("Error:  cannot write %s: %s.\n", folder_.fullPath(out.target()).c_str(), writecause(error));
        out.abandon();
        return -1;
    };
    if (!f || !bytes::writeU16(f, seriesCount_)) return fail("Cannot write index file.\n");
    // An empty bank's index is its count alone.
    const int offsets = seriesCount_ == 0 ? 0 : seriesCount_ + 1;
    const std::int32_t nameBytes = seriesCount_ == 0 ? 0 : nameBytes_;
    bytes::ByteWriter w;
    for (int i = 0; i < offsets; ++i) w.u16(nameOffsets_[i]);
    if (!bytes::writeBytes(f, w.data().data(), w.size())) return fail("Index file not written \n");
    if (!bytes::writeBytes(f, names_.data(), nameBytes) || !out.commit(syncWrites))
        return fail("Index file not written.\n");
    diskCount_ = seriesCount_;
    diskDigest_ = indexDigest();
    // The index now holds every name: the journal (this program's own, under its lock) goes.
    if (mode_ != 'r') dropJournal();
    notifyReaders();
    return 0;
}

bool JexBank::mayMakeFile(const std::string& name, const std::string& why) const {
    if (platform::mayMakeFiles(folder_, name)) return true;
    const int error = errno;
    printout("\n");
    errno = error;
    reportNotMade(name, why);
    return false;
}

void JexBank::reportNotMade(const std::string& file, const std::string& why) const {
    const int error = errno ? errno : EIO;
    // A file this user may write in a folder that takes no new files: the folder refuses.
    if ((error == EACCES || error == EPERM) && !platform::mayMakeFiles(folder_, file) &&
        (platform::pathKind(folder_, file) == platform::PathKind::none || platform::mayWriteFile(folder_, file))) {
        const std::string full = platform::fullPath(folder_, file);
        const std::size_t slash = full.find_last_of('/');
        const std::string where = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
        printout("Error:  the folder %s refuses new files (%s), and %s: nothing is written, and the bank %s is "
                 "unchanged.\n",
                 where.c_str(), std::strerror(error), why.c_str(), withoutextension(dataPath_, ".bnk").c_str());
        return;
    }
    printout("Error:  cannot write %s: %s.\n", folder_.fullPath(file).c_str(), std::strerror(error));
}

void JexBank::notifyReaders() {
    if (fileInode_ == 0) return;
    for (JexBank* other : openbanks())
        if (other != this && other->mode_ == 'r' && other->fileInode_ == fileInode_ &&
            other->fileDevice_ == fileDevice_)
            other->reloadFromFiles();
}

void JexBank::reloadFromFiles() {
    std::uint8_t header[bankHeaderSize];
    bool good = dataFile_ && readat(dataFile_, 0, header, bankHeaderSize);
    if (good) {
        bytes::ByteReader h(header, bankHeaderSize);
        std::uint16_t year = 0, month = 0, obs = 0;
        h.u16(year);
        h.u16(month);
        h.u16(obs);
        h.fixedText(title_, bankTitleSize);
        good = obs <= maxSeriesObs;
        if (good) {
            baseYear_ = static_cast<std::uint16_t>(year < 1900 ? year + 1900 : year);
            firstMonth_ = month;
            maxObs_ = obs;
        }
    }
    dataSize_ = filesize(dataFile_);
    if (good && readIndex(1) == 0) replayJournal();
    else {
        // Nothing that cannot be read again is served from the old names.
        seriesCount_ = 0;
        nameOffsets_.assign(1, 0);
        names_.assign(1, 0);
        nameBytes_ = 1;
        rebuildNameMap();
    }
    dropRecords();
}

// ---------------------------------------------------------------------------------------
// Reading

int JexBank::findser(const char* name) {
    if (!name) return -1;
    if (cacheOn_) return cache.count(name) ? 0 : -1;
    if (uniqueNames_ && lastFound_ >= 0 && lastFound_ < seriesCount_ && std::strcmp(nameAt(lastFound_), name) == 0)
        return lastFound_;
    auto it = nameMap_.find(std::string_view(name));
    if (it == nameMap_.end()) return -1;
    lastFound_ = it->second;
    return lastFound_;
}

int JexBank::readRecord(int i, std::uint8_t& freq, std::vector<float>& values, int n,
                        const char* name) {
    values.resize(n);
    return readRecordInto(i, freq, values.data(), n, name);
}

int JexBank::readRecordInto(int i, std::uint8_t& freq, float* values, int n,
                            const char* name) {
    if (!dataFile_ || recordOffset(i) < 0) {
        printout("Cannot position to location of series in JexBank.\n");
        return -1;
    }
    const std::size_t size = 1 + 4 * static_cast<std::size_t>(n);
    if (const std::uint8_t* mapped = mappedRecord(recordOf(i), size)) {
        // A record not read lately is in no cache, and its pages in no address translation
        // cache: the copy would wait for each page in turn (the processor's own prefetching
        // stops at a page's end). Asking for the first line of every other page first lets
        // those waits overlap (the first page is asked for by the read of the frequency below).
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
        for (std::uintptr_t page = (start | 4095) + 1; page < start + size; page += 4096)
            __builtin_prefetch(mapped + (page - start));
        freq = mapped[0];
        // (A bank of no observations has records of the frequency byte alone.)
        if constexpr (std::endian::native == std::endian::little) {
            if (n > 0) std::memcpy(values, mapped + 1, size - 1);
        } else
            for (int k = 0; k < n; ++k) values[k] = bytes::getF32(mapped + 1 + 4 * k);
        return 0;
    }
    // One positioned read of the record (every write is flushed before it returns, so the
    // file holds what the stream wrote).
    scratch_.resize(1 + 4 * static_cast<std::size_t>(n));
    if (!readat(dataFile_, recordOffset(recordOf(i)), scratch_.data(), scratch_.size())) {
        printout("\nError:  cannot read series %s from %s.\n", name, dataPath_.c_str());
        return -1;
    }
    freq = scratch_[0];
    for (int k = 0; k < n; ++k) values[k] = bytes::getF32(&scratch_[1 + 4 * k]);
    return 0;
}

void JexBank::align(float* array, int n) const {
    JexDate first;
    first.setMonth(static_cast<std::int16_t>(baseYear_), static_cast<std::int16_t>(firstMonth_),
                   frequency_);
    const long c = first.wsIndex();
    // A frequency the calendar cannot place (any byte other than 1, 2, 4, 12 and 13 may be
    // stored) has no index in it: wsIndex says so and gives -1, which is no offset. Its
    // values stay where they stand, so that a series read and stored again (frequency,
    // a delete) keeps every one of them.
    switch (frequency_) {
    case 1: case 2: case 4: case 12: case 13: break;
    default: return;
    }
    if (c < 0) {
        // The bank starts before the workspace: drop the first |c| values.
        const long k = -c;
        for (long i = 0; i + k < n; ++i) array[i] = array[i + k];
        for (long i = std::max(0L, n - k); i < n; ++i) array[i] = MISSING;
    } else if (c > 0) {
        // The bank starts later: move the values back, never past the array's end.
        long top = std::min<long>(n + c - 1, seriesArrayLength - 1);
        for (long j = top; j >= c; --j) array[j] = array[j - c];
        long fill = std::min<long>(c, seriesArrayLength);
        for (long j = 0; j < fill; ++j) array[j] = MISSING;
    }
}

std::int16_t JexBank::getser(const char* name, float* array, std::int16_t count) {
    if (cacheOn_) {
        try {
            auto it = cache.find(name);
            if (it == cache.end()) return -1;
            if (!array) return 0;
            lastFrequency_ = static_cast<std::uint8_t>(it->second.first);
            frequency_ = lastFrequency_;
            int n = count < 0 ? maxObs_ : std::min<int>(count, seriesArrayLength);
            const std::vector<float>& v = it->second.second;
            for (int k = 0; k < n; ++k) array[k] = k < static_cast<int>(v.size()) ? v[k] : 0.0f;
            if (frequency_ != 0) align(array, n);
            return 0;
        } catch (...) {
            return -1;
        }
    }
    int i = findser(name);
    if (i < 0) return -1;
    if (!array) return 0;
    int n = count < 0 ? maxObs_ : std::min<int>(count, seriesArrayLength);
    const int stored = std::min<int>(n, maxObs_);
    std::fill(array + stored, array + n, 0.0f);
    std::uint8_t freq = 0;
    if (i < static_cast<int>(records_.size()) && records_[i].valid) {
        const CachedRecord& r = records_[i];
        std::copy(r.values.begin(), r.values.begin() + stored, array);
        freq = r.freq;
    } else {
        if (readRecordInto(i, freq, array, stored, name) != 0) {
            std::fill(array, array + n, 0.0f);
            return -1;
        }
        if (stored == maxObs_) keepRecord(i, freq, array, stored, true);
    }
    lastFrequency_ = freq;
    frequency_ = freq;
    if (freq != 0) align(array, n);
    return 0;
}

int JexBank::getstored(const char* name, std::uint8_t& freq, std::vector<float>& values) {
    if (!name) return -1;
    if (cacheOn_) {
        const auto it = cache.find(name);
        if (it == cache.end()) return -1;
        freq = static_cast<std::uint8_t>(it->second.first & 0xFF);
        values = it->second.second;
        return 0;
    }
    const int i = findser(name);
    if (i < 0) return -1;
    if (i < static_cast<int>(records_.size()) && records_[i].valid) {
        freq = records_[i].freq;
        values = records_[i].values;
        return 0;
    }
    return readRecord(i, freq, values, maxObs_, name);
}

int JexBank::keepBytesBeyond(const std::string& name) {
    const std::string path = folder_.fullPath(name);
    std::FILE* to = platform::openForUpdate(folder_, name);
    if (!to) {
        printout("\nError:  cannot write %s: %s.\n", path.c_str(), writecause(errno));
        return -1;
    }
    const std::int64_t end = dataFile_ ? filesize(dataFile_) : -1;
    std::int64_t at = filesize(to);
    bool readFailed = end < 0, writeFailed = at < 0;
    int error = 0;
    std::vector<std::uint8_t> chunk;
    while (!readFailed && !writeFailed && at < end) {
        chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(end - at, std::int64_t{1} << 20)));
        errno = 0;
        if (!readat(dataFile_, at, chunk.data(), chunk.size())) readFailed = true;
        else if (!platform::writeAt(to, at, chunk.data(), chunk.size(), false)) writeFailed = true;
        else at += static_cast<std::int64_t>(chunk.size());
        error = errno;
    }
    if (!readFailed && !writeFailed && !flushfile(to)) {
        writeFailed = true;
        error = errno;
    }
    std::fclose(to);
    if (readFailed) printout("\nError:  cannot read %s: %s.\n", dataPath_.c_str(), writecause(error));
    else if (writeFailed) printout("\nError:  cannot write %s: %s.\n", path.c_str(), writecause(error));
    return readFailed || writeFailed ? -1 : 0;
}

std::int16_t JexBank::collectser(std::vector<std::string>& list, const char* pattern,
                                 std::int16_t) {
    list.clear();
    const char* p = pattern ? pattern : "";
    auto consider = [&](const char* name) {
        if (platform::escapePressed()) return false;
        if (*p == 0 || wildmatch(name, p) != 0) list.emplace_back(name);
        return true;
    };
    // Escape stops the walk: the list holds the names collected so far and the result is
    // 27, so that a caller acting on the whole list (@agg) can abort instead of using it.
    if (cacheOn_) {
        for (const auto& entry : cache)
            if (!consider(entry.first.c_str())) return 27;
    } else {
        for (int i = 0; i < seriesCount_; ++i)
            if (!consider(nameAt(i))) return 27;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Writing

int JexBank::writeRecord(int i, std::uint8_t freq, const float* values, int n,
                         const char* name) {
    if (!dataFile_ || recordOffset(i) < 0) {
        printout("Cannot position to write.\n");
        return -1;
    }
    // A record that is new at the end of the file is written whole (missing values after
    // the n given), so that every record the index names lies complete in the file.
    const bool whole = dataSize_ < recordOffset(i + 1);
    const int length = whole ? maxObs_ : n;
    const int given = std::min(n, length);
    const std::size_t size = 1 + 4 * static_cast<std::size_t>(length);
    auto encode = [&](std::uint8_t* to) {
        to[0] = freq;
        std::uint8_t* record = to + 1;
        if constexpr (std::endian::native == std::endian::little) {
            if (given > 0) std::memcpy(record, values, 4 * static_cast<std::size_t>(given));
        } else {
            for (int k = 0; k < given; ++k) bytes::putF32(record + 4 * k, values[k]);
        }
        for (int k = given; k < length; ++k) bytes::putF32(record + 4 * k, MISSING);
    };
    // A record that lies in the file is replaced through the mapping: its bytes are in the
    // file once copied.
    if (!whole && !syncWrites) {
        if (std::uint8_t* mapped = mappedRecord(i, size)) {
            encode(mapped);
            return 0;
        }
    }
    encoded_.resize(size);
    encode(encoded_.data());
    if (!writeat(dataFile_, recordOffset(i), encoded_.data(), encoded_.size())) {
        printout("\nError:  cannot write series %s to %s: %s.\n", name, dataPath_.c_str(), writecause(errno));
        dropRecord(i);
        dataSize_ = filesize(dataFile_);
        return -1;
    }
    dataSize_ = std::max(dataSize_, recordOffset(i) + static_cast<std::int64_t>(encoded_.size()));
    keepRecord(i, freq, values, n, whole || n >= maxObs_);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Record cache and mapping

void JexBank::mapRecordsIfAllowed() {
    mapping_.release();
    // Only a writer that holds the lock: no other program then cuts the file short under
    // the mapping. The reserve covers the largest bank of this record length.
    if (!mapRecords || mode_ == 'r' || cacheOn_ || !lock_.held() || !dataFile_) return;
    if (!mapping_.map(dataFile_, static_cast<std::size_t>(recordOffset(65536)))) return;
    dropRecords();
}

void JexBank::keepRecord(int i, std::uint8_t freq, const float* values, int n, bool whole) {
    if (!recordCacheable() || i < 0) return;
    if (static_cast<int>(records_.size()) <= i) records_.resize(i + 1);
    CachedRecord& r = records_[i];
    if (!r.valid) {
        // A record not held yet is taken only whole, and only while there is room.
        const std::size_t bytes = static_cast<std::size_t>(maxObs_) * sizeof(float);
        if (!whole || (static_cast<std::size_t>(cachedRecordCount_) + 1) * bytes > recordCacheLimit)
            return;
        r.values.assign(maxObs_, MISSING);
        r.valid = true;
        ++cachedRecordCount_;
    }
    // The file now holds these n values at the front of the record, and (for a whole
    // record) missing values after them; a shorter write leaves the rest as it was.
    const int m = std::min<int>(n, maxObs_);
    std::copy(values, values + m, r.values.begin());
    if (whole) std::fill(r.values.begin() + m, r.values.end(), MISSING);
    r.freq = freq;
}

void JexBank::dropRecord(int i) {
    if (i < 0 || i >= static_cast<int>(records_.size()) || !records_[i].valid) return;
    records_[i].valid = false;
    std::vector<float>().swap(records_[i].values);
    --cachedRecordCount_;
}

void JexBank::dropRecords() {
    records_.clear();
    cachedRecordCount_ = 0;
}

int JexBank::addser(const char* name, const float* values, char writeIndexLetter,
                    std::int16_t count) {
    if (status_ != 1) {
        printout("\nError:  workspace bank is not open.  Cannot write to file.\n");
        return -1;
    }
    // A longer name would be cut by every command that reads it back.
    if (std::strlen(name) > static_cast<std::size_t>(maxSeriesNameLength)) {
        reportlongname(name);
        return -1;
    }
    // A series of no observations would be its frequency byte alone; a bank of such series
    // is what a header a crash zeroed looks like, and is refused when it is opened again.
    if (maxObs_ == 0) {
        printout("\nError:  %s holds 0 observations per series; the series %s is not stored.\n",
                 dataPath_.c_str(), name);
        return -1;
    }
    const std::uint8_t freq = static_cast<std::uint8_t>(frequency_ & 0xFF);
    const int n = count < 0 ? maxObs_ : std::min<int>(count, maxObs_);
    if (cacheOn_) {
        try {
            auto it = cache.find(name);
            if (it == cache.end()) ++seriesCount_;
            cache[name] = CacheEntry(freq, std::vector<float>(values, values + n));
            return 0;
        } catch (...) {
            return -1;
        }
    }
    int i = findser(name);
    const bool isNew = i < 0;
    if (isNew) {
        if (!appendName(name)) {
            printout(" No more room for %s in workspace bank!\r\n", name);
            return -1;
        }
        i = seriesCount_ - 1;
    }
    auto undo = [&]() {
        if (!isNew) return;
        dropRecord(i);
        nameMap_.erase(std::string(name));
        --seriesCount_;
        nameOffsets_.pop_back();
        nameBytes_ = nameOffsets_[seriesCount_] + 1;
        names_.resize(nameBytes_);
        names_[nameBytes_ - 1] = 0;
    };
    // A replaced series keeps its index entry: only a new name is written after its record,
    // into the journal, or (when the journal holds an eighth of the names) with the whole
    // index. The cost of a new name thus stays the same however many names come before it.
    // What that needs made in the folder (the new index, the journal) is made first, and
    // nothing is written where the folder no longer holds the data file, or into a data
    // file that has no name left.
    const bool byName = isNew && writeIndexLetter == 'y';
    const bool wholeIndex = byName && journalFull();
    std::unique_ptr<platform::ReplacingFile> index;
    RecordBefore before;
    bool ready = byName ? holdsDataFile(wholeIndex ? indexPath_ : journalPath_)
                        : dataFileNamed("the series ", name);
    if (ready && wholeIndex) ready = (index = beginIndex()) != nullptr;
    else if (ready && byName) ready = openJournal() == 0;
    if (ready && isNew) ready = keepRecordBefore(i, before) == 0;
    if (!ready || writeRecord(i, freq, values, n, name) != 0) {
        putRecordBack(before);
        undo();
        withdrawNewJournal();
        return -1;
    }
    if (byName) {
        int rc;
        if (wholeIndex) {
            rc = finishIndex(*index);
        } else {
            rc = appendJournal('a', i, name);
            if (rc == 0) {
                ++pendingNames_;
                notifyReaders();
            }
        }
        if (rc != 0) {
            // The name reached neither the index nor the journal: its record goes too.
            putRecordBack(before);
            undo();
            return -1;
        }
    }
    if (seriesCount_ >= 65535 || nameOffsets_[seriesCount_] >= nameBlockWarnOffset) {
        printout("No room for any more variables in data bank\n");
        printout("Series = %d; Characters in names = %d\n", seriesCount_,
                 nameOffsets_[seriesCount_]);
        return -1;
    }
    return i;
}

void JexBank::dropLastName() {
    --seriesCount_;
    nameOffsets_.pop_back();
    nameBytes_ = nameOffsets_[seriesCount_] + 1;
    names_.resize(nameBytes_);
    names_[nameBytes_ - 1] = 0;
    rebuildNameMap();
}

void JexBank::replaceName(int i, const char* text, bool dropLast) {
    const int last = dropLast ? seriesCount_ - 1 : seriesCount_;
    const std::size_t length = std::strlen(text);
    std::vector<std::uint8_t> block(names_.begin(), names_.begin() + nameOffsets_[i]);
    block.insert(block.end(), text, text + length + 1);
    std::vector<std::uint16_t> offsets(nameOffsets_.begin(), nameOffsets_.begin() + i + 1);
    for (int k = i + 1; k < last; ++k) {
        const char* n = nameAt(k);
        block.insert(block.end(), n, n + std::strlen(n) + 1);
        offsets.push_back(static_cast<std::uint16_t>(block.size() - (std::strlen(n) + 1)));
    }
    offsets.push_back(static_cast<std::uint16_t>(block.size()));
    block.push_back(0);  // the byte after the last NUL
    names_ = std::move(block);
    nameOffsets_ = std::move(offsets);
    seriesCount_ = static_cast<std::uint16_t>(last);
    nameBytes_ = nameOffsets_[seriesCount_] + 1;
    rebuildNameMap();
}

std::int16_t JexBank::delren(char op, const char* oldName, const char* newName) {
    if (cacheOn_) {
        auto it = cache.find(oldName);
        if (it == cache.end()) {
            printout("Cannot find %s\n", oldName);
            return -1;
        }
        if (op == 'r') {
            if (std::strcmp(oldName, newName) == 0) return 0;
            if (cache.count(newName)) {
                printout("\nError:  %s already exists in the workspace bank.\n", newName);
                return -1;
            }
            CacheEntry copy = it->second;
            cache[newName] = std::move(copy);
            cache.erase(oldName);
        } else {
            --seriesCount_;
            cache.erase(it);
        }
        return 0;
    }
    const int i = findser(oldName);
    if (i < 0) {
        printout("Cannot find %s\n", oldName);
        return -1;
    }
    if (op == 'r') {
        if (std::strcmp(oldName, newName) == 0) return 0;
        if (std::strlen(newName) > static_cast<std::size_t>(maxSeriesNameLength)) {
            reportlongname(newName);
            return -1;
        }
        if (findser(newName) >= 0) {
            printout("\nError:  %s already exists in the workspace bank.\n", newName);
            return -1;
        }
        const std::int64_t end = static_cast<std::int64_t>(nameOffsets_[seriesCount_]) +
                                 std::strlen(newName) - std::strlen(oldName);
        if (end > maxNameOffset) {
            printout(" No more room for %s in workspace bank!\r\n", newName);
            return -1;
        }
        auto savedNames = names_;
        auto savedOffsets = nameOffsets_;
        replaceName(i, newName, false);
        if (writeIndex() != 0) {
            names_ = std::move(savedNames);
            nameOffsets_ = std::move(savedOffsets);
            nameBytes_ = nameOffsets_[seriesCount_] + 1;
            rebuildNameMap();
            return -1;
        }
        return 0;
    }
    // Delete. Written by name: the journal's entry (for any series but the last, or when the
    // index is not rewritten), and the whole index when the journal is full. What that needs
    // made in the folder is made first.
    const int last = seriesCount_ - 1;
    // (A delete of any series but the last is in the journal when the index is written.)
    const bool wholeIndex = i != last ? journalFull(1, seriesCount_ - 1) : journalFull();
    const bool journaled = i != last || !wholeIndex;
    if (!holdsDataFile(journaled ? journalPath_ : indexPath_)) return -1;
    std::unique_ptr<platform::ReplacingFile> index;
    if (wholeIndex && !(index = beginIndex())) return -1;
    if (journaled && openJournal() != 0) return -1;
    auto savedNames = names_;
    auto savedOffsets = nameOffsets_;
    auto restore = [&]() {
        dropRecords();  // the files are the truth after a failure
        names_ = std::move(savedNames);
        nameOffsets_ = std::move(savedOffsets);
        seriesCount_ = static_cast<std::uint16_t>(nameOffsets_.size() - 1);
        nameBytes_ = nameOffsets_[seriesCount_] + 1;
        rebuildNameMap();
    };
    if (i != last) {
        // The last series takes the freed place: its record is copied as stored (no
        // alignment) over record i. The journal says so first, so that a bank interrupted
        // during the copy opens with the delete done (the last series then read from its own
        // record, or the copy redone by the next writer) and never with a name over a record
        // half written; the index is rewritten after the copy.
        std::uint8_t freq = 0;
        std::vector<float> values;
        const std::string lastName = nameAt(last);
        RecordBefore before;
        if (readRecord(last, freq, values, maxObs_, lastName.c_str()) != 0 || keepRecordBefore(i, before) != 0) {
            withdrawNewJournal();
            return -1;
        }
        const std::int64_t journalWas = journalEnd_;
        if (appendJournal('d', i, oldName) != 0) return -1;
        frequency_ = freq;
        if (writeRecord(i, freq, values.data(), maxObs_, oldName) != 0) {
            // The delete is withdrawn from the journal; the names stay as they were.
            putRecordBack(before);
            withdrawJournal(journalWas);
            dropRecords();
            return -1;
        }
        replaceName(i, lastName.c_str(), true);
        dropRecord(last);
        ++pendingDeletes_;
        if (!wholeIndex) {
            notifyReaders();
            return 0;
        }
        if (finishIndex(*index) == 0) return 0;
        // The index could not be written: the delete is taken back, its record first (while
        // the journal still holds the entry, a kill leaves the delete done), then the entry.
        putRecordBack(before);
        withdrawJournal(journalWas);
        --pendingDeletes_;
        restore();
        return -1;
    }
    if (wholeIndex) {
        dropRecord(last);
        dropLastName();
        if (finishIndex(*index) != 0) {
            restore();
            return -1;
        }
        return 0;
    }
    if (appendJournal('d', i, oldName) != 0) return -1;
    ++pendingDeletes_;
    dropRecord(last);
    dropLastName();
    notifyReaders();
    return 0;
}

std::int16_t JexBank::delser(const char* name) { return delren('d', name, nullptr); }

std::int16_t JexBank::renser(const char* oldName, const char* newName) {
    return delren('r', oldName, newName);
}

const char* JexBank::settitle(const char* text) {
    if (dataFile_ && !dataFileNamed("the title")) return nullptr;
    title_ = text ? text : "";
    if (title_.size() > bankTitleSize - 1) title_.resize(bankTitleSize - 1);
    int rc = dataFile_ ? writeHeader() : -1;
    if (rc == -2) {
        printout("Cannot fseek.\n");
        return nullptr;
    }
    if (rc != 0) {
        printout("Cannot open %s\r\nNo bank now assigned\n", dataPath_.c_str());
        return nullptr;
    }
    notifyReaders();
    return title_.c_str();
}

void JexBank::setCache(bool on) {
    cache.clear();
    dropRecords();
    cacheOn_ = on ? 1 : 0;
}

std::string JexBank::stemName() const { return withoutextension(dataName_, ".bnk"); }

bool JexBank::holdsDataFile(const std::string& what) const {
    if (!dataWatch_.changedSince(heldSeen_)) return true;
    const std::uint64_t mark = dataWatch_.mark();
    // (The open data file's identity, known once the bank is open, costs one look at the name.)
    platform::FileFacts named;
    if (fileInode_ != 0 ? platform::fileFacts(folder_, dataName_, named) && named.device == fileDevice_ &&
                              named.number == fileInode_
                        : platform::namesFile(folder_, dataName_, dataFile_)) {
        heldSeen_ = namedSeen_ = mark;  // (held under its name, it has one)
        return true;
    }
    if (!dataFileNamed(what)) return false;
    // In cache mode the refusal of the write-back says what keeps the cached series.
    printout("\nError:  the data file of the bank %s is no longer %s: %s is not written, so that no part "
             "of the bank goes elsewhere.%s\n",
             dataPath_.c_str(), folder_.fullPath(dataName_).c_str(), what.c_str(),
             cacheOn_ ? "" : " Open the bank again where its data file is now.");
    return false;
}

bool JexBank::dataFileNamed(std::string_view what, const char* name) const {
    if (!dataWatch_.changedSince(namedSeen_)) return true;
    const std::uint64_t mark = dataWatch_.mark();
    platform::FileFacts facts;
    if (!platform::fileFacts(dataFile_, facts)) return true;
    if (facts.links > 0) {
        namedSeen_ = mark;
        return true;
    }
    const std::string stem = withoutextension(dataPath_, ".bnk");
    const std::string gone = folder_.removed()
                                 ? "the folder of the bank " + stem +
                                       " was removed, or moved to another file system, while the bank was open: its "
                                       "data file " + dataPath_ + " has no name left"
                                 : "the data file " + dataPath_ + " of the bank " + stem +
                                       " was removed, or moved to another file system (alone or with its folder), "
                                       "while the bank was open: it has no name left";
    printout("\nError:  %s, so %.*s%s is not written (what is written into a file of no name is lost).%s\n",
             gone.c_str(), static_cast<int>(what.size()), what.data(), name,
             cacheOn_ ? "" : " Open the bank again where its files are now.");
    return false;
}

int JexBank::keepRecordBefore(int i, RecordBefore& before) {
    const std::int64_t start = recordOffset(i), end = std::min(recordOffset(i + 1), dataSize_);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(end - start, 0)));
    if (!bytes.empty() && !readat(dataFile_, start, bytes.data(), bytes.size())) {
        printout("\nError:  cannot read %s: %s.\n", dataPath_.c_str(), writecause(errno));
        return -1;
    }
    before = RecordBefore{i, dataSize_, std::move(bytes)};
    return 0;
}

void JexBank::putRecordBack(const RecordBefore& before) {
    if (before.ordinal < 0 || !dataFile_) return;
    dropRecord(before.ordinal);
    const bool rewritten = before.bytes.empty() ||
                           writeat(dataFile_, recordOffset(before.ordinal), before.bytes.data(), before.bytes.size());
    const bool cut = filesize(dataFile_) <= before.fileSize || platform::truncateFile(dataFile_, before.fileSize);
    if (!rewritten || !cut)
        printout("\nError:  cannot write %s: %s.\n", dataPath_.c_str(), writecause(errno));
    dataSize_ = filesize(dataFile_);
}

void JexBank::nameAs(const JexBank& other) {
    dataPath_ = other.dataPath_;
    indexPath_ = other.indexPath_;
    journalPath_ = other.journalPath_;
}
