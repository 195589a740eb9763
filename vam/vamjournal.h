// The rollback journal of a Vam bank: a file beside the bank (<bank>.vam-journal, beside the
// file the bank's links lead to) that holds, while a store or a command writes into the
// bank's period records (or into a packed-matrix file of the bank), the bytes those writes
// replace. A write goes to the file only after the bytes it replaces are in the journal, and
// the journal is cleared when the last write of the store or command is done. A program
// killed at any moment thus leaves either a journal that holds no change, or one whose
// records put back every byte written since the store began; the next opening of the bank
// puts them back, newest first, so the element reads wholly as it was before the store or
// wholly as after.
//
// Layout (little-endian):
//   header   "JXVJ", u32 flags (1: the checks cover the saved bytes), u64 salt, u64 check of
//            the 16 bytes before it
//   records, each: u8 kind, u32 body length, body, u64 check of the kind, the length and
//            the body (of a kind-2 record without its saved bytes unless flag 1), seeded
//            with the salt
//     kind 1 (a file):  u8 file number, u64 device, u64 inode, i64 size, the path (no NUL)
//     kind 2 (saved):   u8 file number, i64 position, the saved bytes
// A change writes the header and its first records over the start of the file in one write,
// each later save's records after them; ending it clears the header (a journal grown long
// is cut back instead). A record whose check fails, and everything after it, was not
// written whole (or belongs to an earlier change, whose salt was another): the writes it
// would have covered never began. A record is written in one write, which a killed program
// leaves cut at some point with the bytes before it written, so its check, at its end,
// vouches for its saved bytes; under JexBank::syncWrites, where a crash of the system may
// leave any block unwritten, the check covers them too. A file whose device, inode or size
// differ from its record (a bank made anew, a packed file written anew) is left alone.
//
// One journal serves every VamFile object of one program that opens the same bank: within a
// program the bank's lock is shared, so its writers take turns on one journal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

class VamJournal {
public:
    // The journal of the bank file `bankPath` (the .vam, open as `bank`), shared within this
    // program by every bank on the same file; null when the file's identity cannot be told.
    static std::shared_ptr<VamJournal> of(std::FILE* bank, const std::string& bankPath);
    // The journal's path beside a bank file: the file its links lead to, then "-journal".
    static std::string pathFor(const std::string& bankPath);
    ~VamJournal();  // removes the journal file when no change is left in it
    VamJournal(const VamJournal&) = delete;
    VamJournal& operator=(const VamJournal&) = delete;

    // What the opening of a bank found beside it.
    enum class Recovery { None, RolledBack, Failed };
    // Puts back the bytes of a journal left by a writer that did not finish, newest first,
    // then removes it. Called when the bank is opened and locked, before its tables are
    // read. With Failed, `why` says what could not be done; the journal is then kept.
    Recovery recover(std::string& why);

    // The writes between begin and the matching end form one change, which a kill leaves
    // wholly undone. A begin inside a change joins it.
    void begin();
    // Ends a change: when it is the outermost, the journal is cleared (the files written
    // are forced to the device first under JexBank::syncWrites), or, when this or a joined
    // change failed, every write of the change is put back first. False when the journal
    // could not be cleared or the writes not put back.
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

private:
    VamJournal(std::string path, std::string bankPath, std::uint64_t device, std::uint64_t inode);
    bool startFile(JournalBuffer& out);
    int targetFor(std::FILE* f, const std::string& path, JournalBuffer& out);
    bool append(JournalBuffer& out, std::uint8_t kind, const std::uint8_t* fixed,
                std::size_t fixedSize, const std::uint8_t* data, std::size_t n,
                std::FILE* f = nullptr, std::int64_t pos = 0);
    bool syncTargets();

    std::string path_, bankPath_;
    std::uint64_t device_, inode_;
    std::FILE* file_ = nullptr;  // the journal, once made
    std::int64_t length_ = 0;    // bytes of the journal written in this change
    std::uint64_t salt_ = 0;
    bool bytesChecked_ = false;  // the records' checks cover the saved bytes too
    bool cannotMake_ = false;    // the journal file could not be made: writes go unprotected
    int depth_ = 0;
    bool failed_ = false;
    struct Target {
        std::uint64_t device = 0, inode = 0;
        std::string path;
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
