// The echo, copy and switch commands: the output files (save, catch, annsave, rhosave), the
// echo switch (addprint), copying input text to the save file or the results window (ic,
// text, cc, id), the one-word switches (second, autoprint, title, vaxtitle) and the command
// cache. Each is a command handler: it reads its own arguments from the current input
// (null for a typed line or a replay list) and returns a CommandStatus.
#pragma once

#include <cstdio>

#include "interp/command.h"

CommandStatus savecmd(std::FILE* in);          // save [-a|-w] <filename|off> [type]
CommandStatus catchcmd(std::FILE* in);         // catch [-a|-w] <filename|off>
CommandStatus annsavecmd(std::FILE* in);       // annsave <filename|off>
CommandStatus rhosavecmd(std::FILE* in);       // rhosave <filename|off>
CommandStatus addprintcmd(std::FILE* in);      // addprint|addtype <y|n>
CommandStatus iccmd(std::FILE* in);            // ic <text>: a comment line
CommandStatus textcmd(std::FILE* in);          // text <text>
CommandStatus cccmd(std::FILE* in);            // cc|id <text>: copy the command line
CommandStatus secondcmd(std::FILE* in);        // second [off]
CommandStatus titlecmd(std::FILE* in);         // title <text>
CommandStatus vaxtitlecmd(std::FILE* in);      // vaxtitle <text>
CommandStatus autoprintcmd(std::FILE* in);     // autoprint <y|n>
CommandStatus commandcachecmd(std::FILE* in);  // commandcache <clear|print|replay>
