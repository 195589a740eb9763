// Reading workbooks: .xlsx over libzip and pugixml, and the text formats. Every size, index
// and reference read from a file is checked before it is used; entries are inflated only up
// to a fixed cap.
#include <strings.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "excel/formula.h"
#include "excel/formula_graph.h"
#include "excel/numformat.h"
#include "excel/workbook_files.h"
#include "platform/files.h"

namespace xlmodel {

namespace {

// The largest entry inflated, and the most inflated from one archive.
constexpr std::uint64_t entryCap = 256u << 20;
// Both caps count inflated bytes, not stored ones: entryCap (256 MiB) bounds one entry, and
// archiveCap (1 GiB) bounds the running total of every entry this reader inflates, relationships
// and styles included.
constexpr std::uint64_t archiveCap = 1024u << 20;

// Marked noreturn, so callers need no return after it. Every refusal reads "cannot read <name>:
// <reason>".
[[noreturn]] void refuse(const std::string& name, const std::string& reason) {
    throw ServerError("cannot read " + name + ": " + reason);
}

// Compares the tail without regard to ASCII case, so "DATA.CSV" ends with ".csv". A string shorter
// than the tail never matches.
bool endswithnocase(const std::string& s, const char* tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// A cell reference such as B12: its column and row; false when it is not one. Columns and
// rows beyond the model's limits are given as they are (the caller skips them).
bool cellref(const char* s, long& row, long& col) {
    // Letters are read in base 26 with A as 1, so B is 2 and AA is 26 + 1 = 27. `| 0x20` lowers an
    // ASCII capital, so lower-case references are taken too. At most three letters and seven
    // digits keep both numbers far inside a long.
    col = 0;
    int letters = 0;
    for (; (*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'); ++s) {
        if (++letters > 3) return false;
        col = col * 26 + ((*s | 0x20) - 'a' + 1);
    }
    // The row must start with 1..9, so "A0", "A01" and letters without digits are not references.
    if (letters == 0 || *s < '1' || *s > '9') return false;
    row = 0;
    int digits = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (++digits > 7) return false;
        row = row * 10 + (*s - '0');
    }
    // Anything after the digits, such as the colon of "B2:C3", makes the text no reference.
    return *s == '\0';
}

// Only spaces are skipped around the number. strtod must consume all the rest, and isfinite
// refuses an overflow to infinity or a written inf or nan. An empty or blank text is no number.
bool parsedouble(const char* s, double& out) {
    while (*s == ' ') ++s;
    if (*s == '\0') return false;
    char* end = nullptr;
    out = std::strtod(s, &end);
    while (*end == ' ') ++end;
    return *end == '\0' && std::isfinite(out);
}

// An ARGB colour attribute as a Windows colour value; -1 when it has none that we read.
int argbcolor(const pugi::xml_node& node) {
    // A missing attribute gives an empty text and so -1, as does a colour given by theme or index,
    // which carries no rgb.
    const char* text = node.attribute("rgb").value();
    std::size_t n = std::strlen(text);
    // Eight digits are AARRGGBB and six are RRGGBB. The alpha byte, when present, lies above the
    // bits kept and is dropped.
    if (n != 8 && n != 6) return -1;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    if (*end) return -1;
    // The bytes are reversed into the model's order: FF1F4E79 gives red 1F, green 4E and blue 79,
    // and so the value 0x794E1F.
    unsigned r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
    return static_cast<int>(r | (g << 8) | (b << 16));
}

BorderLine borderline(const pugi::xml_node& node) {
    struct Named { const char* name; int lineStyle; int weight; };
    static const Named styles[] = {
        {"hair", xl::continuous, xl::hairline},     {"thin", xl::continuous, xl::thin},
        {"medium", xl::continuous, xl::medium},     {"thick", xl::continuous, xl::thick},
        {"dashed", xl::dash, xl::thin},             {"mediumDashed", xl::dash, xl::medium},
        {"dotted", xl::dot, xl::thin},              {"double", xl::lineDouble, xl::thick},
        {"dashDot", xl::dashDot, xl::thin},         {"mediumDashDot", xl::dashDot, xl::medium},
        {"dashDotDot", xl::dashDotDot, xl::thin},   {"mediumDashDotDot", xl::dashDotDot, xl::medium},
        {"slantDashDot", xl::slantDashDot, xl::medium},
    };
    // A missing edge, an empty style, or a name not in the table (none among them) keeps the
    // default: no line, thin, colour 0.
    BorderLine b;
    const char* style = node.attribute("style").value();
    for (const Named& s : styles)
        if (std::strcmp(style, s.name) == 0) {
            b.lineStyle = s.lineStyle;
            b.weight = s.weight;
            // The colour is read only for a drawn edge; one without an rgb colour becomes 0.
            int c = argbcolor(node.child("color"));
            b.color = c < 0 ? 0 : c;
        }
    return b;
}

// Words without a model constant, and an empty attribute, give 0, which Style reads as general
// horizontally and bottom vertically. "bottom" itself also gives 0.
int alignment(const char* word, bool vertical) {
    if (!vertical) {
        if (!std::strcmp(word, "left")) return xl::left;
        if (!std::strcmp(word, "center")) return xl::center;
        if (!std::strcmp(word, "right")) return xl::right;
        if (!std::strcmp(word, "justify")) return xl::justify;
        return 0;
    }
    if (!std::strcmp(word, "top")) return xl::top;
    if (!std::strcmp(word, "center")) return xl::center;
    if (!std::strcmp(word, "justify")) return xl::justify;
    return 0;
}

// A workbook's first bytes (as many as there are, up to 8): refused unless they begin a zip
// archive.
void checkworkbookstart(const std::string& name, const unsigned char* p, std::size_t size) {
    // The order of checks matters: an empty file first, then the eight-byte signature with its own
    // advice, then anything not starting with PK. A file of 1..3 bytes is refused as no zip
    // archive.
    if (size == 0) refuse(name, "the file is empty");
    if (size >= 8 && std::memcmp(p, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) == 0)
        refuse(name, "an old binary .xls workbook, which Jex7 does not read; save it as .xlsx in the spreadsheet program and open that");
    if (size < 4 || p[0] != 'P' || p[1] != 'K') refuse(name, "not a workbook (not a zip archive)");
}

// Reads one .xlsx archive into a new Workbook. read() is its only entry, and every part loaded
// keeps its bytes in buffers_ until the reader is destroyed.
class XlsxReader {
public:
    // The archive from a source of its bytes (made with `error`; null when that failed),
    // which the reader then owns.
    XlsxReader(zip_source_t* source, zip_error_t& error, const std::string& name) : name_(name) {
        // libzip looks for the archive's directory only within its last 65,557 bytes (the
        // end record and the longest comment), and reads no more of a file than it asks for.
        if (source) zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // When opening fails, libzip has not taken the source, so it is freed here. The reason is
        // copied out of `error` before zip_error_fini, because refuse throws and skips the fini
        // below.
        if (!zip_) {
            if (source) zip_source_free(source);
            std::string reason = std::string("a damaged zip archive (") + zip_error_strerror(&error) + ")";
            zip_error_fini(&error);
            refuse(name_, reason);
        }
        // Once opened, the archive owns the source and frees it in zip_discard.
        zip_error_fini(&error);
    }
    ~XlsxReader() {
        if (zip_) zip_discard(zip_);
    }
    // Copies would discard the same archive twice.
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    // Finds the workbook part through the root relationships. It then reads the workbook's
    // relationships, the shared strings and the styles, then each worksheet in listed order.
    // Formulas are installed only once every sheet exists.
    std::unique_ptr<Workbook> read(std::string& warning) {
        std::string bookPath = "xl/workbook.xml";
        pugi::xml_document rootRels;
        // The root relationships are optional: without them, or without an officeDocument entry,
        // the usual part name stands. When several match, the last one wins.
        if (load("_rels/.rels", rootRels, false))
            for (pugi::xml_node r : rootRels.child("Relationships").children("Relationship"))
                if (endswith(r.attribute("Type").value(), "/officeDocument"))
                    bookPath = target("", r.attribute("Target").value());
        pugi::xml_document wbDoc;
        if (!load(bookPath, wbDoc, false)) refuse(name_, "no " + bookPath + " in the archive");
        pugi::xml_node wb = wbDoc.child("workbook");
        if (!wb) refuse(name_, bookPath + " is not a workbook part");
        // Only "1" and "true" turn on the 1904 date system; readcell then moves date-formatted
        // numbers by 1462 days.
        std::string pr = wb.child("workbookPr").attribute("date1904").value();
        date1904_ = pr == "1" || pr == "true";

        std::string bookDir = directory(bookPath);
        // A repeated Id keeps the last relationship given for it.
        std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> (type, path)
        pugi::xml_document relsDoc;
        if (load(bookDir + "_rels/" + basename(bookPath) + ".rels", relsDoc, false))
            for (pugi::xml_node r : relsDoc.child("Relationships").children("Relationship"))
                rels[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                                   target(bookDir, r.attribute("Target").value())};
        // These usual names stand when the relationships name no such part. A part that is absent
        // is read as empty.
        std::string stringsPath = bookDir + "sharedStrings.xml", stylesPath = bookDir + "styles.xml";
        for (const auto& [id, rel] : rels) {
            if (endswith(rel.first, "/sharedStrings")) stringsPath = rel.second;
            if (endswith(rel.first, "/styles")) stylesPath = rel.second;
        }
        // book_ must be set before readstyles, which interns each cell format into this workbook's
        // style table.
        auto book = std::make_unique<Workbook>(name_);
        book_ = book.get();
        readstrings(stringsPath);
        readstyles(stylesPath);

        // Each sheet is matched to its part by r:id. A sheet with no relationship refuses the
        // file, a chart sheet is only noted, and a part of any other kind is passed over silently.
        for (pugi::xml_node s : wb.child("sheets").children("sheet")) {
            auto it = rels.find(s.attribute("r:id").value());
            if (it == rels.end()) refuse(name_, "the sheet " + std::string(s.attribute("name").value()) + " has no part");
            if (endswith(it->second.first, "/chartsheet")) {
                unread_.insert("charts");
                continue;
            }
            if (!endswith(it->second.first, "/worksheet")) continue;
            std::string sheetName = s.attribute("name").value();
            // setNameUnchecked skips the 31-character rule, so 255 bytes is the only bound on a
            // read name. A duplicate is refused because findSheet compares names without regard to
            // case.
            if (sheetName.empty() || sheetName.size() > 255 || book->findSheet(sheetName))
                refuse(name_, "a sheet without a name or with the name of another");
            // addSheet first gives the sheet a SheetN name, which the file's name replaces at
            // once.
            Worksheet& sheet = book->addSheet(nullptr, false);
            sheet.setNameUnchecked(sheetName);
            readsheet(it->second.second, sheet);
        }
        // A workbook holding only chart sheets is refused here.
        if (book->sheetCount() == 0) refuse(name_, "the workbook has no worksheet");
        installformulas(*book);
        book->activate(*book->sheets().front());
        // unread_ is a sorted set, so each kind is listed once, alphabetically. For example,
        // charts, comments and cells beyond IV65536 give "cells beyond IV65536, charts and
        // comments". Both callers clear `warning` before calling read.
        if (!unread_.empty()) {
            std::vector<std::string> what(unread_.begin(), unread_.end());
            for (std::size_t i = 0; i < what.size(); ++i) {
                if (i > 0) warning += i + 1 == what.size() ? " and " : ", ";
                warning += what[i];
            }
        }
        return book;
    }

private:
    static bool endswith(const std::string& s, const char* tail) {
        std::size_t n = std::strlen(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
    }
    // Returns the part's directory with its slash ("xl/workbook.xml" gives "xl/"), or empty for a
    // part at the root.
    static std::string directory(const std::string& path) {
        std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? "" : path.substr(0, slash + 1);
    }
    static std::string basename(const std::string& path) {
        std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // A relationship's target as a part name: absolute from the archive's root, else
    // relative to the source's directory, with "." and ".." resolved.
    static std::string target(const std::string& dir, const std::string& t) {
        // A leading slash drops the directory: "/xl/styles.xml" gives "xl/styles.xml".
        std::string whole = !t.empty() && t[0] == '/' ? t.substr(1) : dir + t;
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Running on to start == size handles the last segment. An empty segment from a doubled or
        // trailing slash is skipped.
        while (start <= whole.size()) {
            std::size_t end = whole.find('/', start);
            if (end == std::string::npos) end = whole.size();
            std::string part = whole.substr(start, end - start);
            // A ".." above the root is dropped, so no target leaves the archive's tree. From
            // "xl/worksheets/", "../media/a.png" gives "xl/media/a.png".
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
        return out;
    }

    // An entry's bytes; false when there is no such entry (and `required` is false).
    bool entry(const std::string& part, std::string& out) {
        // Names are matched without regard to case, so "XL/Workbook.xml" finds "xl/workbook.xml".
        zip_int64_t index = zip_name_locate(zip_, part.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
            refuse(name_, "a damaged entry " + part);
        // A stated size over the cap refuses the entry before any inflating. An unstated size is
        // caught by the running checks below.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > entryCap)
            refuse(name_, "the entry " + part + " is too large");
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!f) refuse(name_, "the entry " + part + " cannot be inflated");
        out.clear();
        // Room for the whole entry at once, as far as its stated size is believable: deflate
        // expands at most about a thousandfold.
        if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE))
            out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, st.comp_size * 1100 + 65536)));
        // Inflates 64 KiB at a time. The reservation above is min(size, comp_size × 1100 + 65536),
        // so 1,000 stored bytes reserve at most 1,165,536, whatever size the entry claims.
        char buffer[65536];
        for (;;) {
            zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                zip_fclose(f);
                refuse(name_, "the entry " + part + " is damaged");
            }
            if (n == 0) break;
            // The real counts are checked on every piece, since the stated size need not be true.
            // Passing the entry cap or the archive's running total refuses the file, and the entry
            // is closed first because refuse throws.
            if (out.size() + static_cast<std::uint64_t>(n) > entryCap ||
                inflated_ + static_cast<std::uint64_t>(n) > archiveCap) {
                zip_fclose(f);
                refuse(name_, "the entry " + part + " is too large");
            }
            out.append(buffer, static_cast<std::size_t>(n));
            inflated_ += static_cast<std::uint64_t>(n);
        }
        zip_fclose(f);
        return true;
    }

    // Line ends and blanks inside attribute values are not normalised: no part read here
    // depends on them.
    static constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_escapes;

    // Parses bytes in place: they must live as long as the document.
    void parse(const std::string& part, pugi::xml_document& doc, std::string& bytes) {
        // In-place parsing changes `bytes` and makes the tree point into them. A failure names the
        // part and pugixml's description.
        pugi::xml_parse_result r = doc.load_buffer_inplace(bytes.data(), bytes.size(), parseOptions, pugi::encoding_utf8);
        if (!r) refuse(name_, part + " is not well-formed XML (" + r.description() + ")");
    }

    // An entry parsed as a document; false when there is no such entry.
    bool load(const std::string& part, pugi::xml_document& doc, bool required) {
        // Each buffer goes into a std::list, whose elements keep their address as more are added,
        // so documents loaded earlier stay valid. A missing entry still leaves an empty buffer
        // behind.
        buffers_.emplace_back();
        if (!entry(part, buffers_.back())) {
            if (required) refuse(name_, "no " + part + " in the archive");
            return false;
        }
        parse(part, doc, buffers_.back());
        return true;
    }

    static std::string runtext(const pugi::xml_node& si) {
        // A plain string has one <t> directly under <si>, and that wins. A rich string's runs are
        // joined in order; children other than <t> and <r> are left out.
        if (pugi::xml_node t = si.child("t")) return t.text().get();
        std::string joined;
        for (pugi::xml_node r : si.children("r")) joined += r.child("t").text().get();
        return joined;
    }

    // The raised and lowered runs of a rich text, by their place in the joined text.
    static std::vector<ScriptRun> runscripts(const pugi::xml_node& si) {
        std::vector<ScriptRun> runs;
        // Positions start at 1 and count bytes of the joined UTF-8 text, as strlen does. For
        // example, runs "H", "2", "O" with the middle one subscript give one ScriptRun {2, 1,
        // subscript}.
        int at = 1;
        for (pugi::xml_node r : si.children("r")) {
            int length = static_cast<int>(std::strlen(r.child("t").text().get()));
            std::string align = r.child("rPr").child("vertAlign").attribute("val").value();
            if (length > 0 && (align == "superscript" || align == "subscript"))
                runs.push_back({at, length, align == "subscript"});
            at += length;
        }
        return runs;
    }

    void readstrings(const std::string& part) {
        pugi::xml_document doc;
        if (!load(part, doc, false)) return;
        // strings_ and stringRuns_ grow together, so one shared-string index selects both. With no
        // strings part both stay empty, and any s cell is then refused.
        for (pugi::xml_node si : doc.child("sst").children("si")) {
            strings_.push_back(runtext(si));
            stringRuns_.push_back(runscripts(si));
        }
    }

    void readstyles(const std::string& part) {
        pugi::xml_document doc;
        // Without a styles part, xfStyles_ stays empty and every cell falls back to style 0.
        if (!load(part, doc, false)) return;
        pugi::xml_node ss = doc.child("styleSheet");
        // Fonts, fills and borders are kept by position because cell formats refer to them by
        // index. Each cell format then becomes one interned Style at the same position in
        // xfStyles_.
        std::map<long, std::string> formats;
        for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
            formats[f.attribute("numFmtId").as_int(-1)] = f.attribute("formatCode").value();
        std::vector<Font> fonts;
        for (pugi::xml_node f : ss.child("fonts").children("font")) {
            Font font;
            if (pugi::xml_node n = f.child("name")) font.name = n.attribute("val").value();
            if (pugi::xml_node n = f.child("sz")) {
                // A size outside 1..409 points, or one that does not parse, keeps 11.
                double size = n.attribute("val").as_double(11);
                if (size >= 1 && size <= 409) font.size = size;
            }
            // An element without val means on, as does any val that as_bool reads as true. A
            // missing element means off.
            auto flag = [&](const char* tag) {
                pugi::xml_node n = f.child(tag);
                return n && n.attribute("val").as_bool(true);
            };
            font.bold = flag("b");
            font.italic = flag("i");
            if (pugi::xml_node u = f.child("u")) {
                std::string v = u.attribute("val").value();
                // An <u> with no val, or a val not listed here, is a single underline.
                font.underline = v == "double"             ? xl::underlineDouble
                                 : v == "singleAccounting" ? xl::underlineSingleAccounting
                                 : v == "doubleAccounting" ? xl::underlineDoubleAccounting
                                 : v == "none"             ? xl::none
                                                           : xl::underlineSingle;
            }
            int c = argbcolor(f.child("color"));
            font.color = c < 0 ? 0 : c;
            fonts.push_back(font);
        }
        std::vector<int> fills;
        for (pugi::xml_node f : ss.child("fills").children("fill")) {
            // Only a solid pattern gives a colour, its fgColor, or 0 when that has no rgb. Every
            // other pattern, none included, means no fill (-1).
            pugi::xml_node p = f.child("patternFill");
            std::string type = p.attribute("patternType").value();
            int c = -1;
            if (type == "solid") {
                c = argbcolor(p.child("fgColor"));
                if (c < 0) c = 0;
            }
            fills.push_back(c);
        }
        std::vector<std::array<BorderLine, borderSlots>> borders;
        for (pugi::xml_node b : ss.child("borders").children("border")) {
            std::array<BorderLine, borderSlots> lines;
            lines[leftEdge] = borderline(b.child("left"));
            lines[rightEdge] = borderline(b.child("right"));
            lines[topEdge] = borderline(b.child("top"));
            lines[bottomEdge] = borderline(b.child("bottom"));
            // One diagonal element serves both diagonal slots. The diagonalUp and diagonalDown
            // flags decide which slots receive it; a slot not named keeps no line.
            BorderLine diagonal = borderline(b.child("diagonal"));
            if (b.attribute("diagonalUp").as_bool()) lines[diagUp] = diagonal;
            if (b.attribute("diagonalDown").as_bool()) lines[diagDown] = diagonal;
            borders.push_back(lines);
        }
        for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
            Style s;
            long id = xf.attribute("numFmtId").as_int(0);
            auto it = formats.find(id);
            // The file's own formats are looked up first, then the built-in ids. When neither
            // gives a text, a built-in date id reads as m/d/yyyy and any other id as General.
            std::string f = it != formats.end() ? it->second : builtinFormat(static_cast<int>(id));
            if (f.empty()) f = isBuiltinDateId(static_cast<int>(id)) ? "m/d/yyyy" : "General";
            s.numberFormat = f;
            // An index past its table, or absent, leaves that part of the Style at its default
            // rather than refusing the file.
            std::size_t font = xf.attribute("fontId").as_uint(0);
            if (font < fonts.size()) s.font = fonts[font];
            std::size_t fill = xf.attribute("fillId").as_uint(0);
            if (fill < fills.size()) s.interior = fills[fill];
            std::size_t border = xf.attribute("borderId").as_uint(0);
            if (border < borders.size()) std::copy(borders[border].begin(), borders[border].end(), s.borders);
            if (pugi::xml_node a = xf.child("alignment")) {
                s.horizontal = alignment(a.attribute("horizontal").value(), false);
                s.vertical = alignment(a.attribute("vertical").value(), true);
                s.wrap = a.attribute("wrapText").as_bool();
            }
            // Interning merges identical formats, so two xf entries that read the same share one
            // style index.
            xfStyles_.push_back(book_->styles.intern(s));
        }
    }

    void readsheet(const std::string& part, Worksheet& sheet) {
        // The rows of the sheet data are parsed one at a time (a whole sheet's tree would
        // take several times the part's size); the rest of the part as one document.
        std::string bytes;  // before the documents, which point into them
        if (!entry(part, bytes)) refuse(name_, "no " + part + " in the archive");
        std::string rows;
        // The rows are cut out only when the opening tag is followed by '>' or a space.
        // "<sheetData/>", or a tag followed by a line end, leaves the part whole, and its rows are
        // then read from the document by the first loop below.
        std::size_t open = bytes.find("<sheetData");
        std::size_t close = bytes.find("</sheetData>");
        if (open != std::string::npos && close != std::string::npos && open < close &&
            (bytes[open + 10] == '>' || bytes[open + 10] == ' ')) {
            std::size_t inner = bytes.find('>', open) + 1;
            if (inner <= close) {
                rows = bytes.substr(inner, close - inner);
                // Erasing leaves an empty sheetData, so the document holds only the sheet's other
                // elements.
                bytes.erase(inner, close - inner);
            }
        }
        pugi::xml_document doc;
        parse(part, doc, bytes);
        pugi::xml_node ws = doc.child("worksheet");
        if (!ws) refuse(name_, part + " is not a worksheet part");
        // Drawings, legacy drawings and the relationships below are only noted for the warning;
        // their content is not read.
        if (ws.child("drawing")) unread_.insert("charts or pictures");
        if (ws.child("legacyDrawing")) unread_.insert("comments");
        pugi::xml_document rels;
        if (load(directory(part) + "_rels/" + basename(part) + ".rels", rels, false))
            for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
                std::string type = r.attribute("Type").value();
                if (endswith(type, "/comments")) unread_.insert("comments");
                if (endswith(type, "/drawing")) unread_.insert("charts or pictures");
            }

        for (pugi::xml_node c : ws.child("cols").children("col")) {
            // Each col covers columns min..max: min 2, max 4, width 12 sets columns 2, 3 and 4
            // through widthfromstored. A width outside (0, 10000] or a min below 1 is passed over,
            // and columns past 256 are cut off.
            long lo = c.attribute("min").as_int(0), hi = c.attribute("max").as_int(0);
            double w = c.attribute("width").as_double(-1);
            if (w <= 0 || w > 1e4 || lo < 1) continue;
            for (long k = lo; k <= std::min<long>(hi, maxCols); ++k) sheet.columnWidths[static_cast<int>(k)] = widthfromstored(w);
        }
        for (pugi::xml_node m : ws.child("mergeCells").children("mergeCell")) {
            std::string ref = m.attribute("ref").value();
            std::size_t colon = ref.find(':');
            // A malformed merged range refuses the file. One reaching past IV65536 is only noted,
            // and one with corners in reverse order is dropped.
            long r1, c1, r2, c2;
            if (colon == std::string::npos || !cellref(ref.substr(0, colon).c_str(), r1, c1) ||
                !cellref(ref.substr(colon + 1).c_str(), r2, c2))
                refuse(name_, "a bad merged range " + ref);
            if (r2 > maxRows || c2 > maxCols) {
                unread_.insert("cells beyond IV65536");
                continue;
            }
            if (r1 <= r2 && c1 <= c2)
                sheet.merges.push_back({static_cast<int>(r1), static_cast<int>(c1), static_cast<int>(r2), static_cast<int>(c2)});
        }
        pugi::xml_node view = ws.child("sheetViews").child("sheetView");
        if (view.attribute("showGridLines") && !view.attribute("showGridLines").as_bool(true)) sheet.gridlines = false;
        // A gridline colour of its own: a colour of the legacy palette.
        if (view.attribute("defaultGridColor") && !view.attribute("defaultGridColor").as_bool(true))
            sheet.gridlineColor = palettecolor(view.attribute("colorId").as_int(64));
        pugi::xml_node pane = view.child("pane");
        // Any pane state beginning with "frozen" counts. xSplit and ySplit give the frozen columns
        // and rows, held to 0..256 and 0..65536.
        if (pane && std::string(pane.attribute("state").value()).rfind("frozen", 0) == 0) {
            sheet.paneCol = std::clamp(pane.attribute("xSplit").as_int(0), 0, maxCols);
            sheet.paneRow = std::clamp(pane.attribute("ySplit").as_int(0), 0, maxRows);
        }

        // previousRow is shared by both loops, so a row without r takes the number after the
        // previous row, however the rows were reached.
        long previousRow = 0;
        for (pugi::xml_node row : ws.child("sheetData").children("row")) readrow(row, previousRow, sheet, part);
        pugi::xml_document rowDoc;
        // Each "<row" is parsed on its own. A tag ending in "/>" is an empty row; any other runs
        // to its "</row>". The search resumes after that, so text between rows is never parsed.
        for (std::size_t pos = rows.find("<row"); pos != std::string::npos; pos = rows.find("<row", pos)) {
            std::size_t gt = rows.find('>', pos);
            if (gt == std::string::npos) refuse(name_, part + " is not well-formed XML (a row is cut)");
            std::size_t end = gt + 1;
            if (rows[gt - 1] != '/') {
                std::size_t closing = rows.find("</row>", gt);
                if (closing == std::string::npos) refuse(name_, part + " is not well-formed XML (a row is not closed)");
                end = closing + 6;
            }
            // reset frees the previous row's tree before the next is built. Each tree points into
            // `rows`, which is declared earlier and so outlives rowDoc.
            rowDoc.reset();
            pugi::xml_parse_result r = rowDoc.load_buffer_inplace(&rows[pos], end - pos, parseOptions, pugi::encoding_utf8);
            if (!r) refuse(name_, part + " is not well-formed XML (" + r.description() + ")");
            readrow(rowDoc.child("row"), previousRow, sheet, part);
            pos = end;
        }
    }

    void readrow(const pugi::xml_node& row, long& previousRow, Worksheet& sheet, const std::string& part) {
        // A row without r follows the one before. Numbers up to 1048576 are accepted, though those
        // past 65536 are only noted; anything else refuses the file.
        long r = row.attribute("r").as_llong(previousRow + 1);
        if (r < 1 || r > 1048576) refuse(name_, "a bad row number in " + part);
        previousRow = r;
        if (r > maxRows) {
            unread_.insert("cells beyond IV65536");
            return;
        }
        if (pugi::xml_attribute ht = row.attribute("ht")) {
            double h = ht.as_double(-1);
            // Heights outside 0..409.5 points are passed over.
            if (h >= 0 && h <= 409.5) sheet.rowHeights[static_cast<int>(r)] = h;
        }
        // Room is made ahead only when the row's last element names a cell of this same row within
        // 256 columns.
        long previousCol = 0, lastRow = 0, lastCol = 0;
        // Room for the row's cells at once, when its last cell names its column.
        if (pugi::xml_node last = row.last_child(); last && cellref(last.attribute("r").value(), lastRow, lastCol) &&
                                                    lastRow == r && lastCol <= maxCols)
            sheet.reserveRow(static_cast<int>(r), static_cast<int>(lastCol));
        for (pugi::xml_node c : row.children("c")) {
            // A cell without r takes the column after the previous cell; one with r must name this
            // very row.
            long cr = r, cc = previousCol + 1;
            if (pugi::xml_attribute ref = c.attribute("r")) {
                if (!cellref(ref.value(), cr, cc) || cr != r)
                    refuse(name_, "a bad cell reference " + std::string(ref.value()) + " in " + part);
            }
            // previousCol advances even for a cell past column 256, so the cells after it keep
            // counting from there.
            previousCol = cc;
            if (cc > maxCols) {
                unread_.insert("cells beyond IV65536");
                continue;
            }
            readcell(c, sheet, static_cast<int>(r), static_cast<int>(cc), part);
        }
    }

    // The formulas of the cells, put into the workbook once every sheet is there (a formula
    // may name a later sheet). A shared formula's other cells take its text with their
    // relative references moved by their distance from its first cell.
    struct PendingFormula {
        Worksheet* sheet;
        int row, col;
        std::string text;
        long shared;  // the shared formula's index for a cell that refers to one, else -1
        // cached means the file gave the cell a value; array means the formula was written as an
        // array formula.
        bool cached, array;
    };
    struct SharedFormula {
        int row, col;
        std::string text;
    };

    void installformulas(Workbook& book) {
        // Formulas go in in reading order. A shared formula's first cell carries its own text like
        // any other cell, and the cells referring to it are rebuilt from it: from B2 holding A2*2,
        // B5 is moved 3 rows and gets A5*2.
        for (const PendingFormula& p : pending_) {
            std::string text = p.text;
            if (p.shared >= 0) {
                auto it = shared_.find({p.sheet, p.shared});
                // A shared index with no first cell on this sheet, or a text that does not parse,
                // leaves the cell with only its cached value.
                if (it == shared_.end()) continue;
                try {
                    std::unique_ptr<Formula> f = parseformula(it->second.text, book);
                    shiftrelative(*f, p.row - it->second.row, p.col - it->second.col);
                    text = formulatext(*f);
                } catch (const ServerError&) {
                    continue;  // the cell keeps its cached value
                }
            }
            p.sheet->setFormulaAsRead(p.row, p.col, text, p.cached, p.array);
        }
        // Formulas without a cached value are computed only after every formula is in, so each may
        // read any sheet.
        book.formulas().computeuncached();
    }

    static bool iserrortext(const std::string& t) {
        // Matched exactly and with case against these seven texts.
        static const char* const errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
        for (const char* e : errors)
            if (t == e) return true;
        return false;
    }

    void readcell(const pugi::xml_node& c, Worksheet& sheet, int r, int col, const std::string& part) {
        auto at = [&]() { return std::string(c.attribute("r").value()) + " in " + part; };
        std::size_t xf = c.attribute("s").as_uint(0);
        // An s index past the read cell formats, or no s at all, gives the default style 0.
        std::uint32_t style = xf < xfStyles_.size() ? xfStyles_[xf] : 0;
        std::string type = c.attribute("t").value();
        pugi::xml_node vnode = c.child("v");
        const char* v = vnode.text().get();
        pugi::xml_node fnode = c.child("f");
        std::string formula = fnode.text().get();
        std::string formulaType = fnode.attribute("t").value();
        long sharedIndex = -1;
        // A shared formula with text is its first cell, recorded under (sheet, si); a later one
        // with the same index replaces it. One without text refers to it, but with an si outside
        // 0..0x7fffffff it gets no formula.
        if (fnode && formulaType == "shared") {
            pugi::xml_attribute si = fnode.attribute("si");
            long index = si.as_llong(-1);
            if (index >= 0 && index <= 0x7fffffff) {
                if (!formula.empty()) shared_[{&sheet, index}] = {r, col, formula};
                else sharedIndex = index;
            }
        }
        bool cached = true;
        Value value;
        std::vector<ScriptRun> runs;
        if (type == "s") {
            char* end = nullptr;
            unsigned long i = std::strtoul(v, &end, 10);
            // The index must be all digits and inside the table: "", "3x" or an index equal to the
            // table's size refuses the file.
            if (*v == '\0' || *end || i >= strings_.size())
                refuse(name_, "a shared string index past the table at " + at());
            value = Value::str(strings_[i]);
            runs = stringRuns_[i];
        } else if (type == "inlineStr") {
            value = Value::str(runtext(c.child("is")));
            runs = runscripts(c.child("is"));
        } else if (type == "str") {
            value = Value::str(v);
            // A string result that is an error text becomes that error. When the formula is that
            // same text, as in a cell holding only #N/A, the formula is dropped and the cell keeps
            // the constant.
            if (!formula.empty() && iserrortext(value.text)) {
                // An error a formula gave, or an error constant written as a formula.
                value = Value::error(value.text);
                if (formula == value.text) formula.clear();
            } else if (!formula.empty() && (value.text == "TRUE" || value.text == "FALSE")) {
                // TRUE and FALSE become Booleans only as a formula's result; without a formula
                // they stay text.
                value = Value::boolean(value.text == "TRUE");
            }
        } else if (type == "b") {
            // Only "1" and "true" are true; any other text is false.
            value = Value::boolean(std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
        } else if (type == "e") {
            value = Value::error(v);
        } else if (type == "d") {
            int y, m, d, hh = 0, mm = 0;
            double ss = 0;
            // The time is optional: a date alone gives n = 3 and midnight, and 12:00:00 adds 43200
            // / 86400 = 0.5 day.
            int n = std::sscanf(v, "%d-%d-%dT%d:%d:%lf", &y, &m, &d, &hh, &mm, &ss);
            if (n < 3 || m < 1 || m > 12 || d < 1 || d > 31 || y < 1 || y > 9999)
                refuse(name_, "a bad date at " + at());
            value = Value::num(dateserial(y, m, d) + (hh * 3600 + mm * 60 + ss) / 86400.0);
            // A date cell not in a date format is given m/d/yyyy, so it reads back as a date
            // rather than a bare number.
            if (!isDateFormat(book_->styles[style].numberFormat)) {
                Style dated = book_->styles[style];
                dated.numberFormat = "m/d/yyyy";
                style = book_->styles.intern(dated);
            }
        } else if (type.empty() || type == "n") {
            // An empty <v>, as a formula without a stored result has, leaves the cell empty and
            // marks the formula uncached.
            if (*v) {
                double x;
                if (!parsedouble(v, x)) refuse(name_, "a bad number at " + at());
                // 1904 serials count from a later day, and adding 1462 puts them on the model's
                // count: 0 there reads as 1462 here.
                if (date1904_ && isDateFormat(book_->styles[style].numberFormat)) x += 1462;
                value = Value::num(x);
            } else {
                cached = false;
            }
        } else {
            refuse(name_, "an unknown cell type " + type + " at " + at());
        }
        // The style is set first, even for a cell with no value, so a formatted empty cell keeps
        // its format.
        sheet.setStyleIndex(r, col, style);
        if (value.kind == Kind::text) {
            // Texts go in unchecked, so one looking like m/d/yyyy stays text instead of being
            // turned into a date by setValue. Every other kind goes through setValue.
            sheet.setTextUnchecked(r, col, value.text);
            if (!runs.empty()) sheet.scripts[Worksheet::key(r, col)] = std::move(runs);
        } else if (value.kind != Kind::empty) sheet.setValue(r, col, value);
        if (!formula.empty() || sharedIndex >= 0) {
            // A formula over 8192 characters, or more than 1,000,000 formulas in the file, refuses
            // the file.
            if (formula.size() > 8192) refuse(name_, "a formula longer than 8192 characters at " + at());
            if (pending_.size() >= maxFormulas) refuse(name_, "more than 1,000,000 formulas");
            pending_.push_back({&sheet, r, col, formula, sharedIndex, cached, formulaType == "array"});
        }
    }

    static constexpr std::size_t maxFormulas = 1000000;
    std::vector<PendingFormula> pending_;
    // Shared formulas' first cells, keyed by sheet as well as si, since the same index may appear
    // on several sheets.
    std::map<std::pair<Worksheet*, long>, SharedFormula> shared_;

    std::string name_;
    zip_t* zip_ = nullptr;
    // Bytes inflated from this archive so far, checked against archiveCap.
    std::uint64_t inflated_ = 0;
    Workbook* book_ = nullptr;
    bool date1904_ = false;
    std::vector<std::string> strings_;
    std::vector<std::vector<ScriptRun>> stringRuns_;  // beside strings_
    // For each cell format of the styles part, by position, its index in the workbook's style
    // table.
    std::vector<std::uint32_t> xfStyles_;
    std::set<std::string> unread_;
    std::list<std::string> buffers_;  // the bytes of the parsed parts
};

// The bytes of a text file as the model's text: UTF-16LE with its mark becomes UTF-8, a
// UTF-8 mark is dropped, anything else is kept as it is.
std::string decodetext(const std::string& raw) {
    // The UTF-8 mark is checked first. Any text without the UTF-16LE mark is then kept byte for
    // byte.
    if (raw.size() >= 3 && raw.compare(0, 3, "\xef\xbb\xbf") == 0) return raw.substr(3);
    if (raw.size() < 2 || raw.compare(0, 2, "\xff\xfe") != 0) return raw;
    std::string out;
    // Encodes one code point as UTF-8 by its range. U+00E9 gives 0xC3 0xA9: 0xC0 | 0xE9 >> 6, then
    // 0x80 | 0xE9 & 0x3F.
    auto put = [&](unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    };
    // Starts past the mark and reads little-endian pairs; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
        unsigned long u = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xd800 && u < 0xdc00 && i + 3 < raw.size()) {
            unsigned long low = static_cast<unsigned char>(raw[i + 2]) | (static_cast<unsigned char>(raw[i + 3]) << 8);
            if (low >= 0xdc00 && low < 0xe000) {
                put(0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD.
        put(u >= 0xd800 && u < 0xe000 ? 0xfffd : u);
    }
    return out;
}

bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

// A number with commas between groups of three digits before its point, as a #,##0 format
// shows it (7,178.1, -1,234, 1,234,567.25): the number; false for any other text.
bool groupednumber(const std::string& f, double& x) {
    // An optional sign, then one to three digits and a comma are required, so "1234" or "12" is
    // not taken here; the plain parse handles those.
    std::size_t i = f.empty() || (f[0] != '-' && f[0] != '+') ? 0 : 1;
    const std::size_t start = i;
    while (i < f.size() && isdigitchar(f[i])) ++i;
    if (i == start || i - start > 3 || i >= f.size() || f[i] != ',') return false;
    std::string plain = f.substr(0, i);
    // Each comma must be followed by exactly three digits, which are appended to the plain number.
    // "-1,234.5" builds "-1234" here and then "-1234.5", while "1,23" and "1,2345" are refused.
    while (i < f.size() && f[i] == ',') {
        if (i + 3 >= f.size() || !isdigitchar(f[i + 1]) || !isdigitchar(f[i + 2]) || !isdigitchar(f[i + 3]))
            return false;
        plain.append(f, i + 1, 3);
        i += 4;
    }
    if (i < f.size()) {
        if (f[i] != '.') return false;
        for (std::size_t k = i + 1; k < f.size(); ++k)
            if (!isdigitchar(f[k])) return false;
        plain.append(f, i, std::string::npos);
    }
    return parsedouble(plain.c_str(), x);
}

// A field of a text file as a server types it into a General cell: a number written plain
// or with its thousands grouped is that number, quoted or not (programs that quote every
// field, and a #,##0 number's commas, quote numbers); any other quoted text stays a text.
Value typedvalue(const std::string& field, bool quoted) {
    if (field.empty()) return Value();
    double x;
    // A field made only of digits, signs, points, exponents and spaces that strtod takes whole is
    // a number, so " 1e5 " gives 100000.
    bool numeric = field.find_first_not_of("0123456789+-.eE ") == std::string::npos;
    if (numeric && parsedouble(field.c_str(), x)) return Value::num(x);
    if (groupednumber(field, x)) return Value::num(x);
    // A quoted non-number stays text, so a quoted TRUE is no Boolean, while an unquoted TRUE or
    // FALSE in any case is. Texts still pass through setValue, which may turn an m/d/yyyy text
    // into a date.
    if (quoted) return Value::str(field);
    if (strcasecmp(field.c_str(), "TRUE") == 0) return Value::boolean(true);
    if (strcasecmp(field.c_str(), "FALSE") == 0) return Value::boolean(false);
    return Value::str(field);
}

// Counts the lines of a text file as it is read, and refuses one longer than
// maxTextLineBytes when it is reached (a line ends at a line feed, or a carriage return
// not followed by one).
class LineBound {
public:
    explicit LineBound(const std::string& path) : path_(path) {}
    void take(const char* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const char c = p[k];
            if (c == '\n' || c == '\r') {
                if (!(c == '\n' && afterCr_)) ++line_;
                length_ = 0;
                afterCr_ = c == '\r';
                continue;
            }
            afterCr_ = false;
            // Bytes are counted, not characters, and the count starts over after each line end.
            if (++length_ > maxTextLineBytes)
                refuse(path_, "line " + std::to_string(line_) + " is longer than 1 MB (" +
                                  std::to_string(maxTextLineBytes) + " bytes), the longest a line may be");
        }
    }

private:
    const std::string& path_;
    // The line being read: 1 plus the line ends seen.
    long line_ = 1;
    std::size_t length_ = 0;
    bool afterCr_ = false;
};

// Reads a text file, checking it as it comes: a NUL byte (in UTF-16 with its byte-order mark,
// a NUL character) or a line longer than maxTextLineBytes refuses it at once, before the
// rest is read.
void readtextchecked(const std::string& path, std::string& out) {
    std::FILE* f = platform::openFile(path, "rb");
    if (!f) refuse(path, "the file cannot be read");
    std::vector<char> buffer(1 << 16);
    out.clear();
    bool utf16 = false, first = true;
    LineBound bound(path);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        // UTF-16 is decided from the first piece only, by its little-endian mark.
        if (first) utf16 = n >= 2 && static_cast<unsigned char>(buffer[0]) == 0xff &&
                           static_cast<unsigned char>(buffer[1]) == 0xfe;
        first = false;
        // A refusal from LineBound closes the file before going on.
        try {
            bound.take(buffer.data(), n);
        } catch (...) {
            std::fclose(f);
            throw;
        }
        // Where this piece starts in the file, so a NUL is reported by its offset from the file's
        // start.
        const std::size_t at = out.size();
        out.append(buffer.data(), n);
        if (!utf16) {
            if (const void* nul = std::memchr(out.data() + at, 0, n)) {
                std::fclose(f);
                refuse(path, "not a text file (a NUL byte at offset " +
                                 std::to_string(static_cast<const char*>(nul) - out.data()) + ")");
            }
            continue;
        }
        // The characters this piece completed (the byte-order mark aside).
        for (std::size_t i = at < 2 ? 2 : at - at % 2; i + 1 < out.size(); i += 2)
            if (out[i] == 0 && out[i + 1] == 0) {
                std::fclose(f);
                refuse(path, "not a text file (a NUL character at offset " + std::to_string(i) + ")");
            }
    }
    // fread's zero means both end and failure; ferror tells them apart.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) refuse(path, "the file cannot be read");
}

}  // namespace

std::unique_ptr<Workbook> readxlsxbytes(const void* data, std::size_t size, const std::string& name,
                                        std::string& warning) {
    // read() only appends to the warning, so it is cleared here.
    warning.clear();
    checkworkbookstart(name, static_cast<const unsigned char*>(data), size);
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source does not free `data`, which must stay alive while the reader runs. A
    // failed source is null, and the reader then refuses with `error`'s reason.
    XlsxReader reader(zip_source_buffer_create(data, size, 0, &error), error, name);
    return reader.read(warning);
}

std::unique_ptr<Workbook> readtextfile(const std::string& path, char separator, std::string& warning) {
    std::string raw;
    readtextchecked(path, raw);
    return readtextbytes(raw, path, separator, warning);
}

std::unique_ptr<Workbook> readtextbytes(const std::string& raw, const std::string& path, char separator,
                                        std::string& warning) {
    warning.clear();
    // Decoding first turns a NUL character of UTF-16 text into a NUL byte, which is refused like
    // any other.
    std::string text = decodetext(raw);
    // A text file holds no NUL byte (a binary file given the name of a text file does).
    if (std::size_t nul = text.find('\0'); nul != std::string::npos)
        refuse(path, "not a text file (a NUL byte at offset " + std::to_string(nul) + ")");
    auto book = std::make_unique<Workbook>(path);
    Worksheet& sheet = book->addSheet(nullptr, false);
    std::size_t slash = path.find_last_of('/');
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    stem = stem.substr(0, stem.rfind('.'));
    std::string sheetName;
    for (char c : stem)
        if (!std::strchr(":\\/?*[]", c) && sheetName.size() < 31) sheetName += c;
    if (!sheetName.empty()) sheet.setNameUnchecked(sheetName);
    // Set when a field with content lies past row 65536 or column 256; such fields are not stored.
    bool beyond = false;
    int row = 1, col = 1;
    std::string field;
    bool quoted = false;
    std::size_t i = 0;
    // An empty field leaves its cell untouched; the column moves on either way.
    auto endfield = [&]() {
        if (row <= maxRows && col <= maxCols) {
            Value v = typedvalue(field, quoted);
            if (v.kind != Kind::empty) sheet.setValue(row, col, v);
        } else if (!field.empty()) {
            beyond = true;
        }
        field.clear();
        quoted = false;
        ++col;
    };
    while (i < text.size()) {
        char c = text[i];
        // A quote opens a quoted field only at a field's start. Inside, a doubled quote is one
        // quote, and separators and line ends belong to the field. Characters after the closing
        // quote join the same field, which stays marked quoted.
        if (c == '"' && field.empty() && !quoted) {
            quoted = true;
            std::size_t openedAt = i;
            bool closed = false;
            for (++i; i < text.size(); ++i) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    field += text[i];
                }
            }
            if (!closed) {
                // The line of the opening quote is 1 plus the line feeds before it.
                long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(openedAt), '\n');
                refuse(path, "the quoted field opened in line " + std::to_string(line) + " is not closed");
            }
            continue;
        }
        if (c == separator) {
            endfield();
        } else if (c == '\r' || c == '\n') {
            endfield();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++row;
            col = 1;
        } else {
            field += c;
        }
        ++i;
    }
    // Text without a final line end still has its last field ended here. After a final line end
    // col is 1 and the field is empty, so nothing more is added.
    if (!field.empty() || quoted || col > 1) endfield();
    if (beyond) warning = "cells beyond IV65536";
    book->activate(*book->sheets().front());
    return book;
}

std::unique_ptr<Workbook> readworkbookfile(const std::string& path, std::string& warning) {
    std::unique_ptr<Workbook> book;
    int format = xl::workbookFormat;
    // The file's ending, compared without regard to case, chooses the reader: .csv splits at
    // commas, .txt at tabs, and anything else is read as an .xlsx archive. Each branch also picks
    // the format number that setFile records.
    if (endswithnocase(path, ".csv")) {
        book = readtextfile(path, ',', warning);
        format = 6;
    } else if (endswithnocase(path, ".txt")) {
        book = readtextfile(path, '\t', warning);
        format = 20;
    } else {
        // Its first bytes are looked at before anything else; the archive is then read from
        // the file as it is needed, never held whole (a file with more after its archive,
        // which then has no directory at its end, is refused at once).
        std::FILE* f = platform::openFile(path, "rb");
        if (!f) refuse(path, "the file cannot be read");
        unsigned char start[8];
        // Up to eight bytes are read so that checkworkbookstart refuses an empty or non-zip file
        // before libzip sees it.
        const std::size_t n = std::fread(start, 1, sizeof start, f);
        try {
            // Nothing owns the file yet, so it is closed here before a refusal goes on.
            checkworkbookstart(path, start, n);
        } catch (...) {
            std::fclose(f);
            throw;
        }
        // Cleared only now, so a refused file leaves `warning` as it was.
        warning.clear();
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_filep_create(f, 0, 0, &error);
        if (!source) std::fclose(f);  // else the source owns the file
        // A null source makes the reader refuse with the reason libzip gave.
        XlsxReader reader(source, error, path);
        book = reader.read(warning);
    }
    book->setFile(path, format);
    // The unread content kept with the workbook is the same text the caller receives in `warning`.
    book->unreadContent = warning;
    return book;
}

}  // namespace xlmodel
