// punch, eqpunch, pch, ipch, titpch and tpch.
#include "regress/punch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "regress/estimators.h"
#include "regress/regress_state.h"

// titpch resets and fills these options and tpch only reads them, so each tpch row follows the
// layout of the last titpch (the defaults before any).
TableOptions tableOptions;

namespace {

// rcoef is fetched into this many floats; coefcount caps the coefficient count so that the 3k + 7
// values the readers index still fit.
constexpr int seriesLength = 2000;
constexpr const char* punchFirst = "\r\nBefore using pch, you must open file with punch command.\r\n";

// pch, ipch, titpch and tpch need their file open.
bool fileopen(char on) {
    if (on == 'y') return true;
    printout("%s", punchFirst);
    return false;
}

void failurebox() { pausebox("Warning!", ""); }

// punch and eqpunch: open (or close) the file and copy the rest of the line into it.
CommandStatus openpunch(std::FILE* in, char& on, std::FILE*& file) {
    // When no file is open, "off" is not a keyword and becomes the name of the file to open.
    char token[fileNameSize];
    int cls = readfilename(token, in, sizeof token);
    // A file name is a word (a path with slashes too), or quoted text (one with blanks).
    if (cls != wordToken && cls != quotedToken) {
        printout("\r\nFormat is \r\n punch <filename | off> \r\n");
        return statusError;
    }
    if (on == 'y' && cls == wordToken && std::strcmp(token, "off") == 0) {
        std::fputs("\n", file);
        std::fclose(file);
        file = nullptr;
        on = 'n';
        return statusDone;
    }
    // Any open file is closed and the flag cleared first, so a failed open leaves no file in use.
    if (file) std::fclose(file);
    file = nullptr;
    on = 'n';
    file = std::fopen(token, "w");
    if (!file) {
        printout("\r\nError:  in punch command.\n");
        printout("Cannot open %s.\n", token);
        printout("Returning...\r\n");
        failurebox();
        return statusError;
    }
    // The rest of the command line goes into the new file, each token after a blank; only on
    // reaching the line end is the flag set to 'y'.
    for (;;) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == lineEnd) {
            std::fputs("\n", file);
            on = 'y';
            return statusDone;
        }
        if (cls == inputEnd || cls == abortToken) {
            printout("\r\nError:  in punch command\n");
            printout("when reading arguments after filename.\n");
            printout("Returning...\r\n");
            failurebox();
            return statusError;
        }
        std::fprintf(file, " %s", token);
    }
}

// Fetches rcoef (rcoef<which> when which is not empty) into values; false when absent.
bool fetchrcoef(const std::string& which, std::vector<float>& values) {
    // The buffer is zeroed first; fetchseries reports success with 0.
    values.assign(seriesLength, 0.0f);
    const std::string name = "rcoef" + which;
    char* text = nullptr;
    return fetchseries(name.c_str(), values.data(), text, nullptr, 0) == 0;
}

int coefcount(const std::vector<float>& rcoef) {
    // rcoef[0] holds the coefficient count as a float; the 0.1 keeps a value such as 4.9999 from
    // truncating to 4 (int(5.0999) = 5). A negative count gives 0, and anything above (2000 - 7) /
    // 3 = 664 is cut to 664 (3 * 664 + 7 = 1999).
    const int k = static_cast<int>(rcoef[0] + 0.1f);
    return k < 0 ? 0 : (3 * k + 7 > seriesLength ? (seriesLength - 7) / 3 : k);
}

// The field is always 9 wide and the decimals shrink as the magnitude grows: 0.5 prints as "
// 0.500000", 250 as "   250.00", so large values are not widened past the field.
const char* cardformat(float v) {
    const float a = std::fabs(v);
    if (a < 1.0f) return "%9.6f";
    if (a < 100.0f) return "%9.4f";
    if (a < 10000.0f) return "%9.2f";
    return "%9.0f";
}

}  // namespace

// punch and eqpunch share one opener but keep separate flags and files: pch and ipch write to the
// punch file, titpch and tpch to the eqpunch file.
CommandStatus punchcmd(std::FILE* in) { return openpunch(in, punchOn, punchFile); }

CommandStatus eqpunchcmd(std::FILE* in) { return openpunch(in, eqpunchOn, eqpunchFile); }

CommandStatus pchcmd(std::FILE* in) {
    if (!fileopen(punchOn)) return statusError;
    char token[tokenSize + 2];
    char name[tokenSize + 2];
    int cls = gettoken(name, in, 0, tokenSize);
    const int nameClass = cls;
    int number = 0;
    bool haveNumber = false;
    std::string which;
    // Only a word name followed by a number is accepted; an optional second number picks
    // rcoef<number>, and any other token except an end is pushed back for later reading.
    if (nameClass == wordToken) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == numberToken) {
            haveNumber = true;
            number = tokenint(token);
            cls = gettoken(token, in, 0, tokenSize);
            if (cls == numberToken) which = std::to_string(tokenint(token));
            else if (cls != lineEnd && cls != inputEnd && cls != abortToken) ungettoken();
        }
    }
    std::vector<float> rcoef;
    if (nameClass != wordToken || !haveNumber || !fetchrcoef(which, rcoef)) {
        printout("\r\nFormat is\r\n pch <name> <number>\r\n");
        return statusError;
    }
    const int k = coefcount(rcoef);
    // Slot 0 is overwritten with rcoef[2k + 3], the value tpch prints under RHO, so the loop
    // writes it first and then the k coefficients from slots 1..k.
    rcoef[0] = rcoef[2 * k + 3];
    // A new card starts with the name (at most five characters) every five values; each value
    // carries the given number and its 1-based place. With k = 6 the seven values fill one card of
    // five and one of two.
    for (int j = 0; j <= k; ++j) {
        if (j % 5 == 0) std::fprintf(punchFile, "\n%-5.5s", name);
        std::fprintf(punchFile, "%3d%3d", number, j + 1);
        std::fprintf(punchFile, cardformat(rcoef[j]), rcoef[j]);
    }
    return statusDone;
}

CommandStatus ipchcmd(std::FILE* in) {
    if (!fileopen(punchOn)) return statusError;
    static const char* const usage = "Format is: ipch [which] <label> <sector> [psn1] ... [psnN]\n";
    char token[tokenSize + 2];
    std::string which;
    int cls = gettoken(token, in, 0, tokenSize);
    // A leading number selects rcoef<number>; the label must follow either way.
    if (cls == numberToken) {
        which = std::to_string(tokenint(token));
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (cls != wordToken) {
        printout("%s", usage);
        return statusError;
    }
    const std::string label = token;
    cls = gettoken(token, in, 0, tokenSize);
    if (cls != numberToken) {
        printout("%s", usage);
        return statusError;
    }
    const int sector = tokenint(token);
    char type = 'a';
    // A word after the sector gives the type by its first letter; anything else is pushed back and
    // the type stays 'a'.
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) type = token[0];
    else ungettoken();
    std::vector<float> rcoef;
    if (!fetchrcoef(which, rcoef)) {
        printout("\n%s can't be found.\n", ("rcoef" + which).c_str());
        return statusError;
    }
    const int k = coefcount(rcoef);
    std::vector<int> positions(k);
    for (int i = 0; i < k; ++i) positions[i] = i + 1;
    // Up to k positions replace the defaults; the first other token ends the list.
    int read = 0;
    // Positions default to 1..k; numbers read replace them in order. The loop stops at the first
    // non-number or once k are read, leaving the token that stopped it in cls for the checks
    // below.
    for (;;) {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != numberToken || read == k) break;
        positions[read++] = tokenint(token);
    }
    // The values written are the coefficients, rcoef[1..k], plus any extras appended below.
    std::vector<float> values(rcoef.begin() + 1, rcoef.begin() + 1 + k);
    if (cls == wordToken && std::strcmp(token, "extra") == 0) {
        const int fitIndex = dateindex(fitEnd);
        const int fit = datefrequency(fitEnd);
        float sign = 1.0f;
        for (;;) {
            cls = gettoken(token, in, 0, tokenSize);
            // A signed value needs a token of class 'n' after the sign; otherwise the extra list
            // ends there.
            if (cls == '+' || cls == '-') {
                const int next = gettoken(token, in, 0, tokenSize);
                if (next != 'n') break;
                values.push_back((cls == '-' ? -1.0f : 1.0f) * static_cast<float>(std::atof(token)));
            } else if (cls == numberToken) {
                values.push_back(sign * static_cast<float>(std::atof(token)));
            } else if (cls == wordToken) {
                std::vector<float> s(seriesLength, 0.0f);
                char* text = nullptr;
                // A series that cannot be fetched ends the command with an error.
                if (fetchseries(token, s.data(), text, nullptr, 1) != 0) return statusError;
                // Its value at the last date of the limits.
                if (!termfits("ipch", token, currentFrequency, fit)) {
                    droprest(in, cls);
                    return statusError;
                }
                // A fit-end index outside the buffer gives 0 instead of a series value.
                values.push_back(fitIndex >= 0 && fitIndex < seriesLength ? s[fitIndex] : 0.0f);
            } else {
                break;
            }
            // Each extra takes the position one past the current count, not past the largest
            // position: with k = 3 and positions 2, 5, 7 the first extra gets 4.
            positions.push_back(static_cast<int>(positions.size()) + 1);
        }
    }
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);
    // Three lines go out: label, sector, type and the value count; the positions; then rcoef[2k +
    // 3] followed by the values, so the count excludes that first number.
    std::fprintf(punchFile, "%s %d %c %d \n", label.c_str(), sector, type, static_cast<int>(values.size()));
    for (int p : positions) std::fprintf(punchFile, " %d", p);
    std::fprintf(punchFile, "\n");
    std::fprintf(punchFile, " %12.6f", rcoef[2 * k + 3]);
    for (float v : values) std::fprintf(punchFile, " %12.6f", v);
    std::fprintf(punchFile, "\n");
    return statusDone;
}

CommandStatus titpchcmd(std::FILE* in) {
    if (!fileopen(eqpunchOn)) return statusError;
    TableOptions& o = tableOptions;
    // Every titpch starts from the default options, so flags from an earlier titpch never carry
    // over.
    o = TableOptions{};
    char token[tokenSize + 2];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == '-') {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != wordToken) {
            printout("format of titpch is:\r\n");
            printout(" titpch [-<options>] [<stub_len>] [\"str1\" \"str2\" ..\"strn\"]\r\n");
            return statusError;
        }
        // Unknown option letters are ignored.
        for (const char* p = token; *p; ++p) {
            switch (*p) {
            case 'b': o.b = true; break;
            case 'o': o.o = true; break;
            case 'r': o.r = true; break;
            case 's': o.s = true; break;
            case 'f': o.f = true; break;
            case 'd': o.d = true; break;
            case 'm': o.m = true; break;
            case 't': o.t = true; break;
            default: break;
            }
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    // mexvals and T values share one column, so m wins when both are given.
    if (o.m && o.t) {
        printout(" Can't print both mexvals and T.  Printing mexvals...\r\n");
        o.t = false;
    }
    if (!o.m && !o.t) o.plain = true;
    int stub = 0;
    if (cls == numberToken) {
        stub = tokenint(token);
        cls = gettoken(token, in, 0, tokenSize);
    }
    // The stub is that many blanks after "Sec#"; a negative or zero stub adds none.
    std::fprintf(eqpunchFile, "Sec#%s", std::string(stub > 0 ? stub : 0, ' ').c_str());
    while (cls == wordToken || cls == quotedToken) {
        std::fprintf(eqpunchFile, "%11s", token);
        if (o.m) std::fprintf(eqpunchFile, "    (mex) ");
        else if (o.t) std::fprintf(eqpunchFile, "    (T)   ");
        // tpch pads each row with blank columns up to this title count.
        ++o.titles;
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);
    std::fprintf(eqpunchFile, " ");
    // These headers come in the same order, b, o, r, s, as tpch writes the statistics.
    if (o.b) std::fprintf(eqpunchFile, "     RBSQ");
    if (o.o) std::fprintf(eqpunchFile, "     RHO ");
    if (o.r) std::fprintf(eqpunchFile, "     RSQ ");
    if (o.s) std::fprintf(eqpunchFile, "     SEE");
    std::fprintf(eqpunchFile, "\n");
    return statusDone;
}

CommandStatus tpchcmd(std::FILE* in) {
    if (!fileopen(eqpunchOn)) return statusError;
    static const char* const usage = "Format is: tpch <sector> [string] [str_len]\n";
    const TableOptions& o = tableOptions;
    char token[tokenSize + 2];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls != numberToken) {
        printout("%s", usage);
        return statusError;
    }
    const int sector = tokenint(token);
    std::string text;
    // The text field is 30 characters wide unless a number sets it, clamped to 0..200.
    int length = 30;
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken || cls == quotedToken) {
        text = token;
        cls = gettoken(token, in, 0, tokenSize);
    }
    if (cls == numberToken) {
        length = tokenint(token);
        if (length < 0) length = 0;
        if (length > 200) length = 200;
        cls = gettoken(token, in, 0, tokenSize);
    }
    std::vector<float> rcoef;
    // tpch always reads plain rcoef, never a numbered one.
    if (!fetchrcoef("", rcoef)) {
        printout("%s", usage);
        return statusError;
    }
    const int k = coefcount(rcoef);
    std::vector<int> positions;
    // Listed positions must be strictly increasing within 1..500 and number exactly k. A missing
    // ")" only draws a warning, and a position that fails to parse ends the command without a
    // message.
    if (cls == '(') {
        int previous = 0;
        for (;;) {
            cls = gettoken(token, in, 0, tokenSize);
            if (cls != numberToken) break;
            int p = 0;
            if (!readintoftext(token, p)) return statusError;
            if (p < 1 || p > 500) {
                printout("tpch: Error in coefficient number: %d\r\n", p);
                return statusError;
            }
            if (p <= previous) {
                printout("tpch: coefficient numbers must be in increasing order.\r\n");
                return statusError;
            }
            positions.push_back(p);
            previous = p;
        }
        if (cls != ')') printout("tpch: No matching paren.  I'll let you off easy this time.\r\n");
        if (static_cast<int>(positions.size()) != k) {
            printout("tpch: ncoef != niv.  You need the same number of coefs as you have in the equation!\r\n");
            return statusError;
        }
    } else {
        for (int i = 1; i <= k; ++i) positions.push_back(i);
    }
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);

    char fieldFormat[32];
    // For length 30 this builds "%-30.30s": left-justified, padded or cut to 30 characters.
    std::snprintf(fieldFormat, sizeof fieldFormat, "%%-%d.%ds", length, length);
    // With d and mexvals or T the statistics go on a second row; the first row's text field then
    // shows "Sector" and the text moves to that second row.
    const bool second = o.d && (o.m || o.t);
    std::fprintf(eqpunchFile, "%-5d", sector);
    if (!text.empty()) std::fprintf(eqpunchFile, fieldFormat, second ? "Sector" : text.c_str());
    const bool inlineStats = (o.m || o.t) && !o.d;
    int field = 0;
    for (int i = 1; i <= k; ++i) {
        // Blank columns fill the gaps so coefficient i lands in column positions[i - 1]: with
        // positions 1 and 3, one blank column separates the two coefficients.
        for (; field + 1 < positions[i - 1]; ++field)
            std::fprintf(eqpunchFile, "%s", inlineStats ? "                    " : "           ");
        ++field;
        std::fprintf(eqpunchFile, o.f ? " %10.4f" : "  %9.4g", rcoef[i]);
        if (inlineStats) {
            // Mexvals come from rcoef[k + i] and T values from rcoef[2k + 6 + i]; both print as
            // absolute values.
            if (o.m) std::fprintf(eqpunchFile, " (%7.1f)", std::fabs(rcoef[k + i]));
            else std::fprintf(eqpunchFile, " (%7.2f)", std::fabs(rcoef[2 * k + 6 + i]));
        }
    }
    // The row is padded out to the titles that titpch counted.
    for (; field < o.titles; ++field)
        std::fprintf(eqpunchFile, "%s", inlineStats ? "                    " : "           ");
    if (second) {
        std::fprintf(eqpunchFile, "\n    ");
        if (!text.empty()) std::fprintf(eqpunchFile, fieldFormat, text.c_str());
        for (int i = 1; i <= k; ++i)
            std::fprintf(eqpunchFile, " (%8.1f)", std::fabs(o.m ? rcoef[k + i] : rcoef[2 * k + 6 + i]));
    }
    const char* stat = o.f ? "  %7.4f" : "  %7.4g";
    // The statistics are RBSQ rcoef[2k + 4], RHO rcoef[2k + 3], RSQ rcoef[2k + 2] and SEE rcoef[2k
    // + 1], in titpch's header order.
    if (o.b) std::fprintf(eqpunchFile, stat, rcoef[2 * k + 4]);
    if (o.o) std::fprintf(eqpunchFile, stat, rcoef[2 * k + 3]);
    if (o.r) std::fprintf(eqpunchFile, stat, rcoef[2 * k + 2]);
    if (o.s) std::fprintf(eqpunchFile, stat, rcoef[2 * k + 1]);
    std::fprintf(eqpunchFile, "\n");
    return statusDone;
}
