// Handlers of data entry and series maintenance (data, update, monup, matdata, matup,
// bupdate, del, rename, frequency). Each reads its own arguments from the input (an add
// file, or null for a typed line or a replay list) and returns a CommandStatus.
#pragma once

#include <cstdio>

#include "interp/command.h"

// data <name> with data lines: a new series.
CommandStatus datacmd(std::FILE* in);
// update <name> with data lines: change observations of an existing series.
CommandStatus updatecmd(std::FILE* in);
// monup <name> with lines of monthly figures: quarterly means.
CommandStatus monupcmd(std::FILE* in);
// matdata ('d') / matup ('u'): several series from a table of columns; or, when a word
// follows, the root-name form (matdataroot).
CommandStatus matdatacmd(std::FILE* in, char mode);
// matdata root(group) start_date, then one line of values per member k > 0 of the group,
// stored as root<k> at the frequency of the start date. 0, -1, or 27.
CommandStatus matdataroot(std::FILE* in);
// bupdate <name> = <expression>: replace observations where the expression is not missing.
CommandStatus bupdatecmd(std::FILE* in);
// del ('d') <name>... / rename ('r') <old> <new>
CommandStatus delcmd(std::FILE* in, char mode);
// frequency <name> [n]: show or set a series' frequency.
CommandStatus frequencycmd(std::FILE* in);

// Reads data lines into `array` (filled beforehand by the caller): dated lines, or a start
// date followed by continuous values. Values that would fall past the end of the workspace
// are not written: the series' name (when given) is reported and the result is -1.
// 0, -1, or 27 on an abort.
int readdatalines(float* array, std::FILE* in, const char* name = nullptr);
