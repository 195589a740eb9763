// The command loop: reads a command word from the input, finds its handler in the command
// chains, runs it and decides by the handler's status whether to go on.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "interp/command.h"

// Run commands from `*in`: an open add file, or null for the typed line in commandBuffer
// (or the replay list when replayMode is 'y'). Returns its status.
// After a stop code, the end of input, return or a failed step command the add file is
// closed and *in set to null.
CommandStatus commandloop(std::FILE** in);

// Where an abort (statusAbort: Escape, a cancelled box, return ESC) stopped the add files
// being read: the innermost add file it stopped and the line of that file last read (0 when
// it cannot be counted, as in a pipe). Noted as the abort passes up through the loops and
// forgotten when a loop goes on with its next command or a new loop begins; none when the
// abort stopped no add file (a typed line, or the lines of a block alone).
struct AbortPlace {
    std::string file;
    long line = 0;
};
std::optional<AbortPlace> abortplace();
// Notes the place of an abort (`status` statusAbort) that stops the add file `in`, unless a
// place is noted already: called before the file is closed.
void noteabort(std::FILE* in, CommandStatus status);

// The check the loop makes before each command: a floating-point fault left by what ran
// before is cleared and said in a box. statusAbort when the user cancels the box, else
// statusDone.
CommandStatus arithmeticcheck();

// The step dialog shown before each command while stepMode is on: returns 0 (Step),
// 10 (Continue) or any other value (Cancel). Replaceable by the windowed shell; the
// default asks the platform with the choices Step, Continue and Cancel.
extern int (*stepDialog)(const char* word);
// The orderly shut-down run by quit and exit before the loop returns 113. Set by the
// application shell; null runs nothing beyond marking quitRequested. A shut-down that was
// refused clears quitRequested, and the loop returns 27 instead.
extern void (*shutdownHandler)();
