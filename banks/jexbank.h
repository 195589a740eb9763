// The workspace-format bank: <stem>.bnk holds an 86-byte header and one fixed-length record
// per series (a frequency byte and maxObs single-precision values); <stem>.ind holds the
// series count, the name offsets and the NUL-terminated names. Little-endian, byte-packed.
//
// Safety: a record is written (and flushed to the file) before the index names it; the index
// is written whole beside the old one and renamed over it, so an interrupted program leaves a
// bank that opens with every series stored before the interruption. Counts and offsets read
// from the files are checked before use; a damaged bank is refused, never trusted. A bank
// whose data file holds fewer records than its index names, whose index a crash zeroed (an
// empty index of NULs beside records it does not name), or whose header gives 0 observations
// per series beside an index that names series (a header a crash zeroed), or whose index
// names one series twice (a writer would keep one of the two records and lose the other), is
// refused for writing and read with a warning (a name given twice reads its first entry). No
// series is stored in a bank of 0 observations.
//
// A record is moved whole (a delete, the cache's write-back): its frequency byte and its
// values as they stand, never aligned to the workspace, whatever the frequency; and the data
// file never becomes shorter, so that the bytes of a bank whose header was misread stay in
// the file.
//
// The index journal <stem>.inj: so that a new name does not cost a rewrite of every name
// before it, a bank open for writing appends each new name to a small journal beside the
// index instead, and writes the index whole (folding the journal in, then removing it) only
// once the journal holds an eighth of the names, and when the bank is closed. Deletes go to
// the journal the same way, each entered before its record is moved. Its layout, little-endian:
// a 16-byte header ("JXJ1", the series count of the index it extends, 2 unused bytes and a
// 64-bit FNV-1a digest of that index's bytes), then entries of a type byte ('a' a name
// added, 'd' a series deleted), the 16-bit ordinal, the 16-bit name length, the name and a
// 32-bit FNV-1a check of the entry's bytes. Every opening reads the journal after the index;
// a journal written against another index (its digest differs) is ignored, and an entry
// that is cut short or whose check fails ends it.
//
// A bank opened for writing (New, ReadWrite) holds an exclusive advisory lock on its data
// file while it is open; another program that would write it is refused. Banks opened Read
// take no lock. A bank whose lock cannot be taken (no descriptor or memory left) is not
// opened for writing, the system's reason given; only on a file system that has no advisory
// locks is a bank written unlocked.
//
// The folder: a bank holds the folder of its data file from its opening (DataBank::folder), and
// its index, its journal and the files of the cache's write-back are opened, written and
// removed by their names in it, so that a change of the working directory (cd), or the folder
// renamed or moved while the bank is open, never parts them from the data file it holds open.
// Before it writes by name, the bank checks that the folder still holds that data file under
// its name (another program may have moved the file, or the folder where it could not be
// held); where it does not, nothing is written and the store is refused with a message.
// Before it writes into the data file alone (a series replaced, the title) it checks that the
// file still has a name: one removed, or whose folder was removed or moved to another file
// system (a copy made there, the folder removed), would take the write and lose it when the
// bank closes, so it is refused the same way. A moved data file that still has its name
// elsewhere in its file system takes a replaced series, as it is the bank's file.
//
// A refused write changes nothing. What needs a file made in the folder (the new index beside
// the old one, the journal) is made before a record is written, so a folder that refuses new
// files refuses the store with the data file as it was; and where a step after the record
// fails (the index's writing, an entry of the journal), the record's bytes, the journal and
// the names are put back as they were, for a new series, a delete and a rename alike.
//
// Both files replaced at once (the workspace written back from its cache): the new files are
// made complete as <stem>.cachepart.bnk beside the data file and <stem>.cachepart.ind beside
// the index file (links followed), then the marker <stem>.cachepart.ready is made beside the
// data file, then the new files are put in place of the old ones and the marker removed: each
// renamed over its old file, or written over it in place and then removed where a rename
// would take the file from its owner, its ACL or its other names (platform::putInPlace).
// Whoever opens the bank next and finds the marker finishes the replacement first (a new file
// still standing is put in place again), so an interruption between the two files, or while
// one is written over, never leaves a data file with the other file's index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "banks/databank.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/namewatch.h"

// Sizes of the data file's layout.
constexpr int bankHeaderSize = 86;
constexpr int bankTitleSize = 80;
// Name offsets are 16-bit: a name block ends below this offset.
constexpr int maxNameOffset = 65534;
// From this offset on, an addition warns that the name block is nearly full.
constexpr int nameBlockWarnOffset = 65516;

class JexBank : public DataBank {
public:
    // mode: "New" (create empty, truncating), "Read" or "ReadWrite". baseYear, maxObs and
    // firstMonth are used by New only. quiet suppresses the constructor's messages.
    JexBank(const char* stem, const char* mode, int baseYear, int maxObs, int firstMonth,
            int quiet = 0);
    // The same for the stem `stem` in a folder held already (another bank's: the cache's
    // write-back makes and opens its files beside the workspace's data file).
    JexBank(const platform::Folder& folder, const std::string& stem, const char* mode, int baseYear, int maxObs,
            int firstMonth, int quiet = 0);
    ~JexBank() override;

    // The files of a pair replacement for a bank's stem (see above), by their names in the
    // folder of the bank's data file.
    struct Replacement {
        platform::Folder folder;
        std::string data, index;          // the bank's files, links followed
        std::string newData, newIndex;    // the new files beside them
        std::string ready;                // the marker
    };
    static Replacement replacementFor(const platform::Folder& folder, const std::string& stem);
    // Once both new files are complete: the marker, then the files put in place. False when a
    // bank file stands that this user may not write, or the marker could not be made (nothing
    // replaced; the new files are removed), or putting one in place failed
    // (the marker stays, and the next opening of the bank finishes the replacement).
    static bool replaceFiles(const Replacement& r);
    // Finishes a replacement whose marker stands; nothing when there is none.
    static bool finishReplacement(const Replacement& r);

    std::int16_t getser(const char* name, float* array, std::int16_t count) override;
    std::int16_t show(const char*, int, std::FILE*) override { return 1; }
    int findser(const char* name) override;
    // The names matching the pattern, in index order (cache mode: sorted). 0, or 27 when
    // Escape stopped the walk (the list then holds the names collected before it).
    std::int16_t collectser(std::vector<std::string>& list, const char* pattern,
                            std::int16_t columns) override;
    const char* settitle(const char* text) override;

    // Rewrites the index file (beside the old one, renamed over it); 0 or -1. Nothing in
    // cache mode.
    int writeIndex();
    // Adds or replaces a series; writeIndexLetter 'y' rewrites the index. Returns the
    // series' ordinal, or -1 (no room, write failure; a new name is then taken out again).
    int addser(const char* name, const float* values, char writeIndexLetter,
               std::int16_t count = -1);
    std::int16_t delser(const char* name);
    std::int16_t renser(const char* oldName, const char* newName);

    // The record of a series as it stands, for moving it whole: its frequency byte and its
    // maxObs values, neither aligned to the workspace nor cut (in cache mode the map's entry
    // as stored). 0, or -1 when the name is absent or its record cannot be read.
    int getstored(const char* name, std::uint8_t& freq, std::vector<float>& values);
    // Makes the file `name` of the bank's folder (a new data file for this bank) no shorter
    // than this bank's data file: the bytes this bank's data file holds beyond the end of that
    // file are copied into it at the same offsets. 0, or -1 after a message naming the file
    // and the cause.
    int keepBytesBeyond(const std::string& name);

    // True when the bank could not be opened for writing because another program holds it.
    bool inUse() const { return inUse_; }
    // Names added since the index file was last written whole (they stand in the journal).
    int journaledNames() const { return pendingNames_; }
    // The journal's path: beside the index file (its symbolic links followed), extension .inj.
    const std::string& journalPath() const { return journalPath_; }
    // The stem of the bank's files in its folder (DataBank::folder): the data file's name
    // without its extension. The bank's names (dataPath, indexPath, journalPath) stay as they
    // were given, for what is shown.
    std::string stemName() const;
    // Whether the bank's folder still holds its open data file under its name, so that what
    // the bank writes by name lands beside it; when it does not, says so (naming `what`, the
    // file that is not written) and gives false.
    bool holdsDataFile(const std::string& what) const;
    // Whether a new file `name` may be made in the bank's folder, where it is made because
    // `why`; when it may not (a folder that refuses new files is named as such), says so, the
    // bank unchanged, and gives false.
    bool mayMakeFile(const std::string& name, const std::string& why) const;
    // Whether the cache's write-back was refused (and not done since): a bank destroyed with
    // its cache on then says how many cached series it discards.
    void setWriteBackRefused(bool refused) { writeBackRefused_ = refused; }
    // Shows this bank under the names of another opening of the same files (the workspace
    // opened again in its folder after the cache's write-back keeps the names typed).
    void nameAs(const JexBank& other);

    bool cacheOn() const { return cacheOn_ != 0; }
    void setCache(bool on);
    char mode() const { return mode_; }
    std::uint8_t lastFrequency() const { return lastFrequency_; }
    // Bytes of the name block in use (the offset after the last NUL, plus one).
    std::int32_t nameBytes() const { return nameBytes_; }
    // Name of series i in index order (no check: 0 <= i < seriesCount).
    const char* nameAt(int i) const {
        return reinterpret_cast<const char*>(names_.data()) + nameOffsets_[i];
    }

    // Durability. Every record and index write is handed to the operating system (a write
    // system call, no user-space buffer left behind) before addser, delser, renser or
    // settitle returns, so that a crash or kill of the program loses nothing stored before
    // it: the bank reopens with every series. syncWrites additionally forces each write to
    // the storage device (fsync), which protects against a power cut or a crash of the
    // system at several times the cost of a store (docs/performance.md); it is off by
    // default and can be turned on where that protection is worth it.
    static bool syncWrites;

    // Record cache of a bank opened for writing (New, ReadWrite: the workspace): a copy of
    // each record read or written, kept in memory and written through, so that fetches are
    // served from memory while every store still reaches the file before it returns. The
    // files are the same byte for byte. Banks opened Read are always read from the file.
    // recordCacheLimit bounds the memory it holds (bytes); records beyond it are read from
    // the file each time.
    static std::size_t recordCacheLimit;
    // Records held in memory now (for tests and benchmarks).
    int cachedRecords() const { return cachedRecordCount_; }

    // Records through a shared mapping of the data file. A bank opened for writing that
    // holds its lock maps the data file (where the file system allows: see
    // platform/mapping.h), and then reads and replaces records that lie in the file by
    // copying their bytes straight from and to the operating system's copy of the file: the
    // same bytes a positioned write would put there, at once in the file (a kill of the
    // program cannot lose them), without a system call or an encoding buffer, and with no
    // record cache beside it. A record new at the end of the file is still written with one
    // positioned write (the file grows by it, never by more), and with syncWrites every
    // record is. mapRecords (on by default) is read when a bank is opened.
    static bool mapRecords;
    bool recordsMapped() const { return mapping_.mapped(); }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using NameMap = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

    // The opening, once the names are set: the data file `stem`.bnk and the index `stem`.ind
    // of the folder held.
    void open(const std::string& stem, const char* mode, int baseYear, int maxObs, int firstMonth, int quiet);
    int openExisting(const char* fileMode, int quiet);
    // Takes the write lock of a bank opened for writing; 0, or -1 after the message.
    int lockForWriting(int quiet);
    // The journal: applied after the index is read (a writer redoes an interrupted move and
    // folds it into the index), appended to, and dropped once the index holds everything.
    void replayJournal();
    // Makes the journal when it is not open yet; 0, or -1 after a message.
    int openJournal();
    // Takes away the journal file that the change under way made and wrote nothing into (a
    // change refused before its entry); one that was there before stays.
    void withdrawNewJournal();
    // Appends an entry to the open journal; 0, or -1 after a message (the journal then as it
    // was).
    int appendJournal(char type, int ordinal, const char* name);
    // Takes the journal back to `end` bytes, the entries after it withdrawn (a journal that
    // was empty goes).
    void withdrawJournal(std::int64_t end);
    void dropJournal();
    // Whether the open data file still has a name; when it has none, says so (naming `what`
    // and `name` after it, which is not written) and gives false.
    bool dataFileNamed(std::string_view what, const char* name = "") const;
    // The refusal of a file that could not be made in the bank's folder (errno as the failure
    // left it): a folder that refuses new files is named as such, with `why` the file is made
    // there, and the bank said to be unchanged.
    void reportNotMade(const std::string& file, const std::string& why) const;
    // The index rewrite in two steps: the new index opened beside the old one (null after a
    // message), then written from the names as they stand and put in place (0, or -1 after a
    // message, the old index left as it was).
    std::unique_ptr<platform::ReplacingFile> beginIndex();
    int finishIndex(platform::ReplacingFile& out);
    // A record's bytes as they stand before it is written (none beyond the end of the file),
    // and their putting back: the file cut back to its size then, or the bytes written again.
    struct RecordBefore {
        int ordinal = -1;
        std::int64_t fileSize = 0;
        std::vector<std::uint8_t> bytes;
    };
    int keepRecordBefore(int i, RecordBefore& before);
    void putRecordBack(const RecordBefore& before);
    // Forgets the journal of a writer whose files another writer of this program has taken.
    void supersede();
    std::uint64_t indexDigest() const;
    // True when the next change should rewrite the index whole instead of going to the
    // journal: the journal would hold an eighth of the names, or many deletes (each costs a
    // reader a pass over the names).
    bool journalFull() const { return journalFull(0, seriesCount_); }
    // The same once `deletes` more deletes stand in the journal and the index names `count`.
    bool journalFull(int deletes, int count) const {
        return (pendingNames_ + pendingDeletes_ + deletes + 1) * 8 >= count || pendingDeletes_ + deletes >= 256;
    }
    // Appends a name to the in-memory index; false when the name block has no room.
    bool appendName(const char* name);
    void dropLastName();
    int createNew(int baseYear, int maxObs, int firstMonth, int quiet);
    int readIndex(int quiet);
    // The series whose records the data file does not hold whole (a file cut short), told
    // from its size alone: "" when it holds every record the index names.
    std::string missingRecords() const;
    // An index whose first block a crash zeroed, told from its NULs and the data file's
    // size: "" when nothing says so.
    std::string zeroedIndex() const;
    // A header a crash zeroed: 0 observations per series beside an index that names series,
    // told from the header and the index: "" when nothing says so.
    std::string zeroedHeader() const;
    // Two entries of one name in the index, told from the name map: "" when every name is
    // unique.
    std::string duplicateNames() const;
    void rebuildNameMap();
    int writeHeader();
    // Record i: raw read and write, without alignment.
    int readRecord(int i, std::uint8_t& freq, std::vector<float>& values, int n,
                   const char* name);
    int readRecordInto(int i, std::uint8_t& freq, float* values, int n, const char* name);
    int writeRecord(int i, std::uint8_t freq, const float* values, int n, const char* name);
    void align(float* array, int n) const;
    // Replaces the name of entry i by text; with drop set the last entry goes away too.
    void replaceName(int i, const char* text, bool dropLast);
    std::int16_t delren(char op, const char* oldName, const char* newName);
    // The record cache: keep / drop the copy of record i; drop every copy.
    bool recordCacheable() const { return mode_ != 'r' && !mapping_.mapped(); }
    // Maps the data file of a bank opened for writing (mapRecords, the lock held).
    void mapRecordsIfAllowed();
    // The mapped bytes of record i from its start (the frequency byte), when the mapping
    // holds `bytes` of it inside the file; null otherwise.
    std::uint8_t* mappedRecord(int i, std::size_t bytes) const {
        const std::int64_t at = recordOffset(i);
        if (!mapping_.mapped() || at < 0 ||
            at + static_cast<std::int64_t>(bytes) > dataSize_ ||
            at + static_cast<std::int64_t>(bytes) > static_cast<std::int64_t>(mapping_.reserved()))
            return nullptr;
        return mapping_.data() + at;
    }
    void keepRecord(int i, std::uint8_t freq, const float* values, int n, bool whole);
    void dropRecord(int i);
    void dropRecords();
    // A bank opened Read on the files of a bank open for writing in this program (the
    // workspace's own files assigned to a slot) reads the header and index again whenever
    // the writer rewrites them, so that its names never point at records that have moved.
    void notifyReaders();
    void reloadFromFiles();

    std::int64_t recordOffset(int i) const {
        return bankHeaderSize + static_cast<std::int64_t>(i) * (4 * maxObs_ + 1);
    }
    // The record that holds series i: its own, except while a bank opened Read sees a delete
    // whose move of the last record had not finished.
    int recordOf(int i) const { return i == movedTo_ ? movedFrom_ : i; }

    std::int32_t nameBytes_ = 1;
    std::vector<std::uint8_t> names_;          // the name block (+ one trailing byte)
    std::vector<std::uint16_t> nameOffsets_;   // seriesCount + 1 entries
    NameMap nameMap_;                          // name -> ordinal (first of equal names)
    // Whether every name of the index is unique (then the ordinal holding a name is the one
    // nameMap_ gives), and the ordinal findser found last: a name is often asked for twice in
    // a row (whether the workspace holds it, then its values), and the second time is a check
    // of the name at that ordinal instead of a hash look-up.
    bool uniqueNames_ = true;
    int lastFound_ = -1;
    char mode_ = 'n';
    char cacheOn_ = 0;
    std::uint8_t lastFrequency_ = 0;
    std::vector<std::uint8_t> scratch_;        // one record's bytes, reused by every read
    std::vector<std::uint8_t> encoded_;        // one record's bytes, reused by every write
    std::int64_t dataSize_ = 0;                // bytes of the data file
    struct CachedRecord {
        bool valid = false;
        std::uint8_t freq = 0;
        std::vector<float> values;             // maxObs values, as in the file
    };
    std::vector<CachedRecord> records_;        // by ordinal
    int cachedRecordCount_ = 0;
    std::uint64_t fileDevice_ = 0, fileInode_ = 0;  // identity of the open data file
    // The data file's names, watched for a writer: the marks of the last looks that found the
    // file named (dataFileNamed) and held under its name in the folder (holdsDataFile); a look
    // is made again only after a change reported since.
    platform::NameWatch dataWatch_;
    mutable std::uint64_t namedSeen_ = 0, heldSeen_ = 0;
    platform::FileLock lock_;
    platform::SharedFileMapping mapping_;
    bool inUse_ = false;
    // The index as the file holds it (count and digest), and the journal beyond it.
    std::uint16_t diskCount_ = 0;
    std::uint64_t diskDigest_ = 0;
    std::string journalPath_;
    std::string indexName_, journalName_;  // the index and the journal in the bank's folder
    std::FILE* journal_ = nullptr;
    std::int64_t journalEnd_ = 0;
    bool journalMade_ = false;  // the journal open was made by this bank (not there before)
    int pendingNames_ = 0, pendingDeletes_ = 0;
    bool journalFound_ = false;  // a journal file was there when the index was read
    // The index file's size and, for an empty index, the NULs it begins with.
    std::int64_t indexSize_ = 0, leadingNuls_ = 0;
    int movedTo_ = -1, movedFrom_ = -1;
    bool writeBackRefused_ = false;
};
