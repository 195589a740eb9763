// The Help menu and the help command, the outside programs of the File menu and the display
// settings. The help pages are shown as text (through the pager at a terminal); this system
// has no web browser, WordPad or console window of its own: each says on one line what it
// cannot open.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/printout.h"
#include "interp/command.h"
#include "interp/utility_commands.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/home.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "regress/regress_state.h"
#include "regress/settings_commands.h"
#include "shell/dialogs.h"
#include "shell/help_reference.h"
#include "shell/help_text.h"
#include "forms/mainform.h"
#include "shell/menu_handlers.h"
#include "forms/paths.h"

const char* const helpContentsPage = "index.html";
const char* const helpReferencePage = "source/referencemanual.html";
const char* const helpTutorialPage = "source/jex7Tutorial.html";

std::string onlineHelpAddress, updatesAddress, makerSiteAddress;

namespace {

void cannotopen(const std::string& what) { printout("Cannot open on this system: %s\n", what.c_str()); }

std::string trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The help file's page: its contents page is `helpFilePath`; the others lie beside it. Shows
// the information box and gives "" when the help file or the page is missing.
std::string helppage(const char* page) {
    if (!platform::fileExists(Main.helpFilePath)) {
        infobox(("Jex7 help file ((char*)" + Main.helpFilePath + ") not found.").c_str());
        return "";
    }
    std::string path = Main.helpFilePath;
    if (std::strcmp(page, helpContentsPage) != 0) {
        const std::string folder = directorypart(Main.helpFilePath);
        path = (folder.empty() ? std::string(".") : folder) + "/" + page;
        if (!platform::fileExists(path)) {
            infobox(("Jex7 help file ((char*)" + path + ") not found.").c_str());
            return "";
        }
    }
    return path;
}

// A person at the terminal reads the help through the pager; a script, or output that goes
// to a file or a pipe, gets it in the results.
bool throughpager(bool fromScript) { return !fromScript && platform::atTerminal(); }

void showtext(const std::string& text, bool fromScript) {
    if (throughpager(fromScript)) {
        const bool shown = platform::showInPager(text);
        // Ctrl-C inside the pager is the pager's business, not an Escape of the next command.
        platform::clearEscape();
        if (shown) return;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        printout("%s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

bool unreadable(const std::string& path, const std::string& why) {
    printout("\nError:  the help page %s %s.\n", path.c_str(), why.c_str());
    return false;
}

// Edit distance of two words (a swap of neighbours counts one), letters compared without case.
std::size_t distance(const std::string& a, const std::string& b) {
    auto low = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = low(a[i - 1]) == low(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// The words of the reference nearest a word (at most five, nearest first).
std::vector<std::string> nearestwords(const std::string& word, const std::vector<std::string>& words) {
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string& w : words) scored.emplace_back(distance(word, w), w);
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scored.size() && out.size() < 5; ++i)
        if (std::find(out.begin(), out.end(), scored[i].second) == out.end()) out.push_back(scored[i].second);
    return out;
}

// A text as lines of at most 78 characters, broken between words as the pages are.
std::string wrapped(const std::string& text) {
    std::string out, line;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        if (!line.empty() && line.size() + 1 + w.size() > 78) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    return out + line + "\n";
}

// The entries listed for a word without an entry of its own.
constexpr std::size_t maxMatchesShown = 12;

// help WORD: the reference's entry of the word, found as the command loop (or xl, rs, the
// @function and %-function chains, the menus) would take the word; else the topic of that
// name; else, for a word of other programs, the entries that do what it means (or that this
// system does not do it); else the entries whose text holds the word, then the nearest words.
// Words that make a topic or a row of their own ("save graph") are that before they are the
// command of their first word and its arguments.
bool openhelpentry(const std::string& topic, bool fromScript) {
    const std::string page = helppage(helpReferencePage);
    if (page.empty()) return false;
    enum class Outcome { none, shown, failed };
    auto showentry = [&](const std::string& anchor) {
        if (anchor.empty()) return Outcome::none;
        const helptext::Rendered r = helptext::anchortext(page, anchor, throughpager(fromScript));
        if (!r.ok) {
            unreadable(page, r.error);
            return Outcome::failed;
        }
        if (!r.found) return Outcome::none;
        showtext(r.text, fromScript);
        return Outcome::shown;
    };
    auto showrow = [&] {
        bool found = false, absent = false;
        const std::vector<helptext::Link> links = helptext::rowlinks(page, helpref::otheranchor(topic), found, &absent);
        auto names = [&] {
            std::string list;
            for (std::size_t i = 0; i < links.size(); ++i)
                list += (i == 0 ? "" : i + 1 == links.size() ? " and " : ", ") + links[i].text;
            return list;
        };
        if (found && absent) {
            // A word of what this system does not do: said so, with the entries nearest to it.
            std::string line = "\"" + topic + "\" is a word of other programs: not in Jex7.";
            if (!links.empty()) line += " Nearest in Jex7: " + names() + ".";
            showtext(wrapped(line), fromScript);
            return Outcome::shown;
        }
        if (!found || links.empty()) return Outcome::none;
        std::string text;
        for (const helptext::Link& link : links) {
            const helptext::Rendered r = helptext::anchortext(page, link.anchor, false);
            if (!r.ok) {
                unreadable(page, r.error);
                return Outcome::failed;
            }
            if (r.found) text += "\n" + r.text;
        }
        showtext(wrapped("\"" + topic + "\" is a word of other programs: in Jex7 see " + names() + ".") + text,
                 fromScript);
        return Outcome::shown;
    };
    const bool phrase = topic.find_first_of(" \t") != std::string::npos;
    Outcome result = phrase ? Outcome::none : showentry(helpref::anchorof(topic));
    if (result == Outcome::none) result = showentry(helpref::topicanchor(topic));
    if (result == Outcome::none) result = showrow();
    if (result == Outcome::none && phrase) result = showentry(helpref::anchorof(topic));
    if (result != Outcome::none) return result == Outcome::shown;
    // No entry of its own: the entries whose text holds the word, best first.
    bool ok = false;
    const std::vector<helptext::Match> matches = helptext::searchentries(page, topic, ok);
    if (!ok) return unreadable(page, "cannot be read");
    const std::vector<std::string> near = nearestwords(topic, helptext::entrywords(page));
    std::string nearest;
    for (std::size_t i = 0; i < near.size(); ++i) nearest += (i ? ", " : "") + near[i];
    if (matches.empty()) {
        printout("\nError:  no entry for \"%s\" in the command reference.\n", topic.c_str());
        if (!near.empty()) printout("The nearest words are %s.\n", nearest.c_str());
        return false;
    }
    std::string text = wrapped("\"" + topic + "\" has no entry of its own; the entries that speak of it, best first:");
    const std::size_t shown = std::min(matches.size(), maxMatchesShown);
    std::size_t column = 0;
    for (std::size_t i = 0; i < shown; ++i) column = std::max(column, matches[i].word.size());
    for (std::size_t i = 0; i < shown; ++i) {
        std::string line = "  " + matches[i].word + std::string(column - matches[i].word.size() + 2, ' ') + matches[i].gist;
        if (line.size() > 78) line = line.substr(0, 75) + "...";
        text += line + "\n";
    }
    if (matches.size() > shown) text += "  and " + std::to_string(matches.size() - shown) + " more.\n";
    text += wrapped("Type help and a word above to read its entry." +
                    (near.empty() ? std::string() : " The nearest words are " + nearest + "."));
    showtext(text, fromScript);
    return true;
}

// The rest of the command's line as it stands, %-sequences unexpanded (help %nobs): up to
// the line end, or a '}' that closes a block (left to be read).
int readtopic(std::FILE* in, std::string& topic) {
    const int saved = percentMode;
    percentMode = 0;
    int c;
    for (;;) {
        c = chop(in);
        if (c == '\n' || c < 0 || c > 255) break;
        if (c == '}') {
            unchop(c);
            break;
        }
        topic += static_cast<char>(c);
    }
    percentMode = saved;
    return c == 27 ? 27 : 0;
}

}  // namespace

bool (*helpPageViewer)(const std::string& path) = nullptr;

bool openhelppage(const char* page, bool fromScript) {
    const std::string path = helppage(page);
    if (path.empty()) return false;
    if (helpPageViewer && helpPageViewer(path)) return true;
    const helptext::Rendered r = helptext::pagetext(path);
    if (!r.ok) return unreadable(path, r.error);
    showtext(r.text, fromScript);
    return true;
}

CommandStatus helpcmd(std::FILE* in) {
    std::string topic;
    if (readtopic(in, topic) == 27) return statusAbort;
    topic = trim(topic);
    const bool fromScript = in != nullptr;
    if (topic.empty()) return openhelppage(helpContentsPage, fromScript) ? statusDone : statusError;
    return openhelpentry(topic, fromScript) ? statusDone : statusError;
}

void openwebaddress(const std::string& address, const std::string& item) {
    if (address.empty()) cannotopen("no address is configured for " + item);
    else cannotopen(address);
}

void WordPad1Click() { cannotopen("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"); }

void DOS1Click() {
    std::fflush(nullptr);
    // On a terminal the user's shell runs there, waited for: two programs cannot share it.
    if (platform::openConsoleWindow()) return;
    const char* shell = std::getenv("SHELL");
    const std::string path = shell && *shell ? shell : "/bin/sh";
    if (platform::fileExists(path)) {
        cannotopen(path);
        return;
    }
    printout("The command.com program cannot be found.\n");
    printout("Please report this problem to Norvane.\n");
    platform::current().messageBox("Cannot launch console", "Error", platform::Buttons::Ok);
}

// The dos command opens the console window as the menu item does.
namespace {
const bool openConsoleHookSet = (openConsoleHook = DOS1Click, true);
}  // namespace

void FontDlgClick() { fontdialog(mainFont, "Font"); }

void BackgroundColor1Click() { colordialog(mainColor); }

// The console has no window width to fit: the switch alone changes.
void AutoFontSizeClick() { mainAutoFontSize = !mainAutoFontSize; }

void MainRegZipClick() { setregzip(!mainRegZipChecked); }
