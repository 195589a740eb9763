// jex [addfile]: the console front end. Standard input is the command box, standard output
// the results window. With an argument the program first runs "add <addfile>", as the main
// window does at start-up; then it reads command lines until the end of input or quit.
// "jex --help" (or -h) and "jex --version" only print their text.
//
// The exit status: 0 when the run ended normally; 1 when jex.cfg was missing or unusable
// (an error shown while it was read, its start-up add file's too), when the folder's
// workspace was in use, or, in a run without a terminal, when a command
// ended in an error or showed an error message, whatever its handler returned, or was stopped
// by an abort (Escape, which Ctrl-C is, a cancelled box, return ESC), which is said with the
// add file and line it stopped (so that a Makefile can tell a failed "jex run.add" or
// "jex < run.add"); warnings do not count, nor errors caught by try ... catch. At a terminal
// the person there has seen the errors; they do not change the status.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <editline/readline.h>

#include "banks/startup.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/commandloop.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/console_platform.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "interp/switches.h"
#include "shell/completion.h"
#include "forms/mainform.h"
#include "shell/shell_commands.h"
#include "shell/start.h"
#include "forms/version.h"
#include "vam/groups.h"

namespace {

const char* const usageText =
    "Usage: jex [addfile]\n"
    "       jex --help | -h | --version\n"
    "\n"
    "Jex7, a workbench for econometric and input-output modelling. The prompt is the command\n"
    "box, standard output the results window; boxes and forms are shown on standard error.\n"
    "\n"
    "  addfile      an add file (a script of commands) run after start-up; commands are then\n"
    "               read from standard input until its end or quit.\n"
    "  --help, -h   print this text and exit.\n"
    "  --version    print the version and exit.\n"
    "\n"
    "At start-up jex reads jex.cfg in the working directory: the workspace bank, its dates\n"
    "and length, the default bank, and an add file to run.\n"
    "\n"
    "Environment:\n"
    "  JEX_HOME     the program's home, where JexReg.ini, HIST.DAT and file_history.dat are\n"
    "               kept (else $XDG_CONFIG_HOME/jex7, else ~/.config/jex7).\n"
    "  JEX_ANSWERS  answers for the boxes and forms, taken in order, separated by commas\n"
    "               (ok, cancel, yes, no, a choice, or a form's answer such as Edit1=text).\n"
    "\n"
    "Exit status: 0 when the run ended normally; 1 when jex.cfg was missing or could not be\n"
    "used, when the workspace was in use by another session, or, in a run without a\n"
    "terminal, when a command ended in an error or printed an error message, or an abort\n"
    "(Ctrl-C, return ESC) stopped it.\n";

// The start of the program as the main window makes it: its creation (switches, fonts,
// floating-point masks, the random generator, the shut-down routine), then, on its first
// showing, the start sequence (settings, start-directory dialog, named groups, working
// directory, jex.cfg). False when the workspace of the folder is in use by another session
// (already said).
bool startup(bool terminal) {
    resetinterpstate();
    platform::loadAnswerQueueFromEnvironment();
    mainformcreate();
    return startsequence(terminal);
}

// Read one line of standard input without its line end (and the carriage return of a
// CR LF line end); false at the end of input.
bool readline_plain(std::string& line) {
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t n = getline(&buf, &cap, stdin);
    if (n < 0) {
        std::free(buf);
        return false;
    }
    line.assign(buf, static_cast<std::size_t>(n));
    std::free(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Tab at the prompt: the command box's automatic completion (shell/completion.h). A line
// completed from the history replaces the text before the cursor; the list of candidates is
// printed below the line, which the line editor then shows again; file names are left to
// the line editor's own completion.
HistoryCompleter completer;

char** completecommandline(const char*, int start, int end) {
    rl_attempted_completion_over = 1;
    if (start < 0 || end < start || !rl_line_buffer) return nullptr;
    const std::string typed(rl_line_buffer, static_cast<std::size_t>(end));
    const HistoryCompleter::Result r =
        completer.tab(Main.history, typed, rl_completion_type == '?', autoComplete);
    switch (r.kind) {
        case HistoryCompleter::Result::files:
            rl_attempted_completion_over = 0;
            rl_completion_append_character = ' ';
            return nullptr;
        case HistoryCompleter::Result::complete: {
            // The line editor puts the match in place of the word it found before the cursor
            // (from `start`); the line typed before that word is the entry's own beginning.
            rl_completion_append_character = '\0';
            char** matches = static_cast<char**>(std::malloc(2 * sizeof(char*)));
            if (!matches) return nullptr;
            matches[0] = strdup(r.line.c_str() + start);
            matches[1] = nullptr;
            if (!matches[0]) {
                std::free(matches);
                return nullptr;
            }
            return matches;
        }
        case HistoryCompleter::Result::list: {
            std::FILE* out = rl_outstream ? rl_outstream : stdout;
            std::fputs("\n", out);
            for (const std::string& candidate : r.candidates) std::fprintf(out, "%s\n", candidate.c_str());
            std::fflush(out);
            rl_forced_update_display();
            return nullptr;
        }
        case HistoryCompleter::Result::none:
            break;
    }
    return nullptr;
}

bool readline_terminal(std::string& line) {
    // What the last command left unfinished goes out before the prompt, not after the
    // next command.
    flushPendingLine();
    char* text = nullptr;
    std::string pasted;
    for (;;) {
        std::fflush(stdout);
        // Text pasted into the command box begins the line: it stands after the prompt and
        // what is typed follows it.
        pasted = Main.takeCommandBoxText();
        text = readline(("jex> " + pasted).c_str());
        if (text) break;
        // Ctrl-C at the prompt is Escape: the line typed so far is dropped and a fresh
        // prompt follows. Only the end of input (Ctrl-D) ends the session.
        if (!platform::escapePressed()) return false;
        std::fputs("\n", stdout);
    }
    line = pasted + text;
    std::free(text);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the first argument is used: the add file, or a request for the usage or the
    // version, which reads no settings and writes no file.
    if (argc > 1) {
        const int status = answerinfoargument(argv[1], usageText);
        if (status >= 0) return status;
    }
    platform::keepfreedmemory();
    platform::installEscapeOnInterrupt();
    const bool terminal = platform::atTerminal();
    if (terminal) rl_attempted_completion_function = completecommandline;
    if (!startup(terminal)) {
        std::fflush(stdout);
        return 1;
    }
    // Commands that end in an error, or show one, and aborts fail a run without a terminal
    // (what the start-up said of jex.cfg is judged by startconfigfailed alone).
    bool commandFailed = false;
    const unsigned long startupErrors = errorsShown();
    auto note = [&](int status) {
        if (!terminal && (status == statusError || status == statusAbort)) commandFailed = true;
    };

    if (argc > 1) note(runstartargument(argv[1], !terminal));
    long linesRead = 0;  // of standard input

    std::string line;
    while (!quitRequested) {
        if (terminal) {
            // The line editor's history is the command box's drop-down history.
            clear_history();
            for (auto it = Main.history.rbegin(); it != Main.history.rend(); ++it) add_history(it->c_str());
        }
        if (terminal) {
            if (!readline_terminal(line)) break;
        } else {
            // Without a terminal the pasted text simply precedes the line read.
            const std::string pasted = Main.takeCommandBoxText();
            if (!readline_plain(line)) break;
            line.insert(0, pasted);
        }
        ++linesRead;
        platform::clearEscape();
        const int status = runinputline(line, terminal);
        if (!terminal && status == statusAbort) sayaborted(linesRead);
        note(status);
    }
    // The end of input closes the main window (a refusal cannot keep it open).
    endofrun();
    std::fflush(stdout);
    if (!terminal && errorsShown() > startupErrors) commandFailed = true;
    return startconfigfailed() || commandFailed ? 1 : 0;
}
