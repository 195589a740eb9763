// Commands carried out by the command chains themselves: wsreset, autocomplete, the window
// font and colour words, back, quit and exit, beep, check, pmmode, pause, pwd, clear/cls.
#pragma once

#include <cstdio>

#include "interp/command.h"
#include "interp/dispatch_table.h"

CommandStatus wsresetinline(const dispatch::Call& call);
CommandStatus autocompleteinline(const dispatch::Call& call);
// Every window-font word (mainfontname ... edfontstrikeout); the entry's name says which.
CommandStatus windowfontinline(const dispatch::Call& call);
CommandStatus backinline(const dispatch::Call& call);
CommandStatus quitinline(const dispatch::Call& call);
CommandStatus beepinline(const dispatch::Call& call);
CommandStatus checkinline(const dispatch::Call& call);
CommandStatus pauseinline(const dispatch::Call& call);
CommandStatus pwdinline(const dispatch::Call& call);
CommandStatus clearinline(const dispatch::Call& call);


// How pause sleeps and beep sounds; tests replace them.
extern void (*pauseSleeper)(int milliseconds);
extern void (*beepSounder)();
