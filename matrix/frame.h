// The frame shared by the matrix commands: store the default bank's loaded element first,
// take the f dates (or one year) as the periods, clip them to every bank involved, then
// load, compute in place and store period by period. A command that fails after changing a
// loaded table drops it (VamFile::releaseLoaded), so the bank keeps the period's old values.
#pragma once

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/printout.h"
#include "core/workers.h"
#include "interp/command.h"
#include "platform/memory.h"
#include "platform/worker.h"

class DataBank;
class VamFile;

namespace mframe {

// Writes back and releases the loaded element of the bank, if any.
void storefirst(VamFile* bank);

// A run of periods; empty when last is before first or the dates cannot be compared.
struct Range {
    JexDate first, last;
    bool empty() const;
};
// fdate1 .. fdate2.
Range fdaterange();
// The f dates, or the single period of `year` when it is not 0.
Range rangefor(float year);
// Cuts the range to the periods of the bank.
void clip(Range& r, const VamFile& bank);

// An element of a Vam bank, found by the name as typed.
struct Operand {
    VamFile* bank = nullptr;
    std::string name;  // without a bank letter
    int index = -1;
    char type = 0;
    int rows = 0, cols = 0;
    bool matrix() const { return type == 'm' || type == 'p'; }
    bool vector() const { return type != 'm' && type != 'p'; }
};
// Looks up `typed` in the default bank or, when letters are allowed and its second
// character is '.', in the bank of that slot. False (nothing printed) when the slot is
// empty, holds no Vam bank, or the element is not found.
bool lookup(VamFile* def, const char* typed, bool letters, Operand& out);

// The matrix and the vector of coef, flow and rowscale, both of the default bank: false after
// "No such vector as %s" (followed by vectorEnd) or "No such matrix as %s".
bool matrixandvector(VamFile* bank, const char* mname, const char* vname, const char* vectorEnd,
                     Operand& m, Operand& v);

// Position (from 0) of a date in the bank, -1 when outside.
int position(const VamFile& bank, const JexDate& d);

// Loads a vector whole (view 'x') and takes its table over: the values of period t (from 0)
// are at t * count. False after the load-failure box with `where`.
bool takevector(VamFile* bank, const char* name, std::vector<float>& table, int& count,
                const char* where);

// Loads one period of the operand (view 'y'); the table, or null after the load-failure
// box with `where`.
float* loadperiod(const Operand& op, const JexDate& d, const char* where);

// Marks the operand's bank modified and stores the loaded period: statusDone, or statusError
// (the changes are then dropped).
CommandStatus storeperiod(const Operand& op);

// Drops whatever the bank holds loaded without writing it.
void drop(VamFile* bank);

// Keeps the room of the bank's loaded table from one period to the next while it lives
// (VamFile::holdTableRoom).
class HeldTableRoom {
public:
    explicit HeldTableRoom(VamFile* bank);
    ~HeldTableRoom();
    HeldTableRoom(const HeldTableRoom&) = delete;
    HeldTableRoom& operator=(const HeldTableRoom&) = delete;

private:
    VamFile* bank_;
};

// The number of periods of a range (0 when it is empty).
int periodcount(const Range& r);

// How eachperiod runs n periods of the operand: on worker threads when the machine has cores
// to spare, the operand is a full matrix or vector and its bank has nothing loaded (whose store
// would come first); else on the program's thread alone.
workers::Plan periodplan(const Operand& op, int n);

// Reads the operand's period of date d from the file into out (rows x columns), as a load of
// that period would read it. False when the read fails (nothing printed). Safe on any thread.
bool readperiod(const Operand& op, const JexDate& d, float* out);

// The tables of the periods in flight, one a slot, taken from those kept since the last
// command (their pages already touched) and kept again afterwards, up to a total.
struct SlotTables {
    explicit SlotTables(int count);
    ~SlotTables();
    SlotTables(const SlotTables&) = delete;
    SlotTables& operator=(const SlotTables&) = delete;
    std::vector<platform::FloatTable> tables;
};

// Stores a period computed away from the bank (values: rows x columns), as storeperiod stores
// the same values loaded and computed in place: 0, or -1. `old`, when not null, holds the
// period as read from the file during the command (which writes each period only once, when
// it stores it): the store then does not read it again.
int storecomputed(const Operand& op, const JexDate& d, const float* values, const float* old = nullptr);

// The road of one element period by period: load it (the load-failure box with `where`, then
// `usage` when given, and statusError), let `compute(table, date)` work in the loaded table,
// store it. A compute that answers false stops the command with statusError and its period is
// dropped unstored. statusDone when every period was stored.
//
// The periods may be computed side by side on worker threads (periodplan): each reads its
// period from the file, which holds what stood there before the command (every period writes
// only itself), and `compute` then runs on a worker thread. It must only compute on its table
// and on what the command holds unchanged; what it prints is printed in its place in the order
// of the periods, and one that would need the user (a box) is done again here. The program's
// thread stores the periods in their order, so the results window, the boxes, the bank's
// loaded element and the bytes of the file are those of the periods done one by one. The
// period as the worker read it is what the file holds until that store, so the store takes
// the bytes it replaces (for the journal) from it instead of reading them again.
template <class Compute>
CommandStatus eachperiod(const Range& r, const Operand& op, const char* where, void (*usage)(),
                         Compute compute) {
    if (r.empty()) return statusDone;
    // One period, all of it on the program's thread.
    auto step = [&](const JexDate& d) {
        float* table = loadperiod(op, d, where);
        if (!table) {
            if (usage) usage();
            return false;
        }
        if (!compute(table, d)) {
            drop(op.bank);
            return false;
        }
        return storeperiod(op) == 0;
    };
    const int n = periodcount(r);
    const workers::Plan plan = periodplan(op, n);
    if (!plan.parallel()) {
        const HeldTableRoom held(op.bank);
        for (JexDate d = r.first; d <= r.last; d = d + 1)
            if (!step(d)) return statusError;
        return statusDone;
    }
    const std::size_t cells = static_cast<std::size_t>(op.rows) * static_cast<std::size_t>(op.cols);
    // A slot's table holds the period as read (what the file holds until its store) and,
    // after it, the period computed.
    SlotTables slots(plan.slots);
    std::vector<platform::FloatTable>& tables = slots.tables;
    std::vector<char> read(tables.size()), computed(tables.size());
    auto periodread = [&](int slot) { return tables[static_cast<std::size_t>(slot)].data(); };
    auto periodcomputed = [&](int slot) { return periodread(slot) + cells; };
    CommandStatus status = statusDone;
    workers::ordered(
        plan, n,
        [&](int k, int slot) {
            const JexDate d = r.first + k;
            tables[static_cast<std::size_t>(slot)].reserve(2 * cells);
            float* in = periodread(slot);
            float* work = periodcomputed(slot);
            read[slot] = readperiod(op, d, in);
            if (read[slot]) std::memcpy(work, in, cells * sizeof(float));
            computed[slot] = read[slot] && compute(work, d);
        },
        [&](int k, int slot, const platform::WorkerRecord& record) {
            const JexDate d = r.first + k;
            if (!read[slot] || record.neededUser) {
                if (step(d)) return true;
                status = statusError;
                return false;
            }
            replayprinted(record);
            platform::raiseFloatFlags(record);
            if (!computed[slot]) {
                drop(op.bank);
                status = statusError;
                return false;
            }
            if (storecomputed(op, d, periodcomputed(slot), periodread(slot)) == 0) return true;
            status = statusError;
            return false;
        });
    return status;
}

// Copies the loaded period of the operand into a work table (rows x cols).
std::vector<float> copyloaded(const Operand& op);

// The year token of [yr] into `year`: its value when it is a number, 0 otherwise (the token is
// read, its class goes to cls, and the rest of the line is dropped). False after the refusal of
// a number that no date holds.
bool readyear(std::FILE* in, int& cls, float& year);

// A pass over the periods of a packed matrix's file: the file is opened for update and its
// pattern checked against the element (rows, columns, counts, column numbers, periods);
// for each period of the range that both the file and the bank hold, `visit` gets the
// period's position in the bank, its date and its values (cells in file order) and says
// whether to write them back. 0, or -1 after a message ("open" is printed with the path
// when the file cannot be opened; a damaged file, a failed read or write stop the pass).
struct PackedCells {
    int rows = 0, cols = 0, firstColumn = 1, firstRow = 1;
    std::vector<int> rowStart;  // rows + 1
    std::vector<int> column;    // stored column numbers
};
struct PackedVisit {
    virtual ~PackedVisit() = default;
    // false ends the pass with statusError
    virtual bool period(int bankPos, const JexDate& d, std::span<float> values, bool& write) = 0;
    // Whether the periods may be visited side by side on worker threads (as eachperiod's
    // compute: reading only what the command holds unchanged, printing into its record),
    // and the storage a period's visit needs beside its values.
    virtual bool apart() const { return false; }
    virtual std::size_t bytes(const PackedCells& cells) const {
        return cells.column.size() * sizeof(float);
    }
};
CommandStatus packedpass(VamFile* bank, int element, Range range, const char* openFailText,
                         PackedCells& cells, PackedVisit& visit);

}  // namespace mframe
