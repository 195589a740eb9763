// The rollback journal of a Vam bank: a file beside the bank (<bank>.vam-journal, beside the
// file the bank's links lead to) that holds, while a store or a command writes into the
// bank's period records (or into a packed-matrix file of the bank), the bytes those writes
// replace. A write goes to the file only after the bytes it replaces are in the journal, and
// the journal is marked as holding no change when the last write of the store or command is
// done.
// A program killed at any moment thus leaves either a journal that holds no change, or one
// whose records put back every byte written since the store began; the next opening of the
// bank puts them back, newest first, so the element reads wholly as it was before the store
// or wholly as after.
//
// A journal belongs to the bank beside which it lies, and to no other file. It names the bank
// by its file name (its folder is the journal's own) and a packed-matrix file by its path
// from that folder, so a folder copied, moved or renamed with the journal in it recovers its
// own bank. And it carries a stamp (8 random bytes, then XXH3 of them seeded with
// 0x504d415453565a4a, little-endian) that each file it
// names carries too while a change writes into it: the bank in the last 16 bytes of one of
// its row- or column-title file names, a packed-matrix file in the last 16 bytes of its
// matrix name. Those bytes follow the text's terminating NUL inside a fixed-width text field,
// so no reader of the layout takes them for part of anything; they are zero in a bank made
// by vamcreate and in a packed file made by pmatin, a stamp is written there only where they
// are zero, and it is cleared again when the change ends. Title file names are written only
// when a bank is made, never rewritten in place, so no command writes over the stamp. A bank
// whose every title file name is too long (14 characters and more in all of them) has no room
// for a stamp: its journal then checks the bank's name and size only.
//
// The opening of a bank puts back only a journal whose records are all whole and whose files
// are those it names: the bank it lies beside (the same file name, its stamp in place, the
// same size) and the packed files at their paths (their stamps, their sizes). A journal that
// is not the bank's (copied beside another bank, left beside a bank made anew, or whose bank
// or packed file was written by another session since), or that is damaged, is never
// removed: it is kept aside under a name that says so (<journal>.not-this-bank,
// <journal>.damaged) and nothing is put back.
//
// Layout (little-endian):
//   header   "JXVJ", u32 version 3, u8[16] stamp, i64 position of the stamp in the bank (0:
//            the bank carries none), u16 n, the bank's file name (n bytes), u64 check (XXH3 of
//            the bytes before it, seed 0)
//   records, each: u8 kind, u32 body length, u32 head check (the low half of XXH3 of the
//            kind and the length), body, u64 check (XXH3 of the kind, the length, the head
//            check and the body). The checks of the first record are seeded with the header's
//            check, those of the others with the change's salt.
//     kind 3 (a change begins): u64 salt, fresh for each change, u64 length of the change's
//                       records after this one; always the first record
//     kind 1 (a file):  u8 file number (0: the bank), i64 size, i64 position of its stamp (0:
//                       none), its name (no NUL): the bank's file name, or a packed file's
//                       path from the journal's folder
//     kind 2 (saved):   u8 file number, i64 position, the saved bytes
//   A kind 0 byte where the first record would start: no change.
// The header is written once, when the journal is made. The file keeps its length from
// change to change, and each change writes its records over the pages of the changes before
// (pages the system already has, where new ones are dear): its first record stands right
// after the header, the others follow it. Each save writes its records after those of the
// saves before in one write, then writes the first record again with the new length: only
// the bytes that length covers are the change's. What follows them is an earlier change's,
// or the records of a save whose write a kill cut short (its writes never began, as they
// begin only once the first record names its records); neither is read. The first record is
// 33 bytes within the journal's first page, so a kill leaves it whole, old or new. A change
// ends by writing a kind-0 byte over the first record's kind. A file that ends before the
// change's length (a record within it cut short, or missing) lost bytes that a kill never
// takes away (the length is written only after the records it counts): a crash of the system
// or damage did it, and the writes of the lost records may have been made. It is damage, as is
// a record wholly in the file whose checks fail, one that runs past the change's length, or a
// file number no record named: nothing is put back, as any of the change's writes may have
// been made. A record of another change (another salt) fails its checks like damage.
// The checks always cover every byte of a record, the saved bytes and their positions too.
//
// A journal of version 2 was cut back to its header after each change, so its records ran to
// the end of the file, and its first record held the salt alone: it is read so.
//
// A journal of the earlier layout (version 0 or 1, its files named by absolute path, device
// and inode) is put back as before when every file it names is this bank or one at that
// path with that identity and size; otherwise it is kept aside.
//
// One journal serves every VamFile object of one program that opens the same bank: within a
// program the bank's lock is shared, so its writers take turns on one journal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/memory.h"

// A byte buffer whose new room is left as it is when it grows (it is always written over).
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        platform::constructunfilled(p, std::forward<Args>(args)...);
    }
};
using JournalBuffer = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

// A stamp: 8 random bytes and XXH3 of them under a fixed seed, so that 16 bytes tell whether
// they are one (zeros never are).
constexpr std::size_t vamStampSize = 16;
bool isvamstamp(const std::uint8_t* bytes);
// Where a packed-matrix file may carry a stamp: the last 16 bytes of its 72-byte matrix name.
constexpr std::int64_t packedStampAt = 56;

// Why a write into the file open as `f` (from `path`) would be lost: "" while the file has a
// name; otherwise words that say it has none (it, or its folder, was removed or moved to
// another file system while the bank was open). Every write into a bank's files asks first.
std::string nonamecause(std::FILE* f, const std::string& path);

// What a journal file holds, read and checked without writing anything: the reader of the
// opening, of a change put back by this program, and of the fuzz target.
struct VamJournalContents {
    enum class State {
        empty,       // no change: nothing to put back (no file, no header yet, or none begun)
        notJournal,  // not a journal of this program
        earlier,     // a change in the earlier layout
        damaged,     // a header or a whole record that fails its check
        whole,       // a change whose records are all whole (the last may be cut short: countedEnd)
    };
    State state = State::empty;
    std::string why;  // notJournal, damaged: what is wrong
    std::uint8_t stamp[vamStampSize] = {};
    std::int64_t bankStampAt = 0;
    std::string bankName;
    std::int64_t headerSize = 0;
    bool cutShort = false;  // the last record was cut short
    // Where the change's records end as its first record counts them (0: a journal that does
    // not count them). A file that ends before it lost bytes a kill never takes away: a
    // record cut short within the count is damage, not a save whose writes never began.
    std::int64_t countedEnd = 0;
    struct File {
        bool named = false;
        std::int64_t size = 0;
        std::int64_t stampAt = 0;
        std::string name;
        std::uint64_t device = 0, inode = 0;  // the earlier layout's identity
    };
    std::vector<File> files = std::vector<File>(256);  // by number
    struct Saved {
        int number;
        std::int64_t pos;  // in the file saved
        std::int64_t at;   // of the saved bytes in the journal
        std::size_t n;
    };
    std::vector<Saved> saved;  // in the order written (of a damaged journal: before the damage)
};
// Reads a journal of `size` bytes through `read` (n bytes at a position; false when they
// cannot be read).
using VamJournalRead = std::function<bool(std::int64_t pos, std::uint8_t* out, std::size_t n)>;
VamJournalContents readvamjournal(const VamJournalRead& read, std::int64_t size);

// What the opening of a bank found beside it, and did.
struct VamRecovery {
    enum class Outcome {
        none,       // no journal, or one that held no change (removed)
        putBack,    // a change cut short was put back (the journal removed)
        keptAside,  // a journal not this bank's, or damaged: kept, nothing put back
        failed,     // the change could not be put back (the journal stays where it is)
        folder,     // something that is no file stands where the journal goes
        noWholeRecord,  // a journal cut inside its header or first record beside a bank
                        // stamped by a change: kept aside as damaged, nothing put back
    };
    Outcome outcome = Outcome::none;
    std::string why;     // keptAside, failed: why
    std::string keptAs;  // keptAside: the name it is kept under; empty when it could not be
                         // moved (why it could not: movedWhy)
    std::string movedWhy;
    bool damaged = false;        // keptAside: as damaged (not as another bank's)
    bool stampHeld = false;      // noWholeRecord: the bank carries the stamp of a change
    bool bankUntouched = false;  // keptAside: no store of the journal wrote this bank
    // What the change wrote: ranges of the bank (file empty) or of a packed file (its path).
    struct Range {
        std::string file;
        std::int64_t pos;
        std::int64_t n;
    };
    std::vector<Range> ranges;
    bool moreUnread = false;  // damage hides what the rest of the journal held
};

class VamJournal {
public:
    // Where the bank may carry its journal's stamp and what it holds besides.
    struct Bank {
        std::vector<std::int64_t> stampPlaces;  // 16-byte places, the first preferred
        std::vector<std::string> packedFiles;   // the bank's packed-matrix files
        std::int64_t recordsAt = 0;             // where its period records begin
    };
    // The journal of the bank file `bank` of the folder held (the .vam, open as `file`),
    // shared within this program by every bank on the same file; null when the file's
    // identity cannot be told. The journal is made, read and removed in that folder (beside
    // the file the bank's links lead to), wherever the working directory or the folder's own
    // name has gone since.
    static std::shared_ptr<VamJournal> of(std::FILE* file, const platform::Folder& folder, const std::string& bank,
                                          Bank places);
    // The journal's path beside a bank file: the file its links lead to, then "-journal".
    static std::string pathFor(const std::string& bankPath);
    // Renames the journal `name` of a folder aside, never over another file: <name><suffix>,
    // or with .2 to .99 after it. The name it is kept under, as the folder shows it, or ""
    // (why: the system's reason).
    static std::string keepAside(const platform::Folder& folder, const std::string& name, const char* suffix,
                                 std::string& why);
    ~VamJournal();  // removes the journal file when no change is left in it
    VamJournal(const VamJournal&) = delete;
    VamJournal& operator=(const VamJournal&) = delete;

    // Puts back the bytes of a journal left by a writer that did not finish, newest first,
    // then removes it; keeps a journal aside that is not this bank's or is damaged. Called
    // when the bank is opened and locked, before it is used; does nothing when this program
    // has the journal in use.
    VamRecovery recover();
    // Stamps at these places of the bank are another journal's (one not beside this name of
    // the bank): the first change clears them, so that journal is never put back over it.
    void foreignStamps(std::vector<std::int64_t> places) { foreign_ = std::move(places); }

    // The writes between begin and the matching end form one change, which a kill leaves
    // wholly undone. A begin inside a change joins it.
    void begin();
    // Ends a change: when it is the outermost, the journal is marked empty (the files written
    // are forced to the device first under JexBank::syncWrites), or, when this or a joined
    // change failed, every write of the change is put back first. False when the journal
    // could not be marked empty or the writes not put back.
    bool end(bool failed);
    bool active() const { return depth_ > 0; }

    // A range of a file about to be written: `n` bytes at `pos`, whose present bytes are
    // `old` when the caller has read them already (null: read here).
    struct Range {
        std::int64_t pos;
        std::size_t n;
        const std::uint8_t* old;
    };
    // Saves the present bytes of the ranges of the file `f` (the bank, or a packed-matrix
    // file at `path`) in one write of the journal, inside a change. A range saved already in
    // this change is not saved again. False when they could not be saved (or no change is
    // under way): the caller must then not write. When no journal file can be made at all,
    // a warning says once that the bank's writes go unprotected, and they go on.
    bool save(std::FILE* f, const std::string& path, const std::vector<Range>& ranges);

    const std::string& path() const { return path_; }
    // The folder of the journal in full, where it is now: a packed-matrix file is named in
    // the journal by its path from there.
    std::string folderPath() const;
    // The system's reason of the last failure to save, put back or mark empty ("" when none).
    const std::string& failure() const { return failure_; }

private:
    VamJournal(const platform::Folder& folder, std::string name, std::FILE* bank, std::uint64_t device,
               std::uint64_t inode, Bank places);
    bool makeFile();
    bool startChange(JournalBuffer& out);
    bool writeBegin(std::int64_t length);
    void endStamps();
    int targetFor(std::FILE* f, const std::string& path, JournalBuffer& out);
    bool append(JournalBuffer& out, std::uint8_t kind, const std::uint8_t* fixed,
                std::size_t fixedSize, const std::uint8_t* data, std::size_t n,
                std::FILE* f = nullptr, std::int64_t pos = 0);
    bool syncTargets();
    bool putBack(const VamJournalContents& c, std::FILE* journal, const std::vector<std::FILE*>& files,
                 std::string& why);
    void noteFailure(const std::string& what);

    // The folder of the bank's file, the bank's and the journal's names in it (the journal
    // made, written and removed while the bank is open), the journal's name as the bank's was
    // given (what is said of it), and its bank's path in full and its name.
    platform::Folder folder_;
    std::string bankIn_, name_, path_, bankPath_, bankName_;
    std::FILE* bank_ = nullptr;  // the bank, a stream of the journal's own
    std::uint64_t device_, inode_;
    Bank places_;
    std::vector<std::int64_t> foreign_;
    std::FILE* file_ = nullptr;  // the journal, once made
    std::uint8_t stamp_[vamStampSize] = {};
    std::int64_t stampAt_ = 0;   // where the bank carries the stamp (0: nowhere)
    std::int64_t headerSize_ = 0;
    std::uint64_t headerCheck_ = 0;
    std::int64_t length_ = 0;    // bytes of the change's records after its first record
    std::uint64_t salt_ = 0;
    bool cannotMake_ = false;    // the journal file could not be made: writes go unprotected
    bool changeStarted_ = false; // the change under way has written its first records (or tried)
    bool stuck_ = false;         // a change could not be ended: nothing more is written
    int depth_ = 0;
    bool failed_ = false;
    std::string failure_;
    struct Target {
        std::uint64_t device = 0, inode = 0;
        std::string path;        // absolute
        std::int64_t stampAt = 0;  // where this change stamped it (0: not stamped)
    };
    std::vector<Target> targets_;  // the files of this change, by number
    std::set<std::tuple<int, std::int64_t, std::size_t>> saved_;
    JournalBuffer out_;  // the records of a save, its room kept for the next
    // Saved bytes of the records in out_ that stay in the caller's memory: they belong at
    // out_'s offset `at` (in the order of the records).
    struct Outside {
        std::size_t at;
        const std::uint8_t* data;
        std::size_t n;
    };
    std::vector<Outside> outside_;
};

// A change to a bank for the life of the object (VamJournal::begin and end); a failed write
// inside it (fail) makes its end put every write back.
class VamChange {
public:
    explicit VamChange(std::shared_ptr<VamJournal> journal);
    ~VamChange() { finish(); }
    VamChange(const VamChange&) = delete;
    VamChange& operator=(const VamChange&) = delete;
    void fail() { failed_ = true; }
    // Ends the change now; false when it could not be ended cleanly.
    bool finish();

private:
    std::shared_ptr<VamJournal> journal_;
    bool failed_ = false;
    bool done_ = false;
};
