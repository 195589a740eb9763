/*
 * Keeps user functions as lists of lines keyed by name and runs them on call. functioncmd either
 * reads a braced block into the map, replacing any entry of the same name, or handles print, list
 * and clear on the map. calluserfunction hands a copy of a stored body to the reader and runs it
 * as an add file, under the script nesting limit.
 */
#include "interp/userfunc.h"

#include "core/printout.h"
#include "interp/addfile.h"
#include "interp/command.h"
#include "interp/conditional.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"

std::map<std::string, std::vector<std::string>> userFunctions;

namespace {

void printUsage() {
    printout("Format for function command: \r\n");
    printout(" function <FunctionName> {\r\n");
    printout("    Jex7 script\r\n");
    printout("    }\r\n");
}

void printFunction(const std::string& name, const std::vector<std::string>& body) {
    printout("function %s{", name.c_str());
    for (const std::string& line : body) printoutlong("%s", line.c_str());
    printout("}\n");
}

// While functioncmd reads, scriptArgs is null; the saved pointer is put back on every return.
class ArgsHidden {
public:
    ArgsHidden() : saved_(scriptArgs) { scriptArgs = nullptr; }
    ~ArgsHidden() { scriptArgs = saved_; }
    ArgsHidden(const ArgsHidden&) = delete;
    ArgsHidden& operator=(const ArgsHidden&) = delete;

private:
    const std::vector<std::string>* saved_;
};

}  // namespace

bool isuserfunction(const char* name) { return name && userFunctions.count(name) != 0; }

CommandStatus calluserfunction(const char* name, std::FILE** in) {
    auto it = name ? userFunctions.find(name) : userFunctions.end();
    if (it == userFunctions.end()) return statusError;
    ScriptNestingGuard nesting;
    // Past the nesting limit the rest of the calling statement is skipped, so the reader goes on
    // after it.
    if (nesting.tooDeep()) {
        if (in && *in) skipstatement(*in);
        return statusError;
    }
    // The body runs from a copy of its own, so redefining or clearing the function inside
    // its own run cannot take the lines away from under the reader.
    const std::vector<std::string> body = it->second;
    // While `lines` lives, the reader takes its input from the body. It must outlive runaddfile,
    // which its scope ensures.
    ReaderFromLines lines(body, ReplayStart::afterCallersLine);
    return runaddfile(nullptr, in, 1);
}

CommandStatus functioncmd(std::FILE* in) {
    ArgsHidden noArgs;
    char name[115];
    if (gettoken(name, in, 0, sizeof name) != wordToken) {
        printout("No function name in \"function\" command.\n ");
        printUsage();
        return statusError;
    }
    char tok[tokenSize];
    int t = gettoken(tok, in, 0, sizeof tok);
    // The '{' test comes first, so "function print { ... }" defines a function named print rather
    // than printing.
    if (t == '{') {
        std::vector<std::string> body;
        CommandStatus r = readblock(body, in);
        if (r == -1) {
            printUsage();
            return statusError;
        }
        // From readblock, -1 means a bad block; any other nonzero status is passed on, and nothing
        // is stored.
        if (r != 0) return r;
        userFunctions[name] = std::move(body);
        return statusDone;
    }
    std::string arg;
    // Only a word or quoted text counts as an argument. After any other token arg stays empty, so
    // print and clear act on every function.
    if (t == 'a' || t == '"') arg = tok;
    const std::string word = name;
    if (word == "print") {
        if (!arg.empty()) {
            auto it = userFunctions.find(arg);
            if (it == userFunctions.end()) {
                printout("\nError:  user function \"%s\" not found.\n", arg.c_str());
                if (in) skipstatement(in);
                return statusError;
            }
            printFunction(it->first, it->second);
        } else {
            for (const auto& [n, body] : userFunctions) printFunction(n, body);
        }
        return statusDone;
    }
    // list needs the line to end right after it, so "function list x" falls through to the
    // missing-brace error.
    if (word == "list" && (t == 'f' || t == 'e')) {
        if (userFunctions.empty()) {
            printout("\n");
        } else {
            printout("# functions: \n");
            for (const auto& entry : userFunctions) printout("%s\n", entry.first.c_str());
        }
        return statusDone;
    }
    if (word == "clear") {
        if (!arg.empty()) {
            auto it = userFunctions.find(arg);
            if (it == userFunctions.end()) {
                printout("\nError:  user function \"%s\" not found, so cannot clear it.\n", arg.c_str());
                if (in) skipstatement(in);
                return statusError;
            }
            userFunctions.erase(it);
        } else {
            userFunctions.clear();
        }
        return statusDone;
    }
    printout("No \"{\" in \"function\" command.\n ");
    printUsage();
    return statusError;
}
