// Handlers of the listing and mode commands, the workspace cache and dump, and the console
// form of the bank dialogs. Each reads its own arguments from the input (an add file, or
// null for a typed line) and returns a CommandStatus.
#pragma once

#include <cstdio>

#include "interp/command.h"

// lb, listbanks
CommandStatus listbankscmd(std::FILE* in);
// listnames/ln (columns 1), listnamescol/lnc (columns 0):
// listnames [-options] [root] <ws | letter> [pattern]
CommandStatus listnamescmd(std::FILE* in, int columns);
// btitle w [new title] | btitle <letter>
CommandStatus btitlecmd(std::FILE* in);
// show, s: [letter.]element of a Vam bank
CommandStatus showcmd(std::FILE* in);
// wsi: describe the workspace bank
CommandStatus wsicmd(std::FILE* in);
// vammode [s|a]
CommandStatus vammodecmd(std::FILE* in);
// dfreq [0|1|2|4|6|12]
CommandStatus dfreqcmd(std::FILE* in);
// wrindex <y|n>
CommandStatus wrindexcmd(std::FILE* in);
// yearformat, yf [2|3|4]
CommandStatus yearformatcmd(std::FILE* in);
// wscache [yes|on|no|off]
CommandStatus wscachecmd(std::FILE* in);
// wsdump <file> [t]
CommandStatus wsdumpcmd(std::FILE* in);
// assigndialog: the assign dialog on the console (rows read from the input, then OK/Cancel).
int assigndialogcmd(std::FILE* in);
// banklist: the bank list on the console (choose a bank, or close all).
int banklistcmd(std::FILE* in);
