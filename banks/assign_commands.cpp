// Bank assignment commands: bank, wsbank, zap, close, dvam; and findmode.
#include <cstring>
#include <filesystem>
#include <string>

#include "banks/commands.h"
#include "banks/jexbank.h"
#include "banks/openbank.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"

namespace {

// Gives the command word for a bank kind letter, for the message that the command is unavailable;
// any letter other than c, h, d or v gives "bank".
const char* kindword(char kind) {
    switch (kind) {
    case 'c': return "cbk";
    case 'h': return "hbk";
    case 'd': return "dfr";
    case 'v': return "vam";
    default: return "bank";
    }
}

// Sets the workspace calendar globals, each narrowed to the width of its global. The start date is
// day 1 of the first month of the base year.
void setcalendar(int baseYear, int firstMonth, int maxObs) {
    wsBaseYear = static_cast<std::int16_t>(baseYear);
    wsFirstMonth = static_cast<std::int16_t>(firstMonth);
    wsMaxObs = static_cast<std::int16_t>(maxObs);
    wsStartDate = JexDate(static_cast<std::int16_t>(baseYear), static_cast<std::uint8_t>(firstMonth),
                          1, 13);
}

}  // namespace

// Reads a file stem, an optional slot letter and, for kind 'd', the name of a listing file. It
// then releases the slot, opens a bank of the given kind on the stem and records it in the slot
// tables. Without a letter the bank goes to slot 0 (bank a).
CommandStatus bankcmd(std::FILE* in, char kind) {
    if (!bankkindavailable(kind)) {
        printout("\nError:  the %s command is not available in this version.\n", kindword(kind));
        droprest(in, lastTokenClass);
        return statusError;
    }
    char stem[fileNameSize];
    int cls = readfilename(stem, in, sizeof stem);
    if (cls != wordToken && cls != quotedToken) {
        printout("Format is \r\nbank <filename>\n");
        droprest(in, cls);
        return statusError;
    }
    char token[tokenSize];
    int slot = 0;
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) {
        // Only the first character counts, so "bank data cx" gives slot 2, the same as "c". An
        // upper-case letter gives a negative slot and is refused. The number printed is this
        // computed slot, not the letter typed.
        slot = token[0] - 'a';
        if (slot < 0 || slot >= bankSlotCount) {
            printout("Illegal bank number: %d\r\n", slot);
            skipline(in);
            return statusError;
        }
        skipline(in);
    }
    // A directory of forecasts takes the name of its listing file from the next line; any
    // token other than a word there (it is consumed either way) means dirfor.dat.
    std::string listing = "dirfor.dat";
    if (kind == 'd') {
        printout("\r\nPlease give name of Dirfor.dat file: ");
        char name[fileNameSize];
        if (readfilename(name, in, sizeof name) == wordToken) listing = name;
    }
    // The bank in the slot goes first; one that cannot go without losing what it holds stays.
    if (!closebankslot(slot)) return statusError;
    DataBank* bank = openbank(kind, stem, listing.c_str());
    if (!bank || !bank->isOpen()) {
        printout("Unable to open %s as assigned bank %c.  Continuing.\n", stem, 'a' + slot);
        delete bank;
        return statusError;
    }
    // The slot's bank, its kind and the count of assigned banks are kept together. Only slot 0
    // also sets the default bank path.
    bankSlots[slot] = bank;
    bankTypes[slot] = kind;
    ++assignedBankCount;
    if (slot == 0) defaultBankPath = stem;
    bank->info(static_cast<std::int16_t>(slot));
    if (annSaveOn == 'y') echoline(0, 'a', 0);
    return statusDone;
}

// Opens the existing pair stem.bnk/stem.ind read-write, or creates a new bank on the present
// calendar. The calendar used afterwards is read back from the bank (setcalendar below), not taken
// from the arguments given to the constructor.
CommandStatus wsbankcmd(std::FILE* in) {
    char stem[fileNameSize];
    int cls = readfilename(stem, in, sizeof stem);
    if (cls != wordToken && cls != quotedToken) {
        printout("Format is \r\nwsbank <filename>\n");
        droprest(in, cls);
        return statusError;
    }
    // The present calendar, for a new bank.
    int baseYear = wsBaseYear, maxObs = wsMaxObs, firstMonth = wsFirstMonth;
    if (workspaceBank && workspaceBank->isOpen()) {
        baseYear = workspaceBank->baseyear();
        maxObs = workspaceBank->maxObs();
        firstMonth = workspaceBank->firstMonth();
    }
    const std::string data = std::string(stem) + ".bnk";
    const std::string index = std::string(stem) + ".ind";
    std::error_code ec;
    // Either file alone counts as an existing bank, so a lone .ind file is opened, never
    // overwritten.
    const bool exists = std::filesystem::exists(data, ec) || std::filesystem::exists(index, ec);
    JexBank* bank = nullptr;
    if (exists) {
        // A bank that is there but cannot be opened is reported and left as it is: it is
        // never replaced by a new empty one.
        bank = new JexBank(stem, "ReadWrite", 1965, 200, 1);
        if (!bank->isOpen()) {
            delete bank;
            printout("\nError:  %s cannot be opened as the workspace bank; it is left as it is.\n",
                     stem);
            printout("The workspace bank is unchanged.\n");
            return statusError;
        }
    } else {
        bank = new JexBank(stem, "New", baseYear, maxObs, firstMonth);
        if (!bank->isOpen()) {
            delete bank;
            printout("The workspace bank is unchanged.\n");
            return statusError;
        }
    }
    // The old workspace bank is deleted only once the new one is open. On every failure above, the
    // old workspace stays in place.
    delete workspaceBank;
    setWorkspaceBank(bank);
    setcalendar(bank->baseyear(), bank->firstMonth(), bank->maxObs());
    wsSeriesCount = static_cast<std::int16_t>(bank->seriesCount());
    // Only an existing bank has a title to show; a new one prints an empty title.
    printout("Title of workspace:%s\n", exists ? bank->title() : "");
    printout("Base year %d; first month covered %d\n", wsBaseYear, wsFirstMonth);
    printout("Max observations per series %d.\n", wsMaxObs);
    printout("Contains %d series.\n", wsSeriesCount);
    return statusDone;
}

// Replaces the workspace with a new empty bank named "ws". Up to three numbers may follow: base
// year, first month and maximum observations. Each number left out keeps the present value, so
// "zap 80" changes only the base year.
CommandStatus zapcmd(std::FILE* in) {
    long values[3] = {wsBaseYear, wsFirstMonth, wsMaxObs};
    if (workspaceBank && workspaceBank->isOpen()) {
        values[0] = workspaceBank->baseyear();
        values[1] = workspaceBank->firstMonth();
        values[2] = workspaceBank->maxObs();
    }
    char token[tokenSize];
    for (int k = 0; k < 3; ++k) {
        int cls = gettoken(token, in, 0, tokenSize);
        // A word or line end stops the list early. With "zap 75 x", values stay {75, month, obs}.
        if (cls != numberToken) break;  // the token that ends the list is dropped
        int v = 0;
        if (!readintoftext(token, v)) {
            printout("The workspace bank is unchanged.\n");
            return statusError;
        }
        values[k] = v;
    }
    // Both limits are checked before anything is created, so a rejected zap leaves the workspace
    // untouched.
    if (values[2] < 0 || values[2] > maxSeriesObs) {
        printout("\nError:  a workspace series may hold at most %d observations (%ld asked).\n",
                 maxSeriesObs, values[2]);
        printout("The workspace bank is unchanged.\n");
        return statusError;
    }
    if (values[1] < 1 || values[1] > 12) {
        printout("\nError:  the first month must lie between 1 and 12 (%ld given).\n", values[1]);
        printout("The workspace bank is unchanged.\n");
        return statusError;
    }
    // The cache setting of the old bank is read here and applied to the fresh one after the swap,
    // since the old bank is deleted in between.
    const bool cached = workspaceBank && workspaceBank->cacheOn();
    // The new bank is made before the old one is let go: when it cannot be created, the
    // command fails and the workspace stays as it was.
    auto* fresh = new JexBank("ws", "New", static_cast<int>(values[0]),
                              static_cast<int>(values[2]), static_cast<int>(values[1]));
    if (!fresh->isOpen()) {
        delete fresh;
        printout("The workspace bank is unchanged.\n");
        return statusError;
    }
    delete workspaceBank;
    setWorkspaceBank(fresh);
    // A year below 1900 is taken as one of the 1900s for the calendar globals: "zap 75 1 120"
    // records 1975. The bank itself is created with the 75 as given.
    setcalendar(static_cast<int>(values[0] < 1900 ? values[0] + 1900 : values[0]),
                static_cast<int>(values[1]), static_cast<int>(values[2]));
    wsSeriesCount = 0;
    workspaceBank->setCache(cached);
    return statusDone;
}

// Closes the banks named by single letters, such as "close a c", or every bank with "close all".
// For letters, each pass closes one slot and reads the next token. Line end returns the combined
// status; any other non-word refuses. The loop runs at most bankSlotCount passes.
CommandStatus closecmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls != wordToken) {
        printout("Usage: close <letter designating bank to be closed>\n");
        printout("Example:  close c\n");
        printout("Example:  close a b c\n");
        printout("Example:  close all\r\n");
        droprest(in, cls);
        return statusError;
    }
    auto refuse = [&](int lastClass) {
        printout("Error in \"close\" command:  %s.\n", token);
        printout("Returning...\r\n");
        pausebox("Warning!", "");
        droprest(in, lastClass);
        return statusError;
    };
    const bool all = std::strcmp(token, "all") == 0;
    // A word longer than one letter, such as "close ab", is refused unless it is "all".
    if (!all && std::strlen(token) > 1) return refuse(cls);
    int letter = all ? 'a' : token[0];
    CommandStatus status = statusDone;  // an error where a bank could not be closed
    for (int handled = 0; handled < bankSlotCount; ++handled) {
        if (letter < 'a' || letter > 'z') {
            printout("%c is an illegal bank designation.\n", letter);
            droprest(in, cls);
            return statusDone;
        }
        const int s = letter - 'a';
        // With "all", the walk from 'a' stops as soon as no assigned bank is left, or at the last
        // slot.
        if (all && assignedBankCount <= 0) break;
        // An empty slot is one with type ' ' and no bank. Naming one only prints a note and does
        // not turn the status into an error.
        if (bankTypes[s] == ' ' && !bankSlots[s]) {
            if (!all) printout("No bank %c assigned.\n", letter);
        } else if (!closebankslot(s)) {
            status = statusError;
        }
        if (all) {
            if (assignedBankCount <= 0 || s == bankSlotCount - 1) break;
            ++letter;
            continue;
        }
        cls = gettoken(token, in, 0, tokenSize);
        if (cls == lineEnd || cls == inputEnd) return status;
        if (cls != wordToken) return refuse(cls);
        letter = token[0];
    }
    return status;
}

// "dvam c" makes slot 2 the default Vam bank, but only if that slot was assigned as a Vam file.
// Without a letter, the present default is shown.
CommandStatus dvamcmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, 20);
    if (cls == wordToken) {
        const int s = token[0] - 'a';
        if (s < 0 || s >= bankSlotCount || bankTypes[s] != 'v') {
            printout("Error:  Bank %s has not been assigned to a Vam file.  \n"
                     "Use vam command before dvam.\n",
                     token);
            return statusError;
        }
        defaultVamBank = static_cast<signed char>(s);
        return statusDone;
    }
    // A negative default, or a default slot whose bank is gone, counts as none.
    if (defaultVamBank < 0 || !bankSlots[defaultVamBank]) {
        printout("No default Vam file currently is assigned.\n");
        printout("Usage: dvam <letter>\n");
    } else {
        printout("Default Vam file is %c: %s.\n", 'a' + defaultVamBank,
                 bankSlots[defaultVamBank]->dataPath());
        printout("To change default: \"dvam <letter>\".\n");
    }
    return statusDone;
}

// Only the first character of the word is tested, so "findmode auto" sets 'a'. Any other word
// reports the present mode and returns an error. No argument reports it with success. A non-word
// argument prints the usage and aborts.
CommandStatus findmodecmd(std::FILE* in) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    CommandStatus result = statusDone;
    if (cls == wordToken) {
        if (token[0] == 'a' || token[0] == 'm') {
            findMode = token[0];
            return statusDone;
        }
        result = statusError;
    } else if (cls != lineEnd && cls != inputEnd) {
        printout("Usage is\n  findmode  <m|a>\n");
        return statusAbort;
    }
    printout(findMode == 'a' ? "findmode is now a(utomatic).\r\n" : "findmode is now m(anual).\r\n");
    printout("Usage is\n  findmode  <m|a>\n");
    printout("Setting findmode to 'a' allows Jex7 to search sequentially\n"
             "through all open data banks, beginning with the workspace,\n"
             "to find a data series.  If vammode is 'm', then\n"
             "only the workspace, bank 'a', and the default vam bank\n"
             "will be searched.  In this case, a bank letter must be\n"
             "provided to access any other data bank.\n");
    return result;
}
