// Writing workbooks: .xlsx through libxlsxwriter, the text formats by our own code, and the
// save that writes beside the target and renames over it.
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/columns.h"
#include "core/markup.h"
#include "excel/formula_graph.h"
#include "excel/numformat.h"
#include "excel/workbook_files.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/process.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace xlmodel {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when the byte does not start one.
std::size_t utf8length(const std::string& s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    unsigned long cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) return 0;
        cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
    return n;
}

// Code points of the model's bytes (UTF-8, any other byte Latin-1).
template <class Emit>
void codepoints(const std::string& s, Emit emit) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8length(s, i);
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (n == 0) {
            emit(static_cast<unsigned long>(c));
            ++i;
            continue;
        }
        unsigned long cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        emit(cp);
        i += n;
    }
}

lxw_color_t rgb(int bgr) {
    unsigned v = static_cast<unsigned>(bgr) & 0xffffff;
    unsigned r = v & 255, g = (v >> 8) & 255, b = (v >> 16) & 255;
    unsigned out = (r << 16) | (g << 8) | b;
    return out == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : out;
}

std::uint8_t borderstyle(const BorderLine& b) {
    bool heavy = b.weight == xl::medium || b.weight == xl::thick;
    switch (b.lineStyle) {
    case xl::continuous:
        return b.weight == xl::hairline ? LXW_BORDER_HAIR
               : b.weight == xl::medium ? LXW_BORDER_MEDIUM
               : b.weight == xl::thick  ? LXW_BORDER_THICK
                                        : LXW_BORDER_THIN;
    case xl::dash: return heavy ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case xl::dot: return LXW_BORDER_DOTTED;
    case xl::lineDouble: return LXW_BORDER_DOUBLE;
    case xl::dashDot: return heavy ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case xl::dashDotDot: return heavy ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case xl::slantDashDot: return LXW_BORDER_SLANT_DASH_DOT;
    default: return LXW_BORDER_NONE;
    }
}

std::uint8_t horizontalalign(int a) {
    switch (a) {
    case xl::left: return LXW_ALIGN_LEFT;
    case xl::center: return LXW_ALIGN_CENTER;
    case xl::right: return LXW_ALIGN_RIGHT;
    case xl::justify: return LXW_ALIGN_JUSTIFY;
    default: return LXW_ALIGN_NONE;
    }
}

std::uint8_t verticalalign(int a) {
    switch (a) {
    case xl::top: return LXW_ALIGN_VERTICAL_TOP;
    case xl::center: return LXW_ALIGN_VERTICAL_CENTER;
    case xl::bottom: return LXW_ALIGN_VERTICAL_BOTTOM;
    case xl::justify: return LXW_ALIGN_VERTICAL_JUSTIFY;
    default: return LXW_ALIGN_NONE;
    }
}

std::uint8_t underlinestyle(int u) {
    switch (u) {
    case xl::underlineSingle: return LXW_UNDERLINE_SINGLE;
    case xl::underlineDouble: return LXW_UNDERLINE_DOUBLE;
    case xl::underlineSingleAccounting: return LXW_UNDERLINE_SINGLE_ACCOUNTING;
    case xl::underlineDoubleAccounting: return LXW_UNDERLINE_DOUBLE_ACCOUNTING;
    default: return 0;
    }
}

// A cell whose type libxlsxwriter cannot write: it writes every text value of a formula as
// t="str" (a Boolean as TRUE, an error as #DIV/0!) and has no plain error cell. Such cells
// are written as it can and their elements retyped in the sheet's part afterwards: a Boolean
// as t="b" with 1 or 0, an error as t="e" with its name (an error constant without its
// formula), an array formula's text as t="str".
struct Retype {
    const char* type;   // "b", "e" or "str"
    std::string value;  // the <v> content, escaped
    bool dropFormula;
};
using SheetRetypes = std::unordered_map<std::string, Retype>;  // by cell reference (B5)

// The sheet part with the cells of `retypes` retyped. libxlsxwriter writes a cell with a
// value as <c r="B5" s="3" t="str"><f>...</f><v>...</v></c>; element and attribute texts
// are escaped, so "<c r=\"" begins a cell wherever it stands.
std::string retypecells(const std::string& xml, const SheetRetypes& retypes) {
    std::string out;
    out.reserve(xml.size() + 64);
    std::size_t pos = 0;
    const std::string open = "<c r=\"";
    for (std::size_t k; (k = xml.find(open, pos)) != std::string::npos;) {
        std::size_t refEnd = xml.find('"', k + open.size());
        if (refEnd == std::string::npos) break;
        auto it = retypes.find(xml.substr(k + open.size(), refEnd - k - open.size()));
        std::size_t tagEnd = xml.find('>', refEnd);
        std::size_t end = xml.find("</c>", refEnd);
        if (it == retypes.end() || tagEnd == std::string::npos || end == std::string::npos || xml[tagEnd - 1] == '/') {
            out.append(xml, pos, refEnd - pos);
            pos = refEnd;
            continue;
        }
        std::string tag = xml.substr(k, tagEnd - k);
        if (std::size_t t = tag.find(" t=\""); t != std::string::npos) tag.erase(t, tag.find('"', t + 4) + 1 - t);
        std::string body = xml.substr(tagEnd + 1, end - tagEnd - 1), formula;
        std::size_t fb = body.find("<f"), fe = body.find("</f>");
        if (!it->second.dropFormula && fb != std::string::npos && fe != std::string::npos) formula = body.substr(fb, fe + 4 - fb);
        out.append(xml, pos, k - pos);
        out += tag + " t=\"" + it->second.type + "\">" + formula + "<v>" + it->second.value + "</v></c>";
        pos = end + 4;
    }
    out.append(xml, pos, std::string::npos);
    return out;
}

// What a sheet's part gets once libxlsxwriter has written it: its cells retyped, and the
// attributes that colour the gridlines, which libxlsxwriter does not write (empty: none).
struct SheetRewrite {
    SheetRetypes cells;
    std::string viewAttributes;
    bool empty() const { return cells.empty() && viewAttributes.empty(); }
};

// The sheet part rewritten: its cells retyped, and the attributes added to its sheet view
// (libxlsxwriter writes one, <sheetView tabSelected="1" workbookViewId="0"/>).
std::string rewritesheet(const std::string& xml, const SheetRewrite& rewrite) {
    std::string out = rewrite.cells.empty() ? xml : retypecells(xml, rewrite.cells);
    if (!rewrite.viewAttributes.empty()) {
        const std::string view = "<sheetView ";
        if (std::size_t k = out.find(view); k != std::string::npos)
            out.insert(k + view.size(), rewrite.viewAttributes + " ");
    }
    return out;
}

// Rewrites the sheet parts of a written workbook (sheet i is xl/worksheets/sheet<i+1>.xml,
// in the order the sheets were added). The archive is made again in memory and written back
// over the same file: libzip, left to write a file, would write a temporary of its own beside
// it (<file>.XXXXXX), which a save killed meanwhile leaves behind where no later save looks
// for it.
void rewriteworkbook(const std::string& path, const std::vector<SheetRewrite>& sheets) {
    std::string bytes;
    {
        std::FILE* in = platform::openOwnFile(path, "rb");
        const bool read = in && platform::readRest(in, bytes);
        if (in) std::fclose(in);
        if (!read) throw ServerError("cannot reopen the workbook written to " + path);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* archive = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = archive ? zip_open_from_source(archive, 0, &error) : nullptr;
    if (!zip) {
        if (archive) zip_source_free(archive);
        zip_error_fini(&error);
        throw ServerError("cannot reopen the workbook written to " + path);
    }
    zip_error_fini(&error);
    // Kept past zip_close, which writes the new archive into it.
    zip_source_keep(archive);
    struct Release {
        zip_source_t* s;
        ~Release() { zip_source_free(s); }
    } release{archive};
    // The parts' new texts live until the archive is closed.
    std::vector<std::string> parts;
    parts.reserve(sheets.size());
    // As libxlsxwriter dates every part: 1 January 1980, so that equal workbooks give equal files.
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&first);
    auto fail = [&](const std::string& why) {
        zip_discard(zip);
        throw ServerError("cannot finish the sheets of " + path + ": " + why);
    };
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].empty()) continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) fail(name + " is missing");
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
        if (!f) fail(name + " cannot be read");
        std::string xml(static_cast<std::size_t>(st.size), '\0');
        zip_int64_t n = zip_fread(f, xml.data(), st.size);
        zip_fclose(f);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) fail(name + " cannot be read");
        parts.push_back(rewritesheet(xml, sheets[i]));
        zip_source_t* source = zip_source_buffer(zip, parts.back().data(), parts.back().size(), 0);
        if (!source) fail(zip_strerror(zip));
        if (zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            zip_source_free(source);
            fail(zip_strerror(zip));
        }
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), stamp, 0);
    }
    if (zip_close(zip) != 0) fail(zip_strerror(zip));
    // The new archive, read out of the buffer it was written to.
    std::string made;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(archive, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(archive) != 0)
        throw ServerError("cannot finish the sheets of " + path + ": the new archive cannot be read");
    made.resize(static_cast<std::size_t>(st.size));
    const zip_int64_t n = zip_source_read(archive, made.data(), st.size);
    zip_source_close(archive);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        throw ServerError("cannot finish the sheets of " + path + ": the new archive cannot be read");
    // Written over the same file (the temporary the save renames into place when complete).
    errno = 0;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && std::fwrite(made.data(), 1, made.size(), out) == made.size();
    int saved = errno;
    if (out && std::fclose(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) throw ServerError("cannot write " + path + ": " + std::strerror(saved ? saved : EIO));
}

// A write of the .xlsx file that the system refused (a full disk, a limit on the file's size):
// the system's cause, for the save to name with the file it was saving.
class FileRefused : public ServerError {
public:
    explicit FileRefused(int cause) : ServerError(std::strerror(cause)), cause(cause) {}
    int cause;
};

// The library's file and archive errors are the system's: the cause is errno.
bool systemerror(lxw_error e) {
    return e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE || e == LXW_ERROR_READING_TMPFILE ||
           e == LXW_ERROR_ZIP_FILE_OPERATION || e == LXW_ERROR_ZIP_FILE_ADD || e == LXW_ERROR_ZIP_CLOSE;
}

class XlsxWriter {
public:
    XlsxWriter(const Workbook& book, const std::string& path)
        : book_(book), path_(path), formats_(book.styles.size()) {
        lxw_workbook_options options{};
        options.constant_memory = xlsxstreamed(book) ? LXW_TRUE : LXW_FALSE;
        wb_ = workbook_new_opt(path.c_str(), &options);
        if (!wb_) throw ServerError("cannot create " + path);
    }
    ~XlsxWriter() {
        if (wb_) {
            // An abandoned workbook is still closed to free it; its file is the caller's to drop.
            workbook_close(wb_);
        }
    }

    void write() {
        for (const auto& sheet : book_.sheetsView()) writesheet(*sheet);
        errno = 0;
        lxw_error e = workbook_close(wb_);
        const int cause = errno;
        wb_ = nullptr;
        if (e != LXW_NO_ERROR && systemerror(e) && cause != 0) throw FileRefused(cause);
        if (e != LXW_NO_ERROR) throw ServerError(lxw_strerror(e));
        for (const SheetRewrite& r : rewrites_)
            if (!r.empty()) {
                rewriteworkbook(path_, rewrites_);
                break;
            }
    }

private:
    void check(lxw_error e) {
        if (e != LXW_NO_ERROR) throw ServerError(lxw_strerror(e));
    }

    lxw_format* format(std::uint32_t index) {
        if (index == 0) return nullptr;
        if (formats_[index]) return formats_[index];
        const Style& s = book_.styles[index];
        lxw_format* f = workbook_add_format(wb_);
        if (s.numberFormat != "General") format_set_num_format(f, toutf8(s.numberFormat).c_str());
        const Font& font = s.font;
        if (font.name != "Calibri") format_set_font_name(f, toutf8(font.name).c_str());
        if (font.size != 11) format_set_font_size(f, font.size);
        if (font.bold) format_set_bold(f);
        if (font.italic) format_set_italic(f);
        if (std::uint8_t u = underlinestyle(font.underline)) format_set_underline(f, u);
        if (font.color != 0) format_set_font_color(f, rgb(font.color));
        if (std::uint8_t a = horizontalalign(s.horizontal)) format_set_align(f, a);
        if (std::uint8_t a = verticalalign(s.vertical)) format_set_align(f, a);
        if (s.wrap) format_set_text_wrap(f);
        if (s.interior >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(s.interior));
        }
        struct Edge {
            BorderSlot slot;
            void (*style)(lxw_format*, std::uint8_t);
            void (*color)(lxw_format*, lxw_color_t);
        };
        const Edge edges[] = {{leftEdge, format_set_left, format_set_left_color},
                              {rightEdge, format_set_right, format_set_right_color},
                              {topEdge, format_set_top, format_set_top_color},
                              {bottomEdge, format_set_bottom, format_set_bottom_color}};
        for (const Edge& e : edges) {
            const BorderLine& b = s.borders[e.slot];
            if (std::uint8_t st = borderstyle(b)) {
                e.style(f, st);
                if (b.color != 0) e.color(f, rgb(b.color));
            }
        }
        std::uint8_t up = borderstyle(s.borders[diagUp]), down = borderstyle(s.borders[diagDown]);
        if (up || down) {
            // The file has one style and colour for both diagonals.
            const BorderLine& b = up ? s.borders[diagUp] : s.borders[diagDown];
            format_set_diag_type(f, up && down ? LXW_DIAGONAL_BORDER_UP_DOWN
                                    : up       ? LXW_DIAGONAL_BORDER_UP
                                               : LXW_DIAGONAL_BORDER_DOWN);
            format_set_diag_border(f, up ? up : down);
            if (b.color != 0) format_set_diag_color(f, rgb(b.color));
        }
        formats_[index] = f;
        return f;
    }

    void writesheet(const Worksheet& sheet) {
        lxw_worksheet* ws = workbook_add_worksheet(wb_, toutf8(sheet.name()).c_str());
        if (!ws) throw ServerError("cannot add the sheet " + sheet.name());
        rewrites_.emplace_back();
        for (const auto& [col, width] : sheet.columnWidths)
            check(worksheet_set_column(ws, col - 1, col - 1, width, nullptr));
        for (const Rect& m : sheet.merges)
            check(worksheet_merge_range(ws, m.row1 - 1, m.col1 - 1, m.row2 - 1, m.col2 - 1, "", nullptr));
        // The panes split where the window's top-left cell plus the frozen rows and columns
        // lie; the lower right pane begins at the cell that was frozen.
        if (sheet.paneRow > 0 || sheet.paneCol > 0)
            worksheet_freeze_panes_opt(ws, sheet.paneRow, sheet.paneCol,
                                       sheet.scrollRow - 1 + sheet.paneRow, sheet.scrollCol - 1 + sheet.paneCol, 0);
        if (!sheet.gridlines) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        // The file keeps the gridlines' colour as a colour of the legacy palette.
        if (sheet.gridlineColor >= 0)
            rewrites_.back().viewAttributes =
                "defaultGridColor=\"0\" colorId=\"" + std::to_string(nearestpaletteindex(sheet.gridlineColor)) + "\"";
        if (sheet.landscape) worksheet_set_landscape(ws);
        if (const Rect& a = sheet.printArea; a.row1 > 0)
            check(worksheet_print_area(ws, a.row1 - 1, a.col1 - 1, a.row2 - 1, a.col2 - 1));
        for (const CondFormat& cf : sheet.conditionalFormats) writeconditions(ws, cf);
        // Row heights and cells in row order: a row's height goes before its cells.
        auto height = sheet.rowHeights.begin();
        for (int r = 1; r <= sheet.lastRow() || height != sheet.rowHeights.end(); ++r) {
            if (height != sheet.rowHeights.end() && height->first == r) {
                check(worksheet_set_row(ws, r - 1, height->second, nullptr));
                ++height;
            }
            for (int c = 1; c <= sheet.lastColumn(r); ++c) {
                const Cell* cell = sheet.find(r, c);
                if (cell && (cell->kind != Kind::empty || cell->style != 0 || !sheet.formula(r, c).empty()))
                    writecell(ws, sheet, r, c, *cell);
            }
        }
    }

    // The differential format of a conditional rule: font colour, underline, bold, italic
    // and fill.
    lxw_format* ruleformat(const CondRule& rule) {
        lxw_format* f = workbook_add_format(wb_);
        if (rule.fontColor >= 0) format_set_font_color(f, rgb(rule.fontColor));
        if (std::uint8_t u = underlinestyle(rule.underline)) format_set_underline(f, u);
        if (rule.bold) format_set_bold(f);
        if (rule.italic) format_set_italic(f);
        if (rule.fill >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(rule.fill));
        }
        return f;
    }

    void writeconditions(lxw_worksheet* ws, const CondFormat& cf) {
        for (const CondRule& rule : cf.rules) {
            std::string f1 = toutf8(rule.formula1), f2 = toutf8(rule.formula2);
            lxw_conditional_format c{};
            c.format = ruleformat(rule);
            if (rule.type == cf::expression) {
                c.type = LXW_CONDITIONAL_TYPE_FORMULA;
                c.value_string = f1.data();
            } else {
                c.type = LXW_CONDITIONAL_TYPE_CELL;
                switch (rule.op) {
                case cf::between: c.criteria = LXW_CONDITIONAL_CRITERIA_BETWEEN; break;
                case cf::notBetween: c.criteria = LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN; break;
                case cf::equal: c.criteria = LXW_CONDITIONAL_CRITERIA_EQUAL_TO; break;
                case cf::notEqual: c.criteria = LXW_CONDITIONAL_CRITERIA_NOT_EQUAL_TO; break;
                case cf::greater: c.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN; break;
                case cf::less: c.criteria = LXW_CONDITIONAL_CRITERIA_LESS_THAN; break;
                case cf::greaterEqual: c.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN_OR_EQUAL_TO; break;
                default: c.criteria = LXW_CONDITIONAL_CRITERIA_LESS_THAN_OR_EQUAL_TO; break;
                }
                if (rule.op == cf::between || rule.op == cf::notBetween) {
                    c.min_value_string = f1.data();
                    c.max_value_string = f2.data();
                } else {
                    c.value_string = f1.data();
                }
            }
            const Rect& r = cf.range;
            check(worksheet_conditional_format_range(ws, r.row1 - 1, r.col1 - 1, r.row2 - 1, r.col2 - 1, &c));
        }
    }

    // A text with raised or lowered characters: plain and scripted fragments in turn.
    void writerich(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& text,
                   const std::vector<ScriptRun>& runs, std::uint32_t style) {
        lxw_format* f = format(style);
        std::vector<signed char> script(text.size(), 0);  // 0 plain, 1 raised, 2 lowered
        for (const ScriptRun& run : runs)
            for (int i = run.start - 1; i < run.start - 1 + run.length; ++i)
                if (i >= 0 && i < static_cast<int>(text.size())) script[i] = run.subscript ? 2 : 1;
        std::vector<std::string> pieces;
        std::vector<lxw_rich_string_tuple> tuples;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t j = i;
            while (j < text.size() && script[j] == script[i]) ++j;
            pieces.push_back(toutf8(text.substr(i, j - i)));
            tuples.push_back({runformat(script[i], style), nullptr});
            i = j;
        }
        std::vector<lxw_rich_string_tuple*> list;
        for (std::size_t i = 0; i < tuples.size(); ++i) {
            tuples[i].string = pieces[i].data();
            list.push_back(&tuples[i]);
        }
        list.push_back(nullptr);
        check(worksheet_write_rich_string(ws, row, col, list.data(), f));
    }

    // The runs of a text keep the font of their cell; 0 plain, 1 raised, 2 lowered.
    lxw_format* runformat(int script, std::uint32_t style) {
        if (script == 0 && style == 0) return nullptr;
        lxw_format*& f = runFormats_[std::make_pair(style, script)];
        if (!f) {
            f = workbook_add_format(wb_);
            if (script != 0) format_set_font_script(f, script == 2 ? LXW_FONT_SUBSCRIPT : LXW_FONT_SUPERSCRIPT);
            const Font& font = book_.styles[style].font;
            format_set_font_name(f, toutf8(font.name).c_str());
            format_set_font_size(f, font.size);
            if (font.bold) format_set_bold(f);
            if (font.italic) format_set_italic(f);
            if (std::uint8_t u = underlinestyle(font.underline)) format_set_underline(f, u);
            if (font.color != 0) format_set_font_color(f, rgb(font.color));
        }
        return f;
    }

    void writecell(lxw_worksheet* ws, const Worksheet& sheet, int r, int c, const Cell& cell) {
        lxw_row_t row = r - 1;
        lxw_col_t col = c - 1;
        lxw_format* f = format(cell.style);
        const std::string& formula = sheet.formula(r, c);
        auto retype = [&](const char* type, const std::string& value, bool dropFormula) {
            rewrites_.back().cells[colletters(c) + std::to_string(r)] = {type, markupescaped(toutf8(value)), dropFormula};
        };
        if (!formula.empty()) {
            // The formula with the value it has, typed: a number, a text, a Boolean or an
            // error. A formula without a value (read from a file without one and never
            // computed) gets an empty text, which makes a spreadsheet program compute it.
            std::string text = toutf8(formula.substr(1));
            if (sheet.book().formulas().array(sheet, r, c)) {
                text = "{=" + text + "}";
                check(worksheet_write_array_formula_num(ws, row, col, row, col, text.c_str(), f,
                                                        cell.kind == Kind::number ? cell.number : 0));
                if (cell.kind == Kind::boolean) retype("b", cell.number != 0 ? "1" : "0", false);
                if (cell.kind == Kind::error) retype("e", cell.text, false);
                if (cell.kind == Kind::text) retype("str", cell.text, false);
                return;
            }
            switch (cell.kind) {
            case Kind::number: check(worksheet_write_formula_num(ws, row, col, text.c_str(), f, cell.number)); break;
            case Kind::boolean:
                check(worksheet_write_formula_str(ws, row, col, text.c_str(), f, cell.number != 0 ? "TRUE" : "FALSE"));
                retype("b", cell.number != 0 ? "1" : "0", false);
                break;
            case Kind::error:
                check(worksheet_write_formula_str(ws, row, col, text.c_str(), f, toutf8(cell.text).c_str()));
                retype("e", cell.text, false);
                break;
            case Kind::text:
                check(worksheet_write_formula_str(ws, row, col, text.c_str(), f, toutf8(cell.text).c_str()));
                break;
            default: check(worksheet_write_formula_str(ws, row, col, text.c_str(), f, "")); break;
            }
            return;
        }
        if (cell.kind == Kind::text && !cell.text.empty()) {
            auto runs = sheet.scripts.find(Worksheet::key(r, c));
            if (runs != sheet.scripts.end() && !runs->second.empty()) {
                writerich(ws, row, col, cell.text, runs->second, cell.style);
                return;
            }
        }
        switch (cell.kind) {
        case Kind::number: check(worksheet_write_number(ws, row, col, cell.number, f)); break;
        case Kind::text: check(worksheet_write_string(ws, row, col, toutf8(cell.text).c_str(), f)); break;
        case Kind::boolean: check(worksheet_write_boolean(ws, row, col, cell.number != 0, f)); break;
        case Kind::error:
            // An error constant: an error cell without a formula.
            check(worksheet_write_formula_str(ws, row, col, cell.text.c_str(), f, cell.text.c_str()));
            retype("e", cell.text, true);
            break;
        default:
            if (f) check(worksheet_write_blank(ws, row, col, f));
        }
    }

    const Workbook& book_;
    std::string path_;
    lxw_workbook* wb_ = nullptr;
    std::vector<SheetRewrite> rewrites_;  // by sheet, in the order they are added
    std::vector<lxw_format*> formats_;
    std::map<std::pair<std::uint32_t, int>, lxw_format*> runFormats_;
};

// One field of a text file: the cell's value as its format shows it (a formula's value), a
// date as yyyy-mm-dd with isoDates.
std::string fieldtext(const Worksheet& sheet, const Workbook& book, int r, int c, char separator, bool isoDates) {
    const Cell* cell = sheet.find(r, c);
    if (!cell) return {};
    std::string text;
    switch (cell->kind) {
    case Kind::number: {
        const std::string& format = book.styles[cell->style].numberFormat;
        text = isoDates ? textfiletext(cell->number, format) : displaytext(cell->number, format);
        break;
    }
    case Kind::boolean: text = cell->number != 0 ? "TRUE" : "FALSE"; break;
    case Kind::text:
    case Kind::error: text = cell->text; break;
    default: break;
    }
    if (text.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) return text;
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

void appendutf16(std::string& out, const std::string& text) {
    auto unit = [&](unsigned long u) {
        out += static_cast<char>(u & 255);
        out += static_cast<char>((u >> 8) & 255);
    };
    codepoints(text, [&](unsigned long cp) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xd800 + (cp >> 10));
            unit(0xdc00 + (cp & 0x3ff));
        } else {
            unit(cp);
        }
    });
}

}  // namespace

bool xlsxstreamed(const Workbook& book) {
    // Held, libxlsxwriter keeps a copy of every cell until the workbook is closed (some 120
    // bytes a cell). Streamed, each sheet's rows go out to a temporary file of the sheet's own
    // as they are done (sheets are written row after row), but every sheet costs a table of
    // 128 KB and a file that stays open until the end: a workbook of many small sheets is
    // written ten times faster held (5,000 empty sheets made and saved through jex: 0.6 s of
    // CPU and 43 MB, against 5.4-6.5 s and 690 MB streamed), and one of more sheets than the
    // process may open files cannot be written streamed at all. A sheet of 2,000 rows of 256
    // numbers is written in 0.6 s and 4 MB streamed, 1.0 s and 60 MB held. Merged ranges
    // write cells of several rows at once and need every sheet held.
    constexpr std::size_t cellsPerSheet = 2048;
    const std::int64_t limit = platform::openFileLimit();
    std::size_t mayOpen = limit >= 0 ? static_cast<std::size_t>(limit) : 1024;
    std::size_t maxSheets = std::min<std::size_t>(256, mayOpen / 4);
    std::size_t sheets = 0, cells = 0;
    for (const auto& sheet : book.sheetsView()) {
        if (!sheet->merges.empty() || ++sheets > maxSheets) return false;
        for (int r = 1; r <= sheet->lastRow(); ++r) cells += static_cast<std::size_t>(sheet->lastColumn(r));
    }
    return cells >= cellsPerSheet * sheets;
}

std::string toutf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = utf8length(bytes, i);
        if (n) {
            out.append(bytes, i, n);
            i += n;
        } else {
            unsigned char c = static_cast<unsigned char>(bytes[i++]);
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string sheettext(const Worksheet& sheet, const Rect& area, char separator, const char* end, bool isoDates) {
    std::string out;
    for (int r = area.row1; r <= area.row2; ++r) {
        for (int c = area.col1; c <= area.col2; ++c) {
            if (c > area.col1) out += separator;
            out += fieldtext(sheet, sheet.book(), r, c, separator, isoDates);
        }
        out += end;
    }
    return out;
}

const TextFormat* textformat(int code) {
    static const TextFormat csvWindows{',', "\r\n", false}, csvMac{',', "\r", false},
        textWindows{'\t', "\r\n", false}, textMac{'\t', "\r", false}, unicode{'\t', "\r\n", true};
    switch (code) {
    case 6: case 23: case 24: return &csvWindows;
    case 22: return &csvMac;
    case 20: case 21: return &textWindows;
    case 19: return &textMac;
    case 42: return &unicode;
    default: return nullptr;
    }
}

namespace {

// The legacy palette's colours 8 to 63 as RRGGBB (0 to 7 repeat the first eight).
constexpr std::uint32_t legacyPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
constexpr int firstPaletteIndex = 8;

}  // namespace

int nearestpaletteindex(int color) {
    const int r = color & 255, g = (color >> 8) & 255, b = (color >> 16) & 255;
    int best = firstPaletteIndex;
    long bestDistance = -1;
    for (int k = 0; k < 56; ++k) {
        const int pr = static_cast<int>(legacyPalette[k] >> 16), pg = (legacyPalette[k] >> 8) & 255,
                  pb = legacyPalette[k] & 255;
        const long d = static_cast<long>(r - pr) * (r - pr) + static_cast<long>(g - pg) * (g - pg) +
                       static_cast<long>(b - pb) * (b - pb);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = firstPaletteIndex + k;
        }
    }
    return best;
}

int palettecolor(int index) {
    if (index >= 0 && index < firstPaletteIndex) index += firstPaletteIndex;
    if (index < firstPaletteIndex || index >= firstPaletteIndex + 56) return -1;
    const std::uint32_t rgb = legacyPalette[index - firstPaletteIndex];
    return static_cast<int>((rgb >> 16) | (rgb & 0xFF00) | ((rgb & 255) << 16));
}

double storedwidth(double width) {
    // As the writer stores it: whole pixels of a 7-pixel digit plus 5 pixels of padding.
    if (width <= 0) return 0;
    double pixels = width < 1 ? std::floor(width * 12 + 0.5) : std::floor(width * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

double widthfromstored(double stored) {
    if (!(stored > 0) || stored > 1e4) return stored > 0 ? stored : 0;
    // Every width between two pixel steps is stored alike: give back the plainest of them.
    const double steps[] = {1, 0.5, 0.25, 0.1, 0.05, 0.01};
    double approx = stored - 5.0 / 7;
    for (double step : steps) {
        long lo = static_cast<long>(std::floor((approx - 1.5) / step));
        long hi = static_cast<long>(std::ceil((approx + 1.5) / step));
        for (long k = std::max(lo, 0L); k <= hi; ++k)
            if (std::fabs(storedwidth(k * step) - stored) < 1e-9) return k * step;
    }
    return std::round(approx * 100) / 100;
}

void writexlsx(const Workbook& book, const std::string& path) {
    // libxlsxwriter takes a compression state of some 270 KB for every part it zips and frees
    // it when the part is done. While the C library's heap thresholds are still at their
    // start, as in a fresh process, each free gives the top of the heap back to the system
    // and the next part faults it in again page by page (500 sheets made and saved through
    // jex: 7,400 page faults and 0.9 s of CPU instead of 1,400 and 0.13 s). One block of 1 MB
    // taken and freed raises the C library's own adaptive thresholds (larger blocks mapped,
    // the heap trimmed beyond twice that) as any large block freed does, and leaves them
    // adapting; fixing them with mallopt would stop that for the whole program (a block of
    // 8 MB taken again and again would then be mapped and faulted in afresh each time: 18
    // times the CPU).
    static const bool adapted = [] {
        static void* volatile block = nullptr;
        block = std::malloc(1 << 20);
        std::free(block);
        return true;
    }();
    (void)adapted;
    XlsxWriter writer(book, path);
    writer.write();
}

std::string textfilebytes(const Workbook& book, const TextFormat& f) {
    std::string out;
    if (f.utf16) out = "\xff\xfe";
    const Worksheet* sheet = book.activeSheet();
    Rect used;
    if (sheet && sheet->usedRange(used)) {
        std::string text = sheettext(*sheet, used, f.separator, f.end, true);
        if (f.utf16) appendutf16(out, text);
        else out += text;
    }
    return out;
}

namespace {

// Copies a file's bytes to a stream; false when reading or writing failed.
bool copyinto(const std::string& path, std::FILE* out) {
    std::FILE* in = platform::openOwnFile(path, "rb");  // (the program's own temporary)
    if (!in) return false;
    char buffer[1 << 16];
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok;
}

// A file of our own in the temporary directory for libxlsxwriter, which writes to a name.
std::string privatetemporary() {
    std::string name = platform::makeTempFile("", "jexbook");
    if (name.empty()) throw ServerError(std::string("cannot make a temporary file: ") + std::strerror(errno));
    return name;
}

}  // namespace

Workbook::FileStamp filestamp(const std::string& path, bool bytes) {
    Workbook::FileStamp stamp;
    std::FILE* f = platform::openOwnFile(path, "rb");  // (a stamp of a file read or written: no reader)
    if (!f) return stamp;
    platform::FileFacts st;
    if (!platform::fileFacts(f, st) || st.kind != platform::PathKind::file) {
        std::fclose(f);
        return stamp;
    }
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    std::vector<char> buffer(1 << 16);
    std::size_t n;
    while (bytes && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        XXH3_64bits_update(&state, buffer.data(), n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return stamp;
    stamp.known = true;
    stamp.size = st.size;
    stamp.modified = st.modifiedSeconds * 1000000000 + st.modifiedNanoseconds;
    stamp.hash = XXH3_64bits_digest(&state);
    return stamp;
}

bool changedsince(const std::string& path, const Workbook::FileStamp& stamp) {
    if (!stamp.known) return false;
    platform::FileFacts st;
    if (!platform::fileFacts(path, st)) return false;
    const std::int64_t modified = st.modifiedSeconds * 1000000000 + st.modifiedNanoseconds;
    if (st.size != stamp.size || modified != stamp.modified) return true;
    const Workbook::FileStamp now = filestamp(path);
    return !now.known || now.hash != stamp.hash;
}

void saveworkbookfile(Workbook& book, const std::string& path, int format) {
    const TextFormat* text = textformat(format);
    if (!text && format != xl::workbookFormat) throw ServerError("this file format cannot be written");
    // The file is written under a temporary name of its own beside its target (a link is
    // followed, the old file's permissions kept) and put in place whole when complete.
    platform::ReplacingFile file(path);
    std::FILE* out = file.open("wb");
    if (!out) throw ServerError("cannot write " + path + ": " + std::strerror(errno));
    // The workbook written under another name; a write the system refused names this file.
    auto writeas = [&](const std::string& name) {
        try {
            writexlsx(book, name);
        } catch (const FileRefused& e) {
            throw ServerError("cannot write " + path + ": " + std::strerror(e.cause));
        }
    };
    if (text) {
        std::string bytes = textfilebytes(book, *text);
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            throw ServerError("cannot write " + path + ": " + std::strerror(errno));
    } else if (!file.temporary().empty() && platform::mayWriteFile(file.temporary())) {
        // libxlsxwriter writes by name: into the temporary itself, which bears the target's
        // name (a save killed half-way leaves nothing the next save does not remove). A
        // temporary that took a mode without writing goes the other way.
        writeas(file.temporary());
    } else {
        std::string temporary = privatetemporary();
        try {
            writeas(temporary);
        } catch (...) {
            platform::removeFile(temporary);
            throw;
        }
        bool copied = copyinto(temporary, out);
        platform::removeFile(temporary);
        if (!copied) throw ServerError("cannot write " + path + ": " + std::strerror(errno));
    }
    // A file whose content was not all read is kept before it is written over.
    if (!book.unreadContent.empty() && path == book.path()) {
        std::string kept = file.target() + ".bak";
        platform::removeFile(kept);
        if (!file.keepOld(kept)) throw ServerError("cannot keep " + path + " as " + kept);
        book.unreadContent.clear();
    }
    if (!file.commit()) throw ServerError("cannot write " + path + ": " + std::strerror(errno));
    book.fileStamp = filestamp(path);
    book.setFile(path, format);
    book.modified = false;
}

}  // namespace xlmodel
