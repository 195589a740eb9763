// The print and type commands, the listing of one series, and the format commands.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "banks/jexbank.h"
#include "banks/listing_commands.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/switches.h"
#include "interp/exprtext.h"
#include "series/rhs.h"
#include "series/series_commands.h"
#include "series/series_state.h"

// Holds optional start and addline callbacks; typeseries calls each one only when it is set.
TypedListingSink typedListingSink;

namespace {

// The temporary name of the expression being listed (empty when none): its listing shows
// the heading in place of the name.
std::string listingTempName;

// The fixed-point text of one value in the listing format.
std::string valuetext(float v) {
    // A missing value is printed with 6 decimals at the width from the width command (at least
    // 10), or 11 when no width was given.
    char buffer[400];
    if (ismissing(v)) {
        int c = widthGiven == 1 ? width : 11;
        if (c < 10) c = 10;
        std::snprintf(buffer, sizeof buffer, "%*.6f", c, static_cast<double>(v));
        return buffer;
    }
    // Without a format, width stays 11 and the decimals shrink as the magnitude grows. For
    // example, 2500.5 takes the a>1000 case and gets 3 decimals; 0.5 gets 7.
    int w = 11, d;
    if (formatGiven == 1) {
        w = width;
        d = decs;
    } else {
        double a = std::fabs(static_cast<double>(v));
        d = a > 1000000 ? 0 : a > 100000 ? 1 : a > 10000 ? 2 : a > 1000 ? 3 : a > 100 ? 4 : a > 10 ? 5 : a > 1 ? 6 : 7;
    }
    std::snprintf(buffer, sizeof buffer, "%*.*f", w, d, static_cast<double>(v));
    return buffer;
}

// The format's count wins when it is positive. Otherwise frequency 1 gives 5 per line, 4 and 2
// give 4, and every other frequency gives 12.
int observationsperline(int frequency) {
    if (obsPerLineGiven == 1 && obsPerLine > 0) return obsPerLine;
    if (frequency == 1) return 5;
    if (frequency == 4 || frequency == 2) return 4;
    return 12;
}

// The name without a bank prefix (a.gdp gives gdp).
const char* plainname(const char* name) { return name[0] != '\0' && name[1] == '.' ? name + 2 : name; }

}  // namespace

CommandStatus typeseries(const char* name, char mode, const char* heading, std::FILE* in) {
    float values[seriesArrayLength + 1];
    char textBuffer[exprTextSize];
    textBuffer[0] = '\0';
    char* cursor = textBuffer;
    // The values land in a local array indexed by workspace observation; currentFrequency is read
    // right after, before later calls can change it.
    if (fetchseries(name, values, cursor, in, 1) < 0) return statusError;
    const int frequency = currentFrequency;

    // Dates after the name replace the print dates; a number no date holds replaces none.
    char token[tokenSize];
    if (gettoken(token, in, 0, tokenSize) == numberToken) {
        float dates[2] = {0, 0};
        // A bad first date returns before any print date changes. With a single date, only the
        // first print date is replaced.
        if (!readdatenumber(token, dates[0])) return statusError;
        const bool second = gettoken(token, in, 0, tokenSize) == numberToken;
        if (second && !readdatenumber(token, dates[1])) return statusError;
        printDates[0] = dates[0];
        printDateRange[0] = JexDate(printDates[0]);
        printDatesSet = 'y';
        if (second) {
            printDates[1] = dates[1];
            printDateRange[1] = JexDate(printDates[1]);
        }
    } else {
        ungettoken();
    }

    const JexDate& first = printDateRange[0];
    JexDate base(wsBaseYear, cfgFirstMonth, first.frequency);
    int start = first.frequency == base.frequency ? first - base : -1;
    // start is the offset of the first print date from the workspace start; a negative value means
    // the date lies before it.
    if (start < 0) {
        printout("First date for type command before beginning of workspace bank.\n");
        printout("Use tdates command to reset the dates for the type command.\n");
        return statusError;
    }
    if (first.frequency != frequency) {
        printout("\r\nDates do not match frequency of series.\r\n");
        return statusError;
    }
    const JexDate& last = printDateRange[1];
    int end = last.frequency == base.frequency ? last - base : -1;
    // A last print date before the workspace start lists nothing and still returns statusDone.
    if (end < 0) return statusDone;
    if (end >= wsMaxObs) {
        printout("\r\n second date too far out. \r\n");
        return statusError;
    }

    const int perLine = observationsperline(frequency);
    // Only the temporary series that prcmd registers shows the heading (the expression text) in
    // place of its name.
    const bool temporary = !listingTempName.empty() && listingTempName == name;
    const char* shown = temporary ? heading : name;

    // The save-file layout depends on saveType. dump keeps the name and every row on one line, gf
    // writes the word data, and any other type writes its own word before the name.
    if (saveOn == 'y' && saveFile != nullptr) {
        const bool dump = std::strcmp(saveType, "dump") == 0;
        if (dump) {
            std::fprintf(saveFile, "%s ", plainname(name));
        } else if (std::strcmp(saveType, "gf") == 0) {
            std::fprintf(saveFile, "%s %s", "data", plainname(name));
        } else {
            std::fprintf(saveFile, "%s %s", saveType, plainname(name));
        }
        // Rows step by perLine. For example, start 0, end 9 and perLine 4 give rows at 0, 4 and 8,
        // the last holding two values.
        for (int row = start; row <= end; row += perLine) {
            char date[JexDate::textSize];
            (first + (row - start)).print(date, yearFormat);
            std::fprintf(saveFile, dump ? "%8s " : "\n%8s ", date);
            for (int i = row; i < row + perLine && i <= end; ++i)
                std::fprintf(saveFile, "%s", valuetext(values[i]).c_str());
        }
        std::fprintf(saveFile, "\n");
    }

    if (mode == 'y') {
        printout("%s\n", shown);
        // The typed-output grid keeps the listing: a row per line.
        if (typedListingSink.start) typedListingSink.start(shown, perLine + 1);
        for (int row = start; row <= end; row += perLine) {
            char date[JexDate::textSize];
            (first + (row - start)).print(date, yearFormat);
            if (typedListingSink.addline)
                typedListingSink.addline(date, values + row, std::min(perLine, end - row + 1));
            // The date is right-aligned one wider than its text, which adds a leading space.
            printout("%*s ", static_cast<int>(std::strlen(date)) + 1, date);
            for (int i = row; i < row + perLine && i <= end; ++i) {
                std::string v = valuetext(values[i]);
                // A space is added only when the value text has no leading pad, so adjacent
                // columns never touch.
                printout(v[0] == ' ' ? "%s" : " %s", v.c_str());
            }
            printout("\n");
        }
    }
    return statusDone;
}

CommandStatus prcmd(std::FILE* in, char mode, int) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    // A plain name is listed directly. A parenthesised expression is evaluated, stored as a
    // temporary workspace series, listed, then deleted.
    if (cls == wordToken) return typeseries(token, mode, token, in);
    if (cls != '(') {
        printout("\r\ninvalid name or expression. \r\n ");
        return statusError;
    }

    float values[2001] = {};
    const float fill = missingOn == 'n' ? 0.0f : MISSING;
    const int n = wsMaxObs;
    // Without fdates the window is the whole workspace, index 0 to wsMaxObs-1.
    int i1 = fdate1Date.wsIndex();
    if (i1 < 0) i1 = 0;
    int i2 = fdate2Date.wsIndex();
    if (i2 < 0) i2 = n - 1;
    if (i2 >= n) {
        printout("\r\n second date too far out. \r\n");
        return statusError;
    }

    char textBuffer[exprTextSize];
    textBuffer[0] = '\0';
    char* cursor = textBuffer;
    CommandStatus r = asstatus(rhs(values, in, cursor, sizeof textBuffer));
    // Both -1 and 27 are passed back to the caller unchanged.
    if (r == -1 || r == 27) {
        printout(" \r\n error in f command; check parentheses\r\n");
        return r;
    }
    // The expression must end at its closing parenthesis; anything else is an invalid expression.
    if (r != closingParenToken) {
        printout("\nError:  invalid expression in type command.\n");
        return statusError;
    }
    const int expressionFrequency = currentFrequency;
    if (fdate1Date.frequency != 0 && expressionFrequency != 0 && expressionFrequency != fdate1Date.frequency) {
        printout("fdates inconsistent with the frequency of the series.\n");
        pausebox("Bad fdates", "");
        return statusError;
    }

    // A name that no bank holds.
    std::string temp = "boo_temp";
    // fetchseries returning nonzero is taken to mean no bank holds the name. Until that happens, a
    // new name of 8 random lowercase letters is tried.
    for (;;) {
        char scratch[exprTextSize] = "";
        char* scratchCursor = scratch;
        if (fetchseries(temp.c_str(), nullptr, scratchCursor, in, 0) != 0) break;
        temp.clear();
        for (int k = 0; k < 8; ++k) temp.push_back(static_cast<char>('a' + std::rand() % 26));
    }

    // The expression's own frequency is used first. Next comes the fdates frequency when the first
    // fdate lies inside the workspace, and last the default frequency.
    int frequency = expressionFrequency != 0   ? expressionFrequency
                    : fdate1Date.wsIndex() >= 0 ? fdate1Date.frequency
                                                : static_cast<int>(defaultFrequency);
    // Observations outside the fdates window are filled with 0 when missing values are off, and
    // with MISSING otherwise.
    for (int i = 0; i < n; ++i)
        if (i < i1 || i > i2) values[i] = fill;
    if (workspaceBank == nullptr) return statusError;
    workspaceBank->setFreq(frequency);
    if (workspaceBank->addser(temp.c_str(), values, 'y', -1) < 0) return statusError;

    std::string heading = textBuffer;
    // The heading is the expression text with its final ')' removed, but only when the text is
    // shorter than 800 characters.
    if (!heading.empty() && heading.back() == ')' && heading.size() < 800) heading.pop_back();
    // The temporary name is registered only around the listing, and the series is deleted whatever
    // typeseries returns.
    listingTempName = temp;
    CommandStatus result = typeseries(temp.c_str(), mode, heading.c_str(), in);
    listingTempName.clear();
    workspaceBank->delser(temp.c_str());
    return result;
}

// Accepts 0 to 12 decimals. A bare command reports the current value, and any other token is
// ignored with statusDone.
CommandStatus decscmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        int n = 0;
        if (!readintoftext(token, n)) return statusError;
        if (n < 0 || n > 12) {
            printout("Invalid decs: %d\n", n);
            return statusError;
        }
        decs = static_cast<std::int16_t>(n);
        decsGiven = 1;
        formatGiven = 1;
    } else if (cls == lineEnd || cls == inputEnd) {
        if (decsGiven == 1) {
            printout("Current value of decs is %d\n", decs);
        } else {
            printout("decs command has not been given yet.  Output will depend upon values\n");
        }
    }
    return statusDone;
}

// width alone accepts up to 40, while the format command allows only up to 20.
CommandStatus widthcmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        int n = 0;
        if (!readintoftext(token, n)) return statusError;
        if (n < 0 || n > 40) {
            printout("Invalid width: %d\r\n", n);
            return statusError;
        }
        width = static_cast<std::int16_t>(n);
        widthGiven = 1;
        formatGiven = 1;
    } else if (cls == lineEnd || cls == inputEnd) {
        if (widthGiven == 1) {
            printout("Current value of width is %d\r\n", width);
        } else {
            printout("width command has not been given yet.  Output will depend upon values\n");
        }
    }
    return statusDone;
}

CommandStatus formatcmd(std::FILE* in) {
    const char* usage = "\r\nUsage: format <width> [<decs>] [<ObsPerLine>] | <\"off\">\r\n";
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) {
        // off clears only the given flags; width, decs and obsPerLine keep their values for a
        // later command.
        if (std::strcmp(token, "off") == 0) {
            obsPerLineGiven = 0;
            decsGiven = 0;
            widthGiven = 0;
            formatGiven = 0;
            return statusDone;
        }
        printout("%s", usage);
        return statusError;
    }
    if (cls != numberToken) {
        printout("%s", usage);
        return statusError;
    }
    int w = 0;
    if (!readintoftext(token, w)) return statusError;
    if (w < 0 || w > 20) {
        printout("Invalid width: %d\r\n", w);
        return statusError;
    }
    width = static_cast<std::int16_t>(w);
    widthGiven = 1;
    formatGiven = 1;

    if (gettoken(token, in, 0, tokenSize) != numberToken) {
        ungettoken();
        return statusDone;
    }
    int d = 0;
    if (!readintoftext(token, d)) return statusError;
    // Two characters of the width are kept back, so width 10 allows at most 8 decimals.
    if (d < 0 || d > w - 2) {
        printout("Invalid decs: %d\r\n", d);
        return statusError;
    }
    decs = static_cast<std::int16_t>(d);
    decsGiven = 1;

    // A third number sets observations per line; a missing one is put back, and width and decs
    // stay as set.
    if (gettoken(token, in, 0, tokenSize) != numberToken) {
        ungettoken();
        return statusDone;
    }
    int k = 0;
    if (!readintoftext(token, k)) return statusError;
    // No observations per line would list nothing, forever.
    if (k < 1 || k > 100) {
        printout("Invalid obspl: %d\r\n", k);
        return statusError;
    }
    obsPerLine = static_cast<std::int16_t>(k);
    obsPerLineGiven = 1;
    return statusDone;
}

CommandStatus cmtypecmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    // Only the first letter is tested, so yes and y both turn relations on. One more token is then
    // read and discarded.
    if (cls == wordToken && token[0] == 'y') {
        showRelations = 1;
    } else if (cls == wordToken && token[0] == 'n') {
        showRelations = 0;
    } else {
        printout("\r\nThe format is \r\n cmtype <yes | no>\r\n");
    }
    gettoken(token, in, 0, tokenSize);
    return statusDone;
}
