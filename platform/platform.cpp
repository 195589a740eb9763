#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfenv>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console_platform.h"
#include "platform/worker.h"

namespace platform {

namespace {
Platform* active = nullptr;
std::atomic<bool> escapeFlag{false};
void (*escapePoll)() = nullptr;
}  // namespace

Platform& current() {
    if (workerRecord()) return workerPlatform();
    if (!active) return consolePlatform();
    return *active;
}

void install(Platform* p) { active = p; }

// Asked after every command and in long loops: a plain load first, the exchange (a locked
// instruction) only when the flag is set.
// A worker thread never takes the key: its work is done again on the program's thread.
bool escapePressed() {
    if (WorkerRecord* r = workerRecord()) {
        r->neededUser = true;
        return false;
    }
    if (escapePoll) escapePoll();
    return escapeFlag.load(std::memory_order_relaxed) && escapeFlag.exchange(false);
}
void setEscapePoll(void (*poll)()) { escapePoll = poll; }
bool escapePolled() { return escapePoll != nullptr; }
void pressEscape() { escapeFlag.store(true); }
void clearEscape() { escapeFlag.store(false); }

void maskFloatingPointExceptions() {
    // With glibc every exception is masked by default; make sure no trap is enabled.
    std::feclearexcept(FE_ALL_EXCEPT);
}

#if defined(__x86_64__)
// The bits of floatingPointStatus and vectorFloatingPointFault are those of the exceptions (as
// the x87 status word and MXCSR have them).
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08 && FE_UNDERFLOW == 0x10 &&
              FE_INEXACT == 0x20 && FE_ALL_EXCEPT == 0x3d);
#endif

void clearFloatingPointStatus() { std::feclearexcept(FE_ALL_EXCEPT); }

double secondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void sendHeldResults() {
    current().releaseResults();
    current().holdResults();
}

double coarseSecondsNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::int64_t unixTimeNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::deque<std::string>& answerQueue() {
    static std::deque<std::string> q;
    return q;
}

void loadAnswerQueueFromEnvironment() {
    const char* env = std::getenv("JEX_ANSWERS");
    if (!env) return;
    std::string word;
    for (const char* p = env;; ++p) {
        if (*p == ',' || *p == 0) {
            while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
                word.pop_back();
            size_t b = 0;
            while (b < word.size() && std::isspace(static_cast<unsigned char>(word[b]))) ++b;
            answerQueue().push_back(word.substr(b));
            word.clear();
            if (*p == 0) break;
        } else {
            word += *p;
        }
    }
}

bool parseAnswer(const std::string& word, Buttons buttons, Answer& out) {
    if (buttons == Buttons::Ok) {
        out = Answer::Ok;  // anything closes an OK box
        return true;
    }
    std::string w;
    for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "ok" || w == "o") out = Answer::Ok;
    else if (w == "cancel" || w == "c" || w == "esc" || w == "escape") out = Answer::Cancel;
    else if (w == "yes" || w == "y") out = Answer::Yes;
    else if (w == "no" || w == "n") out = Answer::No;
    else if (w.empty()) { out = defaultAnswer(buttons); return true; }
    else return false;
    switch (buttons) {
        case Buttons::Ok: out = Answer::Ok; return true;  // anything closes an OK box
        case Buttons::OkCancel: return out == Answer::Ok || out == Answer::Cancel;
        case Buttons::YesNo: return out == Answer::Yes || out == Answer::No;
        case Buttons::YesNoCancel: return out != Answer::Ok;
    }
    return false;
}

std::string boxPrompt(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok: return "[OK] (Enter = OK) ";
        case Buttons::OkCancel: return "[OK/cancel] (Enter = OK) ";
        case Buttons::YesNo: return "[Yes/no] (Enter = Yes) ";
        case Buttons::YesNoCancel: return "[Yes/no/cancel] (Enter = Yes) ";
    }
    return "";
}

std::string choicePrompt(const std::vector<std::string>& choices, int defaultChoice) {
    std::string out;
    for (std::size_t i = 0; i < choices.size(); ++i)
        out += (i ? "  " : "") + std::to_string(i + 1) + ") " + choices[i];
    if (defaultChoice >= 0 && defaultChoice < static_cast<int>(choices.size()))
        out += " (Enter = " + std::to_string(defaultChoice + 1) + ")";
    return out + ": ";
}

std::string refusal(const std::string& line) { return "Not an answer here: \"" + line + "\". "; }

Answer defaultAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel: return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
    }
    return Answer::Ok;
}

bool Platform::formAnswer(const std::string&, std::string& answer) {
    if (answerQueue().empty()) return false;
    answer = answerQueue().front();
    answerQueue().pop_front();
    return true;
}

void Platform::notice(const std::string&) {}

bool Platform::answerQueued() { return !answerQueue().empty(); }

bool Platform::interactive() { return false; }

}  // namespace platform

namespace platform {

namespace {
std::uint64_t showingCount = 0;

std::vector<std::string> splitlines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}
}  // namespace

std::uint64_t showings() { return showingCount; }
void countShowing() { ++showingCount; }

std::string FormPrompt::changes(const std::string& formText) const {
    if (!shown_ || showingCount != mark_) return formText;
    const std::vector<std::string> was = splitlines(last_), now = splitlines(formText);
    // A form that lost lines (a field hidden) is shown whole: what went would not show.
    if (now.size() < was.size()) return formText;
    // The lines of the new text that are not in a longest common subsequence with the old.
    const std::size_t n = was.size(), m = now.size();
    std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = was[i] == now[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<bool> changed(m, false);
    std::size_t i = 0, j = 0;
    while (j < m) {
        if (i < n && was[i] == now[j]) {
            ++i, ++j;
        } else if (i < n && lcs[i + 1][j] >= lcs[i][j + 1]) {
            ++i;
        } else {
            changed[j++] = true;
        }
    }
    std::string out;
    for (std::size_t k = 0; k < m; ++k)
        if (changed[k]) out += now[k] + "\n";
    // The caption line says which form the changes belong to.
    if (!out.empty() && m > 0 && !changed[0]) out = now[0] + "\n" + out;
    return out;
}

bool FormPrompt::prompt(const std::string& formText, std::string& answer, const std::string& note, bool keys) {
    std::string shown = changes(formText);
    if (!note.empty()) shown += note + (note.back() == '\n' ? "" : "\n");
    last_ = formText;
    shown_ = true;
    const bool given = keys ? current().keyPrompt(formText, shown, answer) : current().formPrompt(formText, shown, answer);
    mark_ = showingCount;
    return given;
}

bool FormPrompt::ask(const std::string& formText, std::string& answer, const std::string& note) {
    return prompt(formText, answer, note, false);
}

bool FormPrompt::askKeys(const std::string& formText, std::string& answer, const std::string& note) {
    return prompt(formText, answer, note, true);
}

std::string keyname(const std::string& bytes) {
    if (bytes.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(bytes[0]);
        if (c == 27) return "Escape";
        // Ctrl+A .. Ctrl+Z, but not the ones that are Backspace, Tab and the line ends.
        if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 10 && c != 13)
            return std::string("Ctrl+") + static_cast<char>('A' + c - 1);
        return "";
    }
    if (bytes.size() < 3 || bytes[0] != 27) return "";
    // Modifiers as xterm writes them: 2 Shift, 3 Alt, 5 Ctrl, and their sums plus one.
    auto withmodifier = [](int mod, const std::string& key) -> std::string {
        if (mod <= 1) return key;
        const int m = mod - 1;
        if (m > 7) return "";
        std::string out;
        if (m & 4) out += "Ctrl+";
        if (m & 2) out += "Alt+";
        if (m & 1) out += "Shift+";
        return out + key;
    };
    // SS3 P..S: F1..F4 (xterm).
    if (bytes[1] == 'O' && bytes.size() == 3 && bytes[2] >= 'P' && bytes[2] <= 'S')
        return "F" + std::to_string(bytes[2] - 'P' + 1);
    if (bytes[1] != '[') return "";
    // The Linux console: ESC [ [ A .. E is F1 .. F5.
    if (bytes.size() == 4 && bytes[2] == '[' && bytes[3] >= 'A' && bytes[3] <= 'E')
        return "F" + std::to_string(bytes[3] - 'A' + 1);
    // CSI parameters, then the final byte.
    const char final = bytes.back();
    const std::string params = bytes.substr(2, bytes.size() - 3);
    if (params.find_first_not_of("0123456789;") != std::string::npos) return "";
    int first = 0, mod = 1;
    const std::size_t semi = params.find(';');
    if (semi != std::string::npos) {
        if (semi == 0 || semi + 1 == params.size() || params.find(';', semi + 1) != std::string::npos) return "";
        first = std::atoi(params.substr(0, semi).c_str());
        mod = std::atoi(params.substr(semi + 1).c_str());
    } else if (!params.empty()) {
        first = std::atoi(params.c_str());
    }
    // CSI 1 ; m P..S: F1..F4 with modifiers (xterm).
    if (final >= 'P' && final <= 'S' && (params.empty() || first == 1))
        return withmodifier(mod, "F" + std::to_string(final - 'P' + 1));
    if (final != '~') return "";
    // CSI n ~: the VT220 numbering of the function keys.
    static const int numbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int k = 0; k < 12; ++k)
        if (first == numbers[k]) return withmodifier(mod, "F" + std::to_string(k + 1));
    return "";
}

}  // namespace platform
