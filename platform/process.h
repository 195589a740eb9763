// Running command lines through the system's command interpreter (/bin/sh), and the few
// other process-level services of the dos and cwd commands.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What a command line gave back.
struct ShellResult {
    bool started = false;   // false: the interpreter could not be started (no output, no status)
    int exitStatus = -1;    // the interpreter's exit status (128 + n when killed by signal n)
    std::string output;     // standard output and error, interleaved, when captured
};

// Where a command line's standard streams go.
enum class ShellStreams {
    capture,      // input from /dev/null; output and errors collected into the result
    discard,      // input from /dev/null; output and errors thrown away
    interactive,  // all three on the terminal (/dev/tty); without one, input from /dev/null
                  // and output and errors where ours go
};

// Runs `command` with `/bin/sh -c`. The child never reads our standard input (which may be
// the commands still to come). Our own buffered output is flushed first, so the order of
// lines is kept.
ShellResult runShell(const std::string& command, ShellStreams streams);

// A word for /bin/sh that stands for `text` exactly (blanks, quotes and the shell's other
// characters taken literally): the text in single quotes, each single quote as '\''.
std::string shellQuote(const std::string& text);

// Creates a new empty file with a unique name in the temporary directory and returns its
// path (its name begins with `stem` and ends in `suffix`); empty when no file could be made
// (errno tells why).
std::string makeTempFile(const std::string& suffix, const char* stem = "jex");

// Opens an interactive shell on the terminal, when there is one; otherwise does nothing.
// Returns true when a shell ran.
bool openConsoleWindow();

// True when standard input and standard output are both a terminal (a person at the prompt).
bool atTerminal();

// Shows a text through the pager, on the terminal: the command of $PAGER (through /bin/sh),
// else less (given LESS=FRX when LESS is not set: it ends by itself on a short text, keeps
// the screen and passes colours), and waits for it. False when no pager could be started
// (nothing was shown); a pager the reader quits early is no failure.
bool showInPager(const std::string& text);

// The working directory; empty when it cannot be read.
std::string currentDirectory();

// This process's id.
std::int64_t processId();

// The processors this program may run on (its affinity: taskset narrows them), else those
// of the machine; at least 1.
int processorCount();

// How many files this process may hold open at once (its limit as it stands); -1 when there
// is no limit or it cannot be told.
std::int64_t openFileLimit();

}  // namespace platform
