// The worksheet export commands p123 and rp123.
#include "series/export_commands.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banks/databank.h"
#include "banks/listing_commands.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "banks/wk1file.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"
#include "interp/group.h"

namespace {

// The workspace's first date at the frequency of `d`.
JexDate wsfirst(const JexDate& d) {
    JexDate first;
    first.setMonth(wsBaseYear, cfgFirstMonth, d.frequency);
    return first;
}

}  // namespace

CommandStatus p123cmd(std::FILE* in, char mode) {
    const bool rows = mode == 'r';
    const int limit = rows ? 4096 : 256;
    char token[fileNameSize];
    int cls = readfilename(token, in, sizeof token);
    if (cls != wordToken && cls != quotedToken) {
        printout("\nNeed filename for spreadsheet.\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    std::string path = token;

    cls = gettoken(token, in, 1, tokenSize);
    JexDate d1, d2;
    if (cls != numberToken || d1.parse(token) != 0 || d1.frequency == 0) {
        printout("\nNeed dates!\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    if ((d1 < wsfirst(d1)) == 1 || d1.wsIndex() < 0) {
        printout("\n First date is before beginning of workspace bank.\n");
        skipline(in);
        return statusError;
    }
    cls = gettoken(token, in, 1, tokenSize);
    if (cls != numberToken || d2.parse(token) != 0 || d2.frequency == 0) {
        printout("\nNeed two dates. \n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    const int i1 = d1.wsIndex();
    const int i2 = d2.wsIndex();
    if (i2 >= wsMaxObs) {
        printout("\n Second date is too far out.  \n");
        skipline(in);
        return statusError;
    }
    if (d1.frequency != d2.frequency) {
        printout("\nError:  the two dates have different frequencies.\n");
        skipline(in);
        return statusError;
    }
    if (i2 < i1) {
        printout("\nError:  the second date is before the first.\n");
        skipline(in);
        return statusError;
    }

    WK1File sheet(path, 1);
    if (!sheet.isReady()) {
        printout("Error: Can't open %s. Make sure the file isn't already open.\n", path.c_str());
        skipline(in);
        return statusError;
    }
    const int n = i2 - i1 + 1;
    sheet.writeLabel(0, 0, "Dates", '^');
    char text[JexDate::textSize];
    for (int k = 0; k < n; ++k) {
        (d1 + k).print(text, yearFormat);
        if (rows) sheet.writeLabel(0, k + 1, text, '^');
        else sheet.writeLabel(k + 1, 0, text, '^');
    }

    int columnWidth = 9;
    int format = 3;
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        columnWidth = tokenint(token);
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == numberToken) {
            format = tokenint(token);
            cls = gettoken(token, in, 0, tokenSize);
        }
    }
    if (cls != wordToken) printout("Give up to %d series names, terminated by a ';'.\n", limit);

    std::vector<float> values(seriesArrayLength + 1);
    int j = 0;
    auto writeseries = [&](const char* name) -> int {
        if (++j > limit) {
            printout("\nNo more than %d series will fit.\n", limit);
            return statusError;
        }
        char* none = nullptr;
        if (fetchseries(name, values.data(), none, in, 1) != 0) {
            printout("Continuing anyway.\n");
            for (float& v : values) v = 0.0f;
        } else if (currentFrequency != 0 && currentFrequency != d1.frequency) {
            printout("\n %s has the wrong frequency.\n", name);
            return statusError;
        }
        if (rows) sheet.writeLabel(j, 0, name, '^');
        else sheet.writeLabel(0, j, name, '^');
        sheet.writeColumnWidth(j, columnWidth);
        for (int k = 0; k < n; ++k) {
            if (rows) sheet.writeNumber(j, k + 1, values[i1 + k], format);
            else sheet.writeNumber(k + 1, j, values[i1 + k], format);
        }
        return statusDone;
    };

    bool first = true;
    for (;;) {
        if (!first) cls = gettoken(token, in, 0, tokenSize);
        first = false;
        if (cls == ';' || cls == inputEnd || cls == abortToken) break;
        if (cls != wordToken) continue;
        std::string word = token;
        char next[tokenSize];
        const int ncls = gettoken(next, in, 0, tokenSize);
        if (ncls == '(') {
            std::vector<std::int16_t> members;
            std::vector<char> groupText(exprTextSize, 0);
            char* cursor = groupText.data();
            const int count = parsegroup(in, cursor, members, groupLimit, groupText.size());
            if (count <= 0) {
                printout("\r\nGroup definition invalid\r\n");
                skipstatement(in);
                return statusError;
            }
            for (std::int16_t m : members) {
                if (m == 0) continue;
                const std::string member = word + std::to_string(m);
                if (writeseries(member.c_str()) != 0) {
                    skipstatement(in);
                    return statusError;
                }
            }
        } else {
            ungettoken();
            if (writeseries(word.c_str()) != 0) {
                skipstatement(in);
                return statusError;
            }
        }
    }
    if (rows) sheet.writeDimensions(0, 0, j, n);
    else sheet.writeDimensions(0, 0, n, j);
    if (!sheet.finish()) {
        printout("\nError:  cannot write %s.\n", path.c_str());
        return statusError;
    }
    return statusDone;
}
