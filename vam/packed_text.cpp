// Packed text: a packed matrix period by period as rows of column-value pairs. pmpunch writes
// it; pmatin reads it back into a packed-matrix file. pmatin checks the whole text and finds
// the structure (the union of the cells that any period gives) before it writes anything;
// the file is then made whole beside its name and renamed over it, and only then does the
// bank's packed-file name table change.
#include "vam/packed_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "core/bytes.h"
#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "vam/data_entry.h"
#include "vam/pmatrix.h"
#include "vam/punch.h"
#include "vam/vamfile.h"
#include "vam/vampath.h"

namespace {

constexpr int maxPackedFileName = vamPackedNameSize - 1;
constexpr float punchThreshold = 0.0000001f;

// Lines of the add file, remembering where the last one began (counted from the position
// at the start, so that no line costs a seek).
struct TextLines {
    std::FILE* in;
    long start = 0;
    long at = std::ftell(in);
    bool next(std::string& line) {
        start = at;
        if (!nextdataline(in, line)) return false;
        at += static_cast<long>(line.size());
        return true;
    }
};

// An integer of the packed text: characters other than digits, signs and the line end are
// passed over; a sign gives 0 and stays for the next read. -1 at the end of the data.
int readpackedinteger(std::string& line, std::size_t& pos, const LineSource& next, long& value) {
    for (;;) {
        while (!atlineend(line, pos) && !std::isdigit(static_cast<unsigned char>(line[pos])) &&
               line[pos] != '+' && line[pos] != '-')
            ++pos;
        if (!atlineend(line, pos)) break;
        if (!next(line) || line[0] == 26) return -1;
        pos = 0;
    }
    value = 0;
    if (line[pos] == '+' || line[pos] == '-') return 0;
    for (int n = 0; n < 15 && pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])); ++n)
        value = value * 10 + (line[pos++] - '0');
    return 0;
}

// A line of a block that starts a new period: its first number is above 1900 and only
// blanks come between it and a non-digit.
bool periodline(const std::string& line, std::size_t p) {
    std::size_t q = p;
    long number = 0;
    while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q])) && q - p < 15)
        number = number * 10 + (line[q++] - '0');
    if (q == p || number <= 1900) return false;
    while (q < line.size() && (line[q] == ' ' || line[q] == '\t')) ++q;
    return q >= line.size() || !std::isdigit(static_cast<unsigned char>(line[q]));
}

// The pairs of a text, held compactly until the structure is known (pass 1), then put in
// place period by period (pass 2): each pair's column and value in chunks that never move as
// they fill (no copy of what was read), each row line's row and first pair, each block's
// period and first row line. About six bytes a pair.
class PackedText {
public:
    struct Line {
        std::uint64_t first;  // its first pair; its pairs end where the next line's begin
        int row;              // 1-based
    };
    struct Block {
        int period;         // the bank's period index
        std::size_t first;  // its first line; its lines end where the next block's begin
    };

    void block(int period) { blocks_.push_back({period, lines_.size()}); }
    void line(int row) { lines_.push_back({count_, row}); }
    // A pair of the last line; `marks` false for a pair that carries its value without making
    // its cell part of the structure (pmatin1's values of magnitude 1e-10 or less).
    void pair(int column, float value, bool marks = true) {
        if ((count_ & chunkMask) == 0) chunks_.push_back(std::make_unique<Chunk>());
        Chunk& c = *chunks_.back();
        c.column[count_ & chunkMask] = static_cast<std::uint16_t>(column);
        c.value[count_ & chunkMask] = value;
        if (!marks) unmarked_.push_back(count_);
        ++count_;
    }
    bool empty() const { return blocks_.empty(); }
    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Line>& lines() const { return lines_; }
    std::size_t linesEnd(std::size_t b) const { return b + 1 < blocks_.size() ? blocks_[b + 1].first : lines_.size(); }
    std::uint64_t pairsEnd(std::size_t l) const { return l + 1 < lines_.size() ? lines_[l + 1].first : count_; }
    std::uint64_t pairs() const { return count_; }
    int column(std::uint64_t k) const { return chunks_[k >> chunkBits]->column[k & chunkMask]; }
    float value(std::uint64_t k) const { return chunks_[k >> chunkBits]->value[k & chunkMask]; }
    bool marks(std::uint64_t k) const {
        return unmarked_.empty() || !std::binary_search(unmarked_.begin(), unmarked_.end(), k);
    }

private:
    static constexpr int chunkBits = 16;
    static constexpr std::uint64_t chunkMask = (std::uint64_t(1) << chunkBits) - 1;
    struct Chunk {
        std::uint16_t column[std::size_t(1) << chunkBits];
        float value[std::size_t(1) << chunkBits];
    };
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<Line> lines_;
    std::vector<Block> blocks_;
    std::vector<std::uint64_t> unmarked_;  // rising
    std::uint64_t count_ = 0;
};

// Pass 1: reads and checks the whole text, marking the structure. The input is left after
// the text (at another matrix's pmatin line when one ends it). False after the messages.
bool scanpackedtext(VamFile& bank, std::FILE* in, const char* name, int R, int C, int slot, PackedText& text) {
    TextLines src{in};
    LineSource next = [&src](std::string& l) { return src.next(l); };
    auto fail = [](const char* format, int n) {
        if (format) printout(format, n);
        printout("Errors found in reading. ScanP failed.\n");
        return false;
    };
    std::string line;
    bool inBlock = false;
    bool pending = false;  // the line in hand is to be classified again
    int lastRow = 0, rowsRead = 0;
    while (pending || src.next(line)) {
        pending = false;
        std::size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        const char c = p < line.size() ? line[p] : '\n';
        if (c == '#' || c == '\r' || c == '\n') continue;
        if (line.compare(p, 6, "pmatin") == 0) {
            std::size_t q = p + 6;
            while (q < line.size() && (line[q] == ' ' || line[q] == '\t')) ++q;
            std::size_t e = q;
            while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) ++e;
            if (line.compare(q, e - q, name) == 0 && e - q == std::strlen(name)) continue;
            std::fseek(in, src.start, SEEK_SET);  // the next command
            break;
        }
        if (inBlock && c == ';') {
            inBlock = false;
            continue;
        }
        if ((inBlock && periodline(line, p)) || (!inBlock && std::isdigit(static_cast<unsigned char>(c)))) {
            const float date = datenumberoftext(line.c_str() + p);
            if (!inBlock && date == 0) continue;
            int k = 0;
            if (!JexDate::holds(date) || !bankperiod(bank, date, k)) {
                printout("Error: Year is out of range: %s\n", line.substr(p, linelength(line) - p).c_str());
                return fail(nullptr, 0);
            }
            if (addPrint == 1)
                printout("Matrix %2d is being scanned. Year %s\n", slot, periodtext(bank, k).c_str());
            text.block(k);
            inBlock = true;
            lastRow = rowsRead = 0;
            continue;
        }
        if (!inBlock) {
            printout("Error:  bad line in datafile.\n");
            return fail(nullptr, 0);
        }
        if (rowsRead == R) {  // the block is complete: the line belongs to what follows
            inBlock = false;
            pending = true;
            continue;
        }
        ++rowsRead;
        std::size_t pos = p;
        long r = 0, n = 0;
        if (readpackedinteger(line, pos, next, r) != 0 || readpackedinteger(line, pos, next, n) != 0)
            return fail("Errors in getting number on nonzeros in row %4d\n", rowsRead);
        if (r < 1 || r > R) return fail("Row number out of range in %4d\n", static_cast<int>(r));
        if (r <= lastRow) return fail("Row %4d comes out of increasing order in its block.\n", static_cast<int>(r));
        lastRow = static_cast<int>(r);
        text.line(static_cast<int>(r));
        pos = line.size();  // the pairs begin on the next line
        for (long j = 0; j < n; ++j) {
            long column = 0;
            float value = 0;
            if (readpackedinteger(line, pos, next, column) != 0 ||
                readnumber(line, pos, next, 0, value) != 0)
                return fail("Cannot get the column number or coeffcient in row %4d\n", static_cast<int>(r));
            if (column < 1 || column > C)
                return fail("Column number out of range in row %4d\n", static_cast<int>(r));
            text.pair(static_cast<int>(column), value);
        }
    }
    if (text.empty()) return fail(nullptr, 0);
    return true;
}

// The header of the packed-matrix file of the bank's element `name`, with `cells` stored cells.
std::vector<std::uint8_t> packedheader(const VamFile& bank, const char* name, int R, int C, int cells) {
    PackedHeader h;
    h.name = name;
    h.dated = true;
    const JexDate& a = bank.firstJexDate();
    const JexDate& b = bank.lastJexDate();
    const std::uint8_t details[6] = {a.period, a.day, a.frequency, b.period, b.day, b.frequency};
    std::memcpy(h.details, details, 6);
    h.firstYear = a.year;
    h.lastYear = b.year;
    h.rows = static_cast<std::uint16_t>(R);
    h.columns = static_cast<std::uint16_t>(C);
    h.firstRow = h.firstColumn = 1;
    h.lastRow = static_cast<std::uint16_t>(R);
    h.lastColumn = static_cast<std::uint16_t>(C);
    h.cells = cells;
    h.bytesPerPeriod = 4 * cells;
    return encodepackedheader(h);
}

// The most cells a packed-matrix file can hold (its bytes a period are a 32-bit number).
constexpr long long maxPackedCells = 0x7fffffff / 4;

// Little-endian values written to a file through a buffer of 64 KB (the file is never held
// whole); ok() false once a write fell short.
class OutputBytes {
public:
    explicit OutputBytes(std::FILE* f) : f_(f) {}
    void raw(const std::uint8_t* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            room(1);
            buf_[used_++] = p[k];
        }
    }
    void u16(std::uint16_t v) {
        room(2);
        bytes::putU16(buf_ + used_, v);
        used_ += 2;
    }
    void f32(float v) {
        room(4);
        bytes::putF32(buf_ + used_, v);
        used_ += 4;
    }
    bool flush() {
        if (used_ > 0 && ok_) ok_ = f_ && std::fwrite(buf_, 1, used_, f_) == used_;
        used_ = 0;
        return ok_;
    }

private:
    void room(std::size_t n) {
        if (used_ + n > sizeof buf_) flush();
    }
    std::FILE* f_;
    std::uint8_t buf_[65536];
    std::size_t used_ = 0;
    bool ok_ = true;
};

// Pass 2: the packed-matrix file of the structure found (the union of the cells of every
// row line) and the values of the blocks (zero where the text gives none), written beside its
// name and renamed over it; then the bank's packed-file name table. 0 or -1. What is held:
// the text's pairs, the structure (two bytes a cell) and one period's values.
CommandStatus buildpackedfile(VamFile& bankRef, const char* name, const char* file, int slot, int R, int C,
                    const PackedText& text, const char* zeroText) {
    VamFile* bank = &bankRef;
    const auto& lines = text.lines();
    // The row lines of each row, in text order.
    std::vector<std::uint32_t> rowLines(lines.size()), rowFirst(static_cast<std::size_t>(R) + 1, 0);
    for (const auto& l : lines) ++rowFirst[static_cast<std::size_t>(l.row)];
    for (int r = 0; r < R; ++r) rowFirst[static_cast<std::size_t>(r) + 1] += rowFirst[static_cast<std::size_t>(r)];
    {
        std::vector<std::uint32_t> next(rowFirst.begin(), rowFirst.end() - 1);
        for (std::size_t l = 0; l < lines.size(); ++l)
            rowLines[next[static_cast<std::size_t>(lines[l].row - 1)]++] = static_cast<std::uint32_t>(l);
    }
    // The structure: each row's columns, rising (every marking pair's column, once).
    std::vector<std::uint16_t> columns;
    std::vector<std::uint32_t> rowStart(static_cast<std::size_t>(R) + 1, 0);
    std::vector<std::uint16_t> row;
    long long cells = 0;
    for (int r = 0; r < R; ++r) {
        row.clear();
        for (std::uint32_t m = rowFirst[static_cast<std::size_t>(r)]; m < rowFirst[static_cast<std::size_t>(r) + 1]; ++m) {
            const std::size_t l = rowLines[m];
            for (std::uint64_t k = lines[l].first; k < text.pairsEnd(l); ++k)
                if (text.marks(k)) row.push_back(static_cast<std::uint16_t>(text.column(k)));
        }
        std::sort(row.begin(), row.end());
        row.erase(std::unique(row.begin(), row.end()), row.end());
        cells += static_cast<long long>(row.size());
        if (cells > maxPackedCells) {
            printout("Error:  %s has more stored cells than a packed matrix file can hold.\n", name);
            return statusError;
        }
        columns.insert(columns.end(), row.begin(), row.end());
        rowStart[static_cast<std::size_t>(r) + 1] = static_cast<std::uint32_t>(cells);
    }
    std::vector<std::uint16_t>().swap(row);
    columns.shrink_to_fit();
    const std::size_t T = columns.size();

    platform::ReplacingFile out(vampath(file));
    std::FILE* f = out.open("wb");
    const auto w = std::make_unique<OutputBytes>(f);
    if (f) {
        const std::vector<std::uint8_t> head = packedheader(*bank, name, R, C, static_cast<int>(T));
        w->raw(head.data(), head.size());
        for (int r = 0; r < R; ++r)
            w->u16(static_cast<std::uint16_t>(rowStart[static_cast<std::size_t>(r) + 1] - rowStart[static_cast<std::size_t>(r)]));
        for (std::uint16_t c : columns) w->u16(c);
    }
    // The values of every period, zero where the text gives none: each row line of a block
    // of the period sets its row's cells (0, then each pair's value at its column, searched
    // from the cell after the previous match; a column not found is passed over).
    const auto& blocks = text.blocks();
    if (zeroText) printout("%s", zeroText);
    if (addPrint == 1)
        for (const auto& b : blocks) printout("Writing packed matrix for period %s.\n", periodtext(*bank, b.period).c_str());
    const int periods = bank->periodCount();
    std::vector<float> values(T);
    for (int k = 0; f && k < periods; ++k) {
        std::fill(values.begin(), values.end(), 0.0f);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].period != k) continue;
            for (std::size_t l = blocks[b].first; l < text.linesEnd(b); ++l) {
                const std::size_t r = static_cast<std::size_t>(lines[l].row - 1);
                const std::uint16_t* list = columns.data() + rowStart[r];
                const std::size_t count = rowStart[r + 1] - rowStart[r];
                float* cell = values.data() + rowStart[r];
                std::fill(cell, cell + count, 0.0f);
                std::size_t from = 0;
                for (std::uint64_t q = lines[l].first; q < text.pairsEnd(l); ++q) {
                    const std::uint16_t column = static_cast<std::uint16_t>(text.column(q));
                    const std::uint16_t* at = std::find(list + from, list + count, column);
                    if (at == list + count) continue;
                    from = static_cast<std::size_t>(at - list);
                    cell[from++] = text.value(q);
                }
            }
        }
        for (float v : values) w->f32(v);
    }
    if (!f || !w->flush() || !out.commit()) {
        printout("Cannot open %s .\n", file);
        return statusError;
    }
    return asstatus(bank->setPackedFileName(slot, file));
}

}  // namespace

// The packed matrix and the file name of pmatin and pmatin1 (quoted text allowed when
// `quoted`), with the element's packed slot; false after the command's message.
static bool readpackedtarget(VamFile* bank, std::FILE* in, bool quoted, const char* notFound,
                      const char* usage, char* name, char* file, int& i, int& slot) {
    if (!bank) return false;
    if (bank->isLoaded() && bank->storecmd() != 0) return false;
    int cls = gettoken(name, in, 0, tokenSize);
    i = cls == wordToken ? bank->findser(name) : -1;
    slot = i >= 0 ? bank->lagsOf(i) : -1;
    if (i < 0 || bank->typeOf(i) != 'p' || slot < 0 || slot >= bank->packedCount()) {
        printout("%s", notFound);
        return false;
    }
    cls = readfilename(file, in, fileNameSize);
    if (cls != wordToken && !(quoted && cls == quotedToken)) {
        printout("%s", usage);
        return false;
    }
    if (std::strlen(file) > maxPackedFileName) {
        printout("\nError:  the packed matrix file name %s is longer than %d characters.\n", file,
                 maxPackedFileName);
        return false;
    }
    if (cls != lineEnd) skipline(in);
    return true;
}

CommandStatus pmatincmd(DataBank* b, std::FILE* in) {
    VamFile* bank = vamof(b);
    char name[tokenSize], file[fileNameSize];
    int i = -1, slot = -1;
    if (!readpackedtarget(bank, in, true, "Cannot find packed matrix name. \n",
                          "Usage is: pmatin <matrix name> <output pmatrix file name>\n", name, file, i, slot))
        return statusError;
    std::FILE* data = datalinesource(in, "pmatin");
    if (!data) return statusError;
    const int R = bank->rowsOf(i), C = bank->columnsOf(i);

    // Pass 1: the whole text is checked and held.
    PackedText text;
    if (!scanpackedtext(*bank, data, name, R, C, slot, text)) return statusError;

    return buildpackedfile(*bank, name, file, slot, R, C, text, addPrint == 1 ? "\r\nZeroout....\n" : nullptr);
}

namespace {

// One row of packed text from its (column, value) pairs in rising columns, those of magnitude
// above the threshold only (a row with none writes nothing).
template <class Pairs>
void punchrow(std::string& out, int row, int decimals, Pairs pairs) {
    int n = 0;
    pairs([&](int, float v) { n += std::fabs(v) > punchThreshold; });
    if (n == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "%2d %d\n", row, n);
    out += text;
    int written = 0;
    pairs([&](int c, float v) {
        if (std::fabs(v) <= punchThreshold) return;
        std::snprintf(text, sizeof text, " %d %2.*f", c, decimals, static_cast<double>(v));
        out += text;
        if (++written % 6 == 0) out += "\n";
    });
    if (n % 6 != 0) out += "\n";
}

void punchperiodline(const VamFile& bank, std::string& out, int k) {
    const std::string date = periodtext(bank, k);
    out += date + "\n";
    if (addPrint == 1) printout("%s\r", date.c_str());
}

// The periods k1..k2 of packed element i, read from its file period by period (never a table
// of all its rows and columns), with the messages a load of each period would give; false
// after them at the first period that cannot be had (the text of the periods before it kept).
bool punchpacked(VamFile& bank, int i, int k1, int k2, int decimals, PunchOutput& out) {
    PackedPattern p;
    std::FILE* file = nullptr;
    auto fail = [&] {
        if (file) std::fclose(file);
        printout("Pmload failed\r\n");
        printout("Problem loading data.\n");
        return false;
    };
    if (!openpackedforload(bank, i, file, p)) return fail();
    std::vector<float> values(static_cast<std::size_t>(p.header.cells));
    for (int k = k1; k <= k2; ++k) {
        if (!readpackedperiod(bank, i, file, p, (bank.firstJexDate() + k).toFloat(), values.data())) return fail();
        punchperiodline(bank, out.text, k);
        for (int r = 0; r < p.header.rows; ++r) {
            const int b = p.rowStarts[static_cast<std::size_t>(r)], e = p.rowStarts[static_cast<std::size_t>(r) + 1];
            punchrow(out.text, r + 1, decimals, [&](auto&& each) {
                for (int m = b; m < e; ++m) each(p.columns[static_cast<std::size_t>(m)], values[static_cast<std::size_t>(m)]);
            });
            out.spill();
        }
    }
    std::fclose(file);
    return true;
}

}  // namespace

// One block of packed text for the loaded period of a matrix.
void pmpunchperiod(VamFile& bank, std::string& out, int k, int decimals) {
    punchperiodline(bank, out, k);
    for (int r = 0; r < bank.loadedRows(); ++r) {
        const float* row = bank.loadedRow(r);
        punchrow(out, r + 1, decimals, [&](auto&& each) {
            for (int c = 0; c < bank.loadedCount(); ++c) each(c + 1, row[c]);
        });
    }
}

CommandStatus pmpunchcmd(DataBank*, std::FILE* in) {
    auto usage = []() {
        printout("Usage is: pmpunch  <filename> <matname> <decs>]\n");
        return statusError;
    };
    char file[fileNameSize], written[tokenSize];
    if (readfilename(file, in, sizeof file) != wordToken || gettoken(written, in, 0, tokenSize) != wordToken)
        return usage();
    std::string name;
    VamFile* bank = punchbank(written, name, "pmpunch");
    if (!bank) return statusError;
    int k1 = 0, k2 = 0;
    const bool any = fdatesperiods(*bank, k1, k2);
    if (bank->isLoaded() && bank->storecmd() != 0) return statusError;
    char token[tokenSize];
    int decimals = 3;
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        if (!readintoftext(token, decimals)) {
            droprest(in, cls);
            return statusError;
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);
    const int i = bank->findser(name.c_str());
    if (i < 0) {
        printout("Cannot find %s.\r\n", written);
        return statusError;
    }
    if (decimals < 0 || decimals > 15) {
        printout("Illegal decs: %d.  Cannot exceed 15.\r\n", decimals);
        return statusError;
    }
    if (bank->typeOf(i) != 'p' && bank->typeOf(i) != 'm') {
        printout("pmpunch works only with matrices.  Try punchvec(pv) for vectors.\n");
        return usage();
    }
    PunchOutput out(file);
    if (!out.opened()) return statusError;
    out.text = "pmatin " + name + " " + name + ".pmx\n";
    if (addPrint == 1) printout("\n");
    int status = 0;
    if (bank->typeOf(i) == 'p') {
        bank->releaseLoaded();
        if (any && !punchpacked(*bank, i, k1, k2, decimals, out)) {
            printout("\nError:  in pmpunch command.  Cannot load data.\n");
            status = -1;
        }
    }
    for (int k = k1; bank->typeOf(i) != 'p' && any && k <= k2; ++k) {
        bank->releaseLoaded();
        if (bank->loadcmd(name.c_str(), 'y', (bank->firstJexDate() + k).toFloat()) != 0) {
            printout("\nError:  in pmpunch command.  Cannot load data.\n");
            status = -1;
            break;
        }
        pmpunchperiod(*bank, out.text, k, decimals);
        out.spill();
    }
    bank->releaseLoaded();
    if (!out.commit()) return statusError;
    if (addPrint == 1) printout("\n");
    return status == 0 ? statusDone : usage();
}

CommandStatus pmatin1cmd(DataBank* b, std::FILE* in) {
    VamFile* bank = vamof(b);
    char name[tokenSize], file[fileNameSize];
    int i = -1, slot = -1;
    if (!readpackedtarget(bank, in, false, "Cannot find packed matrix name. \r\n",
                          "Usage is: pmatin1 <matrix name> <output pmatrix file name>\r\n", name, file, i,
                          slot))
        return statusError;
    std::FILE* data = datalinesource(in, "pmatin1");
    if (!data) return statusError;
    const int R = bank->rowsOf(i), C = bank->columnsOf(i);
    auto fail = [](const char* format, const char* text) {
        if (format) printout(format, text);
        printout("Errors found in reading. ScanP failed.\n");
        return statusError;
    };
    // Pass 1: every period's rows, each row on a new line and continued over further lines.
    PackedText text;
    LineSource next = [data](std::string& l) { return nextdataline(data, l); };
    std::string line;
    while (nextdataline(data, line)) {
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#' || line[p] == '\r' || line[p] == '\n') continue;
        const std::string periodText = line.substr(p, linelength(line) - p);
        int k = 0;
        const float date = datenumberoftext(line.c_str() + p);
        if (!JexDate::holds(date) || !bankperiod(*bank, date, k))
            return fail("Error: Year is out of range: %s\n", periodText.c_str());
        const std::string period = periodtext(*bank, k);
        if (addPrint == 1) printout("Matrix %2d year %s is being scanned.\n", slot, period.c_str());
        text.block(k);
        for (int r = 1; r <= R; ++r) {
            if (!nextdataline(data, line)) {
                printout("Not enough data for period %s\n", period.c_str());
                return statusError;
            }
            std::size_t pos = 0;
            text.line(r);
            for (int c = 1; c <= C; ++c) {
                float v = 0;
                if (readnumber(line, pos, next, 0, v) != 0) return fail(nullptr, nullptr);
                // a value of magnitude 1e-10 or less is kept where its cell is stored, but
                // does not make it one
                if (v != 0) text.pair(c, v, std::fabs(v) > 0.0000000001f);
            }
        }
    }
    return buildpackedfile(*bank, name, file, slot, R, C, text, "\r\nZeroout....\r\n");
}
