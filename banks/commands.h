// Handlers of the bank commands: assignment (bank, wsbank, zap, close, dvam) and the search
// mode (findmode); data entry and series maintenance are series/data_commands.h. Each reads its own arguments from the input
// (an add file, or null for a typed line or a replay list) and returns a CommandStatus.
#pragma once

#include <cstdio>

#include "interp/command.h"

// bank/b ('w'), cbk/c ('c'), hbk ('h'), dfr ('d'), vam/v ('v'): <stem> [slot letter].
// Only the workspace format is available in this version; the other kinds are refused.
CommandStatus bankcmd(std::FILE* in, char kind);
// wsbank <stem>: the workspace becomes that bank (opened for writing, or created empty
// with the present calendar when no such bank exists).
CommandStatus wsbankcmd(std::FILE* in);
// zap [base year [first month [observations]]]: a new empty workspace ws.
CommandStatus zapcmd(std::FILE* in);
// close <letter>... | close all
CommandStatus closecmd(std::FILE* in);
// dvam [letter]: set or show the default Vam bank.
CommandStatus dvamcmd(std::FILE* in);
// findmode [m|a]
CommandStatus findmodecmd(std::FILE* in);
