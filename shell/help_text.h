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

// A link of a page: its target's anchor (without the "#") and its text.
struct Link {
    std::string anchor;
    std::string text;
};
// The links of the table row that holds the element with the id `anchor` (the entries that
// another program's word leads to); `found` false when the page has no such element.
std::vector<Link> rowlinks(const std::string& file, const std::string& anchor, bool& found);

}  // namespace helptext
