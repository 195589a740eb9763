// Packed-matrix files: checking them, loading a row, column or period into a bank's loaded
// table, writing a row back, the Pmatrix class and the pmfile command.
#include "vam/pmatrix.h"

#include "interp/command.h"
#include "vam/floatio.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/bytes.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "vam/vamfile.h"
#include "vam/vampath.h"

namespace {

// Accepts only frequencies 1, 2, 4 and 12, with the period from 1 up to the frequency: frequency 4
// with period 3 passes, period 5 fails, and frequency 3 fails whatever the period.
bool validperiod(std::uint8_t period, std::uint8_t frequency) {
    if (frequency != 1 && frequency != 2 && frequency != 4 && frequency != 12) return false;
    return period >= 1 && period <= frequency;
}


// Closes the held file when the scope ends, so each early return in the loaders and writers
// releases it; a null handle is left alone.
struct FileCloser {
    std::FILE* f = nullptr;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

// The two overloads let packeddimensions emit two zero bytes when writing and step over the same
// two bytes when reading, so one field list serves both directions.
void spare(bytes::ByteWriter& w) { w.i16(0); }
void spare(bytes::ByteReader& r) { r.skip(2); }

// The header's fields from the period details to the bytes a period, in their order: the
// one list its writer and its reader go through.
template <class Stream, class Header>
void packeddimensions(Stream& s, Header& h) {
    s.raw(h.details, 6);
    s.i16(h.firstYear);
    s.i16(h.lastYear);
    // Two unused bytes sit between the last year and the row count, which puts rows at byte 86 and
    // cells at byte 98, the offsets the pattern-end lambda in readpackedpattern reads directly.
    spare(s);
    s.u16(h.rows);
    s.u16(h.columns);
    s.u16(h.firstRow);
    s.u16(h.firstColumn);
    s.u16(h.lastRow);
    s.u16(h.lastColumn);
    s.i32(h.cells);
    s.i32(h.bytesPerPeriod);
}

}  // namespace

// Layout: a 72-byte fixed name, a two-byte marker ('n',0 when dated, 0,0 otherwise), the shared
// dimension fields, then a trailing 'n', two zero ints and packedHeaderSize; the decoder reads
// only up to the dimension fields.
std::vector<std::uint8_t> encodepackedheader(const PackedHeader& h) {
    bytes::ByteWriter w;
    w.fixedText(h.name.c_str(), 72);
    if (h.dated) {
        w.u8('n');
        w.u8(0);
    } else {
        w.u8(0);
        w.u8(0);
    }
    packeddimensions(w, h);
    w.u8('n');
    w.i32(0);
    w.i32(0);
    w.i32(packedHeaderSize);
    return w.data();
}

// A negative rows, columns or maxPeriods skips that check. On success out holds the period range,
// each row's count, prefix-sum row starts and every cell's 1-based column number; any
// inconsistency returns false with out partly filled.
bool decodepackedpattern(const std::uint8_t* data, std::size_t size, int rows, int columns,
                         int maxPeriods, PackedPattern& out) {
    if (size < packedHeaderSize) return false;
    PackedHeader& h = out.header;
    bytes::ByteReader r(data, size);
    std::uint8_t marker[2];
    r.fixedText(h.name, 72);
    r.raw(marker, 2);
    packeddimensions(r, h);
    // A file without the 'n',0 marker is read as annual: details {1,0,1,1,0,1} give period 1 of
    // frequency 1 at both ends, whatever bytes the file held there.
    h.dated = marker[0] == 'n' && marker[1] == 0;
    if (!h.dated) {
        const std::uint8_t annual[6] = {1, 0, 1, 1, 0, 1};
        std::memcpy(h.details, annual, 6);
    }
    if (h.rows < 1 || h.columns < 1) return false;
    if (rows >= 0 && h.rows != rows) return false;
    if (columns >= 0 && h.columns != columns) return false;
    // The product is taken in long long because two 16-bit counts can multiply past the int range.
    if (h.cells < 0 || h.cells > static_cast<long long>(h.rows) * h.columns) return false;
    // Both ends must be valid periods of the same frequency, and both years must be 300 or later.
    if (!validperiod(h.details[0], h.details[2]) || !validperiod(h.details[3], h.details[5]) ||
        h.details[2] != h.details[5] || h.firstYear < 300 || h.lastYear < 300)
        return false;
    out.first = JexDate(h.firstYear, h.details[0], h.details[1], h.details[2]);
    out.last = JexDate(h.lastYear, h.details[3], h.details[4], h.details[5]);
    // The count is inclusive, so a range whose last date equals its first holds one period.
    const long periods = static_cast<long>(out.last - out.first) + 1;
    if (periods < 1 || (maxPeriods >= 0 && periods > maxPeriods)) return false;
    out.periods = static_cast<int>(periods);
    // The pattern is the header, then two bytes per row count, then two bytes per cell's column
    // number: 3 rows and 5 cells end 16 bytes past the header.
    const long long patternEnd = packedHeaderSize + 2LL * (h.rows + h.cells);
    if (static_cast<long long>(size) < patternEnd) return false;
    out.rowCounts.resize(h.rows);
    // rowStarts is the running sum of the counts: counts {2,0,3} give starts {0,2,2,5}, and the
    // final 5 must equal the header's cell count.
    out.rowStarts.assign(h.rows + 1, 0);
    long long total = 0;
    for (int i = 0; i < h.rows; ++i) {
        out.rowCounts[i] = bytes::getU16(data + packedHeaderSize + 2 * i);
        if (out.rowCounts[i] > h.columns) return false;
        total += out.rowCounts[i];
        // Stopping as soon as the running total passes cells keeps rowStarts within the int32
        // range and the later column reads within the buffer.
        if (total > h.cells) return false;
        out.rowStarts[i + 1] = static_cast<std::int32_t>(total);
    }
    if (total != h.cells) return false;
    out.columns.resize(h.cells);
    const std::uint8_t* c = data + packedHeaderSize + 2 * h.rows;
    std::uint16_t* col = out.columns.data();
    for (int k = 0; k < h.cells; ++k) col[k] = bytes::getU16(c + 2 * k);
    // Each row's numbers rise within 1..columns: checked without a branch per cell.
    for (int i = 0; i < h.rows; ++i) {
        const int b = out.rowStarts[i], e = out.rowStarts[i + 1];
        if (b == e) continue;
        // Because the loop below demands a strict rise, checking only the first and last entries
        // bounds every column in the row.
        if (col[b] < 1 || col[e - 1] > h.columns) return false;
        int falling = 0;
        for (int k = b + 1; k < e; ++k) falling |= col[k] <= col[k - 1];
        if (falling) return false;
    }
    // Only the buffer length is known here; readpackedpattern replaces it with the size
    // readleading reports.
    out.fileSize = static_cast<long long>(size);
    return true;
}

// Reads just the header and the row-count and column-number lists, not the period values; the
// lambda tells readleading how many leading bytes the pattern needs.
bool readpackedpattern(std::FILE* f, int rows, int columns, int maxPeriods, PackedPattern& out) {
    long long size = 0;
    platform::TableVector<std::uint8_t> data;  // read whole: not filled first
    // The header counts the rows and the cells; their numbers follow it.
    const auto patternEnd = [](const std::uint8_t* head) -> long long {
        const long long r = bytes::getU16(head + 86);
        const long long t = bytes::getI32(head + 98);
        // A header with no rows or a negative cell count yields -1, refusing the read before any
        // pattern bytes are taken.
        if (r < 1 || t < 0) return -1;
        return packedHeaderSize + 2 * (r + t);
    };
    // Any result other than LeadingRead::read fails the whole pattern read.
    if (readleading(f, packedHeaderSize, patternEnd, data, size) != LeadingRead::read) return false;
    if (!decodepackedpattern(data.data(), data.size(), rows, columns, maxPeriods, out))
        return false;
    out.fileSize = size;
    return true;
}

// ---- loading into a bank's table and writing a row back ----

bool openpackedforload(VamFile& bank, int i, std::FILE*& f, PackedPattern& p) {
    // The file name is stored per slot, found through lagsOf(i); a missing name is looked up as an
    // empty string, which fails the open.
    const char* name = bank.packedFileName(bank.lagsOf(i));
    const std::string path = bank.findFile(name ? name : "");
    f = path.empty() ? nullptr : platform::openFile(path, "rb");
    if (!f) {
        printout("Error: Can not open file %s, load command failed.\n", name ? name : "");
        return false;
    }
    // The pattern must match the matrix's declared rows and columns; the period limit is left
    // unchecked here (-1) so that an over-long range gets its own message below.
    if (!readpackedpattern(f, bank.rowsOf(i), bank.columnsOf(i), -1, p)) {
        printout("Error:  %s is not a valid packed matrix file for %s.\n", name, bank.nameOf(i));
        return false;
    }
    if (p.periods > bank.periodCount()) {
        printout("Error: Invalid pmx date range.  Verify correspondence of Vam and PMX files.\n");
        return false;
    }
    return true;
}

// The float line is read as a date; it indexes a period only at the file's own frequency, and then
// period k's whole value block, cells floats, is read into values.
bool readpackedperiod(VamFile& bank, int i, std::FILE* f, const PackedPattern& p, float line, float* values) {
    const JexDate d(line);
    int k = -1;
    if (d.frequency == p.first.frequency) k = static_cast<int>(d - p.first);
    if (d.frequency != p.first.frequency || k < 0 || k >= p.periods) {
        char text[JexDate::textSize];
        printout("Error: Invalid year : %s!\n", d.print(text));
        return false;
    }
    if (!p.hasPeriod(k) || !readfloatsat(f, p.valuesAt(k), values, p.header.cells)) {
        printout("Error:  %s holds no values for some periods.\n", bank.packedFileName(bank.lagsOf(i)));
        return false;
    }
    return true;
}

// The view picks what fills table, row-major with rows×count floats and zeros where the pattern
// has no cell: 'r' gives periods×columns for one row, 'c' periods×rows for one column, 'y'
// rows×columns for one date. Returns 0 or -1 after a message.
int pmload(VamFile& bank, int i, char view, float line, platform::TableVector<float>& table, int& rows,
           int& count) {
    const char* name = bank.packedFileName(bank.lagsOf(i));
    FileCloser file;
    PackedPattern p;
    if (!openpackedforload(bank, i, file.f, p)) return -1;
    const int R = p.header.rows, C = p.header.columns;
    auto damaged = [&] {
        printout("Error:  %s holds no values for some periods.\n", name);
        return -1;
    };
    // Sized for a full period; the row view uses only the first c entries.
    std::vector<float> block(static_cast<std::size_t>(p.header.cells));
    if (view == 'r') {
        const int n = static_cast<int>(line);
        if (n < 1 || n > R) {
            printout("Error: Invalid row number: %d!\n", n);
            return -1;
        }
        // The table has one row per bank period, so periods beyond the file's range stay zero.
        rows = bank.periodCount();
        count = C;
        table.assign(static_cast<std::size_t>(rows) * count, 0.0f);
        const int b = p.rowStarts[n - 1], c = p.rowCounts[n - 1];
        for (int k = 0; k < p.periods; ++k) {
            if (!p.hasPeriod(k)) return damaged();
            // The row's values start 4 bytes per cell past the period's block: a row starting at
            // cell 2 with 3 cells reads 3 floats from byte 8 of that block.
            if (!readfloatsat(file.f, p.valuesAt(k) + 4LL * b, block.data(), c)) return damaged();
            // Column numbers are 1-based, hence the -1 when placing each value.
            for (int m = 0; m < c; ++m) table[static_cast<std::size_t>(k) * C + p.columns[b + m] - 1] = block[m];
        }
        return 0;
    }
    if (view == 'c') {
        const int j = static_cast<int>(line);
        if (j < 1 || j > C) {
            printout("Error: Invalid column number: %d!\n", j);
            return -1;
        }
        rows = bank.periodCount();
        count = R;
        table.assign(static_cast<std::size_t>(rows) * count, 0.0f);
        for (int k = 0; k < p.periods; ++k) {
            if (!p.hasPeriod(k)) return damaged();
            // A column is spread across every row's cells, so the whole period block is read and
            // each row's column list scanned for j.
            if (!readfloatsat(file.f, p.valuesAt(k), block.data(), p.header.cells)) return damaged();
            for (int row = 0; row < R; ++row)
                for (int m = p.rowStarts[row]; m < p.rowStarts[row + 1]; ++m)
                    if (p.columns[m] == j) table[static_cast<std::size_t>(k) * R + row] = block[m];
        }
        return 0;
    }
    if (view == 'y') {
        if (!readpackedperiod(bank, i, file.f, p, line, block.data())) return -1;
        rows = R;
        count = C;
        table.assign(static_cast<std::size_t>(rows) * count, 0.0f);
        for (int row = 0; row < R; ++row)
            for (int m = p.rowStarts[row]; m < p.rowStarts[row + 1]; ++m)
                table[static_cast<std::size_t>(row) * C + p.columns[m] - 1] = block[m];
        return 0;
    }
    printout("Error: Invalid view.\n");
    return -1;
}

// Writes one row of dense values, indexed by column number - 1, into the period at date; only the
// pattern's cells of that row are taken. Returns 0, or -1 without a message on any failure.
int writearow(VamFile& bank, const char* file, float date, int row, const float* values,
              int count) {
    const std::string path = bank.findFile(file ? file : "");
    if (path.empty()) return -1;
    FileCloser f;
    f.f = platform::openFile(path, "rb+");
    if (!f.f) return -1;
    PackedPattern p;
    if (!readpackedpattern(f.f, -1, -1, bank.periodCount(), p)) return -1;
    // count must cover every column because values is indexed up to the row's highest column
    // number.
    if (row < 1 || row > p.header.rows || count < p.header.columns) return -1;
    const JexDate d(date);
    if (d.frequency != p.first.frequency) return -1;
    const long k = d - p.first;
    if (k < 0 || k >= p.periods || !p.hasPeriod(static_cast<int>(k))) return -1;
    const int b = p.rowStarts[row - 1], c = p.rowCounts[row - 1];
    // A row with no cells in the pattern has nothing to write and succeeds.
    if (c == 0) return 0;
    std::vector<float> cells(c);
    for (int m = 0; m < c; ++m) cells[m] = values[p.columns[b + m] - 1];
    return bank.writeOther(f.f, path, p.valuesAt(static_cast<int>(k)) + 4LL * b, cells.data(), c) ? 0 : -1;
}

// ---- Pmatrix ----

bool Pmatrix::openpattern(const char* file, const char* mode, std::FILE*& f, PackedPattern& p,
                          const char* failText, std::string* opened) {
    // failText is a format with one %s that receives the file name. On success the caller owns f
    // and must close it; on a bad pattern f is closed here and nulled.
    f = nullptr;
    std::string path;
    if (bank_) {
        path = bank_->findFile(file);
    } else {
        path = vampath(file);
    }
    if (!path.empty()) f = platform::openFile(path, mode);
    if (!f) {
        printout(failText, file);
        return false;
    }
    if (opened) *opened = path;
    // With a bank the period range may not exceed the bank's period count; without one any length
    // is accepted.
    if (!readpackedpattern(f, -1, -1, bank_ ? bank_->periodCount() : -1, p)) {
        printout("Error:  %s is not a valid packed matrix file.\n", file);
        std::fclose(f);
        f = nullptr;
        return false;
    }
    return true;
}

// Compares rows, columns, cell count and each row's column numbers in order, so values laid out by
// one pattern can be copied under the other.
bool Pmatrix::samepattern(const PackedPattern& p) const {
    if (p.header.rows != rows_ || p.header.columns != cols_ || p.header.cells != nelem_)
        return false;
    for (int i = 0; i < rows_; ++i) {
        if (p.rowCounts[i] != rowCounts_[i]) return false;
        for (int m = 0; m < rowCounts_[i]; ++m)
            if (p.columns[p.rowStarts[i] + m] != columnIndexes_[i][m]) return false;
    }
    return true;
}

// Reads only the file's pattern: values start at zero and state 'r' means declared but not loaded.
// Any failure after clear() leaves the object cleared.
int Pmatrix::declare(VamFile* bank, const char* matrixName, const char* file) {
    if (!bank || !bank->isOpen()) {
        printout("VamFile not opened in Pmatrix initialization.\r\n");
        return -1;
    }
    const int i = bank->findser(matrixName);
    if (i < 0) {
        printout("No such packed matrix as %s.\n", matrixName);
        return -1;
    }
    if (bank->typeOf(i) != 'p') {
        printout("Error: You are trying to declare a Packed matrix: %s.\r\n", matrixName);
        printout("  In the Vam file it is not a packed matrix!\r\n");
        platform::current().messageBox("Error:  in Pmatrix", "", platform::Buttons::Ok);
        return -1;
    }
    clear();
    if (!file || !*file) {
        nelem_ = 0;
        return -1;
    }
    if (std::strcmp(file, "same") == 0 || std::strcmp(file, "home") == 0) {
        printout("\nERROR:  function for Pmatrix not yet implemented!\n");
        return -1;
    }
    // bank_ is set before openpattern because that call finds the file and limits the period count
    // through it; each later failure resets it.
    bank_ = bank;
    std::FILE* f = nullptr;
    PackedPattern p;
    if (!openpattern(file, "rb+", f, p, "Cannot open %s to define Packed Matrix.\n")) {
        bank_ = nullptr;
        return -1;
    }
    // Only the pattern was needed; load and store reopen the file by name.
    std::fclose(f);
    if (p.header.rows != bank->rowsOf(i) || p.header.columns != bank->columnsOf(i)) {
        printout("Error: The rows or columns do not match for packed matrix\n");
        bank_ = nullptr;
        return -1;
    }
    try {
        setShape(p.header.rows, p.header.columns, 1, 1);
        nelem_ = p.header.cells;
        rowCounts_ = p.rowCounts;
        columnIndexes_.assign(rows_, {});
        rowValues_.assign(rows_, {});
        for (int r = 0; r < rows_; ++r) {
            columnIndexes_[r].assign(p.columns.begin() + p.rowStarts[r],
                                     p.columns.begin() + p.rowStarts[r + 1]);
            rowValues_[r].assign(rowCounts_[r], 0.0f);
        }
    } catch (const std::bad_alloc&) {
        outofmemoryexit("Pmatrix row");
    }
    name = matrixName;
    // load accepts 'r' or 's' and sets 's'; store, at and the sums require 's'; set accepts
    // either.
    temp = 'r';
    return 0;
}

int Pmatrix::load(const char* file, float date) {
    if (temp != 'r' && temp != 's') {
        printout("Error: Reference to a deleted or unloaded Pmatrix.\n");
        return -1;
    }
    std::FILE* f = nullptr;
    PackedPattern p;
    if (!openpattern(file, "rb", f, p, "Error:  Cannot open packed matrix file %s\n")) return -1;
    FileCloser closer{f};
    const JexDate d(date);
    // A date at another frequency gives -1, so it is reported as out of range.
    const long k = d.frequency == p.first.frequency ? static_cast<long>(d - p.first) : -1;
    if (k < 0 || k >= p.periods) {
        printout("Error:  The year %8.3f is out of range for packed matrix\n", date);
        return -1;
    }
    if (!samepattern(p)) {
        printout("Error: The rows or columns do not match for packed matrix\n");
        return -1;
    }
    std::vector<float> block(static_cast<std::size_t>(nelem_));
    // On a failed read no message is printed and the state and row values stay as they were.
    if (!p.hasPeriod(static_cast<int>(k)) ||
        !readfloatsat(f, p.valuesAt(static_cast<int>(k)), block.data(), nelem_))
        return -1;
    // Rows occupy consecutive cells of the block, so rowStarts splits it back into the per-row
    // arrays.
    for (int r = 0; r < rows_; ++r)
        std::copy(block.begin() + p.rowStarts[r], block.begin() + p.rowStarts[r + 1],
                  rowValues_[r].begin());
    temp = 's';
    return 0;
}

int Pmatrix::store(const char* file, float date) {
    if (temp != 's') {
        printout("Error: Reference to a deleted or unloaded Pmatrix.\n");
        return -1;
    }
    std::FILE* f = nullptr;
    PackedPattern p;
    std::string path;
    if (!openpattern(file, "rb+", f, p, "\nError:  Can not open packed matrix file %s\n", &path))
        return -1;
    FileCloser closer{f};
    const JexDate d(date);
    const long k = d.frequency == p.first.frequency ? static_cast<long>(d - p.first) : -1;
    if (k < 0 || k >= p.periods || !p.hasPeriod(static_cast<int>(k))) {
        printout("\nError:  The year %4.0f is out of range.\n", date);
        return -1;
    }
    if (!samepattern(p)) {
        printout("\nError: Pmatrices do not match. Write failed.\n");
        return -1;
    }
    std::vector<float> block;
    block.reserve(static_cast<std::size_t>(nelem_));
    // Concatenating rows in order rebuilds the block layout that load split apart, which
    // samepattern has just shown the file also uses.
    for (int r = 0; r < rows_; ++r) block.insert(block.end(), rowValues_[r].begin(), rowValues_[r].end());
    // With a bank the write goes through writeOther; without one the floats are written straight
    // at the period's offset.
    const bool written =
        bank_ ? bank_->writeOther(f, path, p.valuesAt(static_cast<int>(k)), block.data(), nelem_)
              : writefloatsat(f, p.valuesAt(static_cast<int>(k)), block.data(), nelem_);
    if (!written) {
        printout("\nError: Pmatrices do not match. Write failed.\n");
        return -1;
    }
    return 0;
}

float Pmatrix::at(int row, int column) {
    if (temp != 's') {
        printout("Error: Reference to a deleted or unloaded Pmatrix.\n");
        return 0;
    }
    if (row < firstRow_ || row > lastRow_ || column < firstCol_ || column > lastCol_) {
        printout("Error:  illegal Pmatrix index: %d, %d.\n", row, column);
        printout("Returning zero.\n");
        platform::current().messageBox("Error:  out of bounds.", "Error", platform::Buttons::Ok);
        return 0;
    }
    // A linear search over the row's column numbers; an in-range cell outside the pattern returns
    // zero without a message.
    const auto& cols = columnIndexes_[row - 1];
    for (std::size_t m = 0; m < cols.size(); ++m)
        if (cols[m] == column) return rowValues_[row - 1][m];
    return 0;
}

int Pmatrix::set(int row, int column, float value) {
    // Allowed in state 'r', so values can be set before any load; a cell outside the pattern
    // returns -1 and nothing changes.
    if (temp != 's' && temp != 'r') return -1;
    if (row < firstRow_ || row > lastRow_ || column < firstCol_ || column > lastCol_) return -1;
    const auto& cols = columnIndexes_[row - 1];
    for (std::size_t m = 0; m < cols.size(); ++m) {
        if (cols[m] == column) {
            rowValues_[row - 1][m] = value;
            return 0;
        }
    }
    return -1;
}

// A group is usable only when values are loaded, it is not empty and each element lies in
// low..high; the empty-group message appears only when n is 0.
bool Pmatrix::usablegroup(const Vector<int>& group, int low, int high, const char* sum) const {
    const int n = group.count();
    if (temp == 's' && n > 0) {
        for (int g = 0; g < n; ++g) {
            const int e = group.data()[g];
            if (e < low || e > high) {
                printout("Error:  group element %d out of bounds.", e);
                printout("Error:  in Pmatrix %s sum.\n", sum);
                return false;
            }
        }
        return true;
    }
    if (n == 0) printout("Error:  empty group for Pmatrix %s sum.", sum);
    printout("Error:  in Pmatrix %s sum.\n", sum);
    return false;
}

Vector<float> Pmatrix::columnSum() {
    if (temp != 's') {
        printout("Error:  in Pmatrix column sum.\n");
        return {};
    }
    Vector<float> sums(cols_, 1, 'y', firstCol_, 1);
    sums.fill(0.0f);
    for (int r = 0; r < rows_; ++r)
        for (std::size_t m = 0; m < columnIndexes_[r].size(); ++m)
            sums[columnIndexes_[r][m]] += rowValues_[r][m];
    return sums;
}

Vector<float> Pmatrix::rowSum() {
    if (temp != 's') {
        printout("Error:  in Pmatrix row sum.\n");
        return {};
    }
    Vector<float> sums(rows_, 1, 'y', firstRow_, 1);
    for (int r = 0; r < rows_; ++r) {
        float s = 0;
        for (float v : rowValues_[r]) s += v;
        sums[r + firstRow_] = s;
    }
    return sums;
}

Vector<float> Pmatrix::groupColumnSum(const Vector<int>& group) {
    const int n = group.count();
    // The group holds row numbers; duplicates add a row twice.
    if (!usablegroup(group, firstRow_, lastRow_, "column")) return {};
    Vector<float> sums(cols_, 1, 'y', firstCol_, 1);
    sums.fill(0.0f);
    for (int g = 0; g < n; ++g) {
        const int r = group.data()[g] - 1;
        for (std::size_t m = 0; m < columnIndexes_[r].size(); ++m)
            sums[columnIndexes_[r][m]] += rowValues_[r][m];
    }
    return sums;
}

Vector<float> Pmatrix::groupRowSum(const Vector<int>& group) {
    const int n = group.count();
    // The group holds column numbers, each looked up in every row; duplicates add twice.
    if (!usablegroup(group, firstCol_, lastCol_, "row")) return {};
    Vector<float> sums(rows_, 1, 'y', firstRow_, 1);
    for (int r = 0; r < rows_; ++r) {
        float s = 0;
        for (int g = 0; g < n; ++g) {
            const int c = group.data()[g];
            for (std::size_t m = 0; m < columnIndexes_[r].size(); ++m) {
                // Columns rise within a row, so the search stops at the first number not below c
                // and adds only on an exact match.
                if (columnIndexes_[r][m] >= c) {
                    if (columnIndexes_[r][m] == c) s += rowValues_[r][m];
                    break;
                }
            }
        }
        sums[r + firstRow_] = s;
    }
    return sums;
}

void Pmatrix::clear() {
    // Released: neither the pattern nor the values can be used until the next declare.
    rowCounts_.clear();
    columnIndexes_.clear();
    rowValues_.clear();
    nelem_ = 0;
    // State 'n' is kept as it is; any other state becomes 'p'.
    if (temp != 'n') temp = 'p';
    resetShape();
    name.clear();
    bank_ = nullptr;
}

// ---- pmfile ----

namespace {

void pmfileusage() { printout("\nUsage: pmfile <packed matrix name> [packed matrix filename]\n"); }

}  // namespace

// Reads a packed matrix name and an optional file name: with a name, the slot's stored file name
// is set; without one, the stored name is printed. refuse prints the usage and skips the rest of
// the line unless the last token ended it.
CommandStatus pmfilecmd(VamFile* bank, std::FILE* in) {
    char token[80];
    int cls = gettoken(token, in, 0, tokenSize);
    auto refuse = [&](int lastClass) {
        pmfileusage();
        if (lastClass != lineEnd && lastClass != inputEnd && lastClass != abortToken) skipline(in);
        return statusError;
    };
    if (cls != wordToken && cls != quotedToken) return refuse(cls);
    const int i = bank->findser(token);
    if (i < 0) {
        printout("Incorrect packed matrix name: %s\n", token);
        return refuse(0);
    }
    if (bank->typeOf(i) != 'p') {
        printout("\nError:  invalid matrix \"%s.\"  A packed matrix must be specified.\n", token);
        return refuse(0);
    }
    // The name must be shorter than 32 characters; a stored file name may have at most 31.
    if (std::strlen(token) >= 32) {
        printout("\nError:  invalid vector or matrix name.  Valid names are <= 32 characters.\n");
        return refuse(0);
    }
    const std::string matrix = token;
    const int slot = bank->lagsOf(i);
    bool written = true;
    cls = readfilename(token, in, sizeof token);
    if (cls == wordToken || cls == quotedToken) {
        if (std::strlen(token) > 31) {
            printout("\nError:  Filename (and path) too long.  Vam banks cannot store \n");
            printout("more than 32 characters.\n");
            return refuse(0);
        }
        written = bank->setPackedFileName(slot, token) == 0;
        cls = gettoken(token, in, 0, tokenSize);
    } else {
        // The extra zero byte ends the string, and a failed read leaves it empty, so "No filename"
        // is printed.
        std::uint8_t field[vamPackedNameSize + 1] = {};
        if (!platform::readAt(bank->file(), vamHeaderSize + 32LL * slot, field, vamPackedNameSize))
            field[0] = 0;
        const char* stored = reinterpret_cast<const char*>(field);
        if (stored[0] == ' ' || stored[0] == 0) printout("No filename for %s\n", matrix.c_str());
        else printout("Filename for packed matrix %s is %s\n", matrix.c_str(), stored);
    }
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);
    // Even when setPackedFileName fails, the line has been consumed above before the error status
    // returns.
    if (!written) return statusError;  // refused after its own message: the line was right
    if (bank->isLoaded()) bank->storecmd();
    return statusDone;
}

// Shows the message box and always returns 0.
int loadfailurebox(const char* where) {
    platform::current().messageBox(std::string("Unable to load vector in ") + where, "Load failure",
                                   platform::Buttons::Ok);
    return 0;
}

// Never returns: after the message box the process exits with status 1, which is how declare
// handles an allocation failure.
void outofmemoryexit(const char* where) {
    platform::current().messageBox(std::string("Ran out of memory ") + where, "Fatal Error",
                                   platform::Buttons::Ok);
    std::exit(1);
}
