// punch5 and matin5: the non-zero cells of a matrix, period by period, in fixed columns (a
// header that is itself the matin5 command, lines of up to five entries, a closing ';').
// Every punch command checks its element and arguments before it writes, and writes its
// file whole beside the old one: a refused punch leaves an existing file as it was.
#include "vam/punch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "banks/databank.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "vam/data_entry.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"
#include "vam/vampath.h"

namespace {

// One byte more than this is the fgets buffer in matin5cmd. A text line longer than 1999
// characters therefore arrives in pieces, and each piece is parsed as a line of its own from its
// first character.
constexpr int matin5LineSize = 1999;

// A field of exactly `width` characters: the formatted text cut at the width.
void putfield(std::string& line, const char* text, int width) {
    // Cutting keeps every entry at fixed columns, which matin5cmd relies on. With width 9 and 3
    // decimals, 123456.789 prints as 10 characters and is kept as "123456.78".
    std::string field(text);
    if (static_cast<int>(field.size()) > width) field.resize(static_cast<std::size_t>(width));
    line += field;
}
void putintfield(std::string& line, int width, long value) {
    char format[16], text[64];
    std::snprintf(format, sizeof format, "%%%dd", width);
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    putfield(line, text, width);
}
void putfloatfield(std::string& line, int width, int decimals, float value) {
    // The buffer holds the longest %f of a float: about 39 digits before the point, up to 15
    // decimals, and padding up to a width of 20.
    char format[16], text[400];
    std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    putfield(line, text, width);
}

// One entry takes 2 * index + width characters after the five-character label: 17 with these
// defaults. punch5cmd and matin5cmd also use these defaults when no numbers are given.
struct Matin5Format {
    int width = 9, decimals = 3, index = 4;
};

// Entries of a matin5 block, five to a line after the label.
class Matin5Lines {
public:
    // The label is the first five characters of the name, padded with blanks. Entries therefore
    // always start at column 5, where matin5cmd begins its first field.
    Matin5Lines(std::string& out, const std::string& name, Matin5Format f) : out_(out), f_(f) {
        label_ = name.substr(0, 5);
        label_.resize(5, ' ');
        line_ = label_;
    }
    void add(int row, int column, float value) {
        putintfield(line_, f_.index, row);
        putintfield(line_, f_.index, column);
        putfloatfield(line_, f_.width, f_.decimals, value);
        // entries_ counts across the whole block. A line is emitted after every fifth entry and a
        // new one is started with the label, so up to four entries may remain in line_.
        if (++entries_ % 5 == 0) {
            out_ += line_ + "\n";
            line_ = label_;
        }
    }
    bool holdsEntries() const { return line_.size() > label_.size(); }
    const std::string& line() const { return line_; }

private:
    std::string& out_;
    Matin5Format f_;
    std::string label_, line_;
    int entries_ = 0;
};

// The header is a matin5 command carrying the name, the period and the three widths. The punched
// text can therefore be fed back through matin5cmd with the same field layout.
void matin5header(std::string& out, const std::string& name, const std::string& period, Matin5Format f) {
    char text[160];
    std::snprintf(text, sizeof text, "matin5 %s %s %d %d %d\n", name.c_str(), period.c_str(),
                  f.width, f.decimals, f.index);
    out += text;
}

// The block of the loaded (dense) matrix: cells above the threshold.
void punchmatin5(VamFile& bank, std::string& out, const std::string& name, int k, Matin5Format f) {
    const std::string period = periodtext(bank, k);
    matin5header(out, name, period, f);
    printout("%s\r", period.c_str());
    // Cells at or below the threshold are left out. With 5 decimals the threshold is 10^-4, so
    // 0.00005 is dropped; with 3 or fewer decimals only values within 1e-7 of zero are skipped.
    const float threshold = f.decimals > 3 ? std::pow(10.0f, static_cast<float>(1 - f.decimals)) : 0.0000001f;
    Matin5Lines lines(out, name, f);
    for (int r = 0; r < bank.loadedRows(); ++r) {
        const float* row = bank.loadedRow(r);
        for (int c = 0; c < bank.loadedCount(); ++c)
            if (std::fabs(row[c]) > threshold) lines.add(r + 1, c + 1, row[c]);
    }
    // A partial last line is ended before the ';', so the terminator stands on a line of its own.
    if (lines.holdsEntries()) out += lines.line() + "\n";
    out += ";\n";
}

// The block of a packed matrix: every stored cell, read from its packed-matrix file.
int punchpacked5(VamFile& bank, std::string& out, int i, int k, Matin5Format f) {
    const std::string name = bank.nameOf(i);
    // The file name is the one the bank keeps for this element. Only a missing name prints a
    // message here; a stored name that findFile cannot place returns -1 without one.
    const char* stored = bank.packedFileName(bank.lagsOf(i));
    const std::string path = stored && *stored ? bank.findFile(stored) : std::string();
    if (path.empty()) {
        if (!stored || !*stored) printout("Cannot open %s for reading.\r\n", stored ? stored : "");
        return -1;
    }
    std::FILE* file = platform::openFile(path, "rb");
    PackedPattern p;
    // The pattern is checked against the element's rows and columns and the bank's period count
    // before any value is read.
    const bool ok = file && readpackedpattern(file, bank.rowsOf(i), bank.columnsOf(i), bank.periodCount(), p);
    const JexDate date = bank.firstJexDate() + k;
    // Bank period k becomes an index into the file's periods. If the file starts two periods after
    // the bank's first date, period k gives index k - 2. A date of another frequency gives -1,
    // which hasPeriod refuses, as it does any period outside the file.
    const int period = ok && date.frequency == p.first.frequency ? static_cast<int>(date - p.first) : -1;
    // When the pattern failed, cells is still 0 and the vector is empty; it is not read in that
    // case.
    std::vector<float> values(static_cast<std::size_t>(p.header.cells));
    if (!ok || !p.hasPeriod(period) || !readfloatsat(file, p.valuesAt(period), values.data(), p.header.cells)) {
        if (file) std::fclose(file);
        // Every failure, from opening the file to reading the period, gives this same message.
        printout("Could not read row %d. Bye.\n", 1);
        return -1;
    }
    std::fclose(file);
    const std::string text = periodtext(bank, k);
    if (addPrint == 1) printout("Printing %s for period %s\n", name.c_str(), text.c_str());
    matin5header(out, name, text, f);
    Matin5Lines lines(out, name, f);
    // rowStarts[r] up to rowStarts[r+1] is row r's slice of the column numbers and of the values.
    // The column numbers are already 1-based; only the row is made 1-based.
    for (int r = 0; r < p.header.rows; ++r)
        for (int n = p.rowStarts[r]; n < p.rowStarts[r + 1]; ++n)
            lines.add(r + 1, p.columns[n], values[n]);
    // Without a newline, the ';' follows the last entry on its line, in the slot of the next
    // entry, where matin5cmd's reader also ends the block.
    if (lines.holdsEntries()) out += lines.line();
    out += ";\n";
    return 0;
}

// Up to `count` numbers of the command line; a '-' before a number makes it negative.
// Returns how many were read; the rest of the line is dropped.
int readnumbers(std::FILE* in, int* values, int count) {
    char token[tokenSize];
    int n = 0;
    int cls = gettoken(token, in, 0, tokenSize);
    // Example: "12 -3 x" stores 12 and -3 and returns 2. Slots not filled keep the caller's
    // defaults.
    while (n < count) {
        int sign = 1;
        if (cls == '-') {
            sign = -1;
            cls = gettoken(token, in, 0, tokenSize);
        }
        if (cls != numberToken) break;
        values[n++] = sign * tokenint(token);
        cls = gettoken(token, in, 0, tokenSize);
    }
    // The token that stopped the loop has already been consumed, so the line is skipped only when
    // that token was not the line's end.
    if (!endclass(cls)) skipline(in);
    return n;
}

}  // namespace

PunchOutput::PunchOutput(const char* file) : name_(file), file_(vampath(file)), f_(file_.open("wb")) {}

bool PunchOutput::opened() {
    if (f_) return true;
    printout("Cannot open %s for saving.\n", name_.c_str());
    return false;
}

void PunchOutput::spill(bool all) {
    // Text is held until it reaches 1 MiB (1 << 20 bytes). After a short write ok_ stays false and
    // later blocks are discarded unwritten. The text is still cleared, so memory does not grow.
    if (text.size() < (std::size_t(1) << 20) && !all) return;
    if (f_ && ok_) ok_ = std::fwrite(text.data(), 1, text.size(), f_) == text.size();
    text.clear();
}

bool PunchOutput::commit() {
    spill(true);
    // The replacement is put in place only when the file opened and every block was written whole.
    // Otherwise it is abandoned and the old file stays, with the same message as a failed open.
    const bool done = f_ && ok_ ? file_.commit() : (file_.abandon(), false);
    if (!done) printout("Cannot open %s for saving.\n", name_.c_str());
    return done;
}

VamFile* punchbank(const char* written, std::string& name, const char* command) {
    int slot = defaultVamBank;
    name = written;
    // A letter and a dot name a bank slot: "c.gdp" gives slot 2 and the name "gdp". A name without
    // them uses the default Vam bank.
    if (written[0] && written[1] == '.') {
        const char letter = written[0];
        if (letter < 'a' || letter > 'z') {
            printout("Bank designation out of range. Use a. through v. \n");
            return nullptr;
        }
        slot = letter - 'a';
        name = written + 2;
        if (!bankSlots[slot]) {
            printout("Bank %c not assigned.\n", letter);
            return nullptr;
        }
    } else if (slot < 0 || slot >= bankSlotCount || !bankSlots[slot]) {
        printout("No default Vam file has been assigned.\n");
        return nullptr;
    }
    // Only slots whose type is 'v' give a Vam bank; any other bank gets the command's message.
    VamFile* bank = bankTypes[slot] == 'v' ? vamof(bankSlots[slot]) : nullptr;
    if (!bank) printout("The %s command can be used only with Vam banks.\n", command);
    return bank;
}

VamFile* readpunchtarget(std::FILE* in, char* file, char* written, std::string& name,
                         const char* command, CommandStatus (*usage)()) {
    int cls = readfilename(file, in, fileNameSize);
    // The element name is read only when the file name was a word. cls keeps whichever token
    // failed, so the line is dropped only when that token did not end it.
    if (cls != wordToken || (cls = gettoken(written, in, 0, tokenSize)) != wordToken) {
        if (!endclass(cls)) skipline(in);
        usage();
        return nullptr;
    }
    VamFile* bank = punchbank(written, name, command);
    if (!bank) skipline(in);
    return bank;
}

CommandStatus punch5cmd(std::FILE* in) {
    auto usage = []() {
        printout("Usage is: punch5 <filename> <vecname> [<width> <decs> <Indexwidth>]\r\n");
        return statusError;
    };
    char file[fileNameSize], written[tokenSize];
    std::string name;
    VamFile* bank = readpunchtarget(in, file, written, name, "punch5", usage);
    if (!bank) return statusError;
    // Any number not given keeps its default of width 9, decimals 3, index 4. The range checks
    // below run on the result, so a bad value is refused before the output file is opened.
    int numbers[3] = {9, 3, 4};
    readnumbers(in, numbers, 3);
    const Matin5Format f{numbers[0], numbers[1], numbers[2]};
    const int i = bank->findser(name.c_str());
    if (i < 0) {
        printout("Cannot find %s.\r\n", written);
        return statusError;
    }
    if (f.width < 0 || f.width > 20) {
        printout("Illegal width: %d.  Cannot exceed 20.\r\n", f.width);
        return statusError;
    }
    if (f.decimals < 0 || f.decimals > 15) {
        printout("Illegal decs: %d.  Cannot exceed 15.\r\n", f.decimals);
        return statusError;
    }
    if (f.index < 1 || f.index > 20) {
        printout("Illegal index width: %d.\r\n", f.index);
        return statusError;
    }
    const char type = bank->typeOf(i);
    if (type != 'm' && type != 'p') {
        printout("punch5(p5) only works with matrices.  Try punchvec(pv) for vectors.\n");
        return statusError;
    }
    int k1 = 0, k2 = -1;
    fdatesperiods(*bank, k1, k2);
    // The output is opened only after every argument check, so a refused command never creates the
    // replacement file.
    PunchOutput out(file);
    if (!out.opened()) return statusError;
    for (int k = k1; k <= k2; ++k) {
        int status;
        if (type == 'p') {
            status = punchpacked5(*bank, out.text, i, k, f);
        } else {
            status = bank->loadcmd(name.c_str(), 'y', (bank->firstJexDate() + k).toFloat());
            if (status == 0) punchmatin5(*bank, out.text, name, k, f);
        }
        // A failing period returns before commit, so the old file is left as it was and the usage
        // is printed.
        if (status < 0) return usage();
        // Spilling after each period keeps at most about 1 MiB plus one period's text in memory.
        out.spill();
    }
    if (!out.commit()) return statusError;
    if (k1 <= k2)
        printout("\r\n %s %s printed from %s to %s in file %s\r\n",
                 type == 'p' ? "Packed matrix" : "matrix", name.c_str(),
                 periodtext(*bank, k1).c_str(), periodtext(*bank, k2).c_str(), file);
    return statusDone;
}

CommandStatus matin5cmd(DataBank* b, std::FILE* in) {
    VamFile* bank = vamof(b);
    char name[tokenSize], token[tokenSize];
    int cls = gettoken(name, in, 0, tokenSize);
    // The name, the bank and the period token are checked in turn. cls holds the token that
    // failed, so the line is dropped only when that token did not already end it.
    if (cls != wordToken || !bank || (cls = gettoken(token, in, 0, tokenSize)) != numberToken) {
        printout("Usage is: matin5 <matrix name> <period> \n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    float dateNumber = 0;
    if (!readdatenumber(token, dateNumber)) {
        skipline(in);
        return statusError;
    }
    int k = 0;
    if (!bankperiod(*bank, dateNumber, k)) {
        char a[32], s[32], e[32];
        printout("Cannot load matrix for period %s.\nStartDate = %s  EndDate = %s.\n",
                 JexDate(dateNumber).print(a, sizeof a), bank->firstJexDate().print(s, sizeof s),
                 bank->lastJexDate().print(e, sizeof e));
        skipline(in);
        return statusError;
    }
    const int i = bank->findser(name);
    if (i < 0) {
        printout("Cannot find matrix name. \n");
        skipline(in);
        return statusError;
    }
    int numbers[3] = {9, 3, 4};
    const int given = readnumbers(in, numbers, 3);
    // Only the first and third numbers set the widths used by this reader; each takes its default
    // when not given.
    const int w = given >= 1 ? numbers[0] : 9;
    const int iw = given >= 3 ? numbers[2] : 4;
    if (w < 0 || iw < 0) {
        printout("\nError:  matin5 cannot read fields of negative width (%d, %d).\n", w, iw);
        return statusError;
    }
    if (bank->typeOf(i) == 'p') {
        printout("\nError:  %s is a packed matrix; matin5 writes dense matrices only (use pmatin).\n", name);
        return statusError;
    }
    std::FILE* data = datalinesource(in, "matin5");
    if (!data) return statusError;
    const int C = bank->columnsOf(i);
    // The row count is the element's size divided by its columns. Zero columns gives zero rows,
    // and every entry is then reported out of range.
    const int R = C > 0 ? static_cast<int>(bank->sizeOf(i) / C) : 0;
    // A loaded table is stored back first; if that fails, nothing is read or written.
    if (bank->isLoaded() && bank->storecmd() != 0) return statusError;
    std::vector<float> work;
    try {
        // The whole period starts at zero, so cells not listed in the text are written as 0,
        // replacing what the bank held.
        work.assign(static_cast<std::size_t>(R) * C, 0.0f);
    } catch (const std::bad_alloc&) {
        printout("Error exit from matin5 with matrix %s.\n", name);
        std::exit(1);
    }
    // Widths come from the command line: take the group's width in size_t so a huge one
    // cannot overflow, it only makes every line too short.
    const std::size_t fw = static_cast<std::size_t>(iw);
    // g is one entry's width. With index 4 and width 9 it is 17, and entry e starts at 5 + 17e: 5,
    // 22, 39, 56 and 73.
    const std::size_t g = 2 * fw + static_cast<std::size_t>(w);
    // A field is at most 19 characters, and empty past the end of the line; atoi and atof then
    // read it as 0.
    auto field = [](const std::string& line, std::size_t at, std::size_t width) {
        if (at >= line.size()) return std::string();
        return line.substr(at, std::min<std::size_t>(width, 19));
    };
    char buffer[matin5LineSize + 1];
    bool done = false;
    for (int count = 1; !done && std::fgets(buffer, sizeof buffer, data); ++count) {
        const std::string line(buffer);
        if (line[0] == '#') continue;
        if (line[0] == ';') break;
        // A line holding "matin5" is the next block's header. It ends reading, and none of its
        // fields is parsed.
        done = line.find("matin5") != std::string::npos;
        for (std::size_t e = 0; e < 5 && !done; ++e) {
            const std::size_t at = 5 + e * g;
            if (at < line.size() && line[at] == '#') break;
            if (at < line.size() && line[at] == ';') {
                done = true;
                break;
            }
            // An entry is read only when the line reaches one character past it, normally the
            // newline: entry 0 needs 23 characters when g is 17. A line with fewer than five
            // entries therefore ends the block after its last entry, as does a ';' one character
            // into an entry's slot.
            if (line.size() < 6 + (e + 1) * g || (at + 1 < line.size() && line[at + 1] == ';')) {
                done = true;
                break;
            }
            const int row = std::atoi(field(line, at, fw).c_str());
            const int column = std::atoi(field(line, at + fw, fw).c_str());
            const float value = static_cast<float>(std::atof(field(line, at + 2 * fw, static_cast<std::size_t>(w)).c_str()));
            // Row 0, as a blank field gives, skips the entry without a message.
            if (row == 0) continue;
            // Out-of-range entries are reported with the line count, which includes comment lines,
            // and reading goes on.
            if (row >= 1 && row <= R && column >= 1 && column <= C) {
                work[static_cast<std::size_t>(row - 1) * C + column - 1] = value;
            } else {
                printout("Entry out of range in line %d.\n ", count);
                printout("Year: %f, Row: %d, Column: %d\n", static_cast<double>(dateNumber), row, column);
                printout("First Row: %d, Last Row: %d, First Col: %d, Last Col: %d\n", 1, R, 1, C);
                printout("Entry:  %s\n", line.c_str());
            }
        }
    }
    // The whole period is written at element i's position for period k, even when no entry was
    // read.
    if (!bank->writeRecords(bank->elementPos(i, k), work.data(), static_cast<long>(work.size()))) {
        printout("Error writing matrix %s.\n", name);
        return statusError;
    }
    return statusDone;
}
