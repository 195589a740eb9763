// The reader of jex.cfg.
#include "banks/startup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "banks/jexbank.h"
#include "banks/openbank.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/printout.h"
#include "interp/addfile.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "interp/print_settings.h"

CommandStatus (*startupEditorCommand)(std::FILE* in) = nullptr;

namespace {

constexpr int entrySize = 80;

bool isnumbertext(const char* s) {
    if (!s || !*s) return false;
    char* end = nullptr;
    std::strtod(s, &end);
    return end != s;
}

std::string stemof(const char* value) {
    std::string s(value);
    std::size_t dot = s.find('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}

std::string datetext(float date) {
    char buf[JexDate::textSize];
    JexDate(date).print(buf, '4');
    return buf;
}

}  // namespace

int readcfgentry(char* buf, std::FILE* file) {
    if (!file) return -1;
    char token[tokenSize];
    int cls;
    do {
        cls = gettoken(token, file, 0, tokenSize);
        if (cls == inputEnd || cls == abortToken) return 101;
    } while (cls != ';');
    cls = gettoken(token, file, 0, tokenSize);
    if (cls == wordToken || cls == numberToken) {
        std::snprintf(buf, tokenSize, "%s", token);
        return 0;
    }
    if (cls == lineEnd) {
        buf[0] = 0;
        ungettoken();  // the end of the line ends the entry; the next skip reads it
        return 0;
    }
    if (cls == inputEnd || cls == abortToken) return 101;
    printout("Bad entry in jex.cfg file.\n");
    return -1;
}

namespace {

// What the entries of jex.cfg name, as far as it is kept from one entry to the next.
struct StartupConfig {
    std::string wsStem = "ws";
    std::string bankStem;
    char bankKind = 0;  // bank a's kind; 0: none named
};

// One entry of jex.cfg: a value refused ("Bad entry in jex.cfg file.") fails the run, which
// goes on with the setting as it was.
int readentry(char* buf, std::FILE* cfg) {
    const int rc = readcfgentry(buf, cfg);
    if (rc == -1) noteerror();
    return rc;
}

// Entries 2 (not used) and 3: bank a, its kind by its extension. False for an extension
// of no kind: the reading ends there.
bool readbankentry(std::FILE* cfg, StartupConfig& c) {
    char value[entrySize] = "";
    readentry(value, cfg);
    if (readentry(value, cfg) != 0 || !value[0]) return true;
    c.bankStem = stemof(value);
    const char* dot = std::strchr(value, '.');
    std::string ext = dot ? dot + 1 : "";
    while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t')) ext.pop_back();
    if (ext.empty() || ext == "bnk") c.bankKind = 'w';
    else if (ext == "cbk") c.bankKind = 'c';
    else if (ext == "hbk") c.bankKind = 'h';
    else if (ext == "vam") c.bankKind = 'v';
    else if (ext == "dfr") c.bankKind = 'd';
    else {
        printout("Unrecognized bank type %s", ext.c_str());
        noteerror();
        return false;
    }
    return true;
}

// Entries 7 and 8: the default dates (first, middle, last) and the base year. Dates out of
// order are put in order with a message; the print dates (first, last), the regression
// limits and the graph dates (first, middle, last) and the f dates (first, last) take them.
// The switches that say the print and graph dates were set by their commands stay as they
// are.
void readdefaultdates(std::FILE* cfg) {
    char value[entrySize] = "";
    float first = fdate1, middle = fdate1 + 20, last = fdate2;
    bool haveDates = false;
    if (readentry(value, cfg) == 0 && isnumbertext(value)) {
        haveDates = true;
        first = static_cast<float>(std::strtod(value, nullptr));
        char token[entrySize];
        int cls = gettoken(token, cfg, 0, tokenSize);
        middle = cls == numberToken ? static_cast<float>(std::strtod(token, nullptr)) : first + 20;
        if (cls == numberToken) cls = gettoken(token, cfg, 0, tokenSize);
        last = cls == numberToken ? static_cast<float>(std::strtod(token, nullptr)) : middle;
        if (cls == lineEnd || cls == inputEnd) ungettoken();
    }
    currentFrequency = fdate1Date.frequency;
    if (readentry(value, cfg) == 0 && isnumbertext(value))
        wsBaseYear = static_cast<std::int16_t>(std::atoi(value));
    if (!haveDates) return;
    if (wsBaseYear > first || middle < first || last < middle) {
        printout("\nError:  Illegal dates.\n");
        printout("Dates must be in ascending order.\n");
        printout("Specified dates are:  base year (%d), first (%s),middle (%s), last (%s).\n",
                 wsBaseYear, datetext(first).c_str(), datetext(middle).c_str(),
                 datetext(last).c_str());
        if (first < wsBaseYear) first = wsBaseYear + (first - std::floor(first));
        if (middle < first) middle = first;
        if (last < middle) last = middle;
        printout("Adjusted dates are:  base year (%d), first (%s),middle (%s), last (%s).\n",
                 wsBaseYear, datetext(first).c_str(), datetext(middle).c_str(),
                 datetext(last).c_str());
        pausebox("Error:  Illegal dates.", "");
    }
    printDates[0] = first;
    printDates[1] = last;
    printDateRange[0] = JexDate(first);
    printDateRange[1] = JexDate(last);
    fitStart = first;
    fitEnd = middle;
    testEnd = last;
    graphDates[0] = first;
    graphDates[1] = middle;
    graphDates[2] = last;
    fdate1 = first;
    fdate2 = last;
    fdate1Date = JexDate(first);
    fdate2Date = JexDate(last);
}

// Entries 9 and 10: the first month and the maximum number of observations.
void readworkspacesize(std::FILE* cfg) {
    char value[entrySize] = "";
    if (readentry(value, cfg) == 0 && isnumbertext(value)) {
        wsFirstMonth = static_cast<std::int16_t>(std::atoi(value));
        cfgFirstMonth = wsFirstMonth;
    }
    if (readentry(value, cfg) == 0 && isnumbertext(value)) {
        long obs = std::atol(value);
        if (obs > maxSeriesObs) {
            printout("\nError:  maximum number of observations assigned in jex.cfg (%ld) exceeds\n",
                     obs);
            printout("the maximum number allowed (%d).\n", maxSeriesObs);
            pausebox("Error:  maximum number of observations is too high.", "");
            obs = maxSeriesObs;
        }
        wsMaxObs = static_cast<std::int16_t>(obs);
    }
}

// The workspace bank, new and empty; false when another session writes this folder's
// workspace (nothing here may touch it then).
bool makeworkspace(const StartupConfig& c) {
    delete workspaceBank;
    setWorkspaceBank(new JexBank(c.wsStem.c_str(), "New", wsBaseYear, wsMaxObs, cfgFirstMonth));
    if (!workspaceBank->isOpen() && workspaceBank->inUse()) {
        printout("Error:  the workspace of this folder is in use by another session of Jex7.\n");
        return false;
    }
    if (!workspaceBank->isOpen()) {
        printout("Error:  Cannot open workspace bank.\n");
        printout("If the bank exists already, make sure that you have write access.\n");
    }
    wsSeriesCount = 0;
    wsStartDate = JexDate(wsBaseYear, static_cast<std::uint8_t>(cfgFirstMonth), 1, 13);
    return true;
}

// Bank a: the bank there before is closed first (one that cannot go without losing what it
// holds stays, and the bank of jex.cfg is not opened).
void openbanka(const StartupConfig& c) {
    if (c.bankKind == 0) return;
    const bool free = closebankslot(0);
    // A directory of forecasts reads its listing from dirfor.dat, as the dfr command does
    // when no other listing file is named.
    DataBank* bank = free && bankkindavailable(c.bankKind) ? openbank(c.bankKind, c.bankStem.c_str(), "dirfor.dat")
                                                           : nullptr;
    if (free && !bank) {
        const char* word = c.bankKind == 'c' ? "compressed" : c.bankKind == 'h' ? "hashed"
                         : c.bankKind == 'v' ? "Vam" : "directory-of-forecasts";
        printout("\nError:  %s banks are not available in this version.\n", word);
    }
    if (bank && bank->isOpen()) {
        bankSlots[0] = bank;
        bankTypes[0] = c.bankKind;
        defaultBankPath = c.bankStem;
        ++assignedBankCount;
        printout("%s\n", bank->title());
    } else {
        delete bank;
        printout("Unable to open %s as assigned bank.  Continuing.\n", c.bankStem.c_str());
        noteerror();  // the start goes on, and the run fails
    }
}

// Entry 11: the add file (or the editor) to run at start. An add file that stops at an
// error (one that cannot be opened, a line that is no command) fails the run as the add
// command does.
void runstartentry(std::FILE* cfg) {
    char value[entrySize] = "";
    if (readentry(value, cfg) != 0 || !value[0]) return;
    if (std::strncmp(value, "ad", 2) == 0) {
        if (simpleadd(cfg) == statusError) noteerror();
    } else if (std::strncmp(value, "ed", 2) == 0) {
        if (startupEditorCommand) startupEditorCommand(cfg);
    } else {
        printout("Warning:  Error on last line of jex.cfg.\n");
        printout("The proper syntax, to run a file called \"init.add,\" is\n");
        printout("\tadd init.add\n\n");
    }
}

// The entries of an open jex.cfg, in their order, each set up as it is read: 0, -1 when
// entry 3 names a bank of no known kind (nothing is made, no setting changed), or
// startupWorkspaceInUse.
int readcfgfile(std::FILE* cfg) {
    StartupConfig c;
    char value[entrySize] = "";
    if (readentry(value, cfg) == 0 && value[0]) c.wsStem = stemof(value);     // 1
    if (!readbankentry(cfg, c)) return -1;                                    // 2, 3
    for (int k = 0; k < 3; ++k) readentry(value, cfg);                        // 4 to 6: not used
    readdefaultdates(cfg);                                                    // 7, 8
    readworkspacesize(cfg);                                                   // 9, 10
    if (!makeworkspace(c)) return startupWorkspaceInUse;
    openbanka(c);
    runstartentry(cfg);                                                       // 11
    return 0;
}

}  // namespace

int readstartupcfg(int) {
    std::FILE* cfg = platform::openFile("jex.cfg", "r");
    if (!cfg) {
        printout("\nWarning:  Cannot open file \"%s\".\n", "jex.cfg");
        platform::current().messageBox("There must be a jex.cfg file in the starting directory.",
                                       "Fatal Error", platform::Buttons::Ok);
        return -1;
    }
    int result;
    {
        // The file's lines are not echoed, and a wsreset typed in the middle of a line
        // reads on after it.
        ReaderFromFile source(LineEcho::none);
        result = readcfgfile(cfg);
    }
    std::fclose(cfg);
    addPrint = 1;  // the echo of add-file lines is on after start-up and wsreset
    if (result == startupWorkspaceInUse) return result;
    if (platform::floatingPointFault()) {
        platform::clearFloatingPointStatus();
        pausebox("Error:  in jex.cfg processor.", "");
        return -1;
    }
    return result;
}
