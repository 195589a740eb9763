#include "platform/console_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace platform {

namespace {

// Read one answer line from the controlling terminal; false when there is none.
bool readTerminalLine(std::string& out) {
    std::FILE* tty = std::fopen("/dev/tty", "r");
    if (!tty) return false;
    char buf[256];
    bool ok = std::fgets(buf, sizeof buf, tty) != nullptr;
    std::fclose(tty);
    if (!ok) return false;
    out = buf;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return true;
}


// The terminal in a mode that hands over each key as it is pressed, for the windows that act
// on keys; the mode it had is put back however the reading ends.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        // No line editing or echo by the terminal, and the keys it would take for itself
        // (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-V, Ctrl-O) come through as keys.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ok_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (ok_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    termios saved_{};
    bool ok_ = false;
};

// One byte from the terminal; -1 at its end. With `waitMs` >= 0, -1 also when no byte came
// within that time (the rest of a key's sequence is not waited for long). A signal that cuts
// the wait short (the report of a change to a watched file) does not shorten it: the wait goes
// on for the time that remains.
int readbyte(int fd, int waitMs) {
    if (waitMs >= 0) {
        using std::chrono::steady_clock;
        const steady_clock::time_point until = steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
            if (ready > 0) break;
            if (ready == 0 || errno != EINTR) return -1;
        }
    }
    for (;;) {
        unsigned char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

// Reads a key's escape sequence after its ESC: a CSI (ESC [ parameters final byte), an SS3
// (ESC O letter) or the Linux console's ESC [ [ letter.
std::string readsequence(int fd) {
    std::string seq(1, '\x1b');
    int c = readbyte(fd, 50);
    if (c < 0) return seq;
    seq += static_cast<char>(c);
    if (c == 'O') {
        c = readbyte(fd, 50);
        if (c >= 0) seq += static_cast<char>(c);
        return seq;
    }
    if (c != '[') return seq;
    while (seq.size() < 16) {
        c = readbyte(fd, 50);
        if (c < 0) break;
        seq += static_cast<char>(c);
        if (seq.size() == 3 && c == '[') continue;  // ESC [ [ A
        if (c >= 0x40 && c <= 0x7e) break;
    }
    return seq;
}

// One answer from the terminal for a window that acts on keys: a function key or a Ctrl key
// pressed on an empty line is the answer at once (its bytes); anything else is a line, typed
// with its own echo, Backspace and Ctrl-U, ended by Enter. False at the end of input.
bool readTerminalKeys(std::string& out) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    bool got = false;
    {
        RawTerminal mode(fd);
        if (!mode.ok()) {
            close(fd);
            return readTerminalLine(out);
        }
        auto echo = [fd](const std::string& text) {
            if (write(fd, text.data(), text.size()) < 0) return;
        };
        std::string line;
        for (;;) {
            const int c = readbyte(fd, -1);
            if (c < 0) break;
            if (c == '\r' || c == '\n') {
                echo("\r\n");
                out = line;
                got = true;
                break;
            }
            if (c == 127 || c == 8) {
                if (!line.empty()) {
                    line.pop_back();
                    echo("\b \b");
                }
                continue;
            }
            if (c == 21 && !line.empty()) {  // Ctrl-U: the line typed so far goes
                for (std::size_t i = 0; i < line.size(); ++i) echo("\b \b");
                line.clear();
                continue;
            }
            if (c == 27 || c < 32) {
                if (!line.empty()) continue;  // a key acts only on an empty line
                const std::string key = c == 27 ? readsequence(fd) : std::string(1, static_cast<char>(c));
                const std::string name = keyname(key);
                if (name.empty()) continue;  // a sequence of no key the windows know
                echo("<" + name + ">\r\n");
                out = key;
                got = true;
                break;
            }
            line += static_cast<char>(c);
            echo(std::string(1, static_cast<char>(c)));
        }
    }
    close(fd);
    return got;
}

class ConsolePlatform final : public Platform {
public:
    // Line breaks inside the line ("\r\n", or a lone "\r") show as further lines, as the
    // windowed results window shows them: each becomes one plain "\n", so that no carriage
    // return reaches standard output.
    void appendResultsLine(const std::string& line) override {
        // Most lines hold no carriage return: they are written as they are.
        std::size_t from = 0;
        for (std::size_t cr = line.find('\r'); cr != std::string::npos; cr = line.find('\r', from)) {
            std::fwrite(line.data() + from, 1, cr - from, stdout);
            std::fputc('\n', stdout);
            from = cr + 1;
            if (from < line.size() && line[from] == '\n') ++from;
        }
        std::fwrite(line.data() + from, 1, line.size() - from, stdout);
        std::fputc('\n', stdout);
        if (holds_ == 0) std::fflush(stdout);
    }

    void holdResults() override { ++holds_; }
    void releaseResults() override {
        if (holds_ > 0 && --holds_ == 0) std::fflush(stdout);
    }

    void clearResults() override {
        if (isatty(STDOUT_FILENO)) {
            std::fputs("\033[H\033[2J", stdout);
            std::fflush(stdout);
        }
    }

    Answer messageBox(const std::string& text, const std::string& caption,
                      Buttons buttons) override {
        std::fflush(stdout);
        countShowing();
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        Answer a;
        if (!answerQueue().empty()) {
            std::string w = answerQueue().front();
            answerQueue().pop_front();
            if (parseAnswer(w, buttons, a)) return a;
            return defaultAnswer(buttons);
        }
        if (!interactive()) return defaultAnswer(buttons);
        // The prompt says what the box takes; a line that fits none of it is refused with
        // the same hint, never taken in silence.
        const std::string prompt = boxPrompt(buttons);
        std::fputs(prompt.c_str(), stderr);
        for (;;) {
            std::string line;
            if (!readTerminalLine(line)) return defaultAnswer(buttons);
            if (parseAnswer(line, buttons, a)) return a;
            std::fputs((refusal(line) + prompt).c_str(), stderr);
        }
    }

    int choose(const std::string& text, const std::string& caption,
               const std::vector<std::string>& choices, int defaultChoice) override {
        std::fflush(stdout);
        countShowing();
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        auto pick = [&](const std::string& w) -> int {
            for (size_t i = 0; i < choices.size(); ++i) {
                std::string c = choices[i];
                if (w.size() && c.size() >= w.size() &&
                    strncasecmp(c.c_str(), w.c_str(), w.size()) == 0)
                    return static_cast<int>(i);
            }
            char* end = nullptr;
            long n = std::strtol(w.c_str(), &end, 10);
            if (end && *end == 0 && n >= 1 && n <= static_cast<long>(choices.size()))
                return static_cast<int>(n - 1);
            return -1;
        };
        if (!answerQueue().empty()) {
            std::string w = answerQueue().front();
            answerQueue().pop_front();
            int i = pick(w);
            return i >= 0 ? i : defaultChoice;
        }
        if (!interactive()) return defaultChoice;
        const std::string prompt = choicePrompt(choices, defaultChoice);
        std::fputs(prompt.c_str(), stderr);
        for (;;) {
            std::string line;
            if (!readTerminalLine(line)) return defaultChoice;
            if (line.empty()) return defaultChoice;
            int i = pick(line);
            if (i >= 0) return i;
            std::fputs((refusal(line) + prompt).c_str(), stderr);
        }
    }

    bool formAnswer(const std::string& formText, std::string& answer) override {
        return formPrompt(formText, formText, answer);
    }

    bool formPrompt(const std::string&, const std::string& shown, std::string& answer) override {
        return prompt(shown, answer, false);
    }

    bool keyPrompt(const std::string&, const std::string& shown, std::string& answer) override {
        return prompt(shown, answer, true);
    }

    void notice(const std::string& text) override {
        std::fflush(stdout);
        countShowing();
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    bool interactive() override { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }

    bool askText(const std::string& prompt, const std::string& caption,
                 std::string& answer) override {
        std::fflush(stdout);
        countShowing();
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), prompt.c_str());
        if (!answerQueue().empty()) {
            answer = answerQueue().front();
            answerQueue().pop_front();
            return answer != "cancel";
        }
        if (!interactive()) return false;
        std::fputs("> ", stderr);
        return readTerminalLine(answer);
    }

private:
    // Shows a form's text (all of it, or what changed), then takes the next answer: queued
    // answers first, then the terminal's.
    bool prompt(const std::string& shown, std::string& answer, bool keys) {
        std::fflush(stdout);
        countShowing();
        std::fputs(shown.c_str(), stderr);
        if (!answerQueue().empty()) {
            answer = answerQueue().front();
            answerQueue().pop_front();
            return true;
        }
        if (!interactive()) return false;
        std::fputs("> ", stderr);
        std::fflush(stderr);
        return keys ? readTerminalKeys(answer) : readTerminalLine(answer);
    }

    int holds_ = 0;  // holds on the results window (lines are flushed when none is left)
};

extern "C" void onInterrupt(int) { pressEscape(); }

}  // namespace

Platform& consolePlatform() {
    static ConsolePlatform p;
    return p;
}

void installEscapeOnInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace platform
