#include "shell/start.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "banks/slots.h"
#include "banks/startup.h"
#include "core/printout.h"
#include "excel/excel.h"
#include "interp/command.h"
#include "interp/commandloop.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/switches.h"
#include "platform/home.h"
#include "platform/platform.h"
#include "shell/configdialog.h"
#include "forms/mainform.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "shell/shell_commands.h"
#include "views/editor.h"
#include "vam/groups.h"

namespace {

bool ended = false;
bool configFailed = false;

}  // namespace

const char* const terminalGreeting =
    "Type help for help and quit to leave; Ctrl-C is Escape (it stops a running command).\n\n";

bool startconfigfailed() { return configFailed; }

bool startsequence(bool atTerminal, const std::function<void()>& settingsRead) {
    ended = false;
    configFailed = false;
    // The help file is only looked for: its absence is said once, and the program goes on.
    Main.helpFilePath = platform::helpFilePath();
    if (!platform::fileExists(Main.helpFilePath))
        infobox(("Jex7 help file ((char*)" + Main.helpFilePath + ") not found.").c_str());
    loadsettings();
    if (settingsRead) settingsRead();
    startdirectorydialog();
    // A folder whose jex.cfg is missing or cannot be used (the start-directory dialog may
    // have moved to one that has it) is no workspace: its groups are read if it has any, and
    // groups.bin is written there only when a group is defined, so that quitting at once
    // leaves nothing behind. The empty file is made once jex.cfg has made the workspace.
    const bool haveConfig = platform::fileExists("jex.cfg");
    opengrouphome(false);
    pwdcmd();
    if (atTerminal) printout("%s", terminalGreeting);
    recordworkingdirectory();
    // An error shown while jex.cfg is read (a value refused and adjusted, a bank a that
    // cannot be opened, the start-up add file stopped) fails the run, which goes on.
    const unsigned long errorsBefore = errorsShown();
    const int cfg = readstartupcfg(0);
    if (cfg == startupWorkspaceInUse) return false;
    configFailed = cfg == -1 || errorsShown() > errorsBefore;
    if (cfg == -1) saycfgunused(haveConfig, workspaceBank == nullptr, true);
    else makegroupfile();
    return true;
}

void saycfgunused(bool haveConfig, bool workspaceKept, bool atStart) {
    // "Unrecognized bank type xyz" has no line end.
    if (linePending()) printout("\n");
    if (!haveConfig) {
        printout("Because the directory you selected has no jex.cfg file,\n");
        printout("you have no workspace or assigned banks.\n");
        printout(atStart ? "Unless you are up to something sophisticated, you probably should quit while you can!\n"
                         : "Unless you are up to something sophisticated, you should probably quit while you can!\n");
        printout("To do so, type 'q' and tap 'Enter'.\n");
        printout("To work in this folder, write a jex.cfg here (help jex.cfg says what it holds) and type wsreset.\n");
        return;
    }
    // A jex.cfg that could not be opened, or a bank of no known kind: nothing was made.
    if (!workspaceKept) return;
    if (atStart) {
        printout("Because jex.cfg could not be used, you have no workspace or assigned banks.\n");
        printout("Correct it (help jex.cfg says what it holds) and type wsreset, or type 'q' and tap 'Enter' to quit.\n");
    } else {
        printout("Because jex.cfg could not be used, the workspace and the banks are as they were.\n");
        printout("Correct it (help jex.cfg says what it holds) and type wsreset again.\n");
    }
}

int runstartargument(const std::string& name, bool sayAbort) {
    settypedline("add " + addfileword(name));
    std::FILE* none = nullptr;
    const int status = commandloop(&none);
    if (sayAbort && status == statusAbort) sayaborted(0);
    flushPendingLine();
    platform::current().appendResultsLine("\n\nFinish processing of call from command line.\n");
    return status;
}

void sayaborted(long typedLine) {
    const std::optional<AbortPlace> place = abortplace();
    if (place && place->line > 0) printout("\nAborted at line %ld of %s.\n", place->line, place->file.c_str());
    else if (place) printout("\nAborted in %s.\n", place->file.c_str());
    else if (typedLine > 0) printout("\nAborted at line %ld of the standard input.\n", typedLine);
}

int runinputline(const std::string& line, bool shownAlready) {
    if (line.rfind("::", 0) == 0) {
        runmenupath(line.substr(2));
        return 0;
    }
    return runcommandboxline(line, shownAlready);
}

int runaddline(const std::string& name) {
    settypedline("add " + addfileword(name));
    std::FILE* none = nullptr;
    return commandloop(&none);
}

void endofrun() {
    if (ended) return;
    ended = true;
    if (linePending()) {
        platform::current().appendResultsLine(pendingLine());
        clearPendingLine();
    }
    // The end of input closes the main window: the orderly shut-down, as quit runs it. The
    // editors and the workbooks are asked to close; one that refuses cannot keep the window
    // open (a workbook's changes are then dropped, and a warning names it).
    if (!quitRequested && shutdownHandler) {
        quitRequested = true;
        shutdownHandler();
        if (!quitRequested) {
            discardeditors();
            excelSession.dropUnsavedChanges();
            quitRequested = true;
            shutdownHandler();
        }
    }
    Main.FormDestroy();
    flushPendingLine();
}
