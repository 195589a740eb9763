/*
 * Implements interpreter commands that share the reader's globals: a timer and time displays,
 * colon comment blocks, addpause, cwd, dos, step, seed and fadd. Each handler reads its own
 * arguments through gettoken or chop and returns a command status; on bad syntax several drop the
 * rest of the line so reading resumes at the next one. dos hands its text, or a braced block
 * written to a temporary script, to the shell. fadd reruns a command file once per line of an
 * argument file, with that line's words as script arguments.
 */
#include "interp/utility_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/numfuncs.h"
#include "core/printout.h"
#include "core/random.h"
#include "interp/addfile.h"
#include "interp/command.h"
#include "interp/commandloop.h"
#include "interp/conditional.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"

// Set by timer on; timercmd takes a year of 0 as never started.
SystemTime timerStart;

// Called by a dos command with nothing after it; while null, that case does nothing.
void (*openConsoleHook)() = nullptr;

namespace {

bool isLineEnd(int c) { return c == '\n' || c == '\r'; }

std::tm localnow() {
    std::time_t t = static_cast<std::time_t>(platform::unixTimeNow());
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// Removes a file on every way out.
class TempFile {
public:
    TempFile() = default;
    // An empty path means no file was made, so nothing is removed.
    ~TempFile() {
        if (!path.empty()) std::remove(path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

const char* const stepHelp =
    "\"step\" command steps through code one command at a time.\nOptions are \"-y\" to turn addprint on and \"-n\" to turn addprint off.\n\"off\" turns off the stepping process.\n\"step -y\"  turns on the stepping procedure and turns addprint on.\n\"step -n off\" stops the stepping procedure and turns addprint off.\r\n";

}  // namespace

// ---------------------------------------------------------------- clocks

SystemTime systemtimenow() {
    double now = platform::secondsNow();
    double whole = std::floor(now);
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm utc{};
    gmtime_r(&t, &utc);
    SystemTime s;
    s.year = utc.tm_year + 1900;
    s.month = utc.tm_mon + 1;
    s.day = utc.tm_mday;
    s.hour = utc.tm_hour;
    s.minute = utc.tm_min;
    s.second = utc.tm_sec;
    // The fraction of the second is cut down to whole milliseconds. The clamp keeps a product that
    // rounds up to 1000 within 0..999.
    s.millisecond = static_cast<int>((now - whole) * 1000.0);
    if (s.millisecond > 999) s.millisecond = 999;
    return s;
}

std::int64_t filetimediff(const SystemTime& start, const SystemTime& end) {
    // Counts 100-nanosecond ticks, seconds times 10^7 plus milliseconds times 10^4; timegm reads
    // the fields as UTC, matching gmtime_r in systemtimenow. From 10:00:00.250 to 10:00:02.100 is
    // 21,000,000 - 2,500,000 = 18,500,000 ticks.
    auto ticks = [](const SystemTime& s) -> std::int64_t {
        std::tm t{};
        t.tm_year = s.year - 1900;
        t.tm_mon = s.month - 1;
        t.tm_mday = s.day;
        t.tm_hour = s.hour;
        t.tm_min = s.minute;
        t.tm_sec = s.second;
        std::int64_t secs = static_cast<std::int64_t>(timegm(&t));
        return secs * 10000000 + static_cast<std::int64_t>(s.millisecond) * 10000;
    };
    return ticks(end) - ticks(start);
}

std::string timeofday(const std::tm& local) {
    int h = local.tm_hour;
    const char* phrase = h <= 11   ? " in the morning, on "
                         : h <= 15 ? " in the afternoon, on "
                         : h <= 21 ? " in the evening, on "
                                   : " at night, on ";
    // Hours 0 to 11 are morning, 12 to 15 afternoon, 16 to 21 evening, and 22 and 23 night. On the
    // 12-hour clock 0 shows as 12 and 13 as 1, so 14:05:09 prints as " 2:05:09 in the afternoon".
    int h12 = h > 12 ? h - 12 : h == 0 ? 12 : h;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d%s%02d/%02d/%04d.\n", h12, local.tm_min,
                  local.tm_sec, phrase, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return buf;
}

std::string timestamptext(const std::tm& local) {
    int h = local.tm_hour;
    const char* suffix;
    // Hour 12 keeps its number with PM, and hours 13 to 23 lose 12, so 15:07 becomes "3:07 PM".
    if (h < 13) {
        suffix = h == 12 ? "PM" : "AM";
    } else {
        h -= 12;
        suffix = "PM";
    }
    char date[64], time[64], stamp[160];
    std::snprintf(date, sizeof date, "%2d/%2d/%4d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
    std::snprintf(time, sizeof time, "%d:%02d %s", h, local.tm_min, suffix);
    std::snprintf(stamp, sizeof stamp, " Created on %s %s.", date, time);
    return stamp;
}

CommandStatus timercmd(std::FILE* in) {
    char buf[tokenSize];
    int t = gettoken(buf, in, 0, sizeof buf);
    // With no argument the fields of the last start are printed.
    if (t == 'f' || t == 'e') {
        printout("Year:  %d\nMonth:  %d\nDay:  %d\nHour:  %d\nMinute:  %d\nSecond:  %d\nMillisecond:  %d\n",
                 timerStart.year, timerStart.month, timerStart.day, timerStart.hour,
                 timerStart.minute, timerStart.second, timerStart.millisecond);
        return statusDone;
    }
    // Words match by prefix: "on", "once" and "start" all start the timer, and "of", "off" and
    // "stop" all report. Anything else fails without a message.
    if (t == 'a' && (std::strncmp(buf, "on", 2) == 0 || std::strncmp(buf, "sta", 3) == 0)) {
        timerStart = systemtimenow();
        return statusDone;
    }
    if (t == 'a' && (std::strncmp(buf, "of", 2) == 0 || std::strncmp(buf, "sto", 3) == 0)) {
        if (timerStart.year == 0) {
            printout("Warning:  the timer has not been started; use \"timer on\" first.\n");
            return statusDone;
        }
        std::int64_t diff = filetimediff(timerStart, systemtimenow());
        // Whole seconds, cut down: the 18,500,000 ticks above print as 1.
        printout("times are %d seconds apart.\n", static_cast<int>(diff / 10000000));
        return statusDone;
    }
    return statusError;
}

CommandStatus timecmd() {
    printout("%s\n", timeofday(localnow()).c_str());
    return statusDone;
}

CommandStatus timestampcmd() {
    std::string stamp = timestamptext(localnow());
    // While saving, the stamp goes to the save file after a '#' instead of to the screen.
    if (saveOn == 'y' && saveFile) {
        std::fputs("#", saveFile);
        std::fprintf(saveFile, "%s\n", stamp.c_str());
    } else {
        printout("%s\r\n", stamp.c_str());
    }
    return statusDone;
}

// ---------------------------------------------------------------- comment blocks, switches

CommandStatus colonblockcmd(std::FILE* in) {
    // Script arguments are off for the whole block and are restored on return.
    Keep<const std::vector<std::string>*> noArgs(scriptArgs, nullptr);
    // Where the block opens in an add file: the end of its colon line.
    const long openedAt = in && in != stdin ? std::ftell(in) : -1;
    int r = skipline(in);
    // End of input right after the colon ends quietly; 27 and 18 from skipline become statuses.
    if (r != 0) return r == -1 ? statusDone : asstatus(r);
    int ended = 0;  // 0 colon line, 1 end of input, 2 abort
    {
        // percentMode is held at 2 while the block is scanned and is restored when this scope
        // closes, before the warnings.
        Keep<int> quiet(percentMode, 2);
        char buf[commandBufferSize];
        for (;;) {
            // Only each line's first token is looked at. A colon closes the block, an empty line
            // is passed over, and any other line is dropped whole.
            int t = gettoken(buf, in, 0, sizeof buf);
            if (t == ':') break;
            if (t == 'e') {
                ended = 1;
                break;
            }
            if (t == -1) {
                ended = 2;
                break;
            }
            if (t == 'f') continue;
            int s = skipline(in);
            if (s == -1) {
                ended = 1;
                break;
            }
            if (s != 0) return asstatus(s);
        }
    }
    if (ended == 2) return statusError;
    if (ended == 1 && in) {
        // A block that is never closed swallows the rest of the file (a menu line "::..."
        // typed into an add file does so): said, with the line where it opened.
        const int line = openedAt > 0 ? fileline(in, openedAt) : 0;
        // A line number is given only when the opening position is known, which is for a file
        // other than stdin whose ftell gave a position past its start.
        if (line > 0)
            printout("\nWarning:  the comment block opened by the colon at line %d runs to the end of the add "
                     "file: no later line begins with a colon.\n",
                     line);
        else
            printout("\nWarning:  a comment block opened by a colon runs to the end of the add file: no "
                     "later line begins with a colon.\n");
    }
    if (ended == 0) {
        // The rest of the closing colon line is dropped too; of its results, only abort and break
        // are passed on.
        int s = skipline(in);
        if (s == statusAbort || s == statusBreak) return asstatus(s);
    }
    return statusDone;
}

CommandStatus addpausecmd(std::FILE* in) {
    char buf[tokenSize];
    int t = gettoken(buf, in, 0, sizeof buf);
    // Any word beginning with 'y' turns pausing on and any other word turns it off; a number,
    // quoted text or no argument leaves it as it was.
    if (t == 'a') addPause = buf[0] == 'y' ? 1 : 0;
    if (t != 'f' && t != 'e' && t != -1) skipline(in);
    printout("AddPause is %s\n", addPause == 1 ? "yes" : "no");
    return statusDone;
}

CommandStatus cwdcmd() {
    printout("Your current working directory is %s\n\n", platform::currentDirectory().c_str());
    return statusDone;
}

// ---------------------------------------------------------------- dos

CommandStatus doscmd(std::FILE* in) {
    // All output streams are flushed so that what was printed before comes ahead of the shell's
    // output.
    std::fflush(nullptr);
    // A copy of the rest of the line, kept for the option error message.
    std::string restAfterDos = readPointer;
    while (!restAfterDos.empty() && isLineEnd(restAfterDos.back())) restAfterDos.pop_back();

    int c;
    do c = chop(in);
    while (c == ' ' || c == '\t');
    // dos alone, with only blanks after it, opens the console through the hook.
    if (isLineEnd(c) || c == -1) {
        if (openConsoleHook) openConsoleHook();
        return statusDone;
    }
    if (c == 27 || c == 18) {
        printout("\nError:  in dos command, immediately after \"dos\".\n");
        return statusError;
    }
    // Captured output is printed; -noprint throws it away; -i (interactive) gives the
    // command the terminal.
    platform::ShellStreams streams = platform::ShellStreams::capture;
    if (c == '-') {
        char word[tokenSize];
        int t = gettoken(word, in, 0, sizeof word);
        if (t == 'a' && std::strcmp(word, "noprint") == 0) {
            streams = platform::ShellStreams::discard;
        } else if (t == 'a' && std::strcmp(word, "i") == 0) {
            streams = platform::ShellStreams::interactive;
        } else {
            printout("\nError:  in dos command.\n%s\n", restAfterDos.c_str());
            return statusError;
        }
        do c = chop(in);
        while (c == ' ' || c == '\t');
    }

    std::string text;
    while (c != '{' && !isLineEnd(c) && c != -1 && c != 27 && c != 18 && c != 0 && c <= 255) {
        // Characters past 2999 are read and dropped.
        if (text.size() < 2999) text += static_cast<char>(c);
        c = chop(in);
    }
    if (c == -1 || c == 27 || c == 18 || c == 0 || c > 255) {
        printout("Error:  in dos command, when reading the line following \"dos\".");
        pausebox("Error in dos command!", "");
        return statusError;
    }

    TempFile batch;
    std::string command = text;
    // With a block, the text before '{' becomes the script's arguments, so "dos a b { ... }" runs
    // /bin/sh on the script with a and b.
    if (c == '{') {
        batch.path = platform::makeTempFile(".sh");
        std::FILE* f = batch.path.empty() ? nullptr : std::fopen(batch.path.c_str(), "w");
        if (!f) {
            printout("Error in dos command; Please close and restart Jex7");
            pausebox("Error in dos command!", "");
            return statusError;
        }
        // depth counts nested braces, so in "{ a { b } }" only the last brace ends the block. That
        // brace is not written, and the partial line before it gets a newline.
        int depth = 1;
        std::string line;
        for (;;) {
            int d = chop(in);
            if (d == -1) {
                std::fclose(f);
                printout("Error:  in dos command, when reading contents of batch file.");
                pausebox("Error in dos command!", "");
                return statusError;
            }
            if (d == 0 || d == 27 || d == 18 || d > 255) {
                std::fclose(f);
                printout("Error in dos command.  Script ended before closing bracket, or another error has been encountered.");
                pausebox("Error in dos command!", "");
                return d == 27 ? statusAbort : statusError;
            }
            if (d == '{') ++depth;
            if (d == '}' && --depth == 0) {
                line += '\n';
                std::fputs(line.c_str(), f);
                break;
            }
            line += static_cast<char>(d);
            if (d == '\n') {
                std::fputs(line.c_str(), f);
                line.clear();
            }
        }
        std::fclose(f);
        // The script's path is one word for the shell whatever the temporary folder's name
        // holds (a blank, a quote, a '$').
        command = "/bin/sh " + platform::shellQuote(batch.path) + " " + text;
    }

    // An abort found by arithmeticcheck before or after the shell run stops the command.
    if (arithmeticcheck() == statusAbort) return statusAbort;
    const bool capture = streams == platform::ShellStreams::capture;
    platform::ShellResult result = platform::runShell(command, streams);
    if (arithmeticcheck() == statusAbort) return statusAbort;

    // Output is shown only when it was captured and addPrint is 1; a shell that did not start is
    // reported only in that case too.
    if (capture && addPrint == 1) {
        if (!result.started) {
            printout("\nWarning:  file open error in dos command.\n");
            printout("If your dos command contained only \"rem\" statements,\n");
            printout("then ignore this warning.\r\n");
            pausebox("Warning:  possible problem in DOS command.", "Warning");
            return statusError;
        }
        printout("\n");
        std::size_t pos = 0;
        const std::string& out = result.output;
        while (pos < out.size()) {
            std::size_t nl = out.find('\n', pos);
            std::size_t end = nl == std::string::npos ? out.size() : nl + 1;
            // Long lines go out in pieces the results writer can hold.
            for (std::size_t p = pos; p < end; p += 2000) {
                std::size_t n = std::min<std::size_t>(2000, end - p);
                printoutlong("%.*s", static_cast<int>(n), out.data() + p);
            }
            pos = end;
        }
        if (!out.empty() && out.back() != '\n') printout("\n");
        printout("\n");
    }
    return statusDone;
}

// ---------------------------------------------------------------- step

CommandStatus stepcmd(std::FILE* in) {
    // With addPrint 0 the command echoes its own words as they are read.
    bool echo = addPrint == 0;
    if (echo) printout("step ");
    char buf[tokenSize];
    auto next = [&]() {
        int t = gettoken(buf, in, 0, sizeof buf);
        if (echo && t != 'f' && t != 'e' && t != -1) printout("%s ", buf);
        return t;
    };
    int option = 0;  // 'y', 'n' or 0
    int t = next();
    if (t == '-') {
        int w = next();
        // Only -y and -n are options; any other word after '-' prints the usage.
        if (w == 'a' && (std::strcmp(buf, "y") == 0 || std::strcmp(buf, "n") == 0)) {
            option = buf[0];
            t = next();
        } else {
            printout("\r\nProblem in step command!\n");
            printout("\"-%s\" is not a valid argument.\n", w == 'a' || w == 'n' ? buf : "");
            printout("step [-y|n] [off]\n");
            printout("%s", stepHelp);
            // A pausebox result of 27 ends with an error; otherwise the rest of the line is
            // dropped and the command counts as done.
            if (pausebox("Problem in step command!Continue?", "") == 27) return statusError;
            if (w != 'f' && w != 'e' && w != -1) skipline(in);
            return statusDone;
        }
    }
    if (t == 'a' && std::strcmp(buf, "off") == 0) {
        stepMode = 0;
        // -y and -n set addPrint outright. Without one, the user is asked only when addPrint would
        // change, and a pausebox result of 0 counts as yes.
        if (option == 'y') addPrint = 1;
        else if (option == 'n') addPrint = 0;
        else if (addPrint == 1 && pausebox("Turn addprint off?", "") == 0) addPrint = 0;
        skipline(in);
    } else if (t == 'f' || t == 'e') {
        stepMode = 1;
        if (option == 'y') addPrint = 1;
        else if (option == 'n') addPrint = 0;
        else if (addPrint == 0 && pausebox("Turn addprint on?", "") == 0) addPrint = 1;
    } else {
        printout("\r\nProblem in step command!\n");
        printout("\"%s\" is not a valid argument.\r\n", buf);
        printout("step [-y|n] [off]\r\n");
        printout("%s", stepHelp);
        if (pausebox("Problem in step command!\nContinue?", "") == 27) return statusError;
        if (t != -1) skipline(in);
        return statusDone;
    }
    printout("\n");
    return statusDone;
}

// ---------------------------------------------------------------- seed

CommandStatus seedcmd(std::FILE* in) {
    char buf[tokenSize];
    int t = gettoken(buf, in, 0, sizeof buf);
    // Only the form seed(number) succeeds. A number that does not fit an int drops the line and
    // fails without the syntax message.
    if (t == '(') {
        t = gettoken(buf, in, 0, sizeof buf);
        int v = 0;
        if (t == 'n' && !readintoftext(buf, v)) {
            skipline(in);
            return statusError;
        }
        if (t == 'n') {
            randuniform(v);
            t = gettoken(buf, in, 0, sizeof buf);
            if (t == ')') {
                skipline(in);
                return statusDone;
            }
        }
    }
    if (t != 'f' && t != 'e' && t != -1) skipline(in);
    printout("Error:  syntax for seed command is seed(x), where x is a number.\n");
    pausebox("Error:  in seed command.", "Error");
    return statusError;
}

// ---------------------------------------------------------------- fadd

CommandStatus faddcmd(std::FILE* in) {
    // A command file that runs fadd on itself nests without end: each fadd counts as one
    // nested run, and its buffers live on the heap, so that the limit comes before the
    // stack runs out.
    ScriptNestingGuard nesting;
    std::vector<char> cmdFileBuf(commandBufferSize), argFileBuf(commandBufferSize);
    char* cmdFile = cmdFileBuf.data();
    char* argFile = argFileBuf.data();
    int t1 = readfilename(cmdFile, in, commandBufferSize);
    // The argument file name is read only when the command file name was found, and both must be a
    // word or quoted text.
    int t2 = (t1 == 'a' || t1 == '"') ? readfilename(argFile, in, commandBufferSize) : 0;
    if ((t1 != 'a' && t1 != '"') || (t2 != 'a' && t2 != '"')) {
        printout("Format is: fadd <CommandFile> <ArgumentFile>\n");
        return statusError;
    }
    if (!scriptfileallowed(cmdFile) || !scriptfileallowed(argFile)) return statusError;
    std::FILE* args = platform::openFile(argFile, "r");
    if (!args) {
        printout("cannot open %s\n", argFile);
        return statusError;
    }
    // Closes the argument file on every return below.
    struct CloseArgs {
        std::FILE* f;
        ~CloseArgs() { std::fclose(f); }
    } closeArgs{args};

    std::vector<std::string> extras;
    {
        char tok[250];
        for (;;) {
            int t = gettoken(tok, in, 0, sizeof tok);
            if (t == 'f' || t == 'e' || t == -1) break;
            // Words after the two names are kept, up to maxScriptArgs, and added to the end of
            // each line's arguments.
            if (extras.size() < static_cast<std::size_t>(maxScriptArgs)) extras.emplace_back(tok);
        }
    }
    // Checked only after the rest of the calling line is read, so that line is used up even when
    // the run is refused.
    if (nesting.tooDeep()) return statusError;

    ReaderFileOnly fileOnly;
    Keep<const std::vector<std::string>*> keepArgs(scriptArgs);
    // The caller reads on where the command line ended, however the runs end.
    ReaderPositionSaver callerPosition;

    CommandStatus result = statusDone;
    int runs = 0;
    std::vector<char> line(commandBufferSize);
    while (std::fgets(line.data(), commandBufferSize, args)) {
        std::string text = line.data();
        // A line longer than the buffer goes on in the next piece: drop the remainder.
        if (!text.empty() && text.back() != '\n' && !std::feof(args)) {
            int ch;
            while ((ch = std::fgetc(args)) != EOF && ch != '\n') {
            }
        }
        // Blank lines and lines whose first non-blank character is '#' start no run.
        std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
        if (start == std::string::npos || text[start] == '#') continue;
        text.erase(0, start);
        // The line is cut and given a newline so that it fits the command buffer with its
        // terminator.
        if (text.size() >= 2998) text.resize(2997);
        if (text.empty() || text.back() != '\n') text += '\n';

        std::memcpy(commandBuffer, text.c_str(), text.size() + 1);
        // The line goes into the reader's own buffer and the pushback state is reset, so gettoken
        // with a null file splits this text and nothing left over from before.
        readPointer = commandBuffer;
        lastChar = 0;
        ungotChar = 0;
        tokenPushedBack = 0;
        std::vector<std::string> table;
        std::vector<char> tokBuf(commandBufferSize);
        char* tok = tokBuf.data();
        for (;;) {
            if (table.size() >= static_cast<std::size_t>(maxScriptArgs)) break;
            int t = gettoken(tok, nullptr, 0, commandBufferSize);
            if (t == 'f' || t == 'e') break;
            if (t == -1) return statusAbort;
            std::string arg = tok;
            // A '-' directly followed by a digit is joined with the number, so "a -5 b" gives the
            // arguments a, -5 and b.
            if (t == '-' && *readPointer >= '0' && *readPointer <= '9' && ungotChar == 0) {
                int n = gettoken(tok, nullptr, 0, commandBufferSize);
                if (n == -1) return statusAbort;
                arg += tok;
            }
            table.push_back(arg);
        }
        for (const std::string& e : extras) {
            if (table.size() >= static_cast<std::size_t>(maxScriptArgs)) break;
            table.push_back(e);
        }
        // The buffer is emptied and lastChar is set to a newline, so the command loop starts
        // reading the command file at a fresh line.
        commandBuffer[0] = 0;
        readPointer = commandBuffer;
        lastChar = '\n';
        ungotChar = 0;
        tokenPushedBack = 0;
        if (table.empty()) continue;

        // table lives until the end of this pass of the loop, after commandloop has returned.
        scriptArgs = &table;
        // The command file is opened anew for each argument line, so every run starts at its top.
        std::FILE* f = platform::openFile(cmdFile, "r", ++runs > 1);  // named by its first run
        if (!f) {
            printout("cannot open %s\n", cmdFile);
            return statusError;
        }
        result = commandloop(&f);
        if (f) std::fclose(f);
        // Any of these ends the whole fadd. The last run's status is returned, or statusDone when
        // no run happened.
        if (result == statusAbort || result == statusError || result == statusBreak || result == statusQuit ||
            quitRequested)
            break;
    }
    return result;
}
