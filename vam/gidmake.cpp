// gidmake: a guide matrix (rows by columns for one period) from a configuration file whose
// lines spread values, numbers or series values of the period, evenly over groups of rows of
// given columns; written as matin text, an add file that puts the table into a matrix of the
// default Vam bank. The configuration is read with the command tokenizer; the output file
// is written whole, and only after the whole configuration was read.
#include "vam/gidmake.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "banks/lookup.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "platform/files.h"
#include "vam/vampath.h"

namespace {

// The longest line tail that restofline keeps; further characters are read and dropped.
constexpr std::size_t pairsTextSize = 599;

void gidusage() {
    printout("Format for gidmake command: \r\n");
    printout(" gidmake <infile> <outfile>\r\n");
    printout(" eg: gidmake gid.cfg gid.out\r\n");
}

// R rows by C columns of one period, stored row by row and addressed from 1: with C = 3, at(2, 1)
// is cells[3].
struct GuideTable {
    int R = 0, C = 0, period = 0;
    std::vector<float> cells;
    float& at(int r, int c) { return cells[static_cast<std::size_t>(r - 1) * C + (c - 1)]; }
};

// The rest of the configuration file's current line.
std::string restofline(std::FILE* cfg) {
    std::string text;
    // Reads through chop up to a line end, the end of input, or character code 27 or 18, dropping
    // carriage returns; the line end itself is consumed.
    for (int c = chop(cfg); c != '\n' && c >= 0 && c != 27 && c != 18; c = chop(cfg))
        if (text.size() < pairsTextSize && c != '\r') text.push_back(static_cast<char>(c));
    // The line was consumed character by character, so the tokenizer's record of the last
    // character is set to a line end.
    lastChar = '\n';
    return text;
}

// Adds one line's pairs to one column: name mode 'y' extends series names by the column.
int gidrowpairs(GuideTable& table, const std::string& pairs, int column, char nameMode) {
    // A column outside 1..C rejects the whole line before any pair is read.
    if (column < 1 || column > table.C) {
        printout("\nError:  in gidmake, column %d is outside 1 to %d.\n", column, table.C);
        return -1;
    }
    // The tokens below come from the pairs text; gettoken is given no file.
    ReaderFromText line(pairs);
    char token[tokenSize];
    for (;;) {
        int cls = gettoken(token, nullptr, 0, tokenSize);
        if (endclass(cls)) return 0;
        // Only a parenthesised row group starts a pair; other tokens before it are skipped.
        if (cls != '(') continue;
        char buffer[exprTextSize];
        buffer[0] = '\0';
        char* cursor = buffer;
        std::vector<std::int16_t> rows;
        if (parsegroup(nullptr, cursor, rows, groupLimit, sizeof buffer) < 0) return -1;
        // k counts the rows of 1 or more, which share the value equally; rows below 1 are skipped,
        // and any row above R fails the line.
        int k = 0;
        for (int r : rows) {
            if (r < 1) continue;
            if (r > table.R) {
                printout("\nError:  in gidmake, row %d is outside 1 to %d.\n", r, table.R);
                return -1;
            }
            ++k;
        }
        // A group with no usable row ends this line without error, so any later pairs on it are
        // ignored.
        if (k == 0) return 0;
        cls = gettoken(token, nullptr, 0, tokenSize);
        float v = 0;
        if (cls == numberToken) {
            v = static_cast<float>(std::atof(token));
        } else if (cls == wordToken) {
            char name[tokenSize + 24];
            // In mode 'y' the word names one series per column: gdp in column 3 fetches gdp3.
            if (nameMode == 'y') std::snprintf(name, sizeof name, "%s%d", token, column);
            else std::snprintf(name, sizeof name, "%s", token);
            std::vector<float> series(seriesArrayLength + 1);
            char* none = nullptr;
            const int fetched = fetchseries(name, series.data(), none, nullptr, 0);
            // The value is the series at the table's period; a failed fetch, or a period outside
            // the series array, fails the line.
            const int index = dateindex(table.period);
            if (fetched < 0 || index < 0 || index >= seriesArrayLength) return -1;
            v = series[static_cast<std::size_t>(index)];
        } else {
            return -1;
        }
        // Each kept row gets an equal share, added to whatever earlier lines put there: (1 2 3) 6
        // adds 2 to rows 1, 2 and 3 of this column.
        for (int r : rows)
            if (r >= 1) table.at(r, column) += v / static_cast<float>(k);
    }
}

}  // namespace

CommandStatus gidmakecmd(DataBank*, std::FILE* in) {
    char infile[fileNameSize], outfile[fileNameSize], token[tokenSize];
    // The input and output file names are both required; without them the usage is shown.
    int cls = readfilename(infile, in, fileNameSize);
    if (cls != wordToken || (cls = readfilename(outfile, in, fileNameSize)) != wordToken) {
        if (!endclass(cls)) skipline(in);
        gidusage();
        return statusError;
    }
    // An optional width and decimals follow, 8 and 3 by default; a decimals number is read only
    // after a width.
    int w = 8, d = 3;
    bool inRange = true;
    if ((cls = gettoken(token, in, 0, tokenSize)) == numberToken) {
        inRange = readintoftext(token, w);
        if (inRange && (cls = gettoken(token, in, 0, tokenSize)) == numberToken) {
            inRange = readintoftext(token, d);
            cls = gettoken(token, in, 0, tokenSize);
        }
    }
    if (!endclass(cls)) skipline(in);
    if (!inRange) {
        gidusage();
        return statusError;
    }
    // Width must lie in 1..30 and decimals in 0..15.
    if (w < 1 || w > 30 || d < 0 || d > 15 ) {
        printout("\nError:  in gidmake, width %d with %d decimals cannot be written.\n", w, d);
        gidusage();
        return statusError;
    }
    std::FILE* cfg = platform::openFile(vampath(infile), "r");
    if (!cfg) {
        printout("Cannot open %s for saving.\n", infile);
        return statusError;
    }
    GuideTable table;
    std::string name;
    int status = 0;
    {
        ReaderFromFile source(LineEcho::asCaller);  // its lines are echoed as the add file's
        auto incorrect = [&]() {
            printout("Incorrect config file\r\n");
            gidusage();
            return statusError;
        };
        // The header: the name, then rows, columns and the period.
        while ((cls = gettoken(token, cfg, 0, tokenSize)) != wordToken)
            if (cls == inputEnd || cls == abortToken) break;
        if (cls == wordToken) name = token;
        // Up to three numbers follow the name: rows, columns and period. Tokens of other classes
        // between them are skipped, and the classes tested in the loop stop it early.
        int numbers[3] = {0, 0, 0};
        int got = 0;
        while (cls == wordToken && got < 3) {
            const int c = gettoken(token, cfg, 0, tokenSize);
            if (c == 'e' || c == -1) break;
            if (c == 'n') numbers[got++] = tokenint(token);
        }
        // Rows and columns must lie in 1..10000. The period is not checked here, but a period that
        // dateindex cannot place fails any series lookup.
        if (name.empty() || got < 3 || numbers[0] < 1 || numbers[1] < 1 || numbers[0] > 10000 ||
            numbers[1] > 10000) {
            status = incorrect();
        } else {
            // The rest of the header line is discarded before the body lines are read.
            restofline(cfg);
            table.R = numbers[0];
            table.C = numbers[1];
            table.period = numbers[2];
            // Every cell starts at zero, since lines only add shares to it.
            table.cells.assign(static_cast<std::size_t>(table.R) * table.C, 0.0f);
            for (;;) {
                cls = gettoken(token, cfg, 0, tokenSize);
                // The body runs to the end of input; tokens of classes other than those tested
                // below are skipped.
                if (cls == inputEnd || cls == abortToken) break;
                // A line that starts with a number fills that single column, and its series names
                // are used as written.
                if (cls == numberToken) {
                    const int column = tokenint(token);
                    const std::string pairs = restofline(cfg);
                    if (gidrowpairs(table, pairs, column, 'n') != 0) {
                        status = incorrect();
                        break;
                    }
                } else if (cls == '(') {
                    char buffer[exprTextSize];
                    buffer[0] = '\0';
                    char* cursor = buffer;
                    std::vector<std::int16_t> columns;
                    if (parsegroup(cfg, cursor, columns, groupLimit, sizeof buffer) < 0) {
                        status = incorrect();
                        break;
                    }
                    const std::string pairs = restofline(cfg);
                    for (int c : columns) {
                        if (c < 1) continue;
                        if (gidrowpairs(table, pairs, c, 'y') != 0) {
                            status = incorrect();
                            break;
                        }
                    }
                    if (status != 0) break;
                }
            }
        }
    }
    // Nothing is written when any step failed; the configuration file is closed first either way.
    std::fclose(cfg);
    if (status != 0) return statusError;

    char line[128];
    std::string out;
    // The add file's first line holds matin, the matrix name, the period, rows 1..R, columns 1..C
    // and the field width.
    std::snprintf(line, sizeof line, "matin %s %d 1 %d 1 %d %d\r\n", name.c_str(), table.period, table.R,
                  table.C, w);
    out += line;
    out += "#guide matrix\r\n";
    // The column heading starts with # padded to w characters, so its numbers line up over the
    // value columns: w = 8 gives # and seven spaces.
    out += "#" + std::string(static_cast<std::size_t>(w - 1), ' ');
    char intFormat[16], floatFormat[16];
    std::snprintf(intFormat, sizeof intFormat, "%%%dd", w);
    // With w = 8 and d = 3 the formats are %8d for row and column numbers and %8.3f for cells.
    std::snprintf(floatFormat, sizeof floatFormat, "%%%d.%df", w, d);
    for (int c = 1; c <= table.C; ++c) {
        std::snprintf(line, sizeof line, intFormat, c);
        out += line;
    }
    for (int r = 1; r <= table.R; ++r) {
        out += "\r\n";
        std::snprintf(line, sizeof line, intFormat, r);
        out += line;
        for (int c = 1; c <= table.C; ++c) {
            std::snprintf(line, sizeof line, floatFormat, static_cast<double>(table.at(r, c)));
            out += line;
        }
    }
    // The text is written whole through replacefile, only after every line has been built.
    if (!replacefile(vampath(outfile), out)) {
        printout("Cannot open %s for saving.\n", outfile);
        return statusError;
    }
    return statusDone;
}
