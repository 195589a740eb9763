// The handlers of the scripting commands: do loops and user functions, if/else, try/catch,
// continue and break, the string command, and the small utility commands. Each reads its
// own arguments from the current input and returns a CommandStatus (interp/command.h).
#pragma once

#include <cstdio>

#include "interp/command.h"

// ---- do loops and user functions (interp/doloop.h, interp/userfunc.h) ----
CommandStatus docmd(std::FILE** in);       // do {body} [arguments] [(group)]; input by reference
CommandStatus functioncmd(std::FILE* in);  // function name {body} | print | list | clear
// The not-a-command path: runs the user function `name` with the rest of the line as its
// arguments; -1 (nothing printed) when there is none. See interp/userfunc.h.
CommandStatus calluserfunction(const char* name, std::FILE** in);
bool isuserfunction(const char* name);

// ---- conditionals and error trapping (interp/conditional.h) ----
CommandStatus ifcmd(std::FILE* in);  // if (condition) {block} [else if (...) {...}] [else {...}]
CommandStatus trycmd(std::FILE* in);       // try {block} catch {block}
CommandStatus continuecmd(std::FILE* in);  // 15
CommandStatus breakcmd(std::FILE** in);    // closes the current add file, 18; input by reference

// ---- string variables (interp/strings.h) ----
CommandStatus stringcmd(std::FILE* in);  // string, str

// ---- small utility commands (interp/utility_commands.h) ----
CommandStatus faddcmd(std::FILE* in);        // fadd <CommandFile> <ArgumentFile> [word ...]
CommandStatus timercmd(std::FILE* in);       // timer [on|start|off|stop]
CommandStatus timecmd();                     // time; reads nothing
CommandStatus timestampcmd();                // timestamp, ts; reads nothing
CommandStatus colonblockcmd(std::FILE* in);  // : comment block :
CommandStatus addpausecmd(std::FILE* in);    // addpause [y|n]
CommandStatus doscmd(std::FILE* in);         // dos [-noprint|-i] [command] | dos ... { lines }
CommandStatus cwdcmd();                      // cwd; reads nothing
CommandStatus stepcmd(std::FILE* in);        // step [-y|-n] [off]; -1 makes the loop return 101
CommandStatus seedcmd(std::FILE* in);        // seed(x)

// ---- the step dialog (interp/stepdialog.h) ----
// Shows the step dialog for the command word about to run: 0 Step, 10 Continue, 27 Cancel.
// Install it as the command loop's stepDialog.
int runstepdialog(const char* word);
