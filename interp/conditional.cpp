/*
 * Runs the brace blocks behind if/else chains and try/catch. readblock gathers a block's lines
 * into a list with echo (addPrint) and %-expansion (percentMode) set to 0; runblock then replays
 * that list through a nested commandloop under a ScriptNestingGuard. skipblock passes over a block
 * that is not chosen, token by token. ifcmd evaluates the condition, runs one branch and skips the
 * rest of the else chain, calling itself again for "else if". trycmd runs the try block and runs
 * catch only when that block ends with statusError; otherwise it skips the catch block.
 */
#include "interp/conditional.h"

#include <cmath>
#include <cstring>

#include "core/printout.h"
#include "interp/command.h"
#include "interp/commandloop.h"
#include "interp/ifcondition.h"
#include "interp/reader.h"
#include "interp/state.h"

namespace {

const char* const ifFormat =
    "\n\nFormat for if-else commands:\n   if(1 < 2 || 2 >= 1){\n      ...\n      }\n   else if( a < b && c != d ){\n      ...\n      }\n   else{\n      ...\n      }\n";
const char* const tryFormat =
    "\n\nFormat for try-catch commands:\n   try{\n      ...\n      }\n   catch{\n      ...\n      }\n";

// True when a double quote stands later on the current line (after the read position).
bool quoteLaterOnLine() {
    // A quote opens a quoted text only when another quote follows on the same line, so a lone
    // quote cannot hide the braces of the rest of the block.
    for (const char* p = readPointer; *p && *p != '\n' && *p != '\r'; ++p)
        if (*p == '"') return true;
    return false;
}

// Reads tokens over ends of line; returns the first other class.
int nextSkippingLineEnds(char* buf, int size, std::FILE* in) {
    int t;
    // 'f' is the end-of-line class here, so an else or a brace may stand on a later line.
    do t = gettoken(buf, in, 0, size);
    while (t == 'f');
    return t;
}

}  // namespace

int scriptNestingDepth = 0;

ScriptNestingGuard::ScriptNestingGuard() {
    // The count goes up even past the limit, because the destructor always takes it down again.
    if (++scriptNestingDepth > maxScriptNesting) {
        tooDeep_ = true;
        printout("\nError:  scripts nested too deeply (more than %d levels).\n", maxScriptNesting);
    }
}

CommandStatus readblock(std::vector<std::string>& list, std::FILE* in) {
    Keep<int> quietEcho(addPrint, 0);
    Keep<int> noExpansion(percentMode, 0);
    int depth = 0;
    bool comment = false, quoted = false;
    std::string line;
    for (;;) {
        int c = chop(in);
        // The stop codes 27, 15 and 18 are checked after this test, so they are not treated as end
        // of input.
        if (c == -1 || c == 0 || c > 255) {
            printout("Right brace sign is missing\r\n");
            return statusError;
        }
        if (c == statusAbort || c == statusContinue || c == statusBreak) return asstatus(c);
        // Comments and quoted texts end with their line, so both flags are reset at each line end.
        if (c == '\n' || c == '\r') {
            comment = quoted = false;
            line += '\n';
            list.push_back(line);
            line.clear();
            continue;
        }
        if (!comment) {
            if (c == '#') {
                comment = true;
            } else if (c == '"') {
                if (quoted) quoted = false;
                else if (quoteLaterOnLine()) quoted = true;
            } else if (!quoted) {
                if (c == '{') {
                    ++depth;
                } else if (c == '}') {
                    // The closing brace at depth 0 is not stored; a partial line before it is kept
                    // without a newline.
                    if (depth == 0) {
                        if (!line.empty()) list.push_back(line);
                        return statusDone;
                    }
                    --depth;
                }
            }
        }
        line += static_cast<char>(c);
    }
}

CommandStatus runblock(std::FILE* in) {
    ScriptNestingGuard nesting;
    std::vector<std::string> block;
    {
        // scriptArgs is null only while the block is read; the nested loop runs with the add
        // file's arguments again.
        Keep<const std::vector<std::string>*> noArgs(scriptArgs, nullptr);
        CommandStatus r = readblock(block, in);
        if (r != 0) return r;
    }
    // The depth is checked only after reading, so a block that is too deep is still consumed and
    // the caller reads on after its brace.
    if (nesting.tooDeep()) return statusError;
    int printed = addPrint;
    CommandStatus status;
    {
        // The caller reads on after the closing brace, however the block ends.
        ReaderFromLines lines(block);
        std::FILE* none = nullptr;
        status = commandloop(&none);
    }
    // The closing brace is echoed only when echo was on (addPrint 1) before the block ran.
    if (printed == 1 && status != statusQuit) printout("   }");
    return status;
}

int skipblock(std::FILE* in) {
    int printed = addPrint;
    bool balanced = false;
    {
        Keep<const std::vector<std::string>*> noArgs(scriptArgs, nullptr);
        Keep<int> quietEcho(addPrint, 0);
        Keep<int> noExpansion(percentMode, 0);
        char buf[commandBufferSize];
        int t = gettoken(buf, in, 0, sizeof buf);
        if (t == '{') {
            int depth = 1;
            for (;;) {
                t = gettoken(buf, in, 0, sizeof buf);
                // 'e' or -1 means the input ended before the braces balanced.
                if (t == 'e' || t == -1) break;
                if (t == '{') ++depth;
                if (t == '}' && --depth == 0) {
                    balanced = true;
                    break;
                }
            }
        }
        if (balanced) {
            if (printed == 1) printout("      }");
            gettoken(buf, in, 0, sizeof buf);
            ungettoken();
            if (printed == 1) printout("\n");
        }
    }
    if (!balanced) {
        printout("\nError:  the \"if\" command requires a closing bracket \"}\".");
        printout("%s", ifFormat);
        return -1;
    }
    return 0;
}

CommandStatus ifcmd(std::FILE* in) {
    // percentMode goes back to its value on entry, because the else scan below sets it to 2.
    Keep<int> restoreExpansion(percentMode);
    countscriptargs();
    char buf[tokenSize];
    if (gettoken(buf, in, 0, sizeof buf) != '(') {
        printout("\nError:  the \"if\" command must be followed by a \"(\".\n");
        printout("%s", ifFormat);
        return statusError;
    }
    int stop = 0;
    double v = ifcondition(in, stop);
    // A stop of 27 from the condition means the user cancelled.
    if (stop == 27) return statusAbort;
    // The value is truncated before the comparison, so a fractional result counts as the error
    // marker when its whole part equals ifErrorValue.
    if (std::trunc(v) == ifErrorValue) {
        printout("\nError:  in the arguments for the \"if\" command.\n");
        printout("%s", ifFormat);
        return statusError;
    }
    if (gettoken(buf, in, 0, sizeof buf) != '{') {
        printout("\nError:  the \"if\" command must be followed by a \"{\".\n");
        printout("%s", ifFormat);
        return statusError;
    }

    if (v != 0) {
        CommandStatus r = runblock(in);
        // A stop or quit ends the command at once: no else looked for, no line echoed.
        if (isLoopStop(r)) return r;
        // Skip every else part of the chain.
        percentMode = 2;
        for (;;) {
            int t = nextSkippingLineEnds(buf, sizeof buf, in);
            // Anything but the word else is pushed back, and the chain ends with the true branch
            // done.
            if (t != 'a' || std::strcmp(buf, "else") != 0) {
                ungettoken();
                return statusDone;
            }
            // For "else if(a<b){" the tokens if, (, a, <, b and ) are passed over without
            // evaluation; the '{' is pushed back for skipblock.
            for (;;) {
                t = gettoken(buf, in, 0, sizeof buf);
                if (t == 'e' || t == -1) return statusDone;
                if (t == '{') {
                    ungettoken();
                    break;
                }
                if (t == 'f') break;
            }
            if (skipblock(in) != 0) {
                printout("%s", ifFormat);
                return statusError;
            }
            percentMode = 2;
        }
    }

    // The condition was false: the brace goes back so that skipblock finds it.
    ungettoken();  // the '{'
    if (skipblock(in) != 0) {
        printout("%s", ifFormat);
        return statusError;
    }
    percentMode = 2;
    int t = nextSkippingLineEnds(buf, sizeof buf, in);
    if (t != 'a' || std::strcmp(buf, "else") != 0) {
        ungettoken();
        return statusDone;
    }
    t = gettoken(buf, in, 0, sizeof buf);
    if (t == '{') return runblock(in);
    // An else if is handled by a nested ifcmd, so each level of the chain prints the format on its
    // error.
    if (t == 'a' && std::strcmp(buf, "if") == 0) {
        CommandStatus r = ifcmd(in);
        if (r == statusError) printout("%s", ifFormat);
        return r;
    }
    printout("\nError:  the \"else\" command must be followed by a \"{\" or an \"if\" command.\n");
    return statusError;
}

CommandStatus trycmd(std::FILE* in) {
    char buf[tokenSize];
    if (gettoken(buf, in, 0, sizeof buf) != '{') {
        printout("\nError:  the \"try\" command must be followed by a \"{\".\n");
        printout("%s", tryFormat);
        return statusError;
    }
    // The count of errors shown before the try block marks which errors the catch may forget.
    const unsigned long errorsBefore = errorsShown();
    CommandStatus r = runblock(in);
    // Statuses other than quit, stop statuses included, still go on to look for the catch.
    if (r == statusQuit) return r;
    int t;
    // Tokens up to the next word are passed over, so catch may follow on a later line.
    do t = gettoken(buf, in, 0, sizeof buf);
    while (t != 'a' && t != 'e' && t != -1);
    if (t != 'a' || std::strcmp(buf, "catch") != 0) {
        printout("Error:  try{} must be followed by a catch{} block.\n");
        printout("%s", tryFormat);
        return statusError;
    }
    if (gettoken(buf, in, 0, sizeof buf) != '{') {
        printout("\nError:  the \"catch\" command must be followed by a \"{\".\n");
        printout("%s", tryFormat);
        return statusError;
    }
    if (r == statusError) {
        // The error is caught: it does not make the run fail.
        forgeterrors(errorsBefore);
        return runblock(in);
    }
    // With no error to catch, the catch block is skipped and the try block's status is returned.
    ungettoken();
    if (skipblock(in) != 0) return statusError;
    return r;
}

CommandStatus continuecmd(std::FILE*) { return statusContinue; }

CommandStatus breakcmd(std::FILE** in) {
    if (in && *in) {
        // Closing the add file stops the loop that reads it; the loop then returns statusBreak.
        std::fclose(*in);
        *in = nullptr;
    }
    return statusBreak;
}
