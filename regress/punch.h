// Punching coefficients: the punch file of card images (pch, ipch) and the equation punch
// file of coefficient tables (titpch, tpch), both read from the series rcoef that the last
// regression left.
#pragma once

#include <cstdio>

#include "interp/command.h"

CommandStatus punchcmd(std::FILE* in);    // punch <filename | off> [words...]
CommandStatus eqpunchcmd(std::FILE* in);  // eqpunch <filename | off> [words...]
CommandStatus pchcmd(std::FILE* in);      // pch <name> <number> [<equation number>]
CommandStatus ipchcmd(std::FILE* in);  // ipch [which] <label> <sector> [type] [psn...] [extra ...]
CommandStatus titpchcmd(std::FILE* in);   // titpch [-<options>] [<stub_len>] [titles...]
CommandStatus tpchcmd(std::FILE* in);     // tpch <sector> [string] [length] [( positions )]

// The options of the last titpch, read by tpch.
struct TableOptions {
    bool b = false, o = false, r = false, s = false, d = false, f = false, m = false, t = false;
    bool plain = false;
    int titles = 0;
};
extern TableOptions tableOptions;
