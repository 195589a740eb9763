// The console program at a terminal: run under a pseudo-terminal, as a user at a keyboard
// runs it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads what the program writes to the terminal until `until` has appeared after `from`
// (or the program has ended, or a few seconds have passed).
void readUntil(int fd, std::string& screen, const std::string& until, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen.find(until, from) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        screen.append(buf, static_cast<std::size_t>(n));
    }
}

void waitForLineEditor(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    termios mode{};
    while (tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10000);
}

// Waits until the program reads key by key with the terminal's own keys off: a window that
// acts on keys prints its prompt before it takes the terminal, and a Ctrl-S typed in between
// would stop the terminal's output (flow control) instead of reaching the window.
void waitForKeyReading(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    termios mode{};
    while (tcgetattr(fd, &mode) == 0 && ((mode.c_lflag & ICANON) || (mode.c_iflag & IXON)) &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10000);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

// The line editor shows a typed line as it is typed; the program must not show it again.
TEST(Terminal, ATypedLineIsShownOnce) {
    std::string templ = (std::filesystem::temp_directory_path() / "jex-terminal-XXXXXX").string();
    std::vector<char> dir(templ.begin(), templ.end());
    dir.push_back(0);
    ASSERT_NE(mkdtemp(dir.data()), nullptr);

    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.data()) != 0) _exit(126);
        setenv("JEX_HOME", dir.data(), 1);      // the settings of this run only
        setenv("JEX_ANSWERS", "ok,ok,ok", 1);  // no jex.cfg here: its box is answered
        execl(JEX_BINARY, "jex", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    readUntil(fd, screen, "jex> ", 0);
    // A line written before the line editor has taken the terminal (canonical mode off)
    // would be echoed by the terminal itself as well.
    waitForLineEditor(fd);
    std::size_t typedAt = screen.size();
    ASSERT_EQ(write(fd, "text shown once\r", 16), 16);
    readUntil(fd, screen, "jex> ", typedAt);
    ASSERT_EQ(write(fd, "quit\r", 5), 5);
    readUntil(fd, screen, "\x04", screen.size());  // to the end of the program
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(dir.data());

    const std::string session = screen.substr(typedAt);
    EXPECT_EQ(count(session, "text shown once"), 1u) << session;
    EXPECT_NE(session.find("\r\nshown once\r\n"), std::string::npos) << session;  // its output
}

// Text pasted into the command box stands after the prompt; what is typed follows it.
TEST(Terminal, APasteBeginsTheNextLine) {
    std::string templ = (std::filesystem::temp_directory_path() / "jex-terminal-XXXXXX").string();
    std::vector<char> dir(templ.begin(), templ.end());
    dir.push_back(0);
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        std::FILE* f = std::fopen((std::string(dir.data()) + "/calc.add").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("text pasted\n", f);
        std::fclose(f);
    }

    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.data()) != 0) _exit(126);
        setenv("JEX_HOME", dir.data(), 1);
        // No jex.cfg: its box, then the editor's answers (copy the first line's text).
        setenv("JEX_ANSWERS", "ok,ok,ok,Select 1:1-1:12,Edit/Copy,Leave", 1);
        execl(JEX_BINARY, "jex", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    readUntil(fd, screen, "jex> ", 0);
    waitForLineEditor(fd);
    ASSERT_EQ(write(fd, "editor calc.add\r", 16), 16);
    readUntil(fd, screen, "jex> ", screen.size());
    ASSERT_EQ(write(fd, "::Edit/Paste\r", 13), 13);
    std::size_t pasteAt = screen.size();
    readUntil(fd, screen, "jex> text pasted", pasteAt);
    ASSERT_EQ(write(fd, " and typed\r", 11), 11);
    readUntil(fd, screen, "jex> ", screen.find("jex> text pasted", pasteAt) + 5);
    ASSERT_EQ(write(fd, "quit\r", 5), 5);
    readUntil(fd, screen, "\x04", screen.size());
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(dir.data());

    const std::string session = screen.substr(pasteAt);
    EXPECT_NE(session.find("jex> text pasted and typed"), std::string::npos) << session;
    EXPECT_NE(session.find("\r\npasted and typed\r\n"), std::string::npos) << session;  // its output
}

// At a terminal, help hands its page to the pager named by PAGER, not to the results.
TEST(Terminal, HelpGoesThroughThePager) {
    std::string templ = (std::filesystem::temp_directory_path() / "jex-terminal-XXXXXX").string();
    std::vector<char> dir(templ.begin(), templ.end());
    dir.push_back(0);
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string paged = std::string(dir.data()) + "/paged.txt";

    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.data()) != 0) _exit(126);
        setenv("JEX_HOME", dir.data(), 1);
        setenv("JEX_ANSWERS", "ok,ok,ok", 1);  // no jex.cfg here: its box is answered
        setenv("PAGER", "cat > paged.txt", 1);
        execl(JEX_BINARY, "jex", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    readUntil(fd, screen, "jex> ", 0);
    waitForLineEditor(fd);
    std::size_t typedAt = screen.size();
    ASSERT_EQ(write(fd, "help r\r", 7), 7);
    readUntil(fd, screen, "jex> ", typedAt);
    ASSERT_EQ(write(fd, "quit\r", 5), 5);
    readUntil(fd, screen, "\x04", screen.size());
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    {
        std::FILE* f = std::fopen(paged.c_str(), "r");
        ASSERT_NE(f, nullptr) << "the pager did not run";
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    std::filesystem::remove_all(dir.data());

    // The pager gets the reference from the regression command's entry on (the entries
    // after it follow), and the terminal shows none of it.
    EXPECT_EQ(text.rfind("regress\n\nShortest form: r for regress.\n", 0), 0u) << text.substr(0, 300);
    EXPECT_NE(text.find("\nlimits, rdates\n"), std::string::npos);
    const std::string session = screen.substr(typedAt);
    EXPECT_EQ(session.find("Shortest form"), std::string::npos) << session;
}

namespace {

// The default start-up file of the transcript cases: a small workspace, no default bank.
const char* const smallConfig =
    "Name of workspace; ws.bnk\nName of workspace index; ws.ind\nName of default bank; \n"
    "Name of default bank index; \nPath to help files; x\nReserved for future use; x\n"
    "Default regression limits; 1990 2000 2009\nDefault base year of workspace file; 1990\n"
    "First month covered; 1\nDefault maximum number of observations per series in workspace; 100\n"
    "Add file to run at startup; \n";

// jex at a pseudo-terminal in a fresh directory holding the given files.
class PtyJex {
public:
    using Files = std::vector<std::pair<std::string, std::string>>;
    explicit PtyJex(const Files& files, const char* answers = nullptr) {
        std::string templ = (std::filesystem::temp_directory_path() / "jex-terminal-XXXXXX").string();
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back(0);
        if (!mkdtemp(name.data())) return;
        dir = name.data();
        for (const auto& [file, text] : files) {
            std::FILE* f = std::fopen((dir + "/" + file).c_str(), "w");
            if (!f) return;
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        pid = forkpty(&fd, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("JEX_HOME", dir.c_str(), 1);
            if (answers) setenv("JEX_ANSWERS", answers, 1);
            else unsetenv("JEX_ANSWERS");
            execl(JEX_BINARY, "jex", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyJex() {
        if (fd >= 0) close(fd);
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    bool started() const { return pid > 0; }
    // Waits for the prompt of the line editor, with the terminal taken.
    void waitForPrompt() {
        readUntil(fd, screen, "jex> ", mark);
        waitForLineEditor(fd);
    }
    // Types text; what the program shows from here on is looked at by `until`.
    void type(const std::string& text) {
        mark = screen.size();
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Types more text; `until` and `since` still look from the last typing.
    void typeMore(const std::string& text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Waits (at most `limit`) until the program is in a poll: the wait for the rest of a key.
    bool untilPolling(std::chrono::milliseconds limit) const {
        const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::FILE* f = std::fopen(wchan.c_str(), "r");
            char where[128] = {};
            if (f) {
                const std::size_t n = std::fread(where, 1, sizeof where - 1, f);
                std::fclose(f);
                if (std::string(where, n).find("poll") != std::string::npos) return true;
            }
        }
        return false;
    }
    // Sends the program a signal and waits (at most `limit`) until the program has taken it:
    // a wait it was in has then ended, before anything else could come in.
    bool signal(int number, std::chrono::milliseconds limit) const {
        if (kill(pid, number) != 0) return false;
        const std::string status = "/proc/" + std::to_string(pid) + "/status";
        const unsigned long long bit = 1ull << (number - 1);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::FILE* f = std::fopen(status.c_str(), "r");
            if (!f) return false;
            char line[256];
            unsigned long long pending = 0, mask = 0;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "SigPnd: %llx", &mask) == 1 || std::sscanf(line, "ShdPnd: %llx", &mask) == 1)
                    pending |= mask;
            std::fclose(f);
            if (!(pending & bit)) return true;
        }
        return false;
    }
    // Waits until `what` has appeared since the last typing; returns whether it did.
    bool until(const std::string& what) {
        readUntil(fd, screen, what, mark);
        return screen.find(what, mark) != std::string::npos;
    }
    // Waits for the editor's prompt, with the terminal taken key by key.
    bool untilKeyPrompt() {
        if (!until("\n> ")) return false;
        waitForKeyReading(fd);
        return true;
    }
    // What was shown since the last typing.
    std::string since() const { return screen.substr(std::min(mark, screen.size())); }
    // Reads to the end of the program and returns its exit status.
    int finish() {
        readUntil(fd, screen, "\x04", screen.size());
        int status = 0;
        waitpid(pid, &status, 0);
        reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string dir, screen;

private:
    int fd = -1;
    pid_t pid = -1;
    std::size_t mark = 0;
    bool reaped = false;
};

}  // namespace

// At a terminal one line after the working directory says how to get help and leave; a
// command that fails there does not fail the run (the person has seen it).
TEST(Terminal, TheGreetingAndTheExitStatusAtATerminal) {
    PtyJex jex(PtyJex::Files{{"jex.cfg", smallConfig}});
    ASSERT_TRUE(jex.started());
    jex.waitForPrompt();
    const std::size_t dirLine = jex.screen.find("Your present working directory is ");
    ASSERT_NE(dirLine, std::string::npos) << jex.screen;
    const std::string greeting = "Type help for help and quit to leave; Ctrl-C is Escape";
    EXPECT_EQ(count(jex.screen, greeting), 1u) << jex.screen;
    // The line follows the working directory and its blank line directly.
    const std::size_t lineEnd = jex.screen.find('\n', dirLine);
    EXPECT_EQ(jex.screen.find(greeting), jex.screen.find_first_not_of("\r\n", lineEnd)) << jex.screen;
    jex.type("nosuchcommand\r");
    EXPECT_TRUE(jex.until("Not a Jex command."));
    jex.waitForPrompt();
    jex.type("quit\r");
    EXPECT_EQ(jex.finish(), 0) << jex.screen;
}

// A box at the prompt says what it takes and refuses a line that fits none of it with the
// same hint, rather than taking the next lines in silence.
TEST(Terminal, ABoxSaysWhatItTakesAndRefusesWhatFitsNothing) {
    PtyJex jex(PtyJex::Files{{"jex.cfg", smallConfig}});
    ASSERT_TRUE(jex.started());
    jex.waitForPrompt();
    jex.type("wsreset\r");
    ASSERT_TRUE(jex.until("[OK/cancel] (Enter = OK) ")) << jex.since();
    jex.type("maybe\r");
    EXPECT_TRUE(jex.until("Not an answer here: \"maybe\". [OK/cancel] (Enter = OK) ")) << jex.since();
    jex.type("cancel\r");
    jex.waitForPrompt();
    jex.type("text after\r");
    EXPECT_TRUE(jex.until("\r\nafter\r\n")) << jex.since();
    jex.waitForPrompt();
    jex.type("quit\r");
    EXPECT_EQ(jex.finish(), 0);
    // Cancel stopped the reset: its configuration dialog and its working directory line
    // never came (the one line of the directory is the start's).
    EXPECT_EQ(count(jex.screen, "Your present working directory is"), 1u) << jex.screen;
    EXPECT_EQ(jex.screen.find("[jexconfig3]"), std::string::npos) << jex.screen;
}

// In the editor a real function key or Ctrl key acts as the key its menus name: F10 runs the
// selection, Ctrl+S saves; each is taken as it is pressed, without Enter.
TEST(Terminal, FunctionAndCtrlKeysActInTheEditor) {
    PtyJex jex(PtyJex::Files{{"jex.cfg", smallConfig}, {"calc.add", "text from the file\n"}});
    ASSERT_TRUE(jex.started());
    jex.waitForPrompt();
    jex.type("editor calc.add\r");
    ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
    jex.type("Select 1\r");
    ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
    jex.type("\x1b[21~");  // F10: Execute Selection
    ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
    EXPECT_NE(jex.since().find("<F10>"), std::string::npos) << jex.since();
    EXPECT_NE(jex.since().find("\r\nfrom the file\r\n"), std::string::npos) << jex.since();
    jex.type("Type new line\r");
    ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
    EXPECT_NE(jex.since().find("modified"), std::string::npos) << jex.since();
    jex.type("\x13");  // Ctrl+S: Save
    ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
    EXPECT_NE(jex.since().find("<Ctrl+S>"), std::string::npos) << jex.since();
    jex.type("Leave\r");
    jex.waitForPrompt();
    std::FILE* f = std::fopen((jex.dir + "/calc.add").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[200] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "new line\ntext from the file\n");
    jex.type("quit\r");
    EXPECT_EQ(jex.finish(), 0);
}

// A function key whose bytes come apart (as over a slow remote terminal) stays one key when a
// signal comes in between: here the signal that reports a change to a watched bank file (the
// workspace is written, so its data file is watched).
TEST(Terminal, AKeyWhoseBytesASignalComesBetweenStaysOneKey) {
    PtyJex jex(PtyJex::Files{{"jex.cfg", smallConfig}});
    ASSERT_TRUE(jex.started());
    jex.waitForPrompt();
    jex.type("wsbank kb\r");
    jex.waitForPrompt();
    jex.type("f a = 1\r");
    jex.waitForPrompt();
    jex.type("editor x.txt\r");
    ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
    // The program waits 50 ms for the rest of a key after its ESC: a try in which this test
    // took longer than that between the two (a loaded machine) shows nothing, and is made again.
    bool inTime = false;
    for (int attempt = 0; attempt < 20 && !inTime; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        jex.type("\x1b");
        const bool cut = jex.untilPolling(std::chrono::milliseconds(40)) &&
                         jex.signal(SIGIO, std::chrono::milliseconds(40));
        jex.typeMore("[20~");  // the rest of F9
        inTime = cut && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(40);
        ASSERT_TRUE(jex.untilKeyPrompt()) << jex.since();
        const bool split = jex.since().find("<Escape>") != std::string::npos;
        if (inTime) {
            EXPECT_NE(jex.since().find("<F9>"), std::string::npos) << jex.since();
            EXPECT_FALSE(split) << jex.since();
        }
        if (split) jex.type("\x15");  // Ctrl-U: the rest, taken as typed text, goes
    }
    ASSERT_TRUE(inTime) << "no try sent the key's bytes within its wait";
    jex.type("Leave\r");
    jex.waitForPrompt();
    jex.type("quit\r");
    EXPECT_EQ(jex.finish(), 0) << jex.screen;
}

// With automatic completion on, Tab completes the typed line from the history, newest entry
// first, a second Tab lists the entries that complete it, and a word after a command that
// takes a file name still completes as a file name; with it off Tab completes file names
// only.
TEST(Terminal, TabCompletesFromTheHistoryWhileTheSwitchIsOn) {
    PtyJex jex(PtyJex::Files{{"jex.cfg", smallConfig}, {"runme.add", "text ran\n"}});
    ASSERT_TRUE(jex.started());
    jex.waitForPrompt();
    for (const char* line : {"text alpha one\r", "text beta\r", "text alpha two\r"}) {
        jex.type(line);
        jex.waitForPrompt();
    }
    jex.type("text al\t");
    ASSERT_TRUE(jex.until("pha two")) << jex.since();
    jex.type("\t");
    ASSERT_TRUE(jex.until("text alpha one\r\n")) << jex.since();
    // The list, newest first, then the line again.
    const std::string list = jex.since();
    const std::size_t two = list.find("text alpha two\r\n"), one = list.find("text alpha one\r\n");
    EXPECT_NE(two, std::string::npos) << list;
    EXPECT_LT(two, one) << list;
    EXPECT_EQ(list.find("text beta"), std::string::npos) << list;
    jex.type("\r");
    ASSERT_TRUE(jex.until("\r\nalpha two\r\n")) << jex.since();
    jex.waitForPrompt();
    // No entry begins "add ru": the word after add completes as a file name.
    jex.type("add ru\t");
    ASSERT_TRUE(jex.until("nme.add")) << jex.since();
    jex.type("\r");
    ASSERT_TRUE(jex.until("\r\nran\r\n")) << jex.since();
    jex.waitForPrompt();
    jex.type("autocomplete off\r");
    jex.waitForPrompt();
    jex.type("text al\t\r");
    ASSERT_TRUE(jex.until("\r\nal\r\n")) << jex.since();  // not completed: run as typed
    jex.waitForPrompt();
    jex.type("add ru\t");
    ASSERT_TRUE(jex.until("nme.add")) << jex.since();  // file names as before
    jex.type("\r");
    ASSERT_TRUE(jex.until("\r\nran\r\n")) << jex.since();
    jex.waitForPrompt();
    jex.type("quit\r");
    EXPECT_EQ(jex.finish(), 0);
    EXPECT_EQ(count(jex.screen, "\r\nalpha two\r\n"), 2u) << jex.screen;
}
