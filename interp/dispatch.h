// The command chains: ordered tables of command names (exact or by a minimum prefix) with
// their handlers, consulted by the command loop in order; the first name that matches wins.
#pragma once

#include <cstdio>

#include "interp/command.h"

// What the first chain asks of the command loop beyond the handler's status.
enum class LoopAction {
    none,        // go on as the status says
    returnNow,   // the return command with status 0: close the input and return 0
    back,        // the back command: return 0 at once without closing anything
    stepFailed,  // the step command failed: close the input and return 101
    quit,        // quit or exit: shut down and return 113
};

// What a chain did with a command word: whether one of its names matched (the handler ran),
// and the status the command ended with. On a status of isChainStop the chain has closed the
// input.
struct ChainResult {
    bool matched = false;
    CommandStatus status = statusDone;
};

// The first chain: the handler's status as it returned it, and in `action` what the loop must
// do besides.
ChainResult dispatch1(const char* word, int length, std::FILE** in, LoopAction& action);

// The other chains: a handler's stop status (isChainStop), any other as statusDone.
// dispatch4 always matches: a name of its chain, else a user function of that name, else
// "Not a Jex command." with statusError.
ChainResult dispatch2(const char* word, int length, std::FILE** in);
ChainResult dispatch3(const char* word, int length, std::FILE** in);
ChainResult dispatch4(const char* word, int length, std::FILE** in);

// Closes the add file the loop reads and forgets it (standard input, the keyboard source of
// add, stays open); `in` may be null.
void closeinput(std::FILE** in);
