// The Vam bank: the vectors and matrices of a multisectoral model over a run of periods in
// one file <stem>.vam. Layout (little-endian, packed), with N elements, P packed-matrix file
// slots and a name pool of S bytes:
//
//   0   float32  first date (date number)        4  float32  last date
//   8   int32    floats per period record F      12 int32    data offset 104+32P+73N+S
//   16  int16    N (0..999)   18 uint16 S   20 int16 P (negative read as 0)
//   22  char[80] title
//   102 char[32] x P   packed-matrix file names
//   then uint16 x (N+1) name offsets (0 .. S), int32 x N sizes, uint16 x N rows,
//        uint16 x N columns, int16 x N lags (packed elements: their file slot),
//        char x N types (v l m p), the name pool, char[30] x N row-title files,
//        char[30] x N column-title files
//   data offset: one record of F floats per period.
//
// Opening checks every count, offset and size against the others and against the file's
// length; a bank that fails any check is refused ("Cannot open %s.", then a line that says
// why) and never trusted.
//
// Any program that opens a bank may write it, so an open bank holds the advisory lock of
// its file (platform::FileLock, shared by the banks of one program): a second program is
// refused the bank while this one has it open. A bank whose lock cannot be taken (no
// descriptor or memory left) is not opened; only on a file system without advisory locks is
// it opened unlocked. Within this program a bank is open in one
// slot at a time: each slot's bank keeps its own loaded element and writes it back when it
// is stored or closed, so a second slot on the same file (by any name or link) would write
// its stale copy over the first one's stores. Opening a bank for a slot while another slot
// holds it is refused, naming that slot.
//
// At most one element is loaded at a time (whole, one row, one column or one period); the
// store writes it back into the file. Writes go straight to the file at their positions,
// each after the bytes it replaces were saved in the bank's rollback journal
// (vam/vamjournal.h), so that a store, or a command that holds a VamChange, is undone whole
// when the program is killed before it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "banks/databank.h"
#include "core/date.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "vam/vamjournal.h"

class JexBank;

// The packed-matrix mode: true takes packed-matrix and title files relative to the bank's
// directory only; false tries the name as given first, then the bank's directory.
extern bool pmModeAdvanced;

constexpr int vamHeaderSize = 102;
constexpr int vamTitleSize = 80;
constexpr int vamMaxElements = 999;
constexpr int vamPackedNameSize = 32;
constexpr int vamStubNameSize = 30;
constexpr int vamLoadedNameSize = 32;

// The fixed part of a .vam file.
struct VamHeader {
    float firstDate = 0;
    float endDate = 0;
    std::int32_t recordFloats = 0;
    std::int32_t dataStart = 0;
    std::int16_t elementTotal = 0;
    std::uint16_t poolSize = 0;
    std::int16_t packedTotal = 0;
    char title[vamTitleSize] = {};
};

// The element tables of a bank, as read from or written to a .vam file.
struct VamTables {
    VamHeader header;
    std::vector<std::string> packedNames;  // P names
    std::vector<std::string> names;        // N names
    std::vector<std::int32_t> sizes;
    std::vector<std::uint16_t> rows;
    std::vector<std::uint16_t> columns;
    std::vector<std::int16_t> lags;
    std::vector<char> types;
    std::vector<std::string> rowStubs;
    std::vector<std::string> columnStubs;
};

// The header, tables and computed values of a bank that passed every check.
struct VamLayout {
    VamTables t;
    std::vector<std::int32_t> floatOffsets;  // N+1
    JexDate first, last;
    int periods = 0;
    long long seriesCount = 0;  // values of the one-column elements
};

// Encodes the fixed part and the tables (everything before the data offset).
std::vector<std::uint8_t> encodevamtables(const VamTables& t);
// Decodes and checks the fixed part and tables from the file's first bytes; fileSize is
// the whole file's length (-1 when unknown: the records are then not checked). Returns
// false (and prints nothing) when anything is out of order, with `why` (when given) saying
// what.
bool decodevamtables(const std::uint8_t* data, std::size_t size, long long fileSize,
                     VamLayout& out, std::string* why = nullptr);

class VamFile : public DataBank {
public:
    // Opens <stem>.vam ("Cannot open %s." and isOpen() false on any failure). forSlot: the
    // bank is opened for a slot (openbank: the bank commands, the start-up), and is refused
    // when the bank of another slot has the file open.
    explicit VamFile(const char* stem, bool forSlot = false);
    ~VamFile() override;

    // ---- the bank operations ----
    std::int16_t getser(const char* name, float* array, std::int16_t count) override;
    std::int16_t show(const char* name, int slot, std::FILE* in) override;
    float* loaded() override;
    std::int16_t loadcmd(const char* name, char view, float line) override;
    // Writes the loaded element back and releases it: 0, or -1 after a message when a write
    // fails (the element then stays loaded and modified).
    std::int16_t storecmd() override;
    int findser(const char* name) override;
    int rows(int i) override;
    int cols(int i) override;
    char eltype(int i) override;
    std::int16_t listser(std::FILE* out, const char* pattern, std::int16_t columns) override;
    std::int16_t collectser(std::vector<std::string>& list, const char* pattern,
                            std::int16_t columns) override;
    int info(std::int16_t slot) override;
    // Stores the loaded element; when it cannot be stored, says that the bank stays in its
    // slot with the element loaded, and how its changes are kept (copied into the bank opened
    // where its files are now).
    bool readyToClose(int slot) override;

    // ---- elements ----
    const char* nameOf(int i) const;
    int rowsOf(int i) const;
    int columnsOf(int i) const;
    char typeOf(int i) const;
    int lagsOf(int i) const;
    long offsetOf(int i) const;
    long sizeOf(int i) const;
    const char* packedFileName(int slot) const;
    const char* rowStubFile(int i) const;
    const char* columnStubFile(int i) const;

    int elementCount() const { return static_cast<int>(layout_.t.names.size()); }
    int packedCount() const { return static_cast<int>(layout_.t.packedNames.size()); }
    float startDate() const { return layout_.t.header.firstDate; }
    float lastDate() const { return layout_.t.header.endDate; }
    const JexDate& firstJexDate() const { return layout_.first; }
    const JexDate& lastJexDate() const { return layout_.last; }
    long dataOffset() const { return layout_.t.header.dataStart; }
    long floatsPerPeriod() const { return layout_.t.header.recordFloats; }
    int periodCount() const { return layout_.periods; }
    long long totalSeries() const { return layout_.seriesCount; }
    const char* vamTitle() const { return layout_.t.header.title; }
    // The folder of the bank's file in full, where it is now (its links and ".." taken out):
    // the bank's directory, where its packed-matrix and title files are found.
    std::string directory() const;
    std::FILE* file() const { return dataFile_; }
    // The bank's rollback journal (a bank is not opened without one): a VamChange on it
    // makes the writes of a whole command one change.
    const std::shared_ptr<VamJournal>& journal() const { return journal_; }
    // Writes n floats at a byte position of the period records, after saving the bytes they
    // replace in the journal; false when either failed (the change then is put back whole
    // when it ends).
    bool writeRecords(long long pos, const float* values, long n);
    // The same for a packed-matrix file of the bank, open as `f` from `path`. `old`, when not
    // null, holds the n floats the file holds there now, as read from it: the journal saves
    // them instead of reading them again.
    bool writeOther(std::FILE* f, const std::string& path, long long pos, const float* values,
                    long n, const float* old = nullptr);
    // Byte position of element i in period k.
    long long elementPos(int i, long k) const;
    // Period index of a date in this bank (its distance from the first date); false when
    // the date has another frequency or lies outside the bank.
    bool periodOf(const JexDate& date, int& k) const;

    // ---- the loaded element ----
    bool isLoaded() const { return loadedFlag_ == 'y'; }
    int loadedIndex() const { return loadedIndex_; }
    const char* loadedName() const { return loadedName_.c_str(); }
    char loadedView() const { return loadedView_; }
    float loadedLine() const { return loadedLine_; }
    int loadedCount() const { return loadedCount_; }
    int loadedRows() const { return loadedRows_; }
    // Row k of the loaded table (loadedCount values), null when nothing is loaded.
    float* loadedRow(int k);
    void setModified() { modifiedFlag_ = 'y'; }
    bool isModified() const { return modifiedFlag_ == 'y'; }
    // Drops the loaded element without writing it. Returns 0.
    int releaseLoaded();
    // While held, the loaded table keeps its room when the element is stored or dropped, of
    // whatever size, so that a command loading one period after another reads each into the
    // pages of the one before (freed and asked for again, a large table may land elsewhere:
    // new pages to fault in, and the old ones still held by the heap). Released, the usual
    // limit applies again to what is not loaded.
    void holdTableRoom(bool hold);
    // Makes `values` (rows x columns of matrix or vector i, not packed) the loaded element as
    // loadcmd(name, 'y', line) would have read them from the file, unmodified; nothing else
    // may be loaded. The values are copied.
    void adoptPeriod(int i, float line, const float* values);
    // Stores `values` as the period `line` of matrix or vector i (not packed), as adoptPeriod,
    // setModified and storecmd would, without copying them: 0, or -1 after storecmd's message,
    // the values then loaded and modified. `old`, when not null, is what the file holds there
    // now (rows x columns floats as read from it, nothing written there since), which the
    // store then does not read again. Nothing may be loaded.
    std::int16_t storePeriod(int i, float line, const float* values, const float* old);
    // Stores value `item` (1-based) of each period of the array into the loaded table over
    // the f dates; operation 0 or + - * /. 0, or -1 after a message.
    int putseries(int item, const float* array, int operation);
    // Moves a workspace-indexed series so that index 0 holds the bank's first period.
    void alignToWorkspace(float* array);

    // ---- in-place rewrites of the tables ----
    // Each gives -1 after a message and its cause when the write fails, or is refused (nothing
    // written, the tables in memory as they were) where the file has no name left.
    // The lag of a vector (type 'l' when positive, 'v' at 0): both tables rewritten in one
    // write. 0 or -1.
    int setLag(int i, int lags);
    // The header title, rewritten at byte 0 with the header. 0 or -1.
    int setVamTitle(const char* text);
    // The packed-matrix file name of a slot, written as its 32-byte field. 0 or -1.
    int setPackedFileName(int slot, const char* name);

    // ---- files beside the bank ----
    // The path under which a packed-matrix or title file is opened for reading, or "" after
    // "Cannot open %s for reading.\r\n".
    std::string findFile(const char* name) const;
    // Fills the list with exactly count titles from the file (missing ones "%d;%d").
    int readTitleFile(const char* name, std::vector<std::string>& list, int count) const;

private:
    // The bank's packed-matrix files as their names lead (absolute; they may not exist).
    std::vector<std::string> packedFilePaths() const;
    std::string packedPathOf(const std::string& name) const;
    // What the opening found beside the bank, said; the elements of the ranges a store cut
    // short had written (by name, "" when none can be told).
    void reportRecovery(const VamRecovery& found);
    // Where a journal not put back is kept (or why it stays where it is).
    void sayKeptAside(const VamRecovery& found);
    // The journals kept aside beside the bank (damaged, or not this bank's), but the one this
    // opening kept aside: each opening says they are there.
    void sayJournalsKeptAside(const std::string& justKept);
    std::string elementsTouched(const std::vector<VamRecovery::Range>& ranges) const;
    // The cause of a failed store, kept where it happened and said after the store's error:
    // `what` and the system's message (errno), or (what empty) the journal's failure. False.
    bool noteCause(const std::string& what);
    void sayCause();
    std::string cause_;
    // The bank's own tables rewritten in place, a few bytes in one write that the journal
    // does not hold: false, the cause noted, when the write fails or would go into a file
    // with no name left (nothing is written then).
    bool rewriteInPlace(long long pos, const std::uint8_t* data, std::size_t size);
    bool writeTables();  // the lag and type tables in one write
    bool writeHeader();
    int storeRows();
    bool storeRuns(int whole);  // the store of an element that is not packed
    // A run of the file that a store writes: `floats` values at `pos` (for a column: the
    // period's table row, written cell by cell `columns` apart); `old`, when known, the file's
    // present bytes there.
    struct StoreRun {
        long long pos;
        long floats;
        const float* values;
        const float* old = nullptr;
    };
    bool writeRuns(const std::vector<StoreRun>& runs, bool column, int R, int C);
    bool writePieces(const std::vector<StoreRun>& runs);  // rows or periods, a piece at a time

    platform::FileLock lock_;                // held while open; released after the journal
    std::shared_ptr<VamJournal> journal_;
    VamLayout layout_;
    // Name to index of its first element, over the names in layout_ (never changed while open).
    std::unordered_map<std::string_view, int> index_;
    JexBank* companionBank_ = nullptr;
    bool companionOpen_ = false;

    // the loaded element
    int loadedIndex_ = -1;
    int loadedCount_ = 0;  // values in a table row
    int loadedRows_ = 0;   // rows of the table
    int loadedRowNumber_ = -1;
    float loadedLine_ = 0;
    char loadedFlag_ = 'n';
    bool closing_ = false;  // the bank is going: an element that cannot be stored is lost
    char loadedView_ = 'x';
    char modifiedFlag_ = 'n';
    std::string loadedName_;
    // The loaded table and the old bytes of a store: their room (in large pages) is kept for
    // the next load and store up to a size, as a period's table is new memory otherwise.
    platform::TableVector<float> table_;
    platform::TableVector<std::uint8_t> scratch_;
    bool holdRoom_ = false;
    void emptyTable();
};

// Run before a Vam bank is deleted: the grid window showing the bank closes first (its edits
// may still be saved into the bank). Set by the grid window when it is part of the program.
extern void (*vamBankClosingHook)(const DataBank* bank);

// The Vam bank a slot holds, or null when the slot holds another kind of bank (or none).
inline VamFile* vamof(DataBank* bank) { return dynamic_cast<VamFile*>(bank); }
// The slot (0..25 for a..z) whose Vam bank is the file open as `f`, whatever name or link
// reached it (the same device and file number); `except` is passed by. -1 when none.
int vamslotof(std::FILE* f, const VamFile* except = nullptr);
