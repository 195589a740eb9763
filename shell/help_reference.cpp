/*
 * Reads a plain-text help table into a Table of a preface and sections, where each section holds
 * entries and rows of other programs' words, and writes that Table as a single HTML reference
 * page. parsetable goes through the text one line at a time. It keeps the entry being filled and
 * its gathered field lines in local state, and it stops at the first error, reporting that line's
 * number. anchorof turns a word the program takes into a page anchor by looking it up in the
 * menus, the at-function and percent-function lists and the command dispatch table, while
 * topicanchor and otheranchor build anchors from slugs. referencehtml first collects and checks
 * every anchor so that every link can be checked, then writes the body, the head, the preface and
 * a letter-grouped index. inlinehtml renders code spans and {{word}} links inside paragraph text.
 */
#include "shell/help_reference.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "core/markup.h"
#include "excel/xlcmd.h"
#include "interp/dispatch_table.h"
#include "interp/percent_functions.h"
#include "matrix/rs_command.h"
#include "series/atfunction.h"
#include "forms/form.h"
#include "shell/menu.h"

namespace helpref {

namespace {

// Strips blanks, tabs and carriage returns from both ends, and an all-blank string gives "". For
// example, " ab\t" has b=1 and e=2, which gives substr(1, 2), that is "ab".
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// rfind starting at position 0 can only match at the start, so this is true exactly when s begins
// with prefix.
bool startswith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the table of other programs' words says of a word the system does not do.
const char* const notDone = "not in Jex7";

// Each piece is trimmed and empty pieces are dropped, so "a, ,b," with ',' gives {"a", "b"}, and
// an all-blank input gives no words.
std::vector<std::string> splitwords(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) {
        cur = trim(cur);
        if (!cur.empty()) out.push_back(cur);
    }
    return out;
}

// ---- the table ----

// The fields of an entry, each a keyword at the start of a line and a colon; the lines that
// follow, indented by two blanks, are its content (text may also follow the colon).
enum class Field { none, syntax, text, example, output, shown, see };

// The line is not trimmed first, so only a keyword at column 0 counts. rest gets the trimmed text
// after the colon, and it is left untouched when no keyword matches.
Field fieldof(const std::string& line, std::string& rest) {
    static const std::pair<const char*, Field> names[] = {{"syntax:", Field::syntax}, {"text:", Field::text},
                                                          {"example:", Field::example}, {"output:", Field::output},
                                                          {"shown:", Field::shown}, {"see:", Field::see}};
    for (const auto& [name, field] : names)
        if (startswith(line, name)) {
            rest = trim(line.substr(std::strlen(name)));
            return field;
        }
    return Field::none;
}

// Blank-line separated paragraphs of lines, joined by blanks (a list item keeps its line).
std::vector<std::string> paragraphsof(const std::vector<std::string>& lines) {
    // A line that begins "- " is a list item and is joined with "\n", which paragraphhtml later
    // splits on. Other lines are joined with a blank. For example, {"a", "b", "", "- x", "- y"}
    // gives {"a b", "- x\n- y"}.
    std::vector<std::string> out;
    std::string cur;
    for (const std::string& raw : lines) {
        const std::string line = trim(raw);
        if (line.empty()) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            continue;
        }
        if (cur.empty())
            cur = line;
        else if (startswith(line, "- "))
            cur += "\n" + line;
        else
            cur += " " + line;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Lines with the trailing blank lines dropped.
std::vector<std::string> blocklines(std::vector<std::string> lines) {
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    while (!lines.empty() && trim(lines.front()).empty()) lines.erase(lines.begin());
    // Leading blank lines are dropped as well as trailing ones. Blank lines inside the block are
    // kept, so a pre block keeps its inner spacing.
    return lines;
}

}  // namespace

// Lines are of several kinds: "//" comments, "=== " entries, "=> " rows of other programs' words,
// "== " sections, field keywords inside an entry, content indented by two blanks, and any other
// line outside an entry, which goes to the preface or to a section's intro. The function returns
// false with error set on the first bad line.
bool parsetable(const std::string& text, Table& table, std::string& error) {
    // The table is reset first, so a failed parse leaves only what was built up to the bad line.
    table = Table{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string> preface;
    std::vector<std::string> intro;
    // Points into the last section's entries. finishentry always runs before any emplace_back or
    // push_back that could move the entry, and it resets this pointer to null.
    Entry* entry = nullptr;
    Field field = Field::none;
    // A key being present, even with no lines, marks that field as given in the current entry,
    // which is how a repeated field is caught.
    std::map<Field, std::vector<std::string>> content;

    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    // Moves the gathered lines into the entry. See lines are joined with blanks before the split
    // on commas, so a list can wrap only after a comma. For example, "a, b," followed by "c" gives
    // {a, b, c}, but "a, b" followed by "c" gives {a, "b c"}.
    auto finishentry = [&]() {
        if (entry) {
            entry->syntax = blocklines(content[Field::syntax]);
            entry->paragraphs = paragraphsof(content[Field::text]);
            entry->example = blocklines(content[Field::example]);
            entry->output = blocklines(content[Field::output]);
            entry->shown = blocklines(content[Field::shown]);
            std::string see;
            for (const std::string& l : content[Field::see]) see += " " + l;
            entry->see = splitwords(see, ',');
        }
        content.clear();
        field = Field::none;
        entry = nullptr;
    };
    // Lines gathered after a section heading become that section's paragraphs only while the
    // section has neither entries nor paragraphs. In any other case the gathered lines are
    // dropped.
    auto finishintro = [&]() {
        if (!table.sections.empty() && table.sections.back().entries.empty() && table.sections.back().paragraphs.empty())
            table.sections.back().paragraphs = paragraphsof(intro);
        intro.clear();
    };

    while (std::getline(in, line)) {
        ++number;
        // Removes a trailing carriage return so that files with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Comment lines are skipped everywhere, even inside a field, so they never act as blank
        // paragraph breaks. They still count toward line numbers.
        if (startswith(line, "//")) continue;
        if (startswith(line, "=== ")) {
            if (table.sections.empty()) return fail("an entry before the first section");
            finishentry();
            finishintro();
            Section& section = table.sections.back();
            section.entries.emplace_back();
            entry = &section.entries.back();
            entry->line = number;
            std::string words = trim(line.substr(4));
            // A topic entry names a subject rather than a word the program takes. substr(6) drops
            // the "topic:" mark.
            if (startswith(words, "topic:")) {
                entry->topic = true;
                words = words.substr(6);
            }
            entry->words = splitwords(words, ',');
            if (entry->words.empty()) return fail("an entry without words");
            continue;
        }
        // A row ends any open entry but not the intro, so lines after it with no entry still count
        // as intro text.
        if (startswith(line, "=> ")) {
            if (table.sections.empty()) return fail("other programs' words before the first section");
            finishentry();
            // The first ": " splits their words from ours. Without it o.words stays empty and the
            // check below fails.
            const std::size_t colon = line.find(": ");
            OtherWords o;
            o.line = number;
            if (colon != std::string::npos) {
                o.words = splitwords(line.substr(3, colon - 3), ',');
                std::string ours = trim(line.substr(colon + 2));
                // "not in Jex7", optionally followed by "; <the entries nearest to it>"
                if (startswith(ours, notDone)) {
                    o.absent = true;
                    ours = trim(ours.substr(std::strlen(notDone)));
                    if (!ours.empty() && ours[0] != ';') return fail("\"not in Jex7\" is followed by \"; <our words>\" or nothing");
                    if (!ours.empty()) ours = ours.substr(1);
                }
                o.targets = splitwords(ours, ',');
            }
            // A row needs their words, and it needs either our words or the absent mark. An absent
            // row with no nearest entries is allowed.
            if (o.words.empty() || (o.targets.empty() && !o.absent))
                return fail("other programs' words need \"=> <their words>: <our words>\"");
            table.sections.back().others.push_back(o);
            continue;
        }
        if (startswith(line, "== ")) {
            finishentry();
            finishintro();
            // The preface ends at the first section heading. Later headings leave it alone.
            if (table.sections.empty()) table.preface = paragraphsof(preface);
            Section section;
            // The title and anchor are split on '|'. Blank parts vanish in splitwords, so "==
            // Title |" fails the count of two.
            const std::vector<std::string> parts = splitwords(line.substr(3), '|');
            if (parts.size() != 2) return fail("a section needs a title, '|' and an anchor");
            section.title = parts[0];
            section.id = parts[1];
            table.sections.push_back(section);
            continue;
        }
        if (!entry) {
            (table.sections.empty() ? preface : intro).push_back(line);
            continue;
        }
        std::string rest;
        const Field f = fieldof(line, rest);
        if (f != Field::none) {
            if (content.count(f)) return fail("a field given twice in one entry");
            field = f;
            // operator[] creates the empty list, so a field given with no content still counts as
            // given.
            content[f];
            if (!rest.empty()) content[f].push_back(rest);
            continue;
        }
        if (trim(line).empty()) {
            // A blank line inside a field is kept as "", which splits paragraphs in text and stays
            // inside pre blocks. Blank lines before any field are ignored.
            if (field != Field::none) content[field].push_back("");
            continue;
        }
        // Exactly two blanks are stripped, so "    x" is stored as "  x" and deeper indentation
        // survives in pre blocks.
        if (field == Field::none || !startswith(line, "  ")) return fail("a line outside a field (content lines are indented by two blanks)");
        content[field].push_back(line.substr(2));
    }
    // Closes the last entry and intro. If no section ever appeared, all text outside entries is
    // the preface.
    finishentry();
    finishintro();
    if (table.sections.empty()) table.preface = paragraphsof(preface);
    return true;
}

// ---- anchors ----

namespace {

// Keeps only the letters and digits of the plain caption, with their case unchanged.
std::string menuidpart(const std::string& caption) {
    std::string out;
    for (char c : plaincaption(caption))
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out;
}

// The item of a menu level that a path segment names, as the menus choose it (its caption,
// else the only caption it begins), looking first at the items shown and then at all (the
// rows of windows that are not open).
const MenuItem* menuitemof(const std::vector<MenuItem>& level, const std::string& segment) {
    // Pass 0 considers only visible items and pass 1 considers every item except separators. A
    // prefix match needs a caption longer than the segment and a case-insensitive match of its
    // first segment.size() characters. Exactly one prefix match wins. Several prefix matches make
    // the segment ambiguous and return null at once, without a second pass. For example, "Fi"
    // against "File" and "Find" gives null.
    for (int pass = 0; pass < 2; ++pass) {
        const MenuItem* prefix = nullptr;
        int prefixes = 0;
        for (const MenuItem& m : level) {
            if (m.separator || (pass == 0 && !m.isVisible())) continue;
            const std::string caption = plaincaption(m.caption);
            // A caption that ends in a blank ("Run ") is named without it.
            if (samewords(caption, segment) || samewords(trim(caption), segment)) return &m;
            if (!segment.empty() && caption.size() > segment.size() &&
                strncasecmp(caption.c_str(), segment.c_str(), segment.size()) == 0) {
                prefix = &m;
                ++prefixes;
            }
        }
        if (prefixes == 1) return prefix;
        if (prefixes > 1) return nullptr;
    }
    return nullptr;
}

// Walks the '/'-separated path one menu level at a time from mainmenu, trimming each segment. Each
// resolved caption adds "-" and its menuidpart to the id, and any segment that resolves to nothing
// gives "".
std::string menuanchor(const std::string& path) {
    const std::vector<MenuItem>* level = &mainmenu();
    std::string id = "menu";
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = trim(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        const MenuItem* item = menuitemof(*level, segment);
        if (!item) return "";
        id += "-" + menuidpart(item->caption);
        if (slash == std::string::npos) return id;
        level = &item->items;
        start = slash + 1;
    }
}

// A command counts as xlcmd (or rscmd, below) when its handler is that InputHandler. Such commands
// take subcommands that have anchors of their own.
bool isxlcommand(const dispatch::Entry* e) {
    const auto* h = std::get_if<dispatch::InputHandler>(&e->handler);
    return h && *h == &xlcmd;
}

bool isrscommand(const dispatch::Entry* e) {
    const auto* h = std::get_if<dispatch::InputHandler>(&e->handler);
    return h && *h == &rscmd;
}

}  // namespace

// A word starting with "::" is a menu path, "@" marks an at-function, "%" marks a percent
// function, and anything else is a command found through its first word. The anchor is built from
// the found entry's name rather than the typed text, so a form that resolves to a command shares
// that command's anchor.
std::string anchorof(const std::string& raw) {
    const std::string word = trim(raw);
    if (word.empty()) return "";
    if (startswith(word, "::")) return menuanchor(word.substr(2));
    if (word[0] == '@') {
        const AtFunctionEntry* e = findatfunction(trim(word.substr(1)).c_str());
        return e ? std::string("at-") + e->name : "";
    }
    if (word[0] == '%') {
        const char* key = percentfunctionkey(trim(word.substr(1)));
        return key ? std::string("pct-") + key : "";
    }
    const std::size_t blank = word.find_first_of(" \t");
    const std::string first = word.substr(0, blank);
    const dispatch::Entry* e = dispatch::resolve(first.c_str());
    if (!e) return "";
    // Extra words after a command matter only for the xl and rs commands, so "print x" would give
    // the anchor of print. There, an unknown subcommand gives "" instead of falling back to the
    // command.
    if (blank != std::string::npos && (isxlcommand(e) || isrscommand(e))) {
        const std::string sub = trim(word.substr(blank));
        const std::string subword = sub.substr(0, sub.find_first_of(" \t"));
        if (isxlcommand(e)) {
            const XlSubcommand* s = findxlsubcommand(subword.c_str());
            return s ? std::string("xl-") + s->name : "";
        }
        // rs subcommands are compared exactly, case included.
        for (const char* s : rssubcommands())
            if (subword == s) return std::string("rs-") + s;
        return "";
    }
    return std::string("cmd-") + e->name;
}

namespace {

// Lowercase letters and digits are kept, runs of other characters become one '-', and leading and
// trailing dashes are removed. For example, "  Save Graph!" becomes "save-graph".
std::string slug(const std::string& word) {
    std::string out;
    for (char c : trim(word)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) out += static_cast<char>(std::tolower(u));
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

}  // namespace

// The prefixes keep topic and other-program anchors apart from each other and from program
// anchors. Words that slug alike, such as "Save graph" and "save-graph", still share one anchor.
std::string topicanchor(const std::string& word) { return "topic-" + slug(word); }

std::string otheranchor(const std::string& word) { return "other-" + slug(word); }

// Applies only to a word that is its command's own name and is not matched exactly. It tries
// prefixes from length 1 upward and returns the first that resolves to the same entry, so if "p"
// resolves elsewhere and "pr" resolves to print, it gives "pr".
std::string shortestform(const std::string& word) {
    const dispatch::Entry* own = dispatch::resolve(word.c_str());
    if (!own || own->name != word || own->match.rule == dispatch::Rule::exact) return "";
    for (std::size_t n = 1; n < word.size(); ++n)
        if (dispatch::resolve(word.substr(0, n).c_str()) == own) return word.substr(0, n);
    return "";
}

// ---- the page ----

std::string escapehtml(const std::string& text) { return markupescaped(text); }

// html is cleared first and holds partial output on failure. A {{word}} link tries anchorof first
// and falls back to a topic anchor only when topics is given. The program-anchor path does not
// consult the set of anchors on the page. Characters outside code and links are escaped one at a
// time.
bool inlinehtml(const std::string& text, const std::string& page, std::string& html, std::string& error,
                const std::set<std::string>* topics) {
    html.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '`') {
            const std::size_t end = text.find('`', i + 1);
            if (end == std::string::npos) {
                error = "a ` without its closing `";
                return false;
            }
            html += "<code>" + escapehtml(text.substr(i + 1, end - i - 1)) + "</code>";
            i = end + 1;
            continue;
        }
        if (text.compare(i, 2, "{{") == 0) {
            const std::size_t end = text.find("}}", i + 2);
            if (end == std::string::npos) {
                error = "a {{ without its closing }}";
                return false;
            }
            const std::string word = text.substr(i + 2, end - i - 2);
            std::string anchor = anchorof(word);
            if (anchor.empty() && topics && topics->count(topicanchor(word))) anchor = topicanchor(word);
            if (anchor.empty()) {
                error = "the link {{" + word + "}} leads nowhere";
                return false;
            }
            html += "<a href=\"" + page + "#" + escapehtml(anchor) + "\"><code>" + escapehtml(word) + "</code></a>";
            i = end + 2;
            continue;
        }
        html += escapehtml(std::string(1, text[i]));
        ++i;
    }
    return true;
}

namespace {

// The sort key of an index word: its letters without the marks of its kind, in lower case.
std::string sortkey(const std::string& word) {
    // The key's trailing blank and full word make each pair distinct and break ties. For example,
    // "@Sum" gives the key "sum @Sum", which sorts beside "sum" and falls under S.
    std::string w = word;
    if (startswith(w, "::")) w = w.substr(2);
    else if (!w.empty() && (w[0] == '@' || w[0] == '%')) w = w.substr(1);
    std::string key;
    for (char c : w) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key + " " + word;
}

bool paragraphhtml(const std::string& paragraph, std::string& out, std::string& error,
                   const std::set<std::string>* topics = nullptr) {
    // Each "\n"-separated line of a list paragraph becomes one item, with its "- " cut off by
    // substr(2). An empty page makes links point into the same page.
    if (startswith(paragraph, "- ")) {
        out += "<ul>\n";
        for (const std::string& item : splitwords(paragraph, '\n')) {
            std::string html;
            if (!inlinehtml(item.substr(2), "", html, error, topics)) return false;
            out += "<li>" + html + "</li>\n";
        }
        out += "</ul>\n";
        return true;
    }
    std::string html;
    if (!inlinehtml(paragraph, "", html, error, topics)) return false;
    out += "<p>" + html + "</p>\n";
    return true;
}

// Lines are joined by "\n" inside the pre block, with no newline before the closing tag.
std::string preblock(const std::vector<std::string>& lines, const char* cls) {
    std::string out = std::string("<pre class=\"") + cls + "\">";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + escapehtml(lines[i]);
    return out + "</pre>\n";
}

// The anchor of an entry's word: a topic's own, or the program's.
std::string wordanchor(const Entry& e, const std::string& w) { return e.topic ? topicanchor(w) : anchorof(w); }

}  // namespace

// Works in three passes over the sections: anchors and the index, then the other programs' rows
// checked against those anchors, then the body. The head, preface and index are written last, so a
// failure leaves html unchanged.
bool referencehtml(const Table& table, std::string& html, std::string& error) {
    // anchors holds every id on the page, including section ids, entry words and other-program
    // rows. topics holds only the anchors of topic entries.
    std::set<std::string> anchors, topics;
    std::vector<std::pair<std::string, std::string>> index;  // sort key, link
    std::string body;
    auto fail = [&](const Entry& e, const std::string& why) {
        error = "the entry of line " + std::to_string(e.line) + " (" + e.words[0] + "): " + why;
        return false;
    };
    // A word the reference links to: a program word, else a topic of the table.
    auto linkof = [&](const std::string& word) {
        const std::string a = anchorof(word);
        if (!a.empty()) return anchors.count(a) ? a : std::string();
        return topics.count(topicanchor(word)) ? topicanchor(word) : std::string();
    };
    // Anchors first, so that related words may name entries further on.
    for (const Section& s : table.sections) {
        if (!anchors.insert(s.id).second) {
            error = "the section anchor " + s.id + " is given twice";
            return false;
        }
        for (const Entry& e : s.entries)
            for (const std::string& w : e.words) {
                // Topic words may not be words the program takes, because help would find the
                // command instead.
                if (e.topic && !anchorof(w).empty())
                    return fail(e, "the topic \"" + w + "\" is a word the program takes (help " + w + " shows its entry)");
                const std::string a = wordanchor(e, w);
                if (a.empty()) return fail(e, "the word \"" + w + "\" leads nowhere");
                // This catches, among other things, two forms of one command that both resolve to
                // one cmd- anchor.
                if (!anchors.insert(a).second) return fail(e, "the word \"" + w + "\" leads to an anchor another word has (" + a + ")");
                if (e.topic) topics.insert(a);
                index.emplace_back(sortkey(w), "<a href=\"#" + escapehtml(a) + "\"><code>" + escapehtml(w) + "</code></a>");
            }
    }
    for (const Section& s : table.sections)
        for (const OtherWords& o : s.others)
            for (const std::string& w : o.words) {
                const std::string where = "the other programs' words of line " + std::to_string(o.line) + ": ";
                // Words of several (save graph) are looked up as a row before the command of
                // their first word; a single word the program takes would never reach its row.
                const bool phrase = w.find_first_of(" \t") != std::string::npos;
                // A single word that is a topic is rejected as well, because its row could not be
                // told from that topic.
                if ((!phrase && !anchorof(w).empty()) || topics.count(topicanchor(w))) {
                    error = where + "\"" + w + "\" is a word of the reference itself";
                    return false;
                }
                // The same set holds every other anchor, so a slug that clashes with a section id
                // or an entry word fails here too.
                if (!anchors.insert(otheranchor(w)).second) {
                    error = where + "\"" + w + "\" is given twice";
                    return false;
                }
                index.emplace_back(sortkey(w), "<a href=\"#" + escapehtml(otheranchor(w)) + "\"><code>" + escapehtml(w) + "</code></a>");
            }
    for (const Section& s : table.sections) {
        body += "<h2 id=\"" + escapehtml(s.id) + "\">" + escapehtml(s.title) + "</h2>\n";
        for (const std::string& p : s.paragraphs)
            if (!paragraphhtml(p, body, error, &topics)) {
                error = "the section " + s.title + ": " + error;
                return false;
            }
        if (!s.others.empty()) {
            body += "<table class=\"words\">\n<tr><th>Other programs</th><th>Jex7</th></tr>\n";
            for (const OtherWords& o : s.others) {
                body += "<tr><td>";
                for (std::size_t i = 0; i < o.words.size(); ++i)
                    body += (i ? ", " : "") + std::string("<code class=\"other\" id=\"") + escapehtml(otheranchor(o.words[i])) + "\">" +
                            escapehtml(o.words[i]) + "</code>";
                body += "</td><td>";
                // After the absent mark, "; nearest: " appears only when there are nearest entries
                // to list.
                if (o.absent) body += std::string("<span class=\"absent\">") + notDone + "</span>" + (o.targets.empty() ? "" : "; nearest: ");
                for (std::size_t i = 0; i < o.targets.size(); ++i) {
                    // Every target must be a word or topic with an entry. This can be checked here
                    // because all anchors were collected in the first pass.
                    const std::string a = linkof(o.targets[i]);
                    if (a.empty()) {
                        error = "the other programs' words of line " + std::to_string(o.line) + ": \"" + o.targets[i] + "\" has no entry";
                        return false;
                    }
                    body += (i ? ", " : "") + std::string("<a href=\"#") + escapehtml(a) + "\"><code>" + escapehtml(o.targets[i]) + "</code></a>";
                }
                body += "</td></tr>\n";
            }
            body += "</table>\n";
        }
        for (const Entry& e : s.entries) {
            body += "<div class=\"entry\">\n<h3>";
            std::vector<std::string> shortest;
            for (std::size_t i = 0; i < e.words.size(); ++i) {
                const std::string& w = e.words[i];
                body += (i ? ", " : "") + std::string("<code class=\"word\" id=\"") + escapehtml(wordanchor(e, w)) + "\">" + escapehtml(w) + "</code>";
                // Topic words take no shortest form, since they are not looked up as commands.
                const std::string sf = e.topic ? std::string() : shortestform(w);
                if (!sf.empty()) shortest.push_back(sf + " for " + w);
            }
            body += "</h3>\n";
            if (!shortest.empty()) {
                std::string list;
                for (std::size_t i = 0; i < shortest.size(); ++i) list += (i ? ", " : "") + shortest[i];
                body += "<p class=\"short\">Shortest form: " + escapehtml(list) + ".</p>\n";
            }
            if (!e.syntax.empty()) body += preblock(e.syntax, "syntax");
            for (const std::string& p : e.paragraphs)
                if (!paragraphhtml(p, body, error, &topics)) return fail(e, error);
            // shown is used only when there is no example. An output needs a real example and not
            // merely shown text.
            if (!e.example.empty() || !e.shown.empty()) {
                body += "<p class=\"label\">Example:</p>\n";
                body += e.example.empty() ? preblock(e.shown, "example shown") : preblock(e.example, "example");
            }
            if (!e.output.empty()) {
                if (e.example.empty()) return fail(e, "an output without the example that prints it");
                body += "<p class=\"label\">It prints:</p>\n" + preblock(e.output, "output");
            }
            if (!e.see.empty()) {
                body += "<p class=\"see\">See also: ";
                for (std::size_t i = 0; i < e.see.size(); ++i) {
                    const std::string a = linkof(e.see[i]);
                    if (a.empty()) return fail(e, "the related word \"" + e.see[i] + "\" has no entry");
                    body += (i ? ", " : "") + std::string("<a href=\"#") + escapehtml(a) + "\"><code>" + escapehtml(e.see[i]) + "</code></a>";
                }
                body += ".</p>\n";
            }
            body += "</div>\n";
        }
    }

    // Preface paragraphs get no topic set, so {{word}} links there resolve only words the program
    // takes.
    html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n"
           "<title>Jex7 command reference</title>\n<link rel=\"stylesheet\" href=\"../jex7help.css\" />\n</head>\n<body>\n"
           "<p class=\"nav\"><a href=\"../index.html\">Contents</a> | <a href=\"jex7Tutorial.html\">Tutorial</a> | "
           "<a href=\"#index\">Index</a></p>\n<h1 id=\"top\">Jex7 command reference</h1>\n";
    for (const std::string& p : table.preface)
        if (!paragraphhtml(p, html, error)) {
            error = "the preface: " + error;
            return false;
        }
    html += "<ul class=\"sections\">\n";
    for (const Section& s : table.sections)
        html += "<li><a href=\"#" + escapehtml(s.id) + "\">" + escapehtml(s.title) + "</a></li>\n";
    html += "<li><a href=\"#index\">Index</a></li>\n</ul>\n";
    html += body;

    // The index: every word in the order of its letters, under its first letter.
    std::sort(index.begin(), index.end());
    html += "<h2 id=\"index\">Index</h2>\n";
    // The letter starts at 0, so the first index item always opens a group.
    char letter = 0;
    bool open = false;
    for (const auto& [key, link] : index) {
        // Items are grouped by the upper-cased first character of the key, and keys that start
        // with something other than a letter go under '#'. For example, keys "abs abs", "add add"
        // and "max @max" give groups A and M, with the A items joined by a blank.
        char first = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        if (!std::isalpha(static_cast<unsigned char>(first))) first = '#';
        if (first != letter) {
            if (open) html += "</p>\n";
            html += "<h3>" + std::string(1, first) + "</h3>\n<p class=\"index\">";
            letter = first;
            open = true;
        } else {
            html += " ";
        }
        html += link;
    }
    if (open) html += "</p>\n";
    html += "<p class=\"nav\"><a href=\"#top\">Top</a> | <a href=\"../index.html\">Contents</a></p>\n</body>\n</html>\n";
    return true;
}

}  // namespace helpref
