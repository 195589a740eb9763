#include "interp/doloop.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/printout.h"
#include "interp/addfile.h"
#include "interp/command.h"
#include "interp/conditional.h"
#include "interp/reader.h"
#include "interp/state.h"

namespace {

void printUsage() {
    printout("Format for do command: \r\n");
    printout(" do <{commands with variables}> [RegularArguments] [(Group)]\r\n");
    printout(" eg: do {gr out%%1} (1-30(10))\r\n");
}

}  // namespace

CommandStatus docmd(std::FILE** in) {
    std::FILE* input = in ? *in : nullptr;
    char buf[tokenSize];
    if (gettoken(buf, input, 0, sizeof buf) != '{') {
        printUsage();
        return statusError;
    }
    // The line's echo stopped at its first '%', and the body is read unexpanded: show the
    // rest of the line as written.
    if (addPrint == 1 && (keyboardInput == 'n' || replayMode == 'y')) {
        const char* pc = std::strchr(readPointer, '%');
        if (pc) printoutlong("%s", pc);
    }
    std::vector<std::string> body;
    CommandStatus r = readblock(body, input);
    if (r == -1) {
        printUsage();
        return statusError;
    }
    if (r != 0) return r;

    ScriptNestingGuard nesting;
    if (nesting.tooDeep()) return statusError;
    CommandStatus status;
    {
        ReaderFromLines lines(body, ReplayStart::afterCallersLine);
        status = runaddfile(nullptr, in, 0);
    }
    return status == statusBreak ? statusDone : status;
}
