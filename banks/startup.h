// The start-up configuration file jex.cfg: the workspace bank, bank a, the default dates,
// the workspace calendar and an add file to run. Read at start-up and by wsreset.
#pragma once

#include <cstdio>

#include "interp/command.h"

// Reads jex.cfg of the working directory and builds the workspace bank and bank a from it.
// 0, or -1 when the file is missing, the bank type is unknown (both: nothing is made and
// the workspace and banks stay as they were) or a floating-point error occurred, or
// startupWorkspaceInUse. A value refused or a bank a that cannot be opened is said and
// counted as an error (noteerror): the reading goes on. The flag is not used.
int readstartupcfg(int flag = 0);
// The result of readstartupcfg when the workspace bank is in use by another program: the
// reading stopped there, and the program that starts must end.
constexpr int startupWorkspaceInUse = -2;
// Reads the next entry of a configuration file: skips the tokens up to the next ';' and
// puts the one token after it into buf (at most 78 characters; an end of line gives an
// empty value). 0 done, 101 at the end of the file, -1 after "Bad entry in jex.cfg file."
// for any other token, -1 at once for a null file. The caller has pointed the reader at the
// file (a ReaderFromFile scope) and keeps it there from one entry to the next.
int readcfgentry(char* buf, std::FILE* file);
// The editor command a start-up configuration's last line ("ed <file>") runs: set by the
// editor when it is part of the program; null otherwise, and such a line does nothing.
extern CommandStatus (*startupEditorCommand)(std::FILE* in);
