/*
 * Shared helpers for the matrix commands: finding an element by name, possibly in another bank
 * slot, and working out the periods to visit from a year or the f dates cut to each bank. They
 * also load, read directly, store or release one period of an element, and keep float tables
 * between calls up to a byte limit. packedpass runs a visit over every period of a packed matrix
 * file, either in order on the program's thread or on worker threads whose results are printed and
 * written back here in period order.
 */
#include "matrix/frame.h"

#include <cstdlib>
#include <cstring>

#include "banks/slots.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "series/series_state.h"
#include "core/date.h"
#include "core/printout.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

namespace mframe {

// A null bank is skipped; otherwise any element left loaded is stored, so the command's own loads
// start with nothing loaded.
void storefirst(VamFile* bank) {
    if (bank && bank->isLoaded()) bank->storecmd();
}

// Empty when either end has no frequency (the default date, which clip sets) or when last comes
// before first.
bool Range::empty() const {
    if (first.frequency == 0 || last.frequency == 0) return true;
    const int before = last < first;
    return before != 0;  // 1 earlier, -1 not comparable
}

Range fdaterange() { return Range{JexDate(fdate1), JexDate(fdate2)}; }

// A nonzero year gives one period at both ends, e.g. 1990 gives JexDate(1990) to JexDate(1990);
// zero falls back to the f dates.
Range rangefor(float year) {
    if (year != 0) return Range{JexDate(year), JexDate(year)};
    return fdaterange();
}

// Cuts the range to the bank's periods, e.g. 1980..2000 against a bank of 1985..1995 gives
// 1985..1995; a frequency that differs at either end empties the range, and an empty range stays
// as it is.
void clip(Range& r, const VamFile& bank) {
    if (r.empty()) return;
    const JexDate& a = bank.firstJexDate();
    const JexDate& b = bank.lastJexDate();
    if (a.frequency != r.first.frequency || b.frequency != r.last.frequency) {
        r.first = JexDate();  // periods of another frequency: nothing to do
        return;
    }
    if (r.first < a) r.first = a;
    if (r.last > b) r.last = b;
}

// With letters, "b.gdp" looks up "gdp" in slot 1; a prefix outside a..z fails, as do a null bank,
// an empty name or a name the bank lacks. Only on success is out filled.
bool lookup(VamFile* def, const char* typed, bool letters, Operand& out) {
    VamFile* bank = def;
    const char* name = typed;
    if (letters && typed[0] && typed[1] == '.') {
        const char c = typed[0];
        if (c < 'a' || c > 'z') return false;
        bank = vamof(bankSlots[c - 'a']);
        name = typed + 2;
    }
    if (!bank || !*name) return false;
    const int i = bank->findser(name);
    if (i < 0) return false;
    out.bank = bank;
    out.name = bank->nameOf(i);
    out.index = i;
    out.type = bank->typeOf(i);
    out.rows = bank->rowsOf(i);
    out.cols = bank->columnsOf(i);
    return true;
}

// The vector is checked first, so its message is the one printed when both are missing; neither
// name may carry a bank letter.
bool matrixandvector(VamFile* bank, const char* mname, const char* vname, const char* vectorEnd,
                     Operand& m, Operand& v) {
    if (!lookup(bank, vname, false, v) || !v.vector()) {
        printout("No such vector as %s%s", vname, vectorEnd);
        return false;
    }
    if (!lookup(bank, mname, false, m) || !m.matrix()) {
        printout("No such matrix as %s", mname);
        return false;
    }
    return true;
}

int position(const VamFile& bank, const JexDate& d) {
    int k = -1;
    return bank.periodOf(d, k) ? k : -1;
}

// Loads by name, copies loadedRows times the loaded count, then releases the load so the bank is
// left with nothing loaded; count is set only on success.
bool takevector(VamFile* bank, const char* name, std::vector<float>& table, int& count,
                const char* where) {
    if (bank->loadcmd(name, 'x', 0) != 0) {
        loadfailurebox(where);
        return false;
    }
    count = bank->loadedCount();
    const int rows = bank->loadedRows();
    const float* data = bank->loadedRow(0);
    table.assign(data, data + static_cast<std::size_t>(rows) * count);
    bank->releaseLoaded();
    return true;
}

// Counts both ends, e.g. 1990..1994 gives 5; zero for an empty range.
int periodcount(const Range& r) { return r.empty() ? 0 : static_cast<int>(r.last - r.first) + 1; }

// A null bank, a packed element or a bank with something loaded gets the default plan.
workers::Plan periodplan(const Operand& op, int n) {
    if (!op.bank || op.type == 'p' || op.bank->isLoaded()) return workers::Plan{};
    // A slot holds the period read and the period computed.
    return workers::plan(n, 2 * static_cast<std::size_t>(op.rows) * static_cast<std::size_t>(op.cols) * sizeof(float));
}

// Reads the period straight from the bank's file without loading; false when the date is outside
// the bank or the read fails.
bool readperiod(const Operand& op, const JexDate& d, float* out) {
    int k = 0;
    if (!op.bank->periodOf(JexDate(d.toFloat()), k)) return false;
    return readfloatsat(op.bank->file(), op.bank->elementPos(op.index, k), out,
                        static_cast<long>(op.rows) * op.cols);
}

// The returned table stays valid only while this element is loaded; the next load, store or
// release ends it.
float* loadperiod(const Operand& op, const JexDate& d, const char* where) {
    if (op.bank->loadcmd(op.name.c_str(), 'y', d.toFloat()) != 0) {
        loadfailurebox(where);
        return nullptr;
    }
    return op.bank->loadedRow(0);
}

// On a failed store the load is released, so no element stays loaded after an error.
CommandStatus storeperiod(const Operand& op) {
    op.bank->setModified();
    if (op.bank->storecmd() != 0) {
        op.bank->releaseLoaded();
        return statusError;
    }
    return statusDone;
}

namespace {
// Tables handed back by SlotTables, kept for the next one so their room is reused.
std::vector<platform::FloatTable> keptTables;
constexpr std::size_t keptBytes = std::size_t(256) << 20;
}  // namespace

// Tables from the pool are taken from its back first, and any further slots start empty.
SlotTables::SlotTables(int count) {
    while (static_cast<int>(tables.size()) < count && !keptTables.empty()) {
        tables.push_back(std::move(keptTables.back()));
        keptTables.pop_back();
    }
    tables.resize(static_cast<std::size_t>(count));
}

// Tables go back to the pool while its total stays within keptBytes. For example, a pool of 200 MB
// with tables of 40 and 30 MB keeps the 40 (240 MB) and drops the 30 (270 MB). Tables with no room
// are dropped.
SlotTables::~SlotTables() {
    std::size_t total = 0;
    for (const platform::FloatTable& t : keptTables) total += t.capacity() * sizeof(float);
    for (platform::FloatTable& t : tables) {
        const std::size_t bytes = t.capacity() * sizeof(float);
        if (bytes == 0 || total + bytes > keptBytes) continue;
        total += bytes;
        keptTables.push_back(std::move(t));
    }
}

// The release comes first so the bank writes from values rather than from a loaded table; it is
// repeated after a failure.
int storecomputed(const Operand& op, const JexDate& d, const float* values, const float* old) {
    // What adoptPeriod and storeperiod do, the values written from where they are.
    op.bank->releaseLoaded();
    if (op.bank->storePeriod(op.index, d.toFloat(), values, old) != 0) {
        op.bank->releaseLoaded();
        return -1;
    }
    return 0;
}

void drop(VamFile* bank) {
    if (bank) bank->releaseLoaded();
}

HeldTableRoom::HeldTableRoom(VamFile* bank) : bank_(bank) {
    if (bank_) bank_->holdTableRoom(true);
}

HeldTableRoom::~HeldTableRoom() {
    if (bank_) bank_->holdTableRoom(false);
}

// Needs op's element loaded.
std::vector<float> copyloaded(const Operand& op) {
    const float* t = op.bank->loadedRow(0);
    return std::vector<float>(t, t + static_cast<std::size_t>(op.rows) * op.cols);
}

// A token that is not a number leaves year 0 and succeeds; either way the rest of the line is
// dropped and cls holds the class of the token read.
bool readyear(std::FILE* in, int& cls, float& year) {
    char token[tokenSize];
    year = 0;
    cls = gettoken(token, in, 0, tokenSize);
    const bool dated = cls != numberToken || readdatenumber(token, year);
    droprest(in, cls);
    return dated;
}

CommandStatus packedpass(VamFile* bank, int element, Range range, const char* openFailText,
                         PackedCells& cells, PackedVisit& visit) {
    const char* file = bank->packedFileName(bank->lagsOf(element));
    std::string path = bank->findFile(file);
    std::FILE* f = path.empty() ? nullptr : platform::openFile(path, "rb+");
    if (!f) {
        printout(openFailText, path.empty() ? file : path.c_str());
        return statusError;
    }
    PackedPattern p;
    if (!readpackedpattern(f, bank->rowsOf(element), bank->columnsOf(element),
                           bank->periodCount(), p)) {
        printout("Error:  %s is not a valid packed matrix file.\n", file);
        std::fclose(f);
        return statusError;
    }
    cells.rows = p.header.rows;
    cells.cols = p.header.columns;
    cells.firstColumn = p.header.firstColumn;
    cells.firstRow = p.header.firstRow;
    cells.rowStart.assign(p.rowStarts.begin(), p.rowStarts.end());
    cells.column.assign(p.columns.begin(), p.columns.end());
    // The file's periods bound the range as well as the bank's.
    clip(range, *bank);
    // A file whose periods differ in frequency from the range empties it.
    if (!range.empty() && p.first.frequency == range.first.frequency) {
        if (range.first < p.first) range.first = p.first;
        if (range.last > p.last) range.last = p.last;
    } else {
        range.first = JexDate();
    }
    CommandStatus status = statusDone;
    if (range.empty()) {
        std::fclose(f);
        return statusDone;
    }
    const std::size_t cellCount = static_cast<std::size_t>(p.header.cells);
    // A period's table holds its values as read, which the file holds until they are written
    // back (every period writes only itself): the journal saves those instead of reading them
    // again. After them, the values the visit works on.
    auto readcells = [&](const JexDate& d, platform::FloatTable& table) {
        // Twice the cells: the first half holds the values as read, the second the copy the visit
        // changes.
        table.reserve(2 * cellCount);
        const int k = d - p.first;
        if (position(*bank, d) < 0 || !p.hasPeriod(k) || !readfloatsat(f, p.valuesAt(k), table.data(), p.header.cells))
            return false;
        if (cellCount) std::memcpy(table.data() + cellCount, table.data(), cellCount * sizeof(float));
        return true;
    };
    auto writecells = [&](const JexDate& d, const platform::FloatTable& table) {
        const float* old = table.data();
        // Writes the changed half, passing the first half as the old values.
        if (bank->writeOther(f, path, p.valuesAt(d - p.first), old + cellCount, p.header.cells, old)) return true;
        printout("Error:  cannot write packed matrix %s\n", file);
        return false;
    };
    // One period on the program's thread (in the table given): read, visited, written back
    // when asked.
    auto step = [&](const JexDate& d, platform::FloatTable& table) {
        if (!readcells(d, table)) {
            printout("Error:  problem reading packed matrix data\n");
            return false;
        }
        bool write = false;
        if (!visit.period(position(*bank, d), d, {table.data() + cellCount, cellCount}, write)) return false;
        return !write || writecells(d, table);
    };
    const int n = static_cast<int>(range.last - range.first) + 1;
    // Only a visit that can run apart gets a parallel plan; each slot counts the visit's bytes
    // plus one period's cells.
    const workers::Plan plan =
        visit.apart() ? workers::plan(n, visit.bytes(cells) + cellCount * sizeof(float)) : workers::Plan{};
    SlotTables slots(plan.slots);
    std::vector<platform::FloatTable>& tables = slots.tables;
    if (!plan.parallel()) {
        for (JexDate d = range.first; d <= range.last; d = d + 1)
            if (!step(d, tables[0])) {
                status = statusError;
                break;
            }
        std::fclose(f);
        return status;
    }
    // Periods side by side: each read from the file, visited on a worker thread, then
    // printed and written back here in their order (a period done again here uses its slot).
    std::vector<char> read(tables.size()), visited(tables.size()), writes(tables.size());
    workers::ordered(
        plan, n,
        [&](int q, int slot) {
            const JexDate d = range.first + q;
            platform::FloatTable& table = tables[static_cast<std::size_t>(slot)];
            read[slot] = readcells(d, table);
            bool write = false;
            visited[slot] = read[slot] && visit.period(position(*bank, d), d, {table.data() + cellCount, cellCount}, write);
            writes[slot] = write;
        },
        [&](int q, int slot, const platform::WorkerRecord& record) {
            const JexDate d = range.first + q;
            // A failed read, or a worker that needed the user, has its period done again here,
            // where step prints its own messages.
            if (!read[slot] || record.neededUser) {
                if (step(d, tables[static_cast<std::size_t>(slot)])) return true;
                status = statusError;
                return false;
            }
            // The worker's printed lines and float flags are replayed here so they appear in
            // period order.
            replayprinted(record);
            platform::raiseFloatFlags(record);
            if (!visited[slot] || (writes[slot] && !writecells(d, tables[static_cast<std::size_t>(slot)]))) {
                status = statusError;
                return false;
            }
            return true;
        });
    std::fclose(f);
    return status;
}

}  // namespace mframe
