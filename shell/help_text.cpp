/*
 * Turns help pages into plain console text and searches them. load reads a page through readpage,
 * which refuses oversized files and NUL bytes, then parses it with pugixml. Renderer walks the
 * tree and feeds a Writer, which gathers inline text into a run and turns each run into wrapped
 * lines at the current indent. anchortext marks a target node so that Renderer notes how many
 * lines stood before it, and Writer::result starts from that line. entrywords, rowlinks and
 * searchentries query the parsed page with XPath instead of rendering it, and searchentries ranks
 * entries by weighted counts of the phrase.
 */
#include "shell/help_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <pugixml.hpp>

#include "platform/files.h"

namespace helptext {

namespace {

// Elements that begin and end their own lines; any other element (td, a and code among them) is
// rendered inline by joining its children's text into the current run.
bool isblock(const char* name) {
    static const char* const blocks[] = {"html", "body", "div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li",
                                         "dl", "dt", "dd", "pre", "table", "tr", "blockquote", "hr", "section", "nav"};
    for (const char* b : blocks)
        if (std::strcmp(name, b) == 0) return true;
    return false;
}

// Elements dropped together with everything below them, so a page's title and scripts never reach
// the text.
bool isskipped(const char* name) {
    return std::strcmp(name, "head") == 0 || std::strcmp(name, "script") == 0 || std::strcmp(name, "style") == 0 ||
           std::strcmp(name, "title") == 0;
}

// Padding both the class list and the name with blanks matches whole class tokens only: class
// "entry wide" has "entry", class "entries" does not.
bool hasclass(const pugi::xml_node& n, const char* cls) {
    const std::string classes = std::string(" ") + n.attribute("class").value() + " ";
    return classes.find(std::string(" ") + cls + " ") != std::string::npos;
}

// Collects output lines. Text waits in inline_ until a block boundary flushes it; prefix_ (a list
// marker) goes before the first line of the next non-empty run only, and indent_ is the left
// margin of every flushed line.
class Writer {
public:
    explicit Writer(int width) : width_(width) {}

    // Text of an inline run: blanks and line ends become one blank.
    void text(const char* s) {
        for (const char* p = s; *p; ++p) {
            const bool space = *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r';
            if (space) {
                // A blank is added only after a non-blank, so runs of blanks and line ends
                // collapse to one and a run never starts with a blank.
                if (!inline_.empty() && inline_.back() != ' ') inline_ += ' ';
            } else {
                inline_ += *p;
            }
        }
    }
    void linebreak() {
        flush();
    }
    // The inline run so far as wrapped lines.
    void flush() {
        std::string words = inline_;
        inline_.clear();
        while (!words.empty() && words.front() == ' ') words.erase(words.begin());
        while (!words.empty() && words.back() == ' ') words.pop_back();
        // An empty run adds no line and keeps prefix_ pending, so a marker set for a list item
        // waits for that item's first text.
        if (words.empty()) return;
        std::string lead = std::string(static_cast<std::size_t>(indent_), ' ') + prefix_;
        // Continuation lines hang under the text rather than under the marker: with indent 2 and
        // prefix "- " the lead is "  - ", and wrapped lines start with four blanks.
        const std::string hang(lead.size(), ' ');
        prefix_.clear();
        std::string line = lead;
        bool empty = true;
        std::size_t pos = 0;
        while (pos < words.size()) {
            std::size_t end = words.find(' ', pos);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(pos, end - pos);
            pos = end + 1;
            // Wraps only once the line already holds a word, so a word longer than the width
            // stands alone on an overlong line; the width counts the lead too.
            if (!empty && line.size() + 1 + word.size() > static_cast<std::size_t>(width_)) {
                lines_.push_back(line);
                line = hang;
                empty = true;
            }
            line += (empty ? "" : " ") + word;
            empty = false;
        }
        lines_.push_back(line);
    }
    void blank() {
        flush();
        // Adds at most one blank line, and none at the very top, so consecutive blocks share a
        // single separator.
        if (!lines_.empty() && !lines_.back().empty()) lines_.push_back("");
    }
    void rawline(const std::string& s) { lines_.push_back(s); }
    // Repeats c under the text of the last line, at the same indent: "  Title" gets "  =====".
    void underline(char c) {
        if (!lines_.empty()) {
            const std::string& last = lines_.back();
            const std::size_t lead = last.find_first_not_of(' ');
            lines_.push_back(std::string(lead == std::string::npos ? 0 : lead, ' ') +
                             std::string(last.size() - (lead == std::string::npos ? 0 : lead), c));
        }
    }
    int indent() const { return indent_; }
    void setindent(int n) { indent_ = n; }
    void setprefix(const std::string& p) { prefix_ = p; }
    // Flushes first so that a pending run counts; Renderer reads this as the index where the next
    // element's text will begin.
    std::size_t linecount() {
        flush();
        return lines_.size();
    }
    // Lines from index from on, trailing blanks cut, blank lines at the start dropped and runs of
    // blank lines kept as one; the final loop leaves the text ending in a single line end.
    std::string result(std::size_t from) {
        flush();
        std::string out;
        bool lastBlank = true;
        for (std::size_t i = from; i < lines_.size(); ++i) {
            std::string l = lines_[i];
            while (!l.empty() && l.back() == ' ') l.pop_back();
            if (l.empty()) {
                if (lastBlank) continue;
                lastBlank = true;
            } else {
                lastBlank = false;
            }
            out += l + "\n";
        }
        while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
        return out;
    }

private:
    int width_;
    int indent_ = 0;
    std::string inline_;
    std::string prefix_;
    std::vector<std::string> lines_;
};

// The text of a node and everything below it (preformatted: as it stands).
std::string rawtext(const pugi::xml_node& n) {
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        // Text and CDATA are kept as written and br becomes a line end; comments and other node
        // kinds add nothing.
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            out += std::strcmp(c.name(), "br") == 0 ? "\n" : rawtext(c);
    }
    return out;
}

// Renders a node tree into w. When target is set, targetLine becomes the writer's line count at
// the moment that node is reached, which is the index of its first line.
struct Renderer {
    Writer& w;
    pugi::xml_node target;  // a node whose first line is to be recorded
    std::size_t targetLine = 0;

    void children(const pugi::xml_node& n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) node(c);
    }

    void node(const pugi::xml_node& n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            w.text(n.value());
            return;
        }
        if (n.type() != pugi::node_element) return;
        const char* name = n.name();
        if (isskipped(name)) return;
        // Recorded before the node writes anything, including the blank line a block adds first;
        // result skips leading blank lines, so that blank is not shown.
        if (n == target) targetLine = w.linecount();
        if (std::strcmp(name, "br") == 0) {
            w.linebreak();
            return;
        }
        if (!isblock(name)) {
            children(n);
            return;
        }
        // The indent on entry, restored at the end so that a list or dd indent never leaks into
        // what follows.
        const int indent = w.indent();
        if (std::strcmp(name, "p") == 0) {
            w.blank();
            children(n);
            w.blank();
        } else if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && name[2] == 0) {
            w.blank();
            children(n);
            w.flush();
            if (name[1] == '1') w.underline('=');
            if (name[1] == '2') w.underline('-');
            w.blank();
        } else if (std::strcmp(name, "pre") == 0) {
            w.blank();
            std::string text = rawtext(n);
            std::size_t start = 0;
            // Each line of the raw text goes out unwrapped, four blanks in from the indent;
            // because of <=, a text ending in a line end also yields a last line of blanks only,
            // which result turns into a blank line.
            while (start <= text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                w.rawline(std::string(static_cast<std::size_t>(indent + 4), ' ') + text.substr(start, end - start));
                start = end + 1;
            }
            w.blank();
        } else if (std::strcmp(name, "ul") == 0 || std::strcmp(name, "ol") == 0) {
            w.blank();
            int number = 0;
            const bool ordered = name[0] == 'o';
            // Only li children are items; text or other elements directly in the list are left
            // out. Each item flushes what came before, then gets "1. ", "2. " and so on, or "- ",
            // as its marker.
            for (pugi::xml_node li = n.child("li"); li; li = li.next_sibling("li")) {
                ++number;
                w.flush();
                w.setindent(indent);
                w.setprefix(ordered ? std::to_string(number) + ". " : "- ");
                // Blocks inside an item stand under its text.
                for (pugi::xml_node c = li.first_child(); c; c = c.next_sibling()) {
                    if (c.type() == pugi::node_element && isblock(c.name())) {
                        w.flush();
                        w.setindent(indent + 2);
                        node(c);
                        w.setindent(indent);
                    } else {
                        node(c);
                    }
                }
                w.flush();
            }
            w.setindent(indent);
            w.blank();
        } else if (std::strcmp(name, "dt") == 0) {
            w.flush();
            children(n);
            w.flush();
        } else if (std::strcmp(name, "dd") == 0) {
            w.flush();
            w.setindent(indent + 4);
            children(n);
            w.flush();
            w.setindent(indent);
        } else if (std::strcmp(name, "tr") == 0) {
            w.flush();
            bool first = true;
            // Cells are joined into one run: td is not a block, so a cell's text goes inline, and
            // Writer::text collapses the separator to " | ", so cells "a" and "b" give "a | b"; a
            // wide row wraps like a paragraph.
            for (pugi::xml_node cell = n.first_child(); cell; cell = cell.next_sibling()) {
                if (cell.type() != pugi::node_element) continue;
                if (!first) w.text("  |  ");
                node(cell);
                first = false;
            }
            w.flush();
        } else if (std::strcmp(name, "hr") == 0) {
            // A rule is only a blank line.
            w.blank();
        } else {
            // div, li outside a list, dl, table, blockquote and the rest get their own lines; dl,
            // table and blockquote are also followed by a blank line.
            w.flush();
            children(n);
            w.flush();
            if (std::strcmp(name, "dl") == 0 || std::strcmp(name, "table") == 0 || std::strcmp(name, "blockquote") == 0)
                w.blank();
        }
        w.setindent(indent);
    }
};

// The largest help page read: the pages are some hundreds of kilobytes.
constexpr long long largestPage = 16LL << 20;

// Reads a page, checking it as it comes: a file larger than a page can be, or one holding a
// NUL byte (no text), is refused before it is read whole.
bool readpage(const std::string& file, std::string& text, Rendered& r) {
    std::FILE* f = platform::openOwnFile(file, "rb");
    if (!f) {
        r.error = "cannot be read";
        return false;
    }
    platform::FileFacts st;
    // Anything that is not a regular file, such as a directory, is refused here with the same
    // message as a failed open.
    if (!platform::fileFacts(f, st) || st.kind != platform::PathKind::file) {
        std::fclose(f);
        r.error = "cannot be read";
        return false;
    }
    // The size is checked before any byte is read.
    if (st.size > largestPage) {
        std::fclose(f);
        r.error = "is too large for a help page (" + std::to_string(st.size) + " bytes)";
        return false;
    }
    char buffer[1 << 16];
    std::size_t n;
    text.clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // The offset counts the bytes already kept plus the NUL's place in this chunk: a NUL at
        // index 10 of the second 64 KiB chunk is reported at offset 65546.
        if (const void* nul = std::memchr(buffer, 0, n)) {
            std::fclose(f);
            r.error = "is not a text file (a NUL byte at offset " +
                      std::to_string(text.size() + static_cast<std::size_t>(static_cast<const char*>(nul) - buffer)) + ")";
            return false;
        }
        text.append(buffer, n);
        // Covers a file that grows past the limit after its size was taken; such a read ends as
        // failed.
        if (static_cast<long long>(text.size()) > largestPage) break;  // grown while read
    }
    const bool failed = std::ferror(f) != 0 || static_cast<long long>(text.size()) > largestPage;
    std::fclose(f);
    if (failed) r.error = "cannot be read";
    return !failed;
}

bool load(const std::string& file, pugi::xml_document& doc, Rendered& r) {
    std::string text;
    if (!readpage(file, text, r)) return false;
    // parse_ws_pcdata keeps text nodes made of blanks only, so the blank between two inline
    // elements, such as two code words, survives into the text; the buffer is read as UTF-8.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        r.error = std::string("is not a well-formed page (") + parsed.description() + " at byte " +
                  std::to_string(parsed.offset) + ")";
        return false;
    }
    return true;
}

}  // namespace

Rendered pagetext(const std::string& file, int width) {
    Rendered r;
    pugi::xml_document doc;
    if (!load(file, doc, r)) return r;
    Writer w(width);
    // No target: the text starts at the page's first line.
    Renderer render{w, pugi::xml_node(), 0};
    render.children(doc);
    r.text = w.result(0);
    r.ok = true;
    return r;
}

Rendered anchortext(const std::string& file, const std::string& anchor, bool toEnd, int width) {
    Rendered r;
    pugi::xml_document doc;
    if (!load(file, doc, r)) return r;
    // ok is set before the search, so an anchor missing from a readable page gives ok true with
    // found false and empty text.
    r.ok = true;
    // find_node searches depth-first in document order, so the first element with that id wins.
    pugi::xml_node target = doc.find_node([&](const pugi::xml_node& n) { return anchor == n.attribute("id").value(); });
    if (!target) {
        r.found = false;
        return r;
    }
    pugi::xml_node entry = target;
    while (entry && !(std::strcmp(entry.name(), "div") == 0 && hasclass(entry, "entry"))) entry = entry.parent();
    if (!entry) entry = target;
    Writer w(width);
    // With toEnd the whole document is rendered with the entry as target, so result drops
    // everything before the entry's first line; otherwise only the entry is rendered and
    // targetLine stays 0.
    Renderer render{w, toEnd ? entry : pugi::xml_node(), 0};
    if (toEnd)
        render.children(doc);
    else
        render.node(entry);
    r.text = w.result(render.targetLine);
    return r;
}

std::vector<std::string> entrywords(const std::string& file) {
    std::vector<std::string> words;
    pugi::xml_document doc;
    Rendered r;
    if (!load(file, doc, r)) return words;
    // All "word" codes come before all "other" codes, each group in page order; the class must
    // equal the name exactly, and a page that cannot be read gives an empty list.
    for (const pugi::xpath_node& x : doc.select_nodes("//code[@class='word']")) words.emplace_back(x.node().text().get());
    for (const pugi::xpath_node& x : doc.select_nodes("//code[@class='other']")) words.emplace_back(x.node().text().get());
    return words;
}

std::vector<Link> rowlinks(const std::string& file, const std::string& anchor, bool& found, bool* absent) {
    std::vector<Link> links;
    found = false;
    if (absent) *absent = false;
    pugi::xml_document doc;
    Rendered r;
    if (!load(file, doc, r)) return links;
    pugi::xml_node row = doc.find_node([&](const pugi::xml_node& n) { return anchor == n.attribute("id").value(); });
    while (row && std::strcmp(row.name(), "tr") != 0) row = row.parent();
    if (!row) return links;
    found = true;
    // Set when any element in the row has class exactly "absent".
    if (absent) *absent = static_cast<bool>(row.select_node(".//*[@class='absent']"));
    for (const pugi::xpath_node& x : row.select_nodes(".//a[starts-with(@href, '#')]"))
        links.push_back({x.node().attribute("href").value() + 1, rawtext(x.node())});
    return links;
}

namespace {

// The words of a text, in lower case: runs of letters, digits and the characters that begin
// or join the program's words (@, %, _).
void addwords(std::vector<std::string>& words, const std::string& text) {
    std::string w;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay in words, so UTF-8 letters do not split a word. Example:
        // "@DLog(x, y)" gives "@dlog", "x" and "y".
        if (std::isalnum(u) || c == '@' || c == '%' || c == '_' || u >= 0x80) {
            w += static_cast<char>(std::tolower(u));
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    if (!w.empty()) words.push_back(w);
}

// How many times the phrase stands in the words.
int occurrences(const std::vector<std::string>& words, const std::vector<std::string>& phrase) {
    const std::size_t n = phrase.size();
    if (n == 0 || words.size() < n) return 0;
    const std::string& last = phrase.back();
    // The phrase's last word also matches a word with one more or one fewer trailing s: "variable"
    // matches "variables" and "groups" matches "group"; every other word must match exactly.
    auto lastmatches = [&](const std::string& w) {
        if (w == last) return true;
        if (w.size() == last.size() + 1 && w.back() == 's' && w.compare(0, last.size(), last) == 0) return true;
        return last.size() == w.size() + 1 && last.back() == 's' && last.compare(0, w.size(), w) == 0;
    };
    int count = 0;
    // Every start position is tried, so overlapping occurrences each count: "a a" stands twice in
    // "a a a".
    for (std::size_t i = 0; i + n <= words.size(); ++i) {
        bool same = lastmatches(words[i + n - 1]);
        for (std::size_t j = 0; same && j + 1 < n; ++j) same = words[i + j] == phrase[j];
        if (same) ++count;
    }
    return count;
}

// The first sentence of a paragraph, on one line.
std::string firstsentence(const std::string& paragraph) {
    std::string text;
    for (char c : paragraph) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space) {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += c;
        }
    }
    // The sentence ends at the first period followed by a blank, the period kept; without one the
    // whole collapsed paragraph is returned.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '.' && text[i + 1] == ' ') return text.substr(0, i + 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::vector<Match> searchentries(const std::string& file, const std::string& phrase, bool& ok) {
    std::vector<Match> found;
    pugi::xml_document doc;
    Rendered r;
    // ok reports only the read; a phrase with no word characters, such as "!!", returns no matches
    // with ok true.
    ok = load(file, doc, r);
    std::vector<std::string> query;
    addwords(query, phrase);
    if (!ok || query.empty()) return found;
    // Entries are divs whose class equals "entry" exactly; a div with more classes is not
    // searched.
    for (const pugi::xpath_node& x : doc.select_nodes("//div[@class='entry']")) {
        const pugi::xml_node entry = x.node();
        std::vector<std::string> heading, syntax, rest;
        Match m;
        for (pugi::xml_node c = entry.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const std::string text = rawtext(c);
            if (std::strcmp(c.name(), "h3") == 0) {
                addwords(heading, text);
                // An @function or %-function is named by its word without the sign too.
                for (std::size_t i = 0, n = heading.size(); i < n; ++i)
                    if (heading[i].size() > 1 && (heading[i][0] == '@' || heading[i][0] == '%'))
                        heading.push_back(heading[i].substr(1));
                // The entry's word is the text of the first code inside h3; an entry without one
                // is never listed, however it scores.
                if (const pugi::xml_node w = c.child("code")) m.word = rawtext(w);
            } else if (hasclass(c, "syntax")) {
                addwords(syntax, text);
            } else {
                addwords(rest, text);
                // The gist is the first sentence of the first p without a class attribute; classed
                // paragraphs never supply it.
                if (m.gist.empty() && std::strcmp(c.name(), "p") == 0 && c.attribute("class").empty())
                    m.gist = firstsentence(text);
            }
        }
        // Example: phrase "dlog" against heading "@dlog", which also yields "dlog", scores 5; a
        // syntax line "@dlog(x)" has only "@dlog" and "x" and adds nothing; two plain mentions in
        // the text add 2, for 7.
        m.score = 5 * occurrences(heading, query) + 2 * occurrences(syntax, query) + occurrences(rest, query);
        if (m.score > 0 && !m.word.empty()) found.push_back(m);
    }
    // stable_sort keeps page order among equal scores.
    std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
    return found;
}

}  // namespace helptext
