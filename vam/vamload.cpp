// The loaded element of a Vam bank (load, store, release, putseries) and the bank operations
// that serve its contents as series (getser, listings, info, show).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "core/bytes.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "series/series_state.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"

// Null both when nothing is loaded and when the loaded table is empty, so callers never get a
// pointer into an empty vector.
float* VamFile::loaded() { return isLoaded() && !table_.empty() ? table_.data() : nullptr; }

// Row k starts k × loadedCount_ floats into the table; any k outside 0 to loadedRows_ − 1 gives
// null. For example, with 4 floats a row, row 2 starts at float 8.
float* VamFile::loadedRow(int k) {
    if (!isLoaded() || k < 0 || k >= loadedRows_) return nullptr;
    return table_.data() + static_cast<std::size_t>(k) * loadedCount_;
}

namespace {
// Room of the loaded table and of a store's old bytes kept for the next, at most.
constexpr std::size_t keptRoom = std::size_t{4} << 20;
// The bytes a large store reads, saves and writes at a time (below a large page of memory).
constexpr std::size_t storePiece = std::size_t{256} << 10;
}  // namespace

// The table is cleared but its room is given back only when it exceeds keptRoom and no hold is
// set. For example, 2,000,000 floats (8 MiB) are freed, while 1,000,000 floats (exactly 4 MiB) are
// kept for the next load.
void VamFile::emptyTable() {
    table_.clear();
    if (!holdRoom_ && table_.capacity() * sizeof(float) > keptRoom) platform::TableVector<float>().swap(table_);
}

void VamFile::holdTableRoom(bool hold) {
    holdRoom_ = hold;
    // Letting go of a hold while nothing is loaded frees the room now, rather than waiting for the
    // next emptyTable.
    if (!hold && !isLoaded()) emptyTable();
}

// Drops the loaded element without storing it. Clearing the modified flag is what discards its
// changes; it always returns 0.
int VamFile::releaseLoaded() {
    if (!isLoaded()) return 0;
    emptyTable();
    loadedFlag_ = 'n';
    modifiedFlag_ = 'n';
    loadedIndex_ = -1;
    return 0;
}

// Makes `values` the loaded element i in view 'y' at `line`, copying its R × C floats. Whatever
// was loaded before is released first, unstored.
void VamFile::adoptPeriod(int i, float line, const float* values) {
    releaseLoaded();
    const int R = rowsOf(i), C = columnsOf(i);
    table_.assign(values, values + static_cast<std::size_t>(R) * C);
    loadedIndex_ = i;
    loadedRows_ = R;
    loadedCount_ = C;
    loadedView_ = 'y';
    loadedLine_ = line;
    loadedFlag_ = 'y';
    modifiedFlag_ = 'n';
    loadedRowNumber_ = -1;
    loadedName_ = nameOf(i);
}

std::int16_t VamFile::loadcmd(const char* name, char view, float line) {
    if (isLoaded() && loadedName_ == name && loadedView_ == view && loadedLine_ == line) return 0;
    // A modified element is stored before another one replaces it.
    if (isLoaded() && isModified()) {
        if (storecmd() != 0) return -1;  // the changed element stays loaded: nothing is lost
        modifiedFlag_ = 'n';
    }
    if (isLoaded()) releaseLoaded();
    const int i = findser(name);
    // An unknown name leaves nothing loaded, because the element loaded before was already
    // released above.
    if (i < 0) return -1;

    // Marks nothing as loaded. The table is only cleared, so its room stays for a retry.
    auto fail = [&] {
        printout("Problem loading data.\n");
        table_.clear();
        loadedFlag_ = 'n';
        loadedIndex_ = -1;
        return static_cast<std::int16_t>(-1);
    };
    const int R = rowsOf(i), C = columnsOf(i);
    const long size = sizeOf(i);
    const int periods = periodCount();
    const int whole = static_cast<int>(std::floor(line));
    int rows = 0, count = 0, yearPeriod = 0;
    // A packed element's file is checked by its own loader, with its own messages.
    const bool packed = typeOf(i) == 'p';
    // Table shapes by view, for an element of 3 rows × 4 columns over 10 periods: 'x' gives 10 ×
    // 12, 'r' gives 10 × 4 (row `whole`), 'c' gives 10 × 3 (column `whole`), and 'y' gives 3 × 4
    // (the one period of the date). A packed element skips this, and the switch leaves rows and
    // count at 0.
    switch (packed ? '-' : view) {
    case '-':
        break;
    case 'x':
        rows = periods;
        count = static_cast<int>(size);
        break;
    case 'r':
        if (whole < 1 || whole > R) {
            printout("Invalid line number.\n");
            return fail();
        }
        rows = periods;
        count = C;
        break;
    case 'c':
        if (whole < 1 || whole > C) {
            printout("Invalid line number.\n");
            return fail();
        }
        rows = periods;
        count = R;
        break;
    case 'y':
        if (!periodOf(JexDate(line), yearPeriod)) {
            printout("Invalid date: %4d.\n", whole);
            return fail();
        }
        rows = R;
        count = C;
        break;
    default:
        printout("Error: Invalid view.\n");
        return fail();
    }

    try {
        if (typeOf(i) == 'p') {
            if (pmload(*this, i, view, line, table_, rows, count) != 0) {
                printout("Pmload failed\r\n");
                return fail();
            }
        } else {
            // Every value is read into the table (a failed read drops it).
            table_.clear();
            table_.resize(static_cast<std::size_t>(rows) * count);
            if (view == 'x' || view == 'r') {
                // The byte offset of row `whole` inside a period's element. For example, row 3
                // with 4 columns is 4 × 2 × 4 = 32 bytes in.
                const long long skip = view == 'r' ? 4LL * (whole - 1) * C : 0;
                for (int k = 0; k < periods; ++k) {
                    if (!readfloatsat(dataFile_, elementPos(i, k) + skip,
                                    table_.data() + static_cast<std::size_t>(k) * count, count)) {
                        printout("Fread failed in loadcmd. Tap.\n");
                        return fail();
                    }
                }
            } else if (view == 'y') {
                // The period straight into the table: one read, no copy.
                if (!readfloatsat(dataFile_, elementPos(i, yearPeriod), table_.data(), size)) {
                    printout("Cannot read all of vector.\n");
                    return fail();
                }
            } else {
                // A column: one read of the whole element per period, not one per cell.
                std::vector<float> block(static_cast<std::size_t>(size));
                for (int k = 0; k < periods; ++k) {
                    if (!readfloatsat(dataFile_, elementPos(i, k), block.data(), size)) {
                        printout("Cannot read all of vector.\n");
                        return fail();
                    }
                    float* row = table_.data() + static_cast<std::size_t>(k) * count;
                    // Cell (n, whole−1) lies at n × C + whole − 1 in the period's block. With 3
                    // rows, 4 columns and whole 2, the cells taken are 1, 5 and 9.
                    for (int n = 0; n < R; ++n) row[n] = block[static_cast<std::size_t>(n) * C + whole - 1];
                }
            }
        }
    } catch (const std::bad_alloc&) {
        printout("\nNot enough space.\n");
        return fail();
    }
    // The loaded state is set only once every read has succeeded, so a failure never leaves a
    // half-read table marked as loaded.
    loadedIndex_ = i;
    loadedRows_ = rows;
    loadedCount_ = count;
    loadedView_ = view;
    loadedLine_ = line;
    loadedFlag_ = 'y';
    modifiedFlag_ = 'n';
    // Records which row a 'r' view holds, so getser can tell whether the row it wants is already
    // loaded.
    loadedRowNumber_ = view == 'r' ? whole : -1;
    loadedName_ = name;
    return 0;
}

namespace {

// Whether the floats equal the bytes the file holds (little-endian).
bool samefloats(const float* values, const std::uint8_t* file, long n) {
    // Compares raw bits, so 0.0 against −0.0 counts as a change. On a big-endian machine each file
    // word is read little-endian and compared with the float's bits.
    if constexpr (std::endian::native == std::endian::little) {
        return std::memcmp(values, file, 4 * static_cast<std::size_t>(n)) == 0;
    } else {
        for (long k = 0; k < n; ++k)
            if (bytes::getU32(file + 4 * k) != std::bit_cast<std::uint32_t>(values[k])) return false;
        return true;
    }
}

}  // namespace

// The store of a loaded element that is not packed. The runs of the file the table covers
// are read first; only those that change are saved in the journal (in one write) and then
// written. A column is saved cell by cell and written as the run of its element from its
// first to its last cell in each period (the other cells keep their bytes), one write a
// period instead of one a row.
bool VamFile::storeRuns(int whole) {
    // The store makes one run per period for 'x' and 'r', one run for the dated period in 'y', and
    // one span per period for 'c'. Any other view writes nothing and succeeds.
    const int i = loadedIndex_;
    const int C = columnsOf(i), R = rowsOf(i);
    using Run = StoreRun;
    std::vector<Run> runs;
    if (loadedView_ == 'x' || loadedView_ == 'r') {
        const long long skip = loadedView_ == 'r' ? 4LL * (whole - 1) * C : 0;
        for (int k = 0; k < loadedRows_; ++k)
            runs.push_back({elementPos(i, k) + skip, loadedCount_,
                            table_.data() + static_cast<std::size_t>(k) * loadedCount_});
    } else if (loadedView_ == 'y') {
        int d = 0;
        periodOf(JexDate(loadedLine_), d);
        runs.push_back({elementPos(i, d), static_cast<long>(table_.size()), table_.data()});
    } else if (loadedView_ == 'c') {
        // A column's cells lie C floats apart, so the span covers (R−1) × C + 1 floats from its
        // first cell. With 3 rows and 4 columns that is 9 floats, holding the column at offsets 0,
        // 4 and 8.
        const long span = static_cast<long>(R - 1) * C + 1;
        for (int k = 0; k < loadedRows_; ++k)
            runs.push_back({elementPos(i, k) + 4LL * (whole - 1), span,
                            table_.data() + static_cast<std::size_t>(k) * loadedCount_});
    } else {
        return true;
    }
    return writeRuns(runs, loadedView_ == 'c', R, C);
}

// The runs' present bytes read (unless the caller knows them), those of the runs that change
// saved in the journal in one write, then the runs written. Runs of more than a piece whose
// present bytes must be read go a piece at a time instead (read, saved, written), so that a
// large store needs no copy of all it replaces.
bool VamFile::writeRuns(const std::vector<StoreRun>& runs, bool column, int R, int C) {
    using Run = StoreRun;
    if (column && addPrint == 1) printout("Storing a column\n");
    // Column stores never go piecewise, since at most R cells a period are saved. Other stores go
    // piecewise when their unread bytes exceed 256 KiB. For example, 100 periods of 1000 floats is
    // 400,000 bytes, so that store goes piecewise.
    if (!column) {
        std::size_t unread = 0;
        for (const Run& r : runs)
            if (!r.old) unread += 4 * static_cast<std::size_t>(r.floats);
        if (unread > storePiece) return writePieces(runs);
    }
    // The old bytes of what changes, in one buffer kept for the next store.
    std::vector<VamJournal::Range> saved;
    std::vector<std::size_t> changed;  // indexes of the runs that change
    std::size_t total = 0;
    // The room for saved old bytes: R cells of 4 bytes per column run, or the whole run when the
    // caller gave no old bytes. Runs read by the caller need no room.
    for (const Run& r : runs)
        if (!r.old) total += column ? 4 * static_cast<std::size_t>(R) : 4 * static_cast<std::size_t>(r.floats);
    // scratch_ is sized once, before any range points into it. Growing it inside the loop could
    // move it and leave the saved ranges dangling.
    if (scratch_.size() < total) scratch_.resize(total);
    std::vector<std::uint8_t> span;
    std::size_t used = 0;
    for (std::size_t n = 0; n < runs.size(); ++n) {
        const Run& r = runs[n];
        if (column) {
            if (addPrint == 1 && (n + 1) % 5 == 0) printout(".");
            // span is reused run after run, so after the loop it holds only the last run.
            span.resize(4 * static_cast<std::size_t>(r.floats));
            if (!platform::readAt(dataFile_, r.pos, span.data(), span.size())) return noteCause("cannot read " + dataPath_);
            bool any = false;
            for (int row = 0; row < R; ++row) {
                const std::uint8_t* cell = span.data() + 4LL * row * C;
                // Each changed cell becomes a 4-byte range of its own. Unchanged cells are neither
                // saved nor counted.
                if (samefloats(r.values + row, cell, 1)) continue;
                std::memcpy(scratch_.data() + used, cell, 4);
                saved.push_back({r.pos + 4LL * row * C, 4, scratch_.data() + used});
                used += 4;
                any = true;
            }
            if (any) changed.push_back(n);
        } else if (r.old) {
            // The caller read them: the bytes of floats as read from the file.
            const auto* old = reinterpret_cast<const std::uint8_t*>(r.old);
            // The caller's bytes are saved where they lie, with no copy into scratch_.
            if (samefloats(r.values, old, r.floats)) continue;
            saved.push_back({r.pos, 4 * static_cast<std::size_t>(r.floats), old});
            changed.push_back(n);
        } else {
            const std::size_t bytesOf = 4 * static_cast<std::size_t>(r.floats);
            std::uint8_t* old = scratch_.data() + used;
            if (!platform::readAt(dataFile_, r.pos, old, bytesOf)) return noteCause("cannot read " + dataPath_);
            // An unchanged run does not advance `used`, so the next run reads into the same room.
            if (samefloats(r.values, old, r.floats)) continue;
            saved.push_back({r.pos, bytesOf, old});
            changed.push_back(n);
            used += bytesOf;
        }
    }
    if (column && addPrint == 1) printout("\n");
    // When no range changed, or the bank has no journal, nothing is saved. If the save fails,
    // nothing at all is written.
    bool ok = saved.empty() || !journal_ || journal_->save(dataFile_, dataPath_, saved);
    if (!ok) cause_ = journal_->failure();
    // Writes begin only once every changed range is in the journal, and they stop at the first
    // failure.
    for (std::size_t n = 0; ok && n < changed.size(); ++n) {
        const Run& r = runs[changed[n]];
        if (column) {
            // The run read again, the column's cells put in, and written whole.
            ok = platform::readAt(dataFile_, r.pos, span.data(), span.size());
            for (int row = 0; ok && row < R; ++row) bytes::putF32(span.data() + 4LL * row * C, r.values[row]);
            ok = ok && platform::writeAt(dataFile_, r.pos, span.data(), span.size(), false);
        } else {
            ok = writefloatsat(dataFile_, r.pos, r.values, r.floats);
        }
        if (!ok) noteCause("cannot write " + dataPath_);
    }
    // The buffer of a very large store is not kept.
    if (scratch_.capacity() > keptRoom) platform::TableVector<std::uint8_t>().swap(scratch_);
    return ok;
}

// Each run is handled in pieces of 65,536 floats. Each piece is read, compared, saved in a journal
// save of its own and written, so memory holds only one piece. A run of 100,000 floats goes as
// pieces of 65,536 and 34,464 floats.
bool VamFile::writePieces(const std::vector<StoreRun>& runs) {
    constexpr long pieceFloats = static_cast<long>(storePiece / 4);
    if (scratch_.size() < storePiece) scratch_.resize(storePiece);
    bool ok = true;
    for (const StoreRun& r : runs) {
        for (long at = 0; ok && at < r.floats; at += pieceFloats) {
            const long n = std::min(pieceFloats, r.floats - at);
            const long long pos = r.pos + 4LL * at;
            const std::size_t bytesOf = 4 * static_cast<std::size_t>(n);
            const float* values = r.values + at;
            // The caller's old bytes are used at the same offset as the values; otherwise the
            // piece read into scratch_ is used.
            const std::uint8_t* old = r.old ? reinterpret_cast<const std::uint8_t*>(r.old + at) : scratch_.data();
            if (!r.old && !platform::readAt(dataFile_, pos, scratch_.data(), bytesOf))
                return noteCause("cannot read " + dataPath_);
            if (samefloats(values, old, n)) continue;
            // Pieces written before a failed save stay in the file. A caller inside a VamChange
            // fails the change, and its end puts those pieces back.
            if (journal_ && !journal_->save(dataFile_, dataPath_, {{pos, bytesOf, old}})) {
                cause_ = journal_->failure();
                return false;
            }
            ok = writefloatsat(dataFile_, pos, values, n);
            if (!ok) noteCause("cannot write " + dataPath_);
        }
    }
    return ok;
}

// Stores `values` as the dated period of element i. `old`, when given, is the caller's own read of
// those floats, so the file need not be read again.
std::int16_t VamFile::storePeriod(int i, float line, const float* values, const float* old) {
    // The floats as read are the file's bytes only on a little-endian machine.
    if constexpr (std::endian::native != std::endian::little) old = nullptr;
    int d = 0;
    periodOf(JexDate(line), d);
    const int R = rowsOf(i), C = columnsOf(i);
    const std::vector<StoreRun> runs{{elementPos(i, d), static_cast<long>(R) * C, values, old}};
    bool ok = true;
    {
        VamChange change(journal_);  // one change, as storecmd's
        ok = writeRuns(runs, false, R, C);
        if (!ok) change.fail();
        if (!change.finish()) ok = noteCause("");
    }
    if (ok) return 0;
    // As storecmd leaves a store that failed: the element loaded and modified.
    adoptPeriod(i, line, values);
    printout("\nError:  cannot store %s in %s; it stays loaded.\n", loadedName_.c_str(), dataPath());
    sayCause();
    modifiedFlag_ = 'y';
    return -1;
}

std::int16_t VamFile::storecmd() {
    if (!isLoaded()) {
        printout("No vector loaded, so none stored.\n");
        return 0;
    }
    const int i = loadedIndex_;
    const int whole = static_cast<int>(std::floor(loadedLine_));
    const bool packed = typeOf(i) == 'p';
    // A packed element's rows go to the packed file named by its lags.
    const char* file = packed ? packedFileName(lagsOf(i)) : nullptr;
    bool ok = true;
    // The whole store is one change: a kill before it ends leaves the element as it was.
    VamChange change(journal_);
    if (packed) {
        if (loadedView_ == 'x' || loadedView_ == 'r') {
            for (int k = 0; ok && k < loadedRows_; ++k) {
                // Row k of an 'x' or 'r' view belongs to the bank's first period plus k.
                const float date = (layout_.first + k).toFloat();
                ok = writearow(*this, file, date, whole,
                               table_.data() + static_cast<std::size_t>(k) * loadedCount_,
                               loadedCount_) == 0;
            }
        } else if (loadedView_ == 'y') {
            for (int n = 1; ok && n <= loadedRows_; ++n)
                ok = writearow(*this, file, loadedLine_, n,
                               table_.data() + static_cast<std::size_t>(n - 1) * loadedCount_,
                               loadedCount_) == 0;
        } else if (loadedView_ == 'c') {
            // Nothing is written here and ok stays true.
            printout("Cannot store a column of a packed matrix at this moment\n");
            printout("Could you store a row instead?\n");
        }
    } else {
        ok = storeRuns(whole);
    }
    if (!ok) change.fail();
    if (!change.finish()) ok = noteCause("");
    // A failed store or end leaves the element loaded and modified. When the bank is closing, the
    // message says the changes are discarded.
    if (!ok) {
        if (closing_)
            printout("\nError:  cannot store %s in %s as the bank closes: the changes to %s are discarded.\n",
                     loadedName_.c_str(), dataPath(), loadedName_.c_str());
        else
            printout("\nError:  cannot store %s in %s; it stays loaded.\n", loadedName_.c_str(), dataPath());
        sayCause();
        modifiedFlag_ = 'y';
        return -1;
    }
    emptyTable();
    loadedFlag_ = 'n';
    loadedIndex_ = -1;
    return 0;
}

// Combines `array`, indexed by the bank's periods, into column `item` (counted from 1) of the
// loaded table. Operation 0 copies; otherwise a missing table value stays missing, a missing value
// in `array` makes the cell missing, and a divisor within 0.000001 of zero divides by 1.
int VamFile::putseries(int item, const float* array, int operation) {
    if (!isLoaded()) {
        printout("\nError:  in putseries() function.\nReturning...\r\n");
        platform::current().messageBox("Error!", "", platform::Buttons::Ok);
        return -1;
    }
    // Rows of a 'y' view are not periods, so it is refused.
    if (loadedView_ == 'y' || item < 1 || item > loadedCount_) {
        printout("\nError:  item %d is outside the loaded %s.\n", item, loadedName_.c_str());
        return -1;
    }
    int first = 1, last = periodCount();
    // Limits the periods to the fdate1 to fdate2 range when its frequency is the bank's. For
    // example, with the bank beginning in 2000 and fdate1 in 2003, the first period is 4.
    if (fdate1Date.frequency == layout_.first.frequency)
        first = std::max(1, static_cast<int>(fdate1Date - layout_.first) + 1);
    if (fdate2Date.frequency == layout_.first.frequency)
        last = std::min(last, static_cast<int>(fdate2Date - layout_.first) + 1);
    for (int k = first; k <= last; ++k) {
        float& t = table_[static_cast<std::size_t>(k - 1) * loadedCount_ + item - 1];
        const float s = array[k - 1];
        if (operation == 0) {
            t = s;
        } else if (ismissing(t)) {
        } else if (ismissing(s)) {
            t = MISSING;
        } else {
            switch (operation) {
            case '+': t += s; break;
            case '-': t -= s; break;
            case '*': t *= s; break;
            case '/': t /= std::fabs(s) > 0.000001f ? s : 1.0f; break;
            default: break;
            }
        }
    }
    modifiedFlag_ = 'y';
    return 0;
}

// Shifts the values down by the workspace index `a` of the bank's first period, so array[p] moves
// to array[p − a]. A bank beginning before the workspace leaves the array untouched.
void VamFile::alignToWorkspace(float* array) {
    const int a = layout_.first.wsIndex();
    const int b = layout_.last.wsIndex();
    if (a < 0) {
        printout("Error:  Vam bank begins before workspace bank.  Make the workspace cover the "
                 "vam file dates.\n");
        return;
    }
    if (a == 0) return;
    for (int p = a; p <= b && p < seriesArrayLength; ++p) array[p - a] = array[p];
}

// The name splits into a stem, a number m and a row r (r < 0 when none is given). Stem "l" takes
// column m of the loaded table. A known element with neither number is loaded whole and gives 2.
std::int16_t VamFile::getser(const char* name, float* array, std::int16_t n) {
    if (!name) return -1;
    if (array) std::fill(array, array + seriesArrayLength, 0.0f);
    char stem[commandBufferSize];
    // A name as long as the stem buffer, or longer, is refused before it is split.
    if (std::strlen(name) >= sizeof stem) return -1;
    short r = -1;
    const int m = splitnamenumbers(name, stem, r);
    std::vector<float> values;
    auto take = [&](int position) {
        values.resize(periodCount());
        for (int k = 0; k < periodCount(); ++k)
            values[k] = table_[static_cast<std::size_t>(k) * loadedCount_ + position];
    };
    bool found = false;
    if (std::strcmp(stem, "l") == 0) {
        if (!isLoaded()) {
            printout("Nothing loaded.\n");
            return -1;
        }
        if (loadedView_ == 'y' || m < 1 || m > loadedCount_) return -1;
        take(m - 1);
        found = true;
    } else if (m > 0 || vamMode != 'a') {
        const int i = findser(stem);
        if (i >= 0 && m == 0 && r < 0) {
            return loadcmd(stem, 'x', 0) == 0 ? 2 : -1;
        }
        if (i >= 0 && m > 0) {
            const char type = typeOf(i);
            const int R = rowsOf(i), C = columnsOf(i);
            bool inRange;
            // A matrix needs m within its columns and r within its rows, or no r at all. A
            // single-column element takes m as its cell, and a row vector takes m as its column.
            if (type == 'm' || type == 'p') inRange = m <= C && r <= R && r != 0;
            else if (C == 1) inRange = m <= R && r < 0;
            else inRange = m <= C && r < 0;  // a row vector
            if (inRange) {
                // A packed matrix cannot be loaded whole: its first row serves m alone.
                const int row = r >= 1 ? r : (type == 'p' ? 1 : -1);
                const char view = row >= 1 ? 'r' : 'x';
                if (!(isLoaded() && loadedName_ == stem && loadedView_ == view &&
                      loadedRowNumber_ == row)) {
                    if (loadcmd(stem, view, static_cast<float>(row >= 1 ? row : 0)) != 0)
                        return -1;
                }
                take(m - 1);
                found = true;
            }
        }
    }
    if (!found) {
        // A series not found here is looked for in the companion bank, when one is open.
        if (companionOpen_ && array && companionBank_->getser(name, array, -1) == 0) return 0;
        if (companionOpen_ && !array && companionBank_->findser(name) >= 0) return 0;
        return -1;
    }
    if (!array) return 0;
    const int q = layout_.first.wsIndex();
    // Period k goes to array[k + q]. For example, with q = −2 the first two periods are skipped,
    // and the copy stops once p reaches n, or all periods when n < 0.
    int wanted = n < 0 ? periodCount() : n;
    for (int k = 0; k < periodCount(); ++k) {
        const int p = k + q;
        if (p < 0) continue;
        if (p >= seriesArrayLength || (q < 0 && p >= wanted)) break;
        array[p] = values[k];
    }
    return 0;
}

// Lists only single-column elements, each as its name plus a row number, so element "gdp" with 3
// rows gives gdp1, gdp2 and gdp3. Escape stops the listing early with what was found so far.
std::int16_t VamFile::collectser(std::vector<std::string>& list, const char* pattern,
                                 std::int16_t) {
    list.clear();
    for (int i = 0; i < elementCount(); ++i) {
        if (platform::escapePressed()) break;
        if (columnsOf(i) != 1) continue;
        for (int k = 1; k <= rowsOf(i); ++k) {
            const std::string name = std::string(nameOf(i)) + std::to_string(k);
            if (wildmatch(name.c_str(), pattern ? pattern : "") == 1) list.push_back(name);
        }
    }
    return 0;
}

// Five names a line when `columns` is nonzero, otherwise one. The closing newline always goes
// through printout, even when writing to a file.
std::int16_t VamFile::listser(std::FILE* out, const char* pattern, std::int16_t columns) {
    const int perLine = columns ? 5 : 1;
    const bool screen = out == stdout || !out;
    std::vector<std::string> names;
    collectser(names, pattern, columns);
    int written = 0;
    for (const std::string& name : names) {
        if (written > 0 && written % perLine == 0) {
            if (screen) printout("\n");
            else std::fputc('\n', out);
        }
        if (screen) printout("%-15s", name.c_str());
        else std::fprintf(out, "%-15s", name.c_str());
        ++written;
    }
    if (written > 0) {
        printout("\r\n");
        return 0;
    }
    const char* shown = pattern && *pattern ? pattern : "\"\"";
    char letter = '?';
    // The bank's letter is its slot's place counted from 'a', or '?' when no slot holds this bank.
    for (int s = 0; s < bankSlotCount; ++s)
        if (bankSlots[s] == this) letter = static_cast<char>('a' + s);
    if (addPrint == 1) printout("\nSorry:  no matches to %s found in bank %c.\n\n", shown, letter);
    if (saveOn == 'y' && saveFile)
        std::fprintf(saveFile, "\n\nSorry:  no matches found for %s in bank %c\n\n", shown, letter);
    return 0;
}

int VamFile::info(std::int16_t slot) {
    printout("Index file read.\n");
    printout("Title of assigned bank:%s\n", title_.c_str());
    printout("\r\nBase year %d.", baseYear_);
    printout("Max observations per series %d.\n", periodCount());
    printout("Contains %lld series.\n", totalSeries());
    // The letter here is 'a' + slot, and is shown only for a slot greater than 0.
    if (slot > 0) printout("\r\nThis bank assigned as bank: %c.\r\n", 'a' + slot);
    return 0;
}
