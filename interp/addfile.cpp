#include "interp/addfile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/printout.h"
#include "interp/command.h"
#include "interp/commandloop.h"
#include "interp/conditional.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "interp/exprtext.h"
#include "interp/group.h"
#include "platform/files.h"

namespace {

void addusage() {
    printout("Format for add command: \r\n");
    printout(" add <addfile> [RegularArguments] [(Group)]\r\n");
    printout(" eg: add afile.add \"sector\" (1-30(10))\r\n");
}

// Open an add file for a run; the name keyboard stands for the standard input stream. (The
// add command named a beside file a cut save left as it tried the file: each run of a group
// loop opens it again without a word.)
std::FILE* openaddfile(const char* path) {
    if (std::strcmp(path, "keyboard") == 0) return stdin;
    return platform::openFile(path, "r", true);
}

void closeaddfile(std::FILE*& f) {
    if (f && f != stdin) std::fclose(f);
    f = nullptr;
}

}  // namespace

namespace {

// One run of the file (or of the replay list from its first line when path is null) with
// the arguments that are in force. Returns the command loop's status; an input the loop left
// open is closed.
CommandStatus runonce(const char* path) {
    if (!path) {
        static const std::vector<std::string> noLines;
        ReaderFromLines lines(replayList ? *replayList : noLines);
        std::FILE* none = nullptr;
        const CommandStatus status = commandloop(&none);
        closeaddfile(none);
        return status;
    }
    std::FILE* f = openaddfile(path);
    if (!f) {
        printout("Cannot open %s.\n", path);
        return statusError;
    }
    ReaderFileOnly fileOnly;
    const ScriptFileName named(f, path);
    CommandStatus status = commandloop(&f);
    closeaddfile(f);
    return status;
}

// The groups of a group loop: the members of each group (at most maxLoopGroups groups) and,
// for two groups, whether they run as matched pairs rather than all pairs.
struct LoopGroups {
    std::vector<std::vector<std::int16_t>> members;
    bool matched = false;
};

constexpr int maxLoopGroups = 10;

// Reads one group (the '(' before it already read). Returns its size, or
// 0 or less when it is empty or invalid (the parser has said why when it failed).
int readgroup(std::FILE** in, std::vector<std::int16_t>& members) {
    char text[exprTextSize] = "";
    char* cursor = text;
    members.clear();
    return parsegroup(*in, cursor, members, addGroupLimit);
}

// One group of the list into `groups`, then the token that ended it, read again into `tok`
// (its class to `cls`). False after `invalid` when the group is not valid.
bool readlistgroup(std::FILE** in, LoopGroups& groups, const char* invalid, char (&tok)[tokenSize],
                   int& cls) {
    std::vector<std::int16_t> members;
    if (readgroup(in, members) < 1) {
        printout("%s", invalid);
        return false;
    }
    groups.members.push_back(members);
    ungettoken();
    cls = gettoken(tok, *in, 0, sizeof tok);
    return true;
}

// Reads the group list that starts after the '(' (or '{') that ended the arguments:
// one group; then a second when the first ended with ')' and '(' follows; then, after the
// second group's ')', either a word beginning with m (matched pairs) or more groups, each
// after its own '(', up to ten in all. The token that ends the list is consumed; whatever
// follows it on the line is dropped. Returns 0, or -1 after a message.
int readgroups(std::FILE** in, LoopGroups& groups) {
    char tok[tokenSize];
    int cls = 0;
    if (!readlistgroup(in, groups, "Group definition invalid.\n", tok, cls)) return -1;
    if (cls == ')') {
        cls = gettoken(tok, *in, 0, sizeof tok);
        if (cls == '(') {
            if (!readlistgroup(in, groups, "\r\nGroup definition invalid\r\n", tok, cls)) return -1;
            if (cls == ')') {
                cls = gettoken(tok, *in, 0, sizeof tok);
                if (cls == wordToken && tok[0] == 'm') {
                    groups.matched = true;
                    cls = 0;
                } else {
                    while (cls == '(' && static_cast<int>(groups.members.size()) < maxLoopGroups) {
                        // A group ended by the line end (not by its ')') ends the list there.
                        if (!readlistgroup(in, groups, "\r\nGroup definition invalid\r\n", tok, cls))
                            return -1;
                        if (cls != ')') break;
                        if (static_cast<int>(groups.members.size()) == maxLoopGroups) {
                            cls = 0;
                            break;
                        }
                        cls = gettoken(tok, *in, 0, sizeof tok);
                    }
                }
            }
        }
    }
    // The rest of a line that did not end with the group list is not part of the command.
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(*in);
    return 0;
}

// True when a run's status ends a group loop: a break, an abort, an error, a quit.
bool endsloop(int status) {
    return status == statusBreak || status == statusAbort || status < 0 || status == statusQuit;
}

// Runs the file once per member, pair or combination of the groups; the member numbers go
// into the arguments from firstSlot on (one per group, in group order) as decimal text. Returns the status of the
// last run, or -1.
CommandStatus rungroups(const char* path, const LoopGroups& groups, std::vector<std::string>& args,
              std::size_t firstSlot) {
    const std::size_t count = groups.members.size();
    auto runwith = [&](const std::vector<int>& member) {
        for (std::size_t g = 0; g < count; ++g) args[firstSlot + g] = std::to_string(member[g]);
        // Nothing left of the previous run's line is read by the next run.
        *readPointer = 0;
        ungotChar = 0;
        tokenPushedBack = 0;
        return runonce(path);
    };
    CommandStatus status = statusDone;
    if (count == 1) {
        for (std::int16_t m : groups.members[0]) {
            if (m == 0) continue;
            status = runwith({m});
            if (status < 0) return statusError;
            if (endsloop(status)) break;
        }
        return status;
    }
    if (count == 2 && groups.matched) {
        std::vector<std::int16_t> first, second;
        for (std::int16_t m : groups.members[0])
            if (m != 0) first.push_back(m);
        for (std::int16_t m : groups.members[1])
            if (m != 0) second.push_back(m);
        // Checked before any run, so that unequal groups leave nothing half done.
        if (second.size() < first.size()) {
            printout("Error: number of members is not equal in two groups.\n");
            return statusError;
        }
        for (std::size_t i = 0; i < first.size(); ++i) {
            status = runwith({first[i], second[i]});
            if (endsloop(status)) break;
        }
        return status;
    }
    if (count == 2) {
        long runs = 0;
        for (std::int16_t a : groups.members[0]) {
            if (a == 0) continue;
            for (std::int16_t b : groups.members[1]) {
                if (b == 0) continue;
                if (++runs % 100 == 0) printout("do(%d,%d)\r", a, b);
                status = runwith({a, b});
                if (endsloop(status)) break;
            }
            if (endsloop(status)) break;
        }
        if (runs > 100) printout("\r\n");
        return status;
    }
    // Three to ten groups: every combination, the last group varying fastest.
    for (const auto& g : groups.members)
        if (g.empty()) return statusDone;
    std::vector<std::size_t> at(count, 0);
    std::vector<int> member(count);
    for (;;) {
        for (std::size_t g = 0; g < count; ++g) member[g] = groups.members[g][at[g]];
        status = runwith(member);
        if (endsloop(status)) return status;
        std::size_t g = count;
        while (g > 0) {
            --g;
            if (++at[g] < groups.members[g].size()) break;
            at[g] = 0;
            if (g == 0) return status;
        }
    }
}

}  // namespace

CommandStatus runaddfile(const char* path, std::FILE** in, int quiet) {
    // The state an add run changes besides the reader's, restored on every way out.
    const Keep<int> keepAddPrint(addPrint);
    const Keep<const std::vector<std::string>*> keepArgs(scriptArgs);
    // Add files that add themselves without end stop here, before the stack runs out.
    // (The bodies of do loops and user functions are counted by their own commands.)
    std::optional<ScriptNestingGuard> nesting;
    if (path) {
        nesting.emplace();
        if (nesting->tooDeep()) {
            skipline(*in);
            return statusError;
        }
    }
    // The arguments: every token up to the end of the line is one argument. They are
    // kept in growable storage; the run's scriptArgs points at them. They are read from
    // the caller's input as the caller reads it (a typed line stays a typed line: it is
    // not echoed again and never read past its end).
    std::vector<std::string> args;
    char tok[250];
    bool groups = false;
    for (;;) {
        int cls = gettoken(tok, *in, 0, sizeof tok);
        if (cls == lineEnd) break;
        if (cls == inputEnd || cls == abortToken) {
            printout("\nWarning:  trouble in argument list.\n");
            if (cls != inputEnd) skipline(*in);
            return asstatus(cls);
        }
        if (cls == '(' || cls == '{') {
            groups = true;
            break;
        }
        if (static_cast<int>(args.size()) >= maxScriptArgs) {
            printout("\nWarning:  too many arguments.  Only first %d arguments read.\n",
                     maxScriptArgs);
            skipline(*in);
            break;
        }
        args.emplace_back(tok);
    }
    LoopGroups loop;
    std::size_t firstSlot = args.size();
    if (groups) {
        if (readgroups(in, loop) != 0) return statusError;
        // Each group's member number is one more argument after the regular ones.
        if (args.size() + loop.members.size() > static_cast<std::size_t>(maxScriptArgs)) {
            printout("\nError:  too many arguments: %d arguments and %d groups do not fit in "
                     "%d arguments.\n",
                     static_cast<int>(args.size()), static_cast<int>(loop.members.size()),
                     maxScriptArgs);
            return statusError;
        }
        args.resize(args.size() + loop.members.size());
    }
    // The caller reads on where the arguments ended, however the run ends.
    ReaderPositionSaver callerPosition;

    if (quiet == 1) addPrint = 0;
    scriptArgs = args.empty() ? nullptr : &args;
    if (groups) return rungroups(path, loop, args, firstSlot);
    return runonce(path);
}

bool scriptfileallowed(const char* path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return true;
    printout("Error:  %s is not a regular file; it cannot be read as a script.\n", path);
    return false;
}

CommandStatus addcmd(std::FILE** in) {
    char name[fileNameSize];
    int cls = readfilename(name, *in, sizeof name);
    if (cls != wordToken && cls != quotedToken) {
        printout("No name in add command.\n ");
        addusage();
        return statusError;
    }
    if (std::strcmp(name, "keyboard") != 0) {
        if (!scriptfileallowed(name)) {
            addusage();
            return statusError;
        }
        std::FILE* test = platform::openFile(name, "r");
        if (!test) {
            printout("Cannot open %s.\n", name);
            addusage();
            return statusError;
        }
        std::fclose(test);
    }
    if (addPrint == 1) printout("add %s\n", name);
    if (addPause == 1) {
        printout("Running %s\n", name);
        std::string text = std::string("AddPause stopped before ") + name;
        if (pausebox(text.c_str(), name) == 27) return statusAbort;
    }
    CommandStatus status;
    {
        // A replay list being read is put aside for the run.
        ReaderWithoutReplay noReplay;
        status = runaddfile(name, in, 0);
    }
    if (status == -1) addusage();
    return status;
}

CommandStatus simpleadd(std::FILE* in) {
    const Keep<const std::vector<std::string>*> keepArgs(scriptArgs);

    char name[fileNameSize];
    if (readfilename(name, in, sizeof name) != wordToken) {
        printout("no name in add command.\n");
        return statusError;
    }
    std::FILE* f = nullptr;
    if (std::strcmp(name, "keyboard") != 0) {
        if (!scriptfileallowed(name)) return statusError;
        f = platform::openFile(name, "r");
        if (!f) {
            printout("cannot open %s\n", name);
            return statusError;
        }
    }
    std::vector<std::string> args;
    char tok[tokenSize];
    for (;;) {
        int cls = gettoken(tok, in, 0, sizeof tok);
        if (cls == lineEnd || cls == inputEnd || cls == abortToken) break;
        if (args.size() < 10) args.emplace_back(tok);
    }
    scriptArgs = args.empty() ? nullptr : &args;
    ReaderFileOnly fileOnly;
    ReaderPositionSaver callerPosition;
    const ScriptFileName named(f, name);
    CommandStatus status = commandloop(&f);
    closeaddfile(f);
    return status;
}

CommandStatus returncmd(std::FILE* in) {
    char word[tokenSize];
    int cls = gettoken(word, in, 0, sizeof word);
    if (cls == wordToken) {
        if (std::strcmp(word, "ESC") == 0 || std::strcmp(word, "esc") == 0) return statusAbort;
        if (std::strcmp(word, "ERR") == 0 || std::strcmp(word, "err") == 0) return statusError;
    }
    return statusDone;
}
