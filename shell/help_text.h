// The help pages as plain text, for a console: headings, wrapped paragraphs, lists and
// preformatted blocks of a page (its HTML read as XML: the pages are written so that both
// readers take them), the whole page or the part of it that an anchor names.
#pragma once

#include <string>
#include <vector>

namespace helptext {

// What a page gives.
struct Rendered {
    bool ok = false;
    std::string error;  // the file could not be read, or is not a well-formed page
    std::string text;   // the text asked for
    bool found = true;  // false when the anchor names nothing on the page
};

// The whole page as text, lines of at most `width` characters where words allow.
Rendered pagetext(const std::string& file, int width = 78);
// From the element with the id `anchor`: the reference entry it stands in (or the element
// itself outside an entry), or, with `toEnd`, the page from there to its end.
Rendered anchortext(const std::string& file, const std::string& anchor, bool toEnd, int width = 78);
// The texts of the entries' words on a reference page (the code elements of class "word"),
// then the words of other programs it names (class "other"), in the order of the page.
std::vector<std::string> entrywords(const std::string& file);

// An entry of a reference page whose text holds a phrase.
struct Match {
    std::string word;    // the entry's first word
    std::string gist;    // the first sentence of its text
    int score = 0;       // how much of the entry is about the phrase
};
// The entries of a reference page whose text holds the phrase (its words whole, letters in
// either case; the last word also with or without a plural s), best first: each time the
// phrase stands in the entry's words (an @function's or %-function's also without its sign)
// counts 5, in its syntax 2, elsewhere 1; entries of equal score in the order of the page. `ok` false when the page cannot be read.
std::vector<Match> searchentries(const std::string& file, const std::string& phrase, bool& ok);

// A link of a page: its target's anchor (without the "#") and its text.
struct Link {
    std::string anchor;
    std::string text;
};
// The links of the table row that holds the element with the id `anchor` (the entries that
// another program's word leads to); `found` false when the page has no such element.
// `absent` (when given) is set when the row says the program does not do what the word means.
std::vector<Link> rowlinks(const std::string& file, const std::string& anchor, bool& found, bool* absent = nullptr);

}  // namespace helptext
