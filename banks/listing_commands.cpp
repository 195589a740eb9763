// Listing and mode commands: lb, listnames, btitle, show, wsi, vammode, dfreq, wrindex,
// yearformat.
#include "banks/listing_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "banks/databank.h"
#include "banks/jexbank.h"
#include "banks/other_commands.h"
#include "banks/slots.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/strings.h"
#include "interp/tokens.h"
#include "platform/platform.h"

// Default frequency, set only by dfreqcmd to one of 0, 1, 2, 4, 6 or 12. It starts at 0, and
// resetlistingstate puts it back to 0.
char defaultFrequency = 0;
// Either 'y' or 'n', set by wrindexcmd. With 'y', the workspace index is rewritten as soon as
// wrindexcmd runs.
char writeIndexMode = 'y';
// Either '2', '3' or '4'. yearformatcmd falls back to '4' for any other input.
char yearFormat = '4';
// Filled only by btitlecmd for a lettered bank, in this order: base year, first month, max
// observations and series count. Each value is narrowed to 16 bits.
std::int16_t bankInfo[4] = {0, 0, 0, 0};

// Restores the four globals above to their starting values.
void resetlistingstate() {
    defaultFrequency = 0;
    writeIndexMode = 'y';
    yearFormat = '4';
    for (auto& v : bankInfo) v = 0;
}

namespace {

// Location code that means the workspace bank rather than a slot. It equals the index of letter
// 'w', so listnamescmd reads any word starting with 'w' as the workspace.
constexpr int workspaceLocation = 22;

// Leading and trailing blanks and control characters removed.
std::string cleantitle(const char* title) {
    // A null title is treated as empty. Junk is any byte up to and including blank (so tabs, CR
    // and LF), plus DEL. For example, "  Macro\r\n" becomes "Macro", and a title that is all junk
    // becomes empty.
    std::string t = title ? title : "";
    auto junk = [](unsigned char c) { return c <= ' ' || c == 127; };
    std::size_t b = 0;
    while (b < t.size() && junk(static_cast<unsigned char>(t[b]))) ++b;
    std::size_t e = t.size();
    while (e > b && junk(static_cast<unsigned char>(t[e - 1]))) --e;
    return t.substr(b, e - b);
}

}  // namespace

// Gives the three-letter word for the Type column of listbankscmd. Any other kind, including the
// free marker ' ', gives an empty string.
const char* banktypeword(char kind) {
    switch (kind) {
    case 'w': return "bnk";
    case 'c': return "cbk";
    case 'h': return "hbk";
    case 'v': return "vam";
    case 'd': return "dfr";
    default: return "";
    }
}

// Case-insensitive comparison that is true when a orders after b. Used with std::sort, it gives a
// descending order that ignores case.
bool comparetextdescending(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) > 0;
}

// A maxObs of zero or less marks a compressed bank. Then base year and first month are skipped,
// and "Compressed." is printed without a newline, so "Contains N series." follows on the same
// line.
void showbanktitle(const char* title, int baseYear, int firstMonth, int maxObs, int count) {
    printout("Title: %s\n", title ? title : "");
    if (maxObs <= 0) {
        printout("\r\nCompressed.  ");
    } else {
        printout("Base year %d; first month covered %d.\n", baseYear, firstMonth);
        printout("Max observations per series %d.\n", maxObs);
    }
    printout("Contains %d series.\n", count);
}

CommandStatus listbankscmd(std::FILE*) {
    // Singular or plural wording depending on the count.
    if (assignedBankCount == 1) printout(" There currently is %d assigned bank.\r\n", assignedBankCount);
    else printout(" There currently are %d assigned banks.\r\n", assignedBankCount);
    // Visits every slot. Slots with no bank or type ' ' are skipped, and the bank letter is 'a'
    // plus the slot index.
    for (int s = 0; s < bankSlotCount; ++s) {
        DataBank* bank = bankSlots[s];
        if (!bank || bankTypes[s] == ' ') continue;
        // Trimmed title. An empty result is shown as "Untitled".
        std::string title = cleantitle(bank->title());
        if (title.empty()) title = "Untitled";
        printout("Bank %c: \"%s,\" %s, Type: %-4s\r\n", 'a' + s, title.c_str(), bank->dataPath(),
                 banktypeword(bankTypes[s]));
    }
    return statusDone;
}

// Returns -1 when the location is neither the workspace code nor an assigned slot in 0..25, or
// when the bank is null. Otherwise it fills the list and returns 0. The pattern is copied into an
// 80-byte buffer, so at most 79 characters reach collectser.
int collectnames(std::vector<std::string>& list, const std::string& options, const char* pattern,
                 int location) {
    list.clear();
    char cut[80];
    std::snprintf(cut, sizeof cut, "%s", pattern ? pattern : "");
    DataBank* bank = nullptr;
    if (location == workspaceLocation) {
        bank = workspaceBank;
    } else {
        if (location < 0 || location > 25 || bankTypes[location] == ' ') return -1;
        bank = bankSlots[location];
    }
    if (!bank) return -1;
    // A Vam bank lists its own element names through the same operation; its companion
    // bank's names are not reachable from here.
    bank->collectser(list, cut, 0);
    // 's' sorts in std::string order, which is byte-wise and case-sensitive. 's' together with 'r'
    // sorts in reverse. 'r' alone keeps the order collectser produced.
    const bool sort = options.find('s') != std::string::npos;
    const bool reverse = options.find('r') != std::string::npos;
    if (sort && reverse) std::sort(list.begin(), list.end(), std::greater<>());
    else if (sort) std::sort(list.begin(), list.end());
    return 0;
}

// Parses one or more "-letters" option groups, then a location, then the rest of the line as the
// wildcard. With a nonzero columns, names are printed five to a row.
CommandStatus listnamescmd(std::FILE* in, int columns) {
    char token[tokenSize];
    std::string options;
    std::string root;
    int cls = gettoken(token, in, 0, tokenSize);
    // Each '-' starts a new option group. For example, "listnames -s -l v a" yields options "sl",
    // root "v" and bank a.
    while (cls == '-') {
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != wordToken) {
            printout("Error:  in listnames command, option is not recognized.\n");
            if (!endclass(cls)) skipline(in);
            return statusError;
        }
        // Every letter must be one of g, l, r, s and v. One bad letter rejects the whole command.
        for (const char* p = token; *p; ++p) {
            if (!std::strchr("glrsv", *p)) {
                printout("Error:  in listnames command, option is not recognized.\n");
                skipline(in);
                return statusError;
            }
        }
        options += token;
        // An 'l' anywhere in the group consumes the next token, which must be a word or a quoted
        // string, as the root name.
        if (std::strchr(token, 'l')) {
            cls = gettoken(token, in, 0, tokenSize);
            if (cls != wordToken && cls != quotedToken) {
                printout("Error:  'l' option given, and so a valid root name is required in listnames routine.\r\n");
                if (!endclass(cls)) skipline(in);
                return statusError;
            }
            root = token;
        }
        cls = gettoken(token, in, 0, tokenSize);
    }
    int location = -1;
    // Only the first character of a word is looked at, so "abc" means bank a. The number 0 also
    // selects bank a.
    if (cls == wordToken && token[0] == 'w') location = workspaceLocation;
    else if (cls == numberToken && std::strcmp(token, "0") == 0) location = 0;
    else if (cls == wordToken && token[0] >= 'a' && token[0] <= 'z') location = token[0] - 'a';
    if (location < 0) {
        printout("\r\nThe format is \r\n listnames <ws | location> [wildcard]\r\n");
        // The extra hint about 'a' to 'z' is printed when the token does not start with a letter
        // or when the line has already ended.
        if (!(token[0] >= 'a' && token[0] <= 'z') || endclass(cls))
            printout(" \r\n The bank must be between 'a' and 'z'\r\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    // The workspace needs no slot assignment.
    if (location != workspaceLocation && bankTypes[location] == ' ') {
        printout("No bank assigned to position %c.\r\n", 'a' + location);
        skipline(in);
        return statusError;
    }
    std::string pattern;
    // All remaining tokens up to the end of the line are joined with no separator. For example,
    // "gdp" and "*" give "gdp*". The result is cut to 79 characters to match collectnames.
    for (cls = gettoken(token, in, 0, tokenSize); !endclass(cls);
         cls = gettoken(token, in, 0, tokenSize))
        pattern += token;
    if (pattern.size() > 79) pattern.resize(79);

    std::vector<std::string> names;
    if (collectnames(names, options, pattern.c_str(), location) != 0) return statusError;

    // With 'l', nothing is printed. The names are merged into the string store as root1, root2,
    // and so on, so root "v" with names x and y stores v1=x and v2=y.
    if (options.find('l') != std::string::npos) {
        std::map<std::string, std::string> entries;
        for (std::size_t i = 0; i < names.size(); ++i)
            entries[root + std::to_string(i + 1)] = names[i];
        if (stringStore.merge(entries) != 0) {
            printout("Error:  when merging string lists in listnames routine.\r\n");
            return statusError;
        }
        return statusDone;
    }

    // When saving is on and a save file is open, the list goes to that file with "\n" line ends,
    // and a header is written only if there are names. Otherwise it goes to printout with "\r\n".
    const bool toFile = saveOn == 'y' && saveFile;
    if (toFile && !names.empty()) {
        if (location == workspaceLocation)
            std::fprintf(saveFile, "# Series names list for the workspace bank\n");
        else
            std::fprintf(saveFile, "\n# Series names list for assigned bank %c:  %s\n", 'a' + location,
                         bankSlots[location]->dataPath());
    }
    auto put = [&](const char* format, const char* text) {
        if (toFile) std::fprintf(saveFile, format, text);
        else printout(format, text);
    };
    auto lineend = [&]() { put("%s", toFile ? "\n" : "\r\n"); };
    int onLine = 0;
    // Escape stops the listing early. In column mode, names shorter than 15 characters are padded
    // to 15 and longer ones are written whole, with a line end after every fifth name.
    for (const std::string& name : names) {
        if (platform::escapePressed()) break;
        if (columns) {
            put(name.size() < 15 ? "%-15s" : "%s", name.c_str());
            if (++onLine == 5) {
                onLine = 0;
                lineend();
            }
        } else {
            put("%s", name.c_str());
            lineend();
        }
    }
    // The final line end closes a partly filled row. After a full row or a one-per-line listing,
    // it adds an empty line.
    lineend();
    return statusDone;
}

// "btitle w" shows the workspace title and can replace it. "btitle x" for a lettered bank shows
// that bank's title and fills bankInfo.
CommandStatus btitlecmd(std::FILE* in) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls != wordToken) {
        printout("Format is: btitle <a | w>\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    if (token[0] == 'w') {
        if (!workspaceBank) {
            printout("\nError:  no workspace bank.\n");
            skipline(in);
            return statusError;
        }
        showbanktitle(workspaceBank->title(), wsBaseYear, wsFirstMonth, workspaceBank->maxObs(),
                      workspaceBank->seriesCount());
        // Refreshes the shared workspace counts from the bank before the new title is read.
        wsMaxObs = static_cast<std::int16_t>(workspaceBank->maxObs());
        wsSeriesCount = static_cast<std::int16_t>(workspaceBank->seriesCount());
        std::string text;
        bool first = true;
        // Reads raw characters until newline, end of file (-1), 27, 18 or 0. The first character
        // after the token is dropped, and at most 80 are kept.
        for (;;) {
            const int c = chop(in);
            if (c == '\n' || c == -1 || c == 27 || c == 18 || c == 0) break;
            if (first) {
                first = false;
                continue;
            }
            if (text.size() < 80) text.push_back(static_cast<char>(c));
        }
        // The title changes only if more than one character was kept, so a bare "btitle w" leaves
        // it alone. A failed settitle is reported as an error.
        if (text.size() > 1 && !workspaceBank->settitle(text.c_str())) return statusError;
        return statusDone;
    }
    // The 'w' case is handled above, so slot 22 cannot be reached here.
    if (token[0] < 'a' || token[0] > 'z') {
        printout("Format is: btitle <a | w>\n");
        skipline(in);
        return statusError;
    }
    const int slot = token[0] - 'a';
    // The rest of the line is discarded before the bank is inspected.
    skipline(in);
    DataBank* bank = bankSlots[slot];
    if (!bank || bankTypes[slot] == ' ') {
        printout("Bank %d not assigned.\r\n", slot);
        return statusError;
    }
    // Vam banks are refused with both a printed warning and a message box.
    if (bankTypes[slot] == 'v') {
        printout("\nWarning:  the \"btitle\" command is for macro banks.  To see\n");
        printout("the title of a Vam file, or to set the title of the default\n");
        printout("Vam file, use the \"vtitle\" command instead.\n\n");
        platform::current().messageBox("Warning:  Problem with \"btitle\" usage.", "Warning",
                                       platform::Buttons::Ok);
        return statusError;
    }
    // Compressed, hashed and forecast banks cover whole years from their first month 1;
    // a workspace-format bank has its own first month.
    const int firstMonth = bankTypes[slot] == 'w' ? bank->firstMonth() : 1;
    // The series count is narrowed when stored here, but the full value is passed to
    // showbanktitle.
    bankInfo[0] = static_cast<std::int16_t>(bank->baseyear());
    bankInfo[1] = static_cast<std::int16_t>(firstMonth);
    bankInfo[2] = static_cast<std::int16_t>(bank->maxObs());
    bankInfo[3] = static_cast<std::int16_t>(bank->seriesCount());
    showbanktitle(bank->title(), bankInfo[0], bankInfo[1], bankInfo[2], bank->seriesCount());
    return statusDone;
}

// The token buffer holds at most 32 characters. "b.x" selects slot 1 and element "x". A name
// without a prefix uses the default Vam bank, or slot 0 when there is none.
CommandStatus showcmd(std::FILE* in) {
    char token[33];
    const int cls = gettoken(token, in, 0, 33);
    if (cls != wordToken) {
        printout("No vector or matrix name in show command.\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    int slot;
    const char* element = token;
    if (token[0] && token[1] == '.') {
        slot = token[0] - 'a';
        element = token + 2;
    } else {
        slot = defaultVamBank >= 0 ? defaultVamBank : 0;
    }
    // A prefix that is not a lowercase letter, such as "1.x", gives a slot outside the range and
    // is rejected before bankSlots is indexed.
    if (slot < 0 || slot >= bankSlotCount) {
        printout("Bank designation out of range. Use a. through v. \n");
        return statusError;
    }
    if (!bankSlots[slot] || bankTypes[slot] == ' ') {
        printout("Bank %c not assigned.\n", 'a' + slot);
        return statusError;
    }
    if (bankTypes[slot] != 'v') {
        printout("The show command can be used only with Vam banks.\n");
        return statusError;
    }
    // The bank's show method reads any further input itself, and asstatus converts its result.
    return asstatus(bankSlots[slot]->show(element, slot, in));
}

CommandStatus wsicmd(std::FILE*) {
    if (!workspaceBank) {
        printout("\nError:  no workspace bank.\n");
        return statusError;
    }
    workspaceBank->info(0);
    return statusDone;
}

// A word starting with 'a' or 's' sets the mode silently. Any other input prints the current mode
// and the usage. Only a stray token counts as an error, so a bare "vammode" returns statusDone.
CommandStatus vammodecmd(std::FILE* in) {
    char token[21];
    const int cls = gettoken(token, in, 0, 21);
    CommandStatus result = statusDone;
    if (cls == wordToken && (token[0] == 'a' || token[0] == 's')) {
        vamMode = token[0];
        return statusDone;
    }
    if (!endclass(cls)) {
        result = statusError;
        skipline(in);
    }
    printout(vamMode == 's' ? "vammode is now s(imple).\r\n" : "vammode is now a(dvanced).\r\n");
    printout("Usage is\n  vammode  <s|a>\n");
    printout("Setting vammode to 'a' allows a corresponding macro databank\n"
             "to be loaded with a vam data bank.  If vammode is 's', then\n"
             "only the vam bank will be loaded with the \"vam\" command.\n");
    return result;
}

// A number must be exactly one of 0, 1, 2, 4, 6 or 12. A number that readintoftext cannot parse
// fails with no message. A bare "dfreq" prints the current value, and any other token is an error.
CommandStatus dfreqcmd(std::FILE* in) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        int n = 0;
        if (!readintoftext(token, n)) return statusError;
        if (n == 0 || n == 1 || n == 2 || n == 4 || n == 6 || n == 12) {
            defaultFrequency = static_cast<char>(n);
            return statusDone;
        }
        printout("\n.incorrect frequency %d\n", n);
        return statusError;
    }
    if (endclass(cls)) {
        printout("\ndefault frequncy: %d\n", defaultFrequency);
        return statusDone;
    }
    printout("\ndfreq format: dfreq [0|1|2|4|6|12]\n");
    skipline(in);
    return statusError;
}

CommandStatus wrindexcmd(std::FILE* in) {
    char token[tokenSize];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls != wordToken) {
        printout("\r\nFormat is \r\n wri <y | n>\r\n");
        if (!endclass(cls)) skipline(in);
        return statusError;
    }
    // Only the exact word "n" turns writing off. Any other word, such as "no", means 'y' and
    // writes the workspace index at once if a workspace bank exists.
    if (std::strcmp(token, "n") == 0) {
        writeIndexMode = 'n';
    } else {
        writeIndexMode = 'y';
        if (workspaceBank) workspaceBank->writeIndex();
    }
    if (writeIndexMode == 'y') {
        printout("\r\nThe index of the work-space bank will be written whenever a variable is added.\r\n");
    } else {
        printout("\r\nCaution: the ws.ind file is NOT being written when a variable is added.\r\n");
        printout("It will be written if you do \"q\" or \"wri y\".\r\n");
    }
    return statusDone;
}

// Clearing token[0] first means an empty token cannot match. Only the first character of a single
// token is examined, and every outcome returns statusDone.
CommandStatus yearformatcmd(std::FILE* in) {
    char token[tokenSize];
    token[0] = 0;
    const int cls = gettoken(token, in, 0, tokenSize);
    yearFormat = (!endclass(cls) && (token[0] == '2' || token[0] == '3')) ? token[0] : '4';
    return statusDone;
}
