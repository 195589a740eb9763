#include "shell/completion.h"

#include <strings.h>

#include <algorithm>

std::vector<std::string> historycandidates(const std::vector<std::string>& history, const std::string& typed) {
    std::vector<std::string> out;
    if (typed.empty()) return out;
    for (const std::string& entry : history)
        if (entry.size() > typed.size() && entry.compare(0, typed.size(), typed) == 0 &&
            std::find(out.begin(), out.end(), entry) == out.end())
            out.push_back(entry);
    return out;
}

namespace {

// Commands whose first argument is a file, with the shortest abbreviation each takes.
struct FileCommand {
    const char* name;
    std::size_t shortest;
};
const FileCommand fileCommands[] = {
    {"add", 2},    {"fadd", 4},   {"bank", 2},   {"cbk", 2},       {"hbk", 2},    {"dfr", 3},
    {"vam", 3},    {"wsbank", 3}, {"catch", 2},  {"save", 3},      {"cd", 2},     {"dir", 3},
    {"editor", 4}, {"gtfile", 3}, {"pmatin", 6}, {"vamcreate", 4},
};

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool completesfilename(const std::string& typed) {
    std::size_t b = 0;
    while (b < typed.size() && blank(typed[b])) ++b;
    std::size_t e = b;
    while (e < typed.size() && !blank(typed[e])) ++e;
    if (e == typed.size()) return false;  // still in the command word
    const std::string word = typed.substr(b, e - b);
    for (const FileCommand& c : fileCommands)
        if (word.size() >= c.shortest && word.size() <= std::char_traits<char>::length(c.name) &&
            strncasecmp(word.c_str(), c.name, word.size()) == 0)
            return true;
    return false;
}

HistoryCompleter::Result HistoryCompleter::tab(const std::vector<std::string>& history, const std::string& typed,
                                               bool again, bool enabled) {
    Result r;
    if (!enabled) {
        r.kind = Result::files;
        return r;
    }
    // The second Tab after a completion lists what the typed line could become.
    if (again && typed == completed_ && !candidates_.empty()) {
        r.kind = Result::list;
        r.candidates = candidates_;
        return r;
    }
    std::vector<std::string> found = historycandidates(history, typed);
    if (!found.empty()) {
        candidates_ = found;
        completed_ = found.front();
        r.kind = Result::complete;
        r.line = found.front();
        return r;
    }
    candidates_.clear();
    completed_.clear();
    if (completesfilename(typed)) r.kind = Result::files;
    return r;
}
