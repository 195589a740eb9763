// The vmatdat text: a table of vector values, several vectors in one period or one vector in
// several periods, one line per vector or period ('r') or per element ('c'). punchvec writes
// one vector over periods in this form; vmatdata reads it into the default Vam bank. Every
// name, element range and period is checked before any value is written.
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "banks/databank.h"
#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "vam/data_entry.h"
#include "vam/floatio.h"
#include "vam/pmatrix.h"
#include "vam/punch.h"
#include "vam/vamfile.h"
#include "vam/vampath.h"

namespace {

// The most vectors or periods that one vmatdat table may hold.
constexpr int maxTableLines = 100;
// The longest heading or data line that punchvec writes.
constexpr int maxWrittenLine = 1498;
// Names from the heading are cut to this many characters before lookup.
constexpr std::size_t maxNameLength = 34;

bool valuechar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

CommandStatus vmatusage() {
    printout("vmatdat usage is:\n");
    printout("vmatdat <r or c> <# of vectors> <# of years> <first elem> <last elem> [skip]\n");
    return statusError;
}

// The characters of the line in the read columns (from column skip + 1), without the line end.
std::string kepttext(const std::string& line, int skip) {
    const std::size_t n = linelength(line);
    return n > static_cast<std::size_t>(skip) ? line.substr(static_cast<std::size_t>(skip), n - skip) : std::string();
}

// The next value of the table: 0, or -1 at the end of the data or for a value with two
// decimal points (after its messages).
int readmaskedvalue(int skip, float& value, std::FILE* in, std::string& line, std::size_t& pos) {
    for (;;) {
        while (pos < line.size() && !valuechar(line[pos])) ++pos;
        if (pos < line.size()) break;
        std::string next;
        do {
            if (!nextdataline(in, next) || next[0] == 26) return -1;
        } while (next[0] == '#');
        line = kepttext(next, skip);
        pos = 0;
    }
    // The first character is always taken, so a leading sign starts the value. Scanning stops at
    // the next '-', so "1.5-2" yields 1.5 and then -2.
    const std::size_t start = pos++;
    while (pos < line.size() && valuechar(line[pos]) && line[pos] != '-') ++pos;
    const std::string text = line.substr(start, pos - start);
    // The first and last '.' differ only when the text holds two or more, as in "1.2.3".
    if (text.find('.') != text.rfind('.')) {
        printout("\nError:  there are more than one decimal points in the data:\n%s\n", line.c_str());
        printout("Returning 0; please fix problem.\n");
        value = 0;
        return -1;
    }
    value = std::strtof(text.c_str(), nullptr);
    return 0;
}

// A token of the heading (line ends passed over).
int headingtoken(char* token, std::FILE* in) {
    int cls;
    do cls = gettoken(token, in, 0, tokenSize);
    while (cls == lineEnd);
    return cls;
}

}  // namespace

// Reads the command numbers and the heading, checks every name and the element range, and reads
// the whole table into memory. Only then does it write any record.
CommandStatus vmatdatacmd(DataBank* b, std::FILE* in) {
    VamFile* bank = vamof(b);
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    auto usage = [&]() {
        if (!endclass(cls)) skipline(in);
        return vmatusage();
    };
    if (cls != wordToken || !bank || (token[0] != 'r' && token[0] != 'c')) return usage();
    const char layout = token[0];
    int counts[4];
    for (int& n : counts) {
        if ((cls = gettoken(token, in, 0, tokenSize)) != numberToken) return usage();
        if (!readintoftext(token, n)) return usage();
    }
    const int vectors = counts[0], periods = counts[1], first = counts[2], last = counts[3];
    int skip = 0;
    if ((cls = gettoken(token, in, 0, tokenSize)) == numberToken) {
        skip = tokenint(token);
        skipline(in);
        cls = lineEnd;
    } else if (!endclass(cls)) {
        return usage();
    }
    // For example, "vmatdat r 3 1 1 10" reads three vectors at one period, elements 1 to 10, one
    // vector per line.
    if (vectors < 1 || periods < 1 || first < 1 || last < first || skip < 0) return usage();
    // One count must be 1: several vectors at one period, or one vector over several periods. n is
    // the larger of the two.
    if (vectors > 1 && periods > 1) {
        printout("Number of vectors and number of years cannot both be > 1.\r\n");
        return vmatusage();
    }
    const int n = vectors > periods ? vectors : periods;
    if (n > maxTableLines) {
        printout(layout == 'r' ? "Too many rows. 50 is max.\n" : "Too many cols. 50 is max.\n");
        return vmatusage();
    }

    // The heading: the names and periods.
    std::vector<std::string> names;
    std::vector<int> ks;
    // Gives the bank period for a date token, or -1 after an unreadable date or an out-of-range
    // warning.
    auto periodof = [&](const char* text) {
        int k = 0;
        float date = 0;
        if (!readdatenumber(text, date)) return -1;
        if (!bankperiod(*bank, date, k)) {
            printout("Warning: Period %s is out of range. \n", text);
            return -1;
        }
        return k;
    };
    cls = headingtoken(token, in);
    if (periods == 1) {
        // The period comes first; the one-vector form that punchvec writes has the name first.
        std::string nameFirst;
        if (cls == wordToken && vectors == 1) {
            nameFirst = std::string(token).substr(0, maxNameLength);
            cls = headingtoken(token, in);
        }
        if (cls != numberToken) {
            printout("Need period at beginning of second line.\n");
            return usage();
        }
        const int k = periodof(token);
        if (k < 0) return usage();
        ks.push_back(k);
        if (!nameFirst.empty()) names.push_back(nameFirst);
        while (static_cast<int>(names.size()) < vectors) {
            if ((cls = headingtoken(token, in)) != 'a') {
                printout("Need %d vector names.\n", vectors);
                return usage();
            }
            names.push_back(std::string(token).substr(0, maxNameLength));
        }
    } else {
        if (cls != wordToken) {
            printout("Need vector name at beginning of second line.\n");
            return usage();
        }
        names.push_back(std::string(token).substr(0, maxNameLength));
        for (int t = 0; t < periods; ++t) {
            if ((cls = headingtoken(token, in)) != 'n') {
                printout("Need %d years specified.\n", periods);
                return usage();
            }
            const int k = periodof(token);
            if (k < 0) return usage();
            ks.push_back(k);
        }
    }
    // The rest of the heading line is discarded.
    cls = gettoken(token, in, 0, tokenSize);
    if (!endclass(cls)) skipline(in);

    // Every name and the element range are checked before anything is read or written.
    std::vector<int> elements;
    for (std::size_t t = 0; t < names.size(); ++t) {
        const int i = bank->findser(names[t].c_str());
        if (i < 0) {
            printout(t == 0 ? "\nError:  in vmatdata, cannot find vector \"%s\".\n"
                            : "\nError:  in vmatdata, cannot find sector \"%s\".\n",
                     names[t].c_str());
            return statusError;
        }
        // Packed elements are refused, as are ranges past the element's size; last 12 on a vector
        // of size 10 fails.
        if (bank->typeOf(i) == 'p' || last > bank->sizeOf(i)) {
            printout("\nError:  in vmatdata, elements %d to %d lie outside %s.\n", first, last,
                     names[t].c_str());
            return statusError;
        }
        elements.push_back(i);
    }
    std::FILE* data = datalinesource(in, "vmatdata");
    if (!data) return statusError;
    // A loaded element is stored before the direct record writes below, and a failed store stops
    // the command.
    if (bank->isLoaded() && bank->storecmd() != 0) return statusError;

    const int width = last - first + 1;
    std::vector<float> table(static_cast<std::size_t>(n) * width, 0.0f);
    // 'r' reads n lines of width values each; 'c' reads width lines of n values each, transposed
    // into table. For example, 'c' with one vector, three periods and elements 1..4 reads 4 lines
    // of 3 values.
    const int lines = layout == 'r' ? n : width;
    const int perLine = layout == 'r' ? width : n;
    for (int l = 0; l < lines; ++l) {
        std::string raw, line;
        for (;;) {
            if (!nextdataline(data, raw)) {
                printout("Ran out of data\r\n");
                return statusError;
            }
            // Comment lines and lines no longer than skip are passed over, as are lines blank
            // after the skipped columns.
            if (raw[0] == '#' || linelength(raw) <= static_cast<std::size_t>(skip)) continue;
            line = kepttext(raw, skip);
            if (line.find_first_not_of(" \t") != std::string::npos) break;
        }
        std::size_t pos = 0;
        for (int place = 0; place < perLine; ++place) {
            float value = 0;
            // A line holding too few values makes readmaskedvalue continue onto the following data
            // lines.
            if (readmaskedvalue(skip, value, data, line, pos) != 0) {
                printout("\nError:  reading %s with vmatdata.\n", names[0].c_str());
                printout("Error reading line %d.\n", l);
                printout("%s\n", raw.c_str());
                printout("\n");
                return vmatusage();
            }
            const int t = layout == 'r' ? l : place;
            const int e = layout == 'r' ? place : l;
            table[static_cast<std::size_t>(t) * width + e] = value;
        }
    }
    // Row t of table goes to vector t at the single period, or to the single vector at period t.
    for (int t = 0; t < n; ++t) {
        const int i = periods == 1 ? elements[static_cast<std::size_t>(t)] : elements[0];
        const int k = periods == 1 ? ks[0] : ks[static_cast<std::size_t>(t)];
        // 4 bytes per value: element first begins 4 * (first - 1) bytes after the start of record
        // (i, k).
        const long long at = bank->elementPos(i, k) + 4LL * (first - 1);
        if (!bank->writeRecords(at, table.data() + static_cast<std::size_t>(t) * width, width)) {
            printout("Error writing %s.\n", names[periods == 1 ? t : 0].c_str());
            return statusError;
        }
    }
    return statusDone;
}

// Writes one vector over a period range as a vmatdat 'c' table. The output holds '#' lines, the
// vmatdat command, a heading with the name and the periods, and one line per element, so vmatdata
// can read the file back.
CommandStatus punchveccmd(std::FILE* in) {
    auto usage = []() {
        printout("Usage is: punchvec <filename> <vecname> <startyear> <endyear> [<width> <decs>]\n");
        return statusError;
    };
    char file[fileNameSize], written[tokenSize], token[tokenSize];
    std::string name;
    VamFile* bank = readpunchtarget(in, file, written, name, "punch5", usage);
    if (!bank) return statusError;
    int cls = 0;
    float dates[2];
    for (float& d : dates) {
        if ((cls = gettoken(token, in, 0, tokenSize)) != numberToken) {
            if (!endclass(cls)) skipline(in);
            return usage();
        }
        if (!readdatenumber(token, d)) {
            skipline(in);
            return statusError;
        }
    }
    // Width 8 and 3 decimals unless given; a width alone keeps the default decimals.
    int format[2] = {8, 3};
    for (int& f : format) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken) break;
        f = tokenint(token);
    }
    // Once both format numbers have been read, the next token must end the command.
    if (cls == numberToken) cls = gettoken(token, in, 0, tokenSize);
    if (!endclass(cls)) {
        skipline(in);
        return usage();
    }
    const int w = format[0], d = format[1];
    const int i = bank->findser(name.c_str());
    if (i < 0) {
        printout("Cannot find %s.\r\n", written);
        return statusError;
    }
    int k1 = 0, k2 = 0;
    if (!bankperiod(*bank, dates[0], k1) || !bankperiod(*bank, dates[1], k2) || k2 < k1) {
        printout("One or both of the dates is too far out.\r\n");
        return statusError;
    }
    if (w < 0 || w > 15) {
        printout("Illegal width: %d.\r\n", w);
        return statusError;
    }
    if (d < 0 || d > 7) {
        printout("Illegal decs: %d.\r\n", d);
        return statusError;
    }
    if (bank->typeOf(i) != 'v' && bank->typeOf(i) != 'l') {
        printout("punchvec(pv) only works with vectors.  Try punch5(p5) for matrices.\n");
        return statusError;
    }
    const int rows = bank->rowsOf(i), cols = bank->columnsOf(i);
    // A vector is either a column (rows > 1, one column) or a row (one row, 2 or more columns),
    // and m is its length. A 1x1 element gives 0 and is refused.
    const int m = rows > 1 && cols == 1 ? rows : rows == 1 && cols >= 2 ? cols : 0;
    if (m == 0) {
        printout("\nError:  %s is not a vector.\n", name.c_str());
        return usage();
    }
    // Values start in column L, which the written vmatdat line also uses as skip, so the element
    // labels are dropped on reading. The name "gdp" gives L = 6, and "gdp1" is padded to 6
    // characters.
    const std::size_t L = name.size() + 3;
    if (L >= 1499) {
        printout("\nError:  in punchvec, vector name is too long.\n");
        return usage();
    }
    const int k = k2 - k1 + 1;
    const std::string p1 = periodtext(*bank, k1), p2 = periodtext(*bank, k2);
    char text[512];
    std::string out = "# Vector: " + name + "\n# For periods: " + p1 + " to " + p2 + "\n";
    std::snprintf(text, sizeof text, "# %d.%d format.\nvmatdat c 1 %d 1 %d %d\n", w, d, k, m,
                  static_cast<int>(L));
    out += text;
    std::string heading = name;
    heading.resize(L + 1, ' ');
    for (int p = k1; p <= k2; ++p) {
        const std::string t = periodtext(*bank, p);
        // Each period is right-aligned in w - 1 columns and followed by a space; w 8 and "2001"
        // give three spaces, "2001" and a space.
        const int pad = w - static_cast<int>(t.size()) - 1;
        if (pad > 0) heading.append(static_cast<std::size_t>(pad), ' ');
        heading += t + " ";
    }
    // Trailing spaces are cut before the length check.
    heading.erase(heading.find_last_not_of(' ') + 1);
    if (heading.size() > maxWrittenLine) {
        printout("\nError:  in punchvec, date line is too long; try fewer years or decrease the "
                 "width setting.\n");
        return usage();
    }
    PunchOutput punched(file);
    if (!punched.opened()) return statusError;
    out += heading + "\n";
    printout("Printing %s for years %s to %s.\r\n", name.c_str(), p1.c_str(), p2.c_str());
    printout("  from vam file: %s\r\n", bank->dataPath());
    if (bank->loadcmd(name.c_str(), 'x', 0) != 0) {
        loadfailurebox(" in punchvec");
        return usage();
    }
    char format2[32];
    std::snprintf(format2, sizeof format2, "%%%d.%df", w, d);
    // The flags are cleared here, so the test after commit sees only what the value loop raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    for (int j = 1; j <= m; ++j) {
        std::snprintf(text, sizeof text, "%s%d", name.c_str(), j);
        std::string line(text);
        line.resize(L, ' ');
        for (int p = k1; p <= k2; ++p) {
            std::snprintf(text, sizeof text, format2, static_cast<double>(bank->loadedRow(p)[j - 1]));
            line += text;
        }
        if (line.size() > maxWrittenLine) {
            printout("\nError:  in punchvec, output line is too long; try fewer years or decrease "
                     "the width setting.\n");
            return usage();
        }
        out += line + "\n";
    }
    punched.text = std::move(out);
    if (!punched.commit()) return statusError;
    // An invalid, divide-by-zero or overflow flag opens an error box after the file is written; a
    // box result of 27 becomes statusAbort.
    if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        if (pausebox("Error:  In vecpunch.", "Error") == 27) return statusAbort;
    }
    return statusDone;
}
