// vp, mcopy, lv/lvc and commands.
#pragma once

#include <cstddef>
#include <cstdio>

#include "interp/command.h"

class DataBank;

// vp [b.]<vector> [r|c] [width [decimals]] / vp [b.]<matrix> <r|c|y> <line> [width [decimals]]
CommandStatus vpcmd(std::FILE* in);
// mcopy [b.]<destination> = [b.]<source> [year]
CommandStatus mcopycmd(std::FILE* in);
// lv / lvc [-options] [bank letter] [pattern]: five names a line (five != 0) or one.
CommandStatus lvcmd(std::FILE* in, int five);
// commands: the command words, four to a line.
CommandStatus commandscmd(DataBank* bank, std::FILE* in);
// Entries of the command list (its last one empty).
std::size_t commandlistsize();
