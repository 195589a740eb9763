/*
 * Holds the workbook model in memory: a table of shared styles, worksheets that store cells as
 * ragged rows of vectors numbered from 1, workbooks that index their sheets by case-folded name,
 * and the application's list of open workbooks. A cell keeps a kind, a number, a text and an index
 * into its workbook's StyleTable; a date is stored as a number whose format shows a date, and
 * `value` reports it as a date again. Edits mark the workbook modified, drop any formula at the
 * cell and, when the book has formulas, tell the formula graph which area changed. Inserting or
 * deleting a row or column shifts cells, raised-character runs, sizes and merges in step, then
 * moves the formulas.
 */
#include "excel/workbook_model.h"

#include <strings.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/columns.h"
#include "excel/formula_graph.h"
#include "excel/numformat.h"
#include "excel/workbook_files.h"

namespace xlmodel {

// Joins every field of the style into one text, so two styles share a key exactly when all their
// fields match; the 0x1f bytes keep the format and font name apart, and %.17g gives distinct font
// sizes distinct keys.
std::string stylekey(const Style& s) {
    std::string k = s.numberFormat;
    k += '\x1f';
    k += s.font.name;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "\x1f%.17g|%d|%d|%d|%d|%d|%d|%d|%d", s.font.size,
                  s.font.bold, s.font.italic, s.font.underline, s.font.color, s.horizontal,
                  s.vertical, s.wrap, s.interior);
    k += buffer;
    for (const BorderLine& b : s.borders) {
        std::snprintf(buffer, sizeof buffer, "|%d,%d,%d", b.lineStyle, b.weight, b.color);
        k += buffer;
    }
    return k;
}

// Interning the default style first makes index 0 the default, which the sheet code relies on: a
// cell of kind empty and style 0 counts as unused.
StyleTable::StyleTable() { intern(Style()); }

// An equal style returns its existing index; otherwise it is appended, and list_ and index_ grow
// together so the index found always points at its style.
std::uint32_t StyleTable::intern(const Style& s) {
    std::string k = stylekey(s);
    auto it = index_.find(k);
    if (it != index_.end()) return it->second;
    std::uint32_t i = static_cast<std::uint32_t>(list_.size());
    list_.push_back(s);
    index_.emplace(std::move(k), i);
    return i;
}

// ---- worksheets ----

void Worksheet::setName(const std::string& name) {
    // findSheet compares case-folded names, so "sheet1" clashes with "Sheet1"; the other == this
    // test still lets a sheet change only the case of its own name.
    if (name.empty() || name.size() > 31 || name.find_first_of(":\\/?*[]") != std::string::npos)
        throw ServerError("a sheet name has 1 to 31 characters, none of : \\ / ? * [ ]");
    Worksheet* other = book_->findSheet(name);
    if (other && other != this) throw ServerError("the name " + name + " is already taken");
    std::string old = name_;
    name_ = name;
    book_->renamed(*this, old);
    touched();
}

// Sets the name without the length, character or clash checks and without marking the workbook
// modified.
void Worksheet::setNameUnchecked(const std::string& name) {
    std::string old = name_;
    name_ = name;
    book_->renamed(*this, old);
}

// These bounds are the ones the message names, A1:IV65536; sheet keys keep the column in 9 bits.
void Worksheet::checkCell(int row, int col) {
    if (row < 1 || row > maxRows || col < 1 || col > maxCols)
        throw ServerError("cell reference outside A1:IV65536");
}

void Worksheet::checkRange(int row1, int col1, int row2, int col2) {
    checkCell(row1, col1);
    checkCell(row2, col2);
    if (row2 < row1 || col2 < col1) throw ServerError("a range runs from its first corner to its last");
}

void Worksheet::touched() { book_->modified = true; }

// Never grows the sheet or throws: a cell beyond the stored rows or beyond its row's length gives
// null.
const Cell* Worksheet::find(int row, int col) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return nullptr;
    const std::vector<Cell>& r = rows_[row - 1];
    if (col < 1 || col > static_cast<int>(r.size())) return nullptr;
    return &r[col - 1];
}

// Grows the rows and the row so the cell exists; growing a row can move its cells, so a reference
// taken earlier from at or find in that row must not be used afterwards.
Cell& Worksheet::at(int row, int col) {
    checkCell(row, col);
    if (static_cast<int>(rows_.size()) < row) rows_.resize(row);
    std::vector<Cell>& r = rows_[row - 1];
    if (static_cast<int>(r.size()) < col) r.resize(col);
    return r[col - 1];
}

// checkCell(row, cols) also refuses a column count above the sheet's columns before the capacity
// is reserved.
void Worksheet::reserveRow(int row, int cols) {
    checkCell(row, cols);
    if (static_cast<int>(rows_.size()) < row) rows_.resize(row);
    rows_[row - 1].reserve(cols);
}

// The stored length of the row, which may end in empty or only styled cells; 0 for a row never
// stored.
int Worksheet::lastColumn(int row) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return 0;
    return static_cast<int>(rows_[row - 1].size());
}

Value Worksheet::value(int row, int col) const {
    checkCell(row, col);
    const Cell* c = find(row, col);
    if (!c) return Value();
    Value v{c->kind, c->number, c->text};
    // A number counts as a date only through its style's format, so restyling a cell changes what
    // value reports.
    if (v.kind == Kind::number && isDateFormat(book_->styles[c->style].numberFormat))
        v.kind = Kind::date;
    return v;
}

void Worksheet::setValue(int row, int col, const Value& v) {
    put(row, col, v);
    recalc(row, col, row, col);
}

// Stores a value without recalculation, so setValues can put a whole range and recalculate it
// once.
void Worksheet::put(int row, int col, const Value& v) {
    Cell& c = at(row, col);
    touched();
    if (!book_->formulas().empty()) book_->formulas().erase(*this, row, col);
    // Raised characters stay only while the text they lie in stays at the front.
    if (auto runs = scripts.find(key(row, col)); runs != scripts.end() &&
        !(c.kind == Kind::text && v.kind == Kind::text && v.text.compare(0, c.text.size(), c.text) == 0))
        scripts.erase(runs);
    c.text.clear();
    c.number = 0;
    switch (v.kind) {
    case Kind::empty:
        c.kind = Kind::empty;
        return;
    case Kind::text: {
        double serial;
        std::string format;
        const Style& s = book_->styles[c.style];
        // A text typed into a General cell that typeddate reads becomes a number with a new style
        // carrying the format typeddate chose; in any other format, or for text typeddate refuses,
        // it stays text.
        if (strcasecmp(s.numberFormat.c_str(), "General") == 0 && typeddate(v.text, serial, format)) {
            Style dated = s;
            dated.numberFormat = format;
            c.style = book_->styles.intern(dated);
            c.kind = Kind::number;
            c.number = serial;
            return;
        }
        c.kind = Kind::text;
        c.text = v.text;
        return;
    }
    // A date keeps the cell's format when that format already shows a date (yyyy-mm-dd stays);
    // only otherwise is it given m/d/yyyy.
    case Kind::date:
        c.kind = Kind::number;
        c.number = v.number;
        if (!isDateFormat(book_->styles[c.style].numberFormat)) {
            Style dated = book_->styles[c.style];
            dated.numberFormat = "m/d/yyyy";
            c.style = book_->styles.intern(dated);
        }
        return;
    case Kind::error:
        c.kind = Kind::error;
        c.text = v.text;
        return;
    default:
        c.kind = v.kind;
        c.number = v.number;
        return;
    }
}

// Unlike put, the text is stored as given even when typeddate would read it as a date, and the
// style is left alone.
void Worksheet::setTextUnchecked(int row, int col, const std::string& text) {
    Cell& c = at(row, col);
    touched();
    if (!book_->formulas().empty()) book_->formulas().erase(*this, row, col);
    c.kind = Kind::text;
    c.text = text;
    c.number = 0;
    recalc(row, col, row, col);
}

void Worksheet::recalc(int row1, int col1, int row2, int col2) {
    // Without formulas in the book there is nothing to recalculate, so the graph is not called.
    if (!book_->formulas().empty()) book_->formulas().changed(*this, {row1, col1, row2, col2});
}

// Writes a formula's result: the workbook is not marked modified, the formula stays, and a date is
// stored as a plain number, its date-ness left to the cell's format.
void Worksheet::putresult(int row, int col, const Value& v) {
    Cell& c = at(row, col);
    c.kind = v.kind == Kind::date ? Kind::number : v.kind;
    c.number = v.kind == Kind::text || v.kind == Kind::error ? 0 : v.number;
    c.text = v.kind == Kind::text || v.kind == Kind::error ? v.text : std::string();
}

// Row by row, left to right: A1:B2 gives A1, B1, A2, B2.
std::vector<Value> Worksheet::values(int row1, int col1, int row2, int col2) const {
    checkRange(row1, col1, row2, col2);
    std::vector<Value> out;
    out.reserve(static_cast<std::size_t>(row2 - row1 + 1) * (col2 - col1 + 1));
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) out.push_back(value(r, c));
    return out;
}

void Worksheet::setValues(int row1, int col1, int row2, int col2, const std::vector<Value>& values) {
    checkRange(row1, col1, row2, col2);
    std::size_t n = static_cast<std::size_t>(row2 - row1 + 1) * (col2 - col1 + 1);
    // The count is checked before any cell changes, so a wrong count leaves the range as it was;
    // values are taken in the same row-major order as values() gives them.
    if (values.size() != n) throw ServerError("the values do not fit the range");
    std::size_t i = 0;
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) put(r, c, values[i++]);
    recalc(row1, col1, row2, col2);
}

const std::string& Worksheet::formula(int row, int col) const {
    // A static empty string lets a cell without a formula still be returned by reference.
    static const std::string none;
    const std::string* text = book_->formulas().text(*this, row, col);
    return text ? *text : none;
}

// An empty text removes the cell's formula; any other text is parsed first, so a parse that throws
// leaves the cell and the modified flag untouched.
void Worksheet::setFormula(int row, int col, const std::string& text) {
    checkCell(row, col);
    if (text.empty()) {
        at(row, col);
        touched();
        book_->formulas().erase(*this, row, col);
        return;
    }
    std::unique_ptr<Formula> f = parseformula(text, *book_);
    at(row, col);
    touched();
    book_->formulas().put(*this, row, col, std::move(f));
}

// A formula the parser refuses is kept with a null parse, its text and cached value still passed
// on for the graph to keep.
void Worksheet::setFormulaAsRead(int row, int col, const std::string& text, bool cached, bool array) {
    at(row, col);
    std::unique_ptr<Formula> f;
    try {
        f = parseformula(text, *book_);
    } catch (const ServerError&) {
        // Kept as it was read, with its cached value.
    }
    book_->formulas().putread(*this, row, col, std::move(f), text, cached, array);
}

namespace {

// The keys of a map by cell, with every cell in the deleted row or column dropped and those
// after it moved back by one.
template <class T>
void shiftkeys(std::map<std::uint32_t, T>& m, bool byRow, int at) {
    std::map<std::uint32_t, T> out;
    for (auto& [k, v] : m) {
        // A key holds the row above the low 9 bits and the column in them; since the moved keys
        // change order, a new map is built and swapped in.
        int r = static_cast<int>(k >> 9), c = static_cast<int>(k & 511);
        int& n = byRow ? r : c;
        if (n == at) continue;
        if (n > at) --n;
        out.emplace(Worksheet::key(r, c), std::move(v));
    }
    m.swap(out);
}

// Sizes by row or column number likewise.
void shiftsizes(std::map<int, double>& m, int at) {
    std::map<int, double> out;
    for (auto [n, size] : m)
        if (n != at) out.emplace(n > at ? n - 1 : n, size);
    m.swap(out);
}

// Merged ranges lose the deleted line; a range left as a single cell is no merge.
void shiftmerges(std::vector<Rect>& merges, bool byRow, int at) {
    std::vector<Rect> out;
    for (Rect m : merges) {
        int& lo = byRow ? m.row1 : m.col1;
        int& hi = byRow ? m.row2 : m.col2;
        // Rows 2..4 with row 3 deleted become 2..3; row 2 deleted also gives 2..3; rows 2..3 of
        // one column with row 3 deleted shrink to a single cell and are dropped, and a merge lying
        // wholly on the deleted line ends with hi below lo and is dropped.
        if (lo > at) --lo;
        if (hi >= at) --hi;
        if (hi >= lo && (m.row1 != m.row2 || m.col1 != m.col2)) out.push_back(m);
    }
    merges.swap(out);
}

// Keys, sizes and merges as a row or column inserted at `at` moves them: from `at` on one
// further (what would leave the sheet is dropped); a merge across the line grows.
template <class T>
void growkeys(std::map<std::uint32_t, T>& m, bool byRow, int at) {
    std::map<std::uint32_t, T> out;
    for (auto& [k, v] : m) {
        int r = static_cast<int>(k >> 9), c = static_cast<int>(k & 511);
        int& n = byRow ? r : c;
        // Inserting column 2 moves a key in column 2 to 3; one in the last column would pass the
        // sheet's edge and is dropped.
        if (n >= at) ++n;
        if (r > maxRows || c > maxCols) continue;
        out.emplace(Worksheet::key(r, c), std::move(v));
    }
    m.swap(out);
}

void growsizes(std::map<int, double>& m, int at, int limit) {
    std::map<int, double> out;
    for (auto [n, size] : m)
        if (n < at) out.emplace(n, size);
        else if (n + 1 <= limit) out.emplace(n + 1, size);
    m.swap(out);
}

void growmerges(std::vector<Rect>& merges, bool byRow, int at, int limit) {
    std::vector<Rect> out;
    for (Rect m : merges) {
        int& lo = byRow ? m.row1 : m.col1;
        int& hi = byRow ? m.row2 : m.col2;
        // Rows 2..4 with a row inserted at 3 grow to 2..5; inserted at 2 they move to 3..5. The
        // end is held at the sheet's edge, and a merge pushed wholly off the sheet is dropped.
        if (lo >= at) ++lo;
        if (hi >= at) hi = std::min(hi + 1, limit);
        if (lo <= limit) out.push_back(m);
    }
    merges.swap(out);
}

}  // namespace

void Worksheet::deleteRow(int row) {
    checkCell(row, 1);
    touched();
    // A row beyond the stored rows has no cells to remove, but the maps, merges and formulas below
    // it still move up.
    if (row <= static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + (row - 1));
    shiftkeys(scripts, true, row);
    shiftsizes(rowHeights, row);
    shiftmerges(merges, true, row);
    book_->formulas().moved(*this, true, row, -1);
}

void Worksheet::deleteColumn(int col) {
    checkCell(1, col);
    touched();
    for (auto& r : rows_)
        if (col <= static_cast<int>(r.size())) r.erase(r.begin() + (col - 1));
    shiftkeys(scripts, false, col);
    shiftsizes(columnWidths, col);
    shiftmerges(merges, false, col);
    book_->formulas().moved(*this, false, col, -1);
}

void Worksheet::insertRow(int row) {
    checkCell(row, 1);
    // A sheet whose stored rows reach the limit can take a row only if the last row, which would
    // be pushed off, holds no value and no style; the check runs before anything changes.
    if (static_cast<int>(rows_.size()) == maxRows)
        for (const Cell& c : rows_.back())
            if (c.kind != Kind::empty || c.style != 0) throw ServerError("the last row is not empty");
    touched();
    // Inserting past the stored rows needs no cells moved; the pop_back keeps the row count within
    // the sheet.
    if (row <= static_cast<int>(rows_.size())) {
        rows_.insert(rows_.begin() + (row - 1), std::vector<Cell>());
        if (static_cast<int>(rows_.size()) > maxRows) rows_.pop_back();
    }
    growkeys(scripts, true, row);
    growsizes(rowHeights, row, maxRows);
    growmerges(merges, true, row, maxRows);
    book_->formulas().moved(*this, true, row, 1);
}

void Worksheet::insertColumn(int col) {
    checkCell(1, col);
    // Every row is checked before any is changed, so a refusal leaves the sheet whole.
    for (const auto& r : rows_)
        if (static_cast<int>(r.size()) == maxCols && (r.back().kind != Kind::empty || r.back().style != 0))
            throw ServerError("the last column is not empty");
    touched();
    for (auto& r : rows_)
        if (col <= static_cast<int>(r.size())) {
            r.insert(r.begin() + (col - 1), Cell());
            if (static_cast<int>(r.size()) > maxCols) r.pop_back();
        }
    growkeys(scripts, false, col);
    growsizes(columnWidths, col, maxCols);
    growmerges(merges, false, col, maxCols);
    book_->formulas().moved(*this, false, col, 1);
}

const Style& Worksheet::style(int row, int col) const { return book_->styles[styleIndex(row, col)]; }

// A cell never stored has the default style, index 0.
std::uint32_t Worksheet::styleIndex(int row, int col) const {
    const Cell* c = find(row, col);
    return c ? c->style : 0;
}

void Worksheet::setStyleIndex(int row, int col, std::uint32_t index) {
    const Cell* old = find(row, col);
    // Giving the default style to a cell that does not exist would only store an empty cell, so it
    // is skipped; the book is marked modified only when the index really changes.
    if (old == nullptr && index == 0) return;
    Cell& c = at(row, col);
    if (c.style != index) touched();
    c.style = index;
}

bool Worksheet::usedRange(Rect& out) const {
    bool any = false;
    for (int r = 1; r <= static_cast<int>(rows_.size()); ++r) {
        const std::vector<Cell>& row = rows_[r - 1];
        for (int c = 1; c <= static_cast<int>(row.size()); ++c) {
            const Cell& cell = row[c - 1];
            // A cell counts as used when it has a value or a style other than the default.
            if (cell.kind == Kind::empty && cell.style == 0) continue;
            if (!any) out = {r, c, r, c};
            any = true;
            out.row1 = std::min(out.row1, r);
            out.row2 = std::max(out.row2, r);
            out.col1 = std::min(out.col1, c);
            out.col2 = std::max(out.col2, c);
        }
    }
    // With no used cell `out` is left unwritten.
    return any;
}

// ---- workbooks ----

Workbook::Workbook(std::string name) : name_(std::move(name)), formulas_(std::make_unique<FormulaGraph>()) {}

Workbook::~Workbook() = default;

std::string casefolded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU's UTF-8 macros take int32 offsets, so a longer text is folded only up to INT32_MAX
    // bytes.
    const std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        // Ill-formed UTF-8 sets c negative and advances i past the bad bytes, which are then
        // copied unchanged, so any byte string yields a key.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // not UTF-8: the bytes as they are
            out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
            continue;
        }
        std::uint8_t bytes[U8_MAX_LENGTH];
        std::int32_t n = 0;
        // Default ICU case folding per code point; sheet names then match case-insensitively, "Ä"
        // as "ä".
        U8_APPEND_UNSAFE(bytes, n, u_foldCase(c, U_FOLD_CASE_DEFAULT));
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    }
    return out;
}

std::string Workbook::namekey(const std::string& name) { return casefolded(name); }

void Workbook::renamed(Worksheet& sheet, const std::string& old) {
    auto it = byName_.find(namekey(old));
    // The old entry is erased only when it points at this sheet, and emplace does not replace an
    // entry another sheet already holds under the new key.
    if (it != byName_.end() && it->second == &sheet) byName_.erase(it);
    byName_.emplace(namekey(sheet.name()), &sheet);
    // A name SheetN given up may be taken by the next new sheet.
    if (old.size() > 5 && strncasecmp(old.c_str(), "Sheet", 5) == 0 &&
        old.find_first_not_of("0123456789", 5) == std::string::npos && old.size() < 15)
        freeNumber_ = std::min(freeNumber_, std::atoi(old.c_str() + 5));
    formulas_->renamed(sheet);
}

void Workbook::setFile(const std::string& path, int format) {
    path_ = path;
    std::size_t slash = path.find_last_of('/');
    // The workbook's name becomes the part of the path after its last '/', or the whole path when
    // there is none.
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    fileFormat_ = format;
}

Worksheet& Workbook::sheet(int i) const {
    // Sheets are numbered from 1.
    if (i < 1 || i > sheetCount()) throw ServerError("no sheet " + std::to_string(i));
    return *sheets_[i - 1];
}

Worksheet* Workbook::activeSheet() const { return active_; }

void Workbook::activate(Worksheet& sheet) { active_ = &sheet; }

Worksheet* Workbook::findSheet(const std::string& name) const {
    auto it = byName_.find(namekey(name));
    return it == byName_.end() ? nullptr : it->second;
}

Worksheet& Workbook::addSheet(Worksheet* at, bool before) {
    // Starts at the lowest number that may be free and skips names taken; freeNumber_ then points
    // past the name used.
    int n = std::max(freeNumber_, 1);
    while (findSheet("Sheet" + std::to_string(n))) ++n;
    freeNumber_ = n + 1;
    auto sheet = std::make_unique<Worksheet>(*this, "Sheet" + std::to_string(n), nextSheetId_++);
    Worksheet* made = sheet.get();
    byName_.emplace(namekey(made->name()), made);
    auto pos = sheets_.end();
    // With `at` null, or not one of this book's sheets, the new sheet goes at the end.
    if (at) {
        for (auto it = sheets_.begin(); it != sheets_.end(); ++it)
            if (it->get() == at) pos = before ? it : it + 1;
    }
    sheets_.insert(pos, std::move(sheet));
    // The new sheet becomes active and the book modified; addWorkbook undoes both for a fresh
    // book.
    active_ = made;
    modified = true;
    return *made;
}

// ---- the application ----

Workbook& Application::addWorkbook() {
    auto book = std::make_unique<Workbook>("Book" + std::to_string(nextBook_++));
    // At least one sheet even when sheetsInNewWorkbook is 0 or negative; addSheet leaves the last
    // one active, so the first is activated again, and the flag set by addSheet is cleared.
    for (int i = 0; i < std::max(1, sheetsInNewWorkbook); ++i) book->addSheet(nullptr, false);
    book->activate(*book->sheets().front());
    book->modified = false;
    active_ = book.get();
    workbooks_.push_back(std::move(book));
    return *active_;
}

Workbook& Application::openWorkbook(const std::string& path, std::string& warning) {
    // The file as it was read: a save finds out whether it changed since. A file that
    // changed while it was read (its size or time then differ) counts as changed already.
    const Workbook::FileStamp before = filestamp(path, false);
    // A read that throws leaves the application's list and active workbook unchanged.
    std::unique_ptr<Workbook> book = readworkbookfile(path, warning);
    Workbook::FileStamp stamp = filestamp(path, true);
    // In that case the earlier stamp, which has no hash of the bytes, is kept with its time
    // lowered by one, so it does not match the file's own time and changedsince reports a change.
    if (!stamp.known || stamp.size != before.size || stamp.modified != before.modified) {
        stamp = before;
        stamp.modified -= 1;
    }
    book->fileStamp = stamp;
    book->modified = false;
    active_ = book.get();
    workbooks_.push_back(std::move(book));
    return *active_;
}

// Erasing the owning pointer destroys the workbook, so `book` must not be used afterwards; a
// pointer not in the list removes nothing.
void Application::closeWorkbook(Workbook* book) {
    for (auto it = workbooks_.begin(); it != workbooks_.end(); ++it)
        if (it->get() == book) {
            workbooks_.erase(it);
            break;
        }
    // When the closed book was active, the most recently added remaining one becomes active, or
    // none.
    if (active_ == book) active_ = workbooks_.empty() ? nullptr : workbooks_.back().get();
}

}  // namespace xlmodel
