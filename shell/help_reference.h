// The command reference of the help pages. Its one source is a table of entries (the words
// an entry covers, their syntax, a text, an example and what it prints, related words),
// grouped in sections, from which the reference page is written when the program is built. A
// word finds its entry by an anchor that is made the way the program itself matches that
// word: a command word (or any abbreviation the command loop takes for it) leads to its row
// of the command chains, an xl or rs word to the sub-command xl or rs would run, an
// @function or %-function name to the function its chain would call, a "::" path to the menu
// item the menus would choose. Topic entries (jex.cfg, the regression report) are named by
// words that are no command, and the words users of other programs type (ols, lag, csv) lead
// through a table of their own to the entries that do what they mean.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace helpref {

struct Entry {
    // The words the entry covers, as written in the table: "print", "xl read", "rs create",
    // "@dlog", "%nobs", "::Bank/Zap".
    std::vector<std::string> words;
    std::vector<std::string> syntax;      // lines of the syntax block
    std::vector<std::string> paragraphs;  // the text: paragraphs (a list paragraph's lines begin "- ")
    std::vector<std::string> example;     // lines of the example, run by the tests
    std::vector<std::string> output;      // what the example prints (or part of it; "..." skips lines)
    std::vector<std::string> shown;       // lines of an example that is shown but cannot be run
    std::vector<std::string> see;         // related words
    int line = 0;                         // where the entry begins in the table
    bool topic = false;                   // a topic: its words are no command words
};

// Words users of other programs type, and the words of the entries that do what they mean.
struct OtherWords {
    std::vector<std::string> words;    // ols, least squares
    std::vector<std::string> targets;  // regress; for a word not done, the entries nearest to it
    bool absent = false;               // the system does not do what the words mean
    int line = 0;
};

struct Section {
    std::string title;
    std::string id;                       // the section's anchor
    std::vector<std::string> paragraphs;  // what the section is about
    std::vector<OtherWords> others;       // a table of other programs' words, shown after them
    std::vector<Entry> entries;
};

struct Table {
    std::vector<std::string> preface;  // paragraphs before the first section
    std::vector<Section> sections;
};

// Reads the table's text. False, with the line and the reason in `error`, when it is not well
// formed (the format is described at the top of the table file).
bool parsetable(const std::string& text, Table& table, std::string& error);

// The anchor of the entry that a word the user writes leads to: "cmd-<row name>",
// "xl-<sub-command>", "rs-<sub-command>", "at-<chain name>", "pct-<chain key>",
// "menu-<captions joined by '-', other characters dropped>". Blanks around the word and
// between xl or rs and its sub-command are free. Empty when the word leads nowhere.
std::string anchorof(const std::string& word);

// The anchors of a topic's word and of another program's word: "topic-" or "other-" and the
// word in lower case, each run of other characters than letters and digits one "-"
// ("topic-jex-cfg", "other-least-squares").
std::string topicanchor(const std::string& word);
std::string otheranchor(const std::string& word);

// The shortest abbreviations of a command word that the command loop takes for it (its own
// row), shortest first; empty for a word that must be written whole or is no command word.
std::string shortestform(const std::string& word);

// The reference page, written from the table. False with the reason when the table names a
// word that leads nowhere, two entries lead to one anchor, or a related word or a link in a
// text has no entry.
bool referencehtml(const Table& table, std::string& html, std::string& error);

// Paragraph text with its inline marks as HTML: `code`, and {{word}} as a link to the word's
// entry (the link's target page given, "" for the same page); a word that is no program word
// links to the topic of that name when `topics` (the topic anchors of the table) has it.
// Characters &, < and > are escaped. False with the reason when a {{word}} has no anchor.
bool inlinehtml(const std::string& text, const std::string& page, std::string& html, std::string& error,
                const std::set<std::string>* topics = nullptr);

// & < > " escaped.
std::string escapehtml(const std::string& text);

}  // namespace helpref
