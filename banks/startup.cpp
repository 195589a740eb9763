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
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/platform.h"
#include "interp/print_settings.h"

int (*startupEditorCommand)(std::FILE* in) = nullptr;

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
    char token[78];
    int cls;
    do {
        cls = gettoken(token, file, 0, 78);
        if (cls == inputEnd || cls == abortToken) return 101;
    } while (cls != ';');
    cls = gettoken(token, file, 0, 78);
    if (cls == wordToken || cls == numberToken) {
        std::snprintf(buf, 78, "%s", token);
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

// The entries of an open jex.cfg, and what they set up; 0, -1 after an entry was refused,
// or startupWorkspaceInUse.
int readcfgfile(std::FILE* cfg) {
    int result = 0;

    char value[entrySize] = "";
    // 1: the workspace stem.
    std::string wsStem = "ws";
    if (readcfgentry(value, cfg) == 0 && value[0]) wsStem = stemof(value);
    // 2 (not used), 3: bank a.
    readcfgentry(value, cfg);
    std::string bankStem;
    char bankKind = 0;
    bool badKind = false;
    if (readcfgentry(value, cfg) == 0 && value[0]) {
        bankStem = stemof(value);
        const char* dot = std::strchr(value, '.');
        std::string ext = dot ? dot + 1 : "";
        while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t')) ext.pop_back();
        if (ext.empty() || ext == "bnk") bankKind = 'w';
        else if (ext == "cbk") bankKind = 'c';
        else if (ext == "hbk") bankKind = 'h';
        else if (ext == "vam") bankKind = 'v';
        else if (ext == "dfr") bankKind = 'd';
        else {
            printout("Unrecognized bank type %s", ext.c_str());
            badKind = true;
            result = -1;
        }
    }
    // 4, 5, 6: not used.
    for (int k = 0; k < 3; ++k) readcfgentry(value, cfg);
    // 7: the default dates.
    float first = fdate1, middle = fdate1 + 20, last = fdate2;
    bool haveDates = false;
    if (readcfgentry(value, cfg) == 0 && isnumbertext(value)) {
        haveDates = true;
        first = static_cast<float>(std::strtod(value, nullptr));
        char token[entrySize];
        int cls = gettoken(token, cfg, 0, 78);
        middle = cls == numberToken ? static_cast<float>(std::strtod(token, nullptr)) : first + 20;
        if (cls == numberToken) cls = gettoken(token, cfg, 0, 78);
        last = cls == numberToken ? static_cast<float>(std::strtod(token, nullptr)) : middle;
        if (cls == lineEnd || cls == inputEnd) ungettoken();
    }
    currentFrequency = fdate1Date.frequency;
    // 8: the base year, and the check of the dates.
    if (readcfgentry(value, cfg) == 0 && isnumbertext(value))
        wsBaseYear = static_cast<std::int16_t>(std::atoi(value));
    if (haveDates && (wsBaseYear > first || middle < first || last < middle)) {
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
    // The default date ranges: the print dates (first, last), the regression limits and
    // the graph dates (first, middle, last) and the f dates (first, last). The switches
    // that say the print and graph dates were set by their commands stay as they are.
    if (haveDates) {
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
    // 9: the first month; 10: the maximum number of observations.
    if (readcfgentry(value, cfg) == 0 && isnumbertext(value)) {
        wsFirstMonth = static_cast<std::int16_t>(std::atoi(value));
        cfgFirstMonth = wsFirstMonth;
    }
    if (readcfgentry(value, cfg) == 0 && isnumbertext(value)) {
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
    // The workspace bank, new and empty.
    delete workspaceBank;
    setWorkspaceBank(new JexBank(wsStem.c_str(), "New", wsBaseYear, wsMaxObs, cfgFirstMonth));
    if (!workspaceBank->isOpen() && workspaceBank->inUse()) {
        // Another session writes this folder's workspace: nothing here may touch it.
        printout("Error:  the workspace of this folder is in use by another session of Jex7.\n");
        return startupWorkspaceInUse;
    }
    if (!workspaceBank->isOpen()) {
        printout("Error:  Cannot open workspace bank.\n");
        printout("If the bank exists already, make sure that you have write access.\n");
    }
    wsSeriesCount = 0;
    wsStartDate = JexDate(wsBaseYear, static_cast<std::uint8_t>(cfgFirstMonth), 1, 13);

    // Bank a: the bank there before is closed first.
    if (bankKind != 0 || badKind) {
        if (bankSlots[0]) {
            delete bankSlots[0];
            bankSlots[0] = nullptr;
            if (defaultVamBank == 0) defaultVamBank = -1;
            --assignedBankCount;
        }
        bankTypes[0] = ' ';
    }
    if (bankKind != 0) {
        // A directory of forecasts reads its listing from dirfor.dat, as the dfr command does
        // when no other listing file is named.
        DataBank* bank = bankkindavailable(bankKind) ? openbank(bankKind, bankStem.c_str(), "dirfor.dat")
                                                     : nullptr;
        if (!bank) {
            const char* word = bankKind == 'c' ? "compressed" : bankKind == 'h' ? "hashed"
                             : bankKind == 'v' ? "Vam" : "directory-of-forecasts";
            printout("\nError:  %s banks are not available in this version.\n", word);
        }
        if (bank && bank->isOpen()) {
            bankSlots[0] = bank;
            bankTypes[0] = bankKind;
            defaultBankPath = bankStem;
            ++assignedBankCount;
            printout("%s\n", bank->title());
        } else {
            delete bank;
            printout("Unable to open %s as assigned bank.  Continuing.\n", bankStem.c_str());
        }
    }

    // 11: the add file to run at start.
    if (readcfgentry(value, cfg) == 0 && value[0]) {
        if (std::strncmp(value, "ad", 2) == 0) {
            simpleadd(cfg);
        } else if (std::strncmp(value, "ed", 2) == 0) {
            if (startupEditorCommand) startupEditorCommand(cfg);
        } else {
            printout("Warning:  Error on last line of jex.cfg.\n");
            printout("The proper syntax, to run a file called \"init.add,\" is\n");
            printout("\tadd init.add\n\n");
        }
    }
    return result;
}

}  // namespace

int readstartupcfg(int) {
    std::FILE* cfg = std::fopen("jex.cfg", "r");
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
