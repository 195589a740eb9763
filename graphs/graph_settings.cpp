/*
 * Implements the commands that set up a graph before it is drawn: gtfile and gtitle, subtitle,
 * legend, vrange and hrange, tdates and gdates, and vaxlab. Each command reads its arguments from
 * the input stream and stores them in namespace-scope state, and resetgraphsettings puts that
 * state back to its start values. gtfile must come before gtitle: it indexes the byte offset of
 * each line of a stub file, and gtitle then seeks to one of those lines to make it the current
 * title. Most of the commands then echo their line to the annotation save file.
 */
#include "graphs/graph_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/switches.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "series/series_state.h"

namespace graphs {

// The stub file opened by gtfile, left open so gtitle can seek into it; null after off or a failed
// open.
std::FILE* gtfile = nullptr;
// Entry k-1 is the byte offset where line k starts, and the last entry is where the last indexed
// line ends; for the bytes "ab\ncd\n" the table is 0, 3, 6, 6.
std::vector<std::int32_t> gtfileLineOffsets;
// Number of entries in the offset table; 0 until a gtfile succeeds, and gtitle accepts line
// numbers from 1 to this count less one.
std::int32_t gtfileLineCount = 0;
// Up to 80 characters plus the terminating NUL, filled by subtitlecmd.
char graphSubtitle[81] = {};
// 'y' by default, 'n' after legend off, otherwise the first letter of the word given; legendMode2
// takes the first letter of a second word.
char legendMode = 'y';
char legendMode2 = 'y';
// Values from vrange and hrange; only the first verticalRangeCount or horizontalRangeCount entries
// are in use.
float verticalRange[10] = {};
float horizontalRange[10] = {};
int verticalRangeCount = 0;
int horizontalRangeCount = 0;
// Becomes 'y' after tdates a or gdates a.
char userDates = 'n';
// 'i' or 'o', set by vaxlab.
char vaxLabelSide = 'i';

namespace {

void echoannsave(char mode) {
    // Every caller in this file passes 'a', so here only annSaveOn decides whether the line is
    // echoed.
    if (annSaveOn == 'y' || (mode == 'b' && saveOn == 'y')) echoline(0, mode, 0);
}

CommandStatus gtitleusage() {
    printout("\r\nUsage: gtitle <number>\r\n");
    return statusError;
}

void presentprintdates() {
    printout("Present print dates are %7.3f %7.3f\r\n", printDates[0], printDates[1]);
}

void presentgraphdates() {
    printout("Present graph dates are %7.3f %7.3f %7.3f\r\n", graphDates[0], graphDates[1],
             graphDates[2]);
}

// Trailing blanks and tabs off.
void trimright(char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = 0;
}

}  // namespace

void resetgraphsettings() {
    if (gtfile) std::fclose(gtfile);
    gtfile = nullptr;
    gtfileLineOffsets.clear();
    gtfileLineCount = 0;
    graphSubtitle[0] = 0;
    legendMode = 'y';
    legendMode2 = 'y';
    verticalRangeCount = horizontalRangeCount = 0;
    for (int i = 0; i < 10; ++i) verticalRange[i] = horizontalRange[i] = 0;
    userDates = 'n';
    vaxLabelSide = 'i';
}

CommandStatus gtfilecmd(std::FILE* in) {
    char token[commandBufferSize];
    const int cls = readfilename(token, in, fileNameSize);
    auto usage = [] {
        printout("\r\nUsage: gtfile <stubfile||off>\r\n");
        return statusError;
    };
    if (cls != wordToken && cls != quotedToken) return usage();
    if (gtfile) std::fclose(gtfile);
    gtfile = nullptr;
    // Only an unquoted off turns the stub file off; a quoted "off" is opened as a file name.
    if (cls == wordToken && std::strcmp(token, "off") == 0) {
        gtfileLineOffsets.clear();
        gtfileLineCount = 0;
        return statusDone;
    }
    gtfile = platform::openFile(token, "rb");
    if (gtfile == nullptr) return usage();  // the table stays; gtitle then finds no file
    // The table holds at most maxTitleLines entries: lines 1..maxTitleLines-1 and the end of
    // the last line indexed.
    gtfileLineOffsets.assign(maxTitleLines, 0);
    gtfileLineCount = 1;
    std::int32_t count = 0, endOfLast = 0;
    bool capped = false;
    unsigned char block[512];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, gtfile)) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            // After the increment, count is the offset just past byte i.
            ++count;
            if (block[i] != '\n' || capped) continue;
            if (gtfileLineCount < maxTitleLines - 1) {
                gtfileLineOffsets[gtfileLineCount++] = count;
            } else {
                endOfLast = count;  // the end of the last line the table can hold
                capped = true;
            }
        }
    }
    // The closing entry: the file size when not capped, so "ab\ncd\n" ends with offsets[3]=6 and
    // gtfileLineCount=4.
    gtfileLineOffsets[gtfileLineCount++] = capped ? endOfLast : count;
    return statusDone;
}

CommandStatus gtitlecmd(std::FILE* in) {
    // A zero count means no gtfile has succeeded yet.
    if (gtfileLineCount == 0) {
        printout("\r\nuse gtfile first\r\n");
        return gtitleusage();
    }
    char token[80];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls != numberToken) return gtitleusage();
    const long n = tokenint(token);
    if (n < 1 || n > gtfileLineCount - 1) return gtitleusage();
    bool print = false;
    cls = gettoken(token, in, 0, tokenSize);
    // An optional word beginning with p also prints the title.
    if (cls == wordToken && token[0] == 'p') print = true;
    else if (cls != lineEnd && cls != inputEnd) ungettoken();
    // Reached when a later gtfile failed to open: the earlier table remains, but there is no file
    // left to read.
    if (gtfile == nullptr) return gtitleusage();
    const std::int32_t start = gtfileLineOffsets[n - 1];
    long len = gtfileLineOffsets[n] - start - 1;
    if (len > 80) len = 80;
    if (len < 0) len = 0;
    char bytes[81] = {};
    std::size_t got = 0;
    if (std::fseek(gtfile, start, SEEK_SET) == 0)
        got = std::fread(bytes, 1, static_cast<std::size_t>(len), gtfile);
    std::size_t k = 0;
    for (; k < got; ++k) {
        const unsigned char ch = static_cast<unsigned char>(bytes[k]);
        // Copying stops at '#', CR, NUL or byte 255, so nothing after a '#' becomes part of the
        // title.
        if (ch == '#' || ch == '\r' || ch == 0 || ch == 255) break;
        currentTitle[k] = ch == '\t' ? ' ' : static_cast<char>(ch);
    }
    currentTitle[k] = 0;
    if (k > 1 && currentTitle[k - 1] == '\n') currentTitle[k - 1] = 0;
    trimright(currentTitle);
    if (print) printout("\r\nti %s\r\n", currentTitle);
    // commandBuffer is swapped for a ti line built from the unfiltered bytes, echoed, then
    // restored so the caller's line is unchanged; a line too long for the buffer is not saved.
    if (saveOn == 'y' || annSaveOn == 'y') {
        // The title goes to the save files as a title command.
        const std::string saved(commandBuffer);
        std::string line = "ti " + std::string(bytes, got) + "\n";
        if (line.size() < static_cast<std::size_t>(commandBufferSize)) {
            std::memcpy(commandBuffer, line.c_str(), line.size() + 1);
            echoline(0, 'b', '%');
            std::memcpy(commandBuffer, saved.c_str(), saved.size() + 1);
        }
    }
    return statusDone;
}

CommandStatus subtitlecmd(std::FILE* in) {
    // Leading blanks and tabs are skipped before the subtitle starts.
    int ch = chop(in);
    while (ch == ' ' || ch == '\t') ch = chop(in);
    std::size_t n = 0;
    // Reading stops at line end, input end, any negative value or either of the two control codes.
    // An 81st character makes the rest of the line be skipped, so graphSubtitle never holds more
    // than 80 characters.
    while (ch != '\n' && ch != -1 && ch != 18 && ch != 27 && ch >= 0) {
        if (n == 80) {
            skipline(in);
            break;
        }
        graphSubtitle[n++] = static_cast<char>(ch);
        ch = chop(in);
    }
    graphSubtitle[n] = 0;
    trimright(graphSubtitle);
    echoannsave('a');
    return statusDone;
}

CommandStatus legendcmd(std::FILE* in) {
    char token[80];
    // Reset on every call, so a bare legend turns the legend on and leaves legendMode2 as it was.
    legendMode = 'y';
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls != wordToken) {
        if (cls != lineEnd && cls != inputEnd) ungettoken();
        return statusDone;
    }
    legendMode = std::strcmp(token, "off") == 0 ? 'n' : token[0];
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) legendMode2 = token[0];
    else if (cls != lineEnd && cls != inputEnd) ungettoken();
    return statusDone;
}

CommandStatus rangecmd(std::FILE* in, char which) {
    float* values = which == 'v' ? verticalRange : horizontalRange;
    int& count = which == 'v' ? verticalRangeCount : horizontalRangeCount;
    char token[80];
    int cls = gettoken(token, in, 0, tokenSize);
    // A '-' token starts a negative number, so it is pushed back and readnumber reads the whole
    // value. count is updated after each value, and at most ten are read.
    if (cls == numberToken || cls == '-') {
        ungettoken();
        int n = 0;
        values[n++] = static_cast<float>(readnumber(in));
        count = n;
        while (n < 10) {
            cls = gettoken(token, in, 0, tokenSize);
            if (cls != numberToken && cls != '-') break;
            ungettoken();
            values[n++] = static_cast<float>(readnumber(in));
            count = n;
        }
    } else if (cls == wordToken && std::strcmp(token, "off") == 0) {
        // off sets the count to 0 but leaves the stored values in place.
        count = 0;
    } else {
        printout("\r\nError in vrange; see Help for plots.\r\n");
        return statusError;
    }
    echoannsave('a');
    return statusDone;
}

CommandStatus tdatescmd(std::FILE* in) {
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == lineEnd || cls == inputEnd) {
        presentprintdates();
        return statusDone;
    }
    // Any word beginning with 'a' hands the print dates back to automatic choice.
    if (cls == wordToken && token[0] == 'a') {
        printDatesSet = 'n';
        userDates = 'y';
        return statusDone;
    }
    if (cls != numberToken) {
        presentprintdates();
        return statusError;
    }
    // A number no date holds replaces neither date.
    float first = 0, last = 0;
    // Both dates are checked before either one is stored.
    if (!readdatenumber(token, first)) return statusError;
    const bool second = gettoken(token, in, 0, tokenSize) == numberToken;
    if (second && !readdatenumber(token, last)) return statusError;
    // With only one date given, the first date is still replaced before the error, and
    // printDatesSet keeps its old value.
    printDates[0] = first;
    printDateRange[0] = JexDate(printDates[0]);
    if (!second) {
        printout("\r\nNeed two dates.\r\n");
        return statusError;
    }
    printDates[1] = last;
    printDateRange[1] = JexDate(printDates[1]);
    echoannsave('a');
    printDatesSet = 'y';
    return statusDone;
}

CommandStatus gdatescmd(std::FILE* in) {
    char token[80];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == lineEnd || cls == inputEnd) {
        presentgraphdates();
        return statusDone;
    }
    if (cls == wordToken && token[0] == 'a') {
        graphDatesSet = 'n';
        userDates = 'y';
        return statusDone;
    }
    if (cls != numberToken) {
        presentgraphdates();
        return statusError;
    }
    // A number no date holds replaces none of the dates.
    float dates[3] = {0, 0, 0};
    if (!readdatenumber(token, dates[0])) return statusError;
    const bool second = gettoken(token, in, 0, tokenSize) == numberToken;
    if (second && !readdatenumber(token, dates[1])) return statusError;
    cls = second ? gettoken(token, in, 0, tokenSize) : 0;
    if (cls == numberToken && !readdatenumber(token, dates[2])) return statusError;
    graphDates[0] = dates[0];
    // graphDatesSet becomes 'y' as soon as the first date is stored, even when the missing second
    // date then gives an error.
    graphDatesSet = 'y';
    if (!second) {
        printout("\r\nNeed at least two dates.\r\n");
        return statusError;
    }
    graphDates[1] = dates[1];
    if (cls == numberToken) {
        graphDates[2] = dates[2];
        // Keeps graphDates[1] no later than graphDates[2]: given a second date of 30 and a third
        // of 20, they are swapped to 20 and 30.
        if (graphDates[2] < graphDates[1]) std::swap(graphDates[1], graphDates[2]);
    } else {
        if (cls != lineEnd && cls != inputEnd) ungettoken();
        // With two dates, the third takes the value of the second.
        graphDates[2] = graphDates[1];
    }
    echoannsave('a');
    return statusDone;
}

CommandStatus vaxlabcmd(std::FILE* in) {
    char token[80];
    // A missing or non-word argument prints the usage but still returns statusDone.
    if (gettoken(token, in, 0, tokenSize) != wordToken) {
        printout("Usage: vaxlab <in | out>\r\n");
        return statusDone;
    }
    auto lower = [&](int i) { return std::tolower(static_cast<unsigned char>(token[i])); };
    // The match is a case-insensitive prefix, so IN or inner select 'i' and Outer selects 'o'; a
    // single-letter word matches neither.
    if (lower(0) == 'i' && lower(1) == 'n') vaxLabelSide = 'i';
    else if (lower(0) == 'o' && lower(1) == 'u' && lower(2) == 't') vaxLabelSide = 'o';
    else {
        printout("Usage: vaxlab <in | out>\r\n");
        return statusError;
    }
    echoannsave('a');
    return statusDone;
}

}  // namespace graphs
