// The start and the end of the program as the main window makes them, and the command box:
// the start sequence of the main window's first showing, the line typed into the command
// box, and the end of the run that writes the settings and the history.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "interp/command_box.h"

// The start sequence: the settings file, the start-directory dialog, the named groups, the
// working directory, jex.cfg. False when the workspace is in use by another program (the
// program must end; already said). At a terminal one line after the working directory says
// how to get help and how to leave. `settingsRead` runs as soon as the settings file has been
// read (a window is placed and shown from them before the start-directory dialog).
bool startsequence(bool atTerminal = false, const std::function<void()>& settingsRead = {});
// True when the last start sequence found no jex.cfg, or one it could not use, or showed an
// error while it read it (its start-up add file's too): the run goes on, but its exit
// status says that it failed.
bool startconfigfailed();
// What the start (atStart) or wsreset says after readstartupcfg gave -1: without jex.cfg,
// that there is no workspace and how to make one; with a jex.cfg it could not open or use
// (a bank of no known kind), when the workspace was not made anew (workspaceKept), that
// there is none at start, or that wsreset left the workspace and banks as they were.
void saycfgunused(bool haveConfig, bool workspaceKept, bool atStart);
// The line printed at a terminal after the working directory.
extern const char* const terminalGreeting;
// Runs "add <name>" for the program's first argument as the main window does after start-up,
// then adds "\n\nFinish processing of call from command line.\n" to the results window.
// Returns the command loop's status (-1 when the add file stopped at an error, 27 when an
// abort stopped it); with `sayAbort`, an abort is said first (sayaborted).
int runstartargument(const std::string& name, bool sayAbort = false);
// Says where an abort stopped the run: "\nAborted at line <n> of <add file>.\n" for the add
// file it stopped (abortplace, interp/commandloop.h), else, when `typedLine` is above 0,
// "\nAborted at line <typedLine> of the standard input.\n".
void sayaborted(long typedLine);

// A line of standard input: a "::" line reaches the menus (not echoed, cached or kept in
// the history), any other runs as the command box runs it.
int runinputline(const std::string& line, bool shownAlready);
// "add <name>" run as the execute box runs it: not echoed, cached or kept in the history.
int runaddline(const std::string& name);
// The end of the run: the shut-down when quit has not run it, then the main window's end
// (the settings file and HIST.DAT). Runs once.
void endofrun();
