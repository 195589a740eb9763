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
// in the order of the page.
std::vector<std::string> entrywords(const std::string& file);

}  // namespace helptext
