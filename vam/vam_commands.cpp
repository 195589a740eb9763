/*
 * Vam bank commands that read their arguments from the command stream, check them against the
 * bank, and pass the work to VamFile methods, turning the results into a command status with
 * asstatus. Each handler takes the bank through vamof and refuses when it gives no Vam bank. After
 * an error the rest of the input line is dropped, so the next command starts on a new line.
 * BankChange ties a command's run to a VamChange on the bank's journal, created only when the bank
 * has one.
 */
#include "vam/vam_commands.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/dispatch_table.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "vam/data_entry.h"
#include "vam/pmatrix.h"
#include "vam/vamfile.h"
#include "vam/vamjournal.h"

namespace {

CommandStatus loadusage(std::FILE* in, int cls) {
    printout("Usage: load <name> <view> <line>\r\n");
    printout("where name is name of vector or matrix\r\n");
    printout("      view is r, c or y  if name is a matrix\r\n");
    printout("      line is row, column, or year, if a matrix\r\n");
    droprest(in, cls);
    return statusError;
}

}  // namespace

CommandStatus loadcommand(DataBank* bank, std::FILE* in) {
    VamFile* vam = vamof(bank);
    char name[tokenSize];
    int cls = gettoken(name, in, 0, tokenSize);
    if (cls != wordToken || !vam) return loadusage(in, cls);
    const int i = vam->findser(name);
    if (i < 0) {
        droprest(in, 0);
        return statusError;
    }
    char view = 'x';
    float line = 0;
    if (vam->rowsOf(i) > 1 && vam->columnsOf(i) > 1) {
        char token[tokenSize];
        cls = gettoken(token, in, 0, tokenSize);
        if (cls != wordToken || (token[0] != 'r' && token[0] != 'c' && token[0] != 'y'))
            return loadusage(in, cls);
        view = token[0];
        cls = gettoken(token, in, 1, tokenSize);
        if (cls != numberToken) return loadusage(in, cls);
        if (!readviewline(token, view, line)) {
            droprest(in, cls);
            return statusError;
        }
    }
    // The bank's own name for element i is passed, not the typed one.
    return asstatus(vam->loadcmd(vam->nameOf(i), view, line));
}

CommandStatus setveclag(DataBank* bank, std::FILE* in) {
    VamFile* vam = vamof(bank);
    auto usage = [&](int cls) {
        printout("\nUsage:  setveclag <vector> <# lags>\n");
        droprest(in, cls);
        return statusError;
    };
    char name[tokenSize];
    int cls = gettoken(name, in, 0, tokenSize);
    if ((cls != wordToken && cls != quotedToken) || !vam) return usage(cls);
    const int i = vam->findser(name);
    if (i < 0) {
        printout("Incorrect vector name in setveclag:  %s\n", name);
        return usage(0);
    }
    if (vam->typeOf(i) != 'v' && vam->typeOf(i) != 'l') {
        printout("\nError:  invalid vector \"%s\" in setveclag.  A vector must be specified.\n",
                 name);
        return usage(0);
    }
    char token[tokenSize];
    cls = gettoken(token, in, 0, tokenSize);
    if (cls == lineEnd || cls == inputEnd) {
        printout(" Vector lags for %s:  %d.\n", name, vam->lagsOf(i));
        return statusDone;
    }
    // A whole number 0..20, by its value (1e1 is 10); 2.5 is refused.
    char* end = nullptr;
    // Example: "1e1" gives 10 and passes. "2.5" fails because 2 differs from 2.5, "21" fails the
    // range, and "3x" fails the end check.
    const double v = cls == numberToken ? textvalue(token, &end) : -1;
    const long lags = v >= 0 && v <= 20 ? static_cast<long>(v) : -1;
    if (cls != numberToken || (end && *end) || lags < 0 || static_cast<double>(lags) != v) {
        printout("\nError:  invalid number of lags in setveclag.\n");
        return usage(cls);
    }
    // Anything after the number on the line is dropped.
    droprest(in, gettoken(token, in, 0, tokenSize));
    return asstatus(vam->setLag(i, static_cast<int>(lags)));
}

CommandStatus vtitlecmd(DataBank* bank, std::FILE* in) {
    VamFile* vam = vamof(bank);
    std::string text;
    int c = chop(in);
    while (c == ' ' || c == '\t') c = chop(in);
    bool ended = false;
    while (true) {
        // A newline, the end of input, a zero or either listed control code ends the title and
        // finishes the line. A '#' or reaching vamTitleSize - 1 characters also stops the title,
        // and the rest of the line is then skipped.
        if (c == '\n' || c == -1 || c == 0 || c == 27 || c == 18) {
            ended = true;
            break;
        }
        if (c == '#') break;
        text.push_back(static_cast<char>(c));
        if (text.size() == vamTitleSize - 1) break;
        c = chop(in);
    }
    if (!ended) skipline(in);
    if (!vam) return statusError;
    if (text.empty()) {
        const char* old = vam->vamTitle();
        // A title of only blanks counts as not yet set.
        if (std::strspn(old, " \t\r\n") == std::strlen(old)) {
            printout("No vam title specified yet.\r\n");
            printout("Usage: vtitle [string]\r\n");
            printout("   Or  runname [string]\r\n");
        } else {
            printout("The old vam title is:  %s\n", old);
        }
        return statusDone;
    }
    char title[vamTitleSize];
    std::snprintf(title, sizeof title, "%s", text.c_str());
    trimblanks(title);
    return asstatus(vam->setVamTitle(title));
}

CommandStatus pmfilegate(DataBank* bank, std::FILE* in) {
    VamFile* vam = vamof(bank);
    if (!vam) return statusError;
    return pmfilecmd(vam, in);
}

CommandStatus pmmodecmd(std::FILE* in, bool& advanced) {
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == wordToken) {
        // Any word starting with 'a' selects advanced mode; any other word selects simple.
        advanced = token[0] == 'a';
        return statusDone;
    }
    printout("Pmmode is \"%s\".\n", advanced ? "advanced" : "simple");
    // Without an argument the mode is printed. A token that is neither a word nor the end of the
    // line gives an error status.
    return (cls == lineEnd || cls == inputEnd) ? statusDone : statusError;
}

CommandStatus pmmodeinline(const dispatch::Call& call) {
    return pmmodecmd(call.in ? *call.in : nullptr, pmModeAdvanced);
}

BankChange::BankChange(DataBank* bank) {
    // Without a Vam bank or a journal, change_ stays empty and the destructor does nothing.
    if (VamFile* vam = vamof(bank); vam && vam->journal())
        change_ = std::make_unique<VamChange>(vam->journal());
}

BankChange::~BankChange() = default;
