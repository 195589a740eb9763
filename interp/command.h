// Command handlers and the status codes they return.
#pragma once

#include <cstdio>

// What a command handler returns, and what the command loop passes up.
enum CommandStatus : int {
    statusDone = 0,
    statusError = -1,
    statusAbort = 27,     // abort by the user (Escape, Cancel)
    statusContinue = 15,  // continue: next member of a loop
    statusBreak = 18,     // break: leave the loop
    statusTyped = 49,     // one typed command done
    statusStepFailed = 101,
    statusQuit = 113,
};

// The statuses on which a chain closes the add file it was reading and passes the status up:
// an error, Escape, and a loop's continue and break. Any other status of a handler counts as
// done there.
constexpr bool isChainStop(int status) {
    return status == statusError || status == statusAbort || status == statusContinue ||
           status == statusBreak;
}
// The statuses on which the command loop closes its input and returns them: the chains' and
// the quit of a nested run.
constexpr bool isLoopStop(int status) { return isChainStop(status) || status == statusQuit; }

// A code of a lower routine that speaks the statuses' numbers (the reader's stops, the
// expression evaluator's), passed on as the status it is.
constexpr CommandStatus asstatus(int code) { return static_cast<CommandStatus>(code); }

// A command handler reads its own arguments through the reader (gettoken, chop) from the
// current input: an open add file, or null for a typed line or a replayed list of lines.
using CommandHandler = CommandStatus (*)(std::FILE* input);
