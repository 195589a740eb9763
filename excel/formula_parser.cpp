// The parser of the formula language: the text of a formula read by recursive descent, one
// routine a level of precedence, into a postfix program with its references; calls are
// checked against the table of functions for their number of arguments.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "excel/formula_internal.h"

namespace xlmodel {

using namespace formulainternal;

namespace {

// Each entry to expression() and each leading sign in unary() adds one level; going past this
// count throws, so a deeply nested or sign-heavy text ends with an error instead of unbounded
// recursion.
constexpr int maxDepth = 100;

// No name here is a prefix of another, so the order of the list does not change which one matches;
// a match returns this canonical upper-case spelling whatever case was written.
const char* const errorNames[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

// Bytes of 0x80 and above count as name characters, so multi-byte characters pass through names
// untouched; the point is allowed inside names and sheet names.
bool isnamechar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}

// Upper-cases byte by byte, so only single-byte letters change; used to look function names up in
// the table.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads one formula text in a single pass: `i_` is the position, `depth_` the nesting guard, and
// `f_` collects the postfix code with its references. Any error throws through fail(), so a Parser
// is used once and then dropped.
class Parser {
public:
    Parser(const std::string& text, const Workbook& book) : s_(text), book_(book) {}

    // The length limit is checked before anything is read; the leading "=" is optional, and the
    // whole text must be consumed or the formula is rejected.
    std::unique_ptr<Formula> parse() {
        if (s_.size() > formulaLengthLimit)
            fail("it is longer than " + std::to_string(formulaLengthLimit) + " characters");
        f_ = std::make_unique<Formula>();
        i_ = !s_.empty() && s_[0] == '=' ? 1 : 0;
        skipspace();
        if (i_ >= s_.size()) fail("it is empty");
        expression();
        skipspace();
        if (i_ < s_.size()) {
            // A stray ")" gets its own message because it is the most common leftover after a
            // complete expression.
            if (s_[i_] == ')') fail("a \")\" has no \"(\"");
            fail(std::string("\"") + s_[i_] + "\" follows a complete expression");
        }
        return std::move(f_);
    }

private:
    // Never returns, so callers need no value after it; the message quotes the formula as shown()
    // trims it.
    [[noreturn]] void fail(const std::string& why) { throw ServerError("the formula " + shown() + " cannot be read: " + why); }

    // Texts over 60 characters become 57 characters plus "...", which is 60 in all; an "=" is put
    // in front when the text lacks one.
    std::string shown() const {
        std::string t = s_.size() > 60 ? s_.substr(0, 57) + "..." : s_;
        return t.empty() || t[0] != '=' ? "=" + t : t;
    }

    void skipspace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }

    // Spaces are skipped before every operator, so "1 + 2" and "1+2" read alike; nothing is taken
    // when the text does not match.
    bool take(const char* op) {
        skipspace();
        std::size_t n = std::strlen(op);
        if (s_.compare(i_, n, op) != 0) return false;
        i_ += n;
        return true;
    }

    void emit(FOp op) { f_->code.push_back(FNode{op}); }

    struct Depth {
        explicit Depth(Parser& p) : p_(p) {
            if (++p_.depth_ > maxDepth) p_.fail("it is nested more than 100 deep");
        }
        ~Depth() { --p_.depth_; }
        Parser& p_;
    };

    // Lowest precedence, left-associative: "=1<2<3" becomes 1 2 less 3 less, so the result of the
    // first comparison is compared with 3.
    void expression() {
        Depth d(*this);
        concat();
        for (;;) {
            FOp op;
            // Two-character operators are tried first; otherwise "<=" would be read as "<"
            // followed by an operand that begins with "=".
            if (take("<=")) op = FOp::lessEqual;
            else if (take(">=")) op = FOp::greaterEqual;
            else if (take("<>")) op = FOp::notEqual;
            else if (take("<")) op = FOp::less;
            else if (take(">")) op = FOp::greater;
            else if (take("=")) op = FOp::equal;
            else return;
            concat();
            emit(op);
        }
    }

    // "&" binds looser than "+" and "-", so "1+2&3" joins the text of 3 to the sum.
    void concat() {
        additive();
        while (take("&")) {
            additive();
            emit(FOp::concat);
        }
    }

    // Left to right: "5-3-1" emits 5 3 subtract 1 subtract, giving 1.
    void additive() {
        multiplicative();
        for (;;) {
            if (take("+")) {
                multiplicative();
                emit(FOp::add);
            } else if (take("-")) {
                multiplicative();
                emit(FOp::subtract);
            } else {
                return;
            }
        }
    }

    void multiplicative() {
        power();
        for (;;) {
            if (take("*")) {
                power();
                emit(FOp::multiply);
            } else if (take("/")) {
                power();
                emit(FOp::divide);
            } else {
                return;
            }
        }
    }

    // The loop makes "^" left-associative, so "2^3^2" is (2^3)^2 = 64. Signs bind tighter than
    // "^": "-2^2" emits 2 negate 2 power, giving 4.
    void power() {
        postfix();
        while (take("^")) {
            postfix();
            emit(FOp::power);
        }
    }

    // "%" may repeat; "50%%" emits two percent nodes.
    void postfix() {
        unary();
        while (take("%")) emit(FOp::percent);
    }

    // Each sign takes a depth level of its own, so a long run of signs hits the depth limit
    // instead of exhausting the stack.
    void unary() {
        if (take("-")) {
            Depth d(*this);
            unary();
            emit(FOp::negate);
        } else if (take("+")) {
            Depth d(*this);
            unary();
            emit(FOp::plus);
        } else {
            primary();
        }
    }

    // A reference is tried before numbers and words, so "A1" is a cell and "1:3" whole rows rather
    // than the number 1. "SUM(" and "LOG10(" are left to the word branch because part() refuses a
    // reference followed by "(".
    void primary() {
        skipspace();
        if (i_ >= s_.size()) fail("an operand is missing at its end");
        char c = s_[i_];
        if (c == '(') {
            ++i_;
            expression();
            if (!take(")")) fail("a \"(\" is not closed");
            // The parentheses stay in the program as a node of their own after the inner
            // expression.
            emit(FOp::paren);
            return;
        }
        if (c == '"') {
            textliteral();
            return;
        }
        if (c == '#') {
            FNode n{FOp::error};
            n.text = errorliteral();
            f_->code.push_back(n);
            return;
        }
        if (c == '\'') {
            std::string sheet = quotedsheet();
            reference(&sheet);
            return;
        }
        if (reference(nullptr)) return;
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            numberliteral();
            return;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            // A word followed directly by "(" is a call, and one followed by "!" is an unquoted
            // sheet name; a space before "(" makes the word a name instead.
            std::size_t start = i_;
            while (i_ < s_.size() && isnamechar(s_[i_])) ++i_;
            std::string word = s_.substr(start, i_ - start);
            if (i_ < s_.size() && s_[i_] == '(') {
                call(word);
                return;
            }
            if (i_ < s_.size() && s_[i_] == '!') {
                reference(&word);
                return;
            }
            if (upperequal(word, "TRUE") || upperequal(word, "FALSE")) {
                FNode n{FOp::boolean};
                n.number = upperequal(word, "TRUE") ? 1 : 0;
                f_->code.push_back(n);
                return;
            }
            // Any other word is a name; clearing `known` marks the formula as one not computed
            // here.
            FNode n{FOp::name};
            n.text = word;
            f_->known = false;
            f_->code.push_back(n);
            return;
        }
        if (c == ')' || c == ',') fail("an operand is missing before \"" + std::string(1, c) + "\"");
        fail(std::string("\"") + c + "\" cannot stand there");
    }

    // A doubled quote stands for one quote, and the 255 limit counts the result: "a""b" gives a"b,
    // three characters.
    void textliteral() {
        std::string t;
        for (++i_;; ++i_) {
            if (i_ >= s_.size()) fail("a text is not closed by \"");
            if (s_[i_] == '"') {
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
                    t += '"';
                    ++i_;
                    continue;
                }
                ++i_;
                break;
            }
            t += s_[i_];
        }
        if (t.size() > 255) fail("a text is longer than 255 characters");
        FNode n{FOp::text};
        n.text = std::move(t);
        f_->code.push_back(n);
    }

    // Matching ignores case; the length test keeps strncasecmp within the text.
    std::string errorliteral() {
        for (const char* e : errorNames) {
            std::size_t k = std::strlen(e);
            if (s_.size() - i_ >= k && strncasecmp(s_.c_str() + i_, e, k) == 0) {
                i_ += k;
                return e;
            }
        }
        fail("an unknown error value");
    }

    // An exponent is taken only when digits follow it, so in "1e" the "e" stays unread and the
    // check below rejects the number as running into a letter.
    void numberliteral() {
        std::size_t start = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            std::size_t e = i_ + 1;
            if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
            if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
                i_ = e;
                while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
            }
        }
        // The text is kept as written alongside the value, so "1.50" keeps its spelling.
        std::string t = s_.substr(start, i_ - start);
        double x = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
        if (t == "." || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(x))
            fail("the number " + t + " is out of range or malformed");
        if (i_ < s_.size() && isnamechar(s_[i_])) fail("the number " + t + " runs into \"" + s_[i_] + "\"");
        FNode n{FOp::number};
        n.number = x;
        n.text = t;
        f_->code.push_back(n);
    }

    // The name was read up to the "(", so `i_` stands on it. An empty slot before "," or ")"
    // becomes a missing node: "F(,)" has two arguments, while "F()" and "F( )" have none.
    void call(const std::string& word) {
        std::string name = upper(word);
        int fn = findfunction(name);
        ++i_;  // the "("
        int argc = 0;
        skipspace();
        if (i_ < s_.size() && s_[i_] == ')') {
            ++i_;
        } else {
            for (;;) {
                skipspace();
                if (i_ < s_.size() && (s_[i_] == ',' || s_[i_] == ')')) emit(FOp::missing);
                else expression();
                // Counted inside the loop, so a call with too many arguments fails as soon as the
                // count passes 255.
                if (++argc > maxArguments) fail("a function has more than 255 arguments");
                if (take(",")) continue;
                if (take(")")) break;
                fail("the arguments of " + name + " are not closed by \")\"");
            }
        }
        // Only known functions are checked. With 1 to 255 arguments the message says "1 or more",
        // with 2 to 3 it says "2 to 3", and with exactly 1 it says "1 argument".
        if (fn >= 0 && (argc < functions[fn].minArgs || argc > functions[fn].maxArgs)) {
            const Function& f = functions[fn];
            std::string range = f.minArgs == f.maxArgs ? std::to_string(f.minArgs)
                                : f.maxArgs == maxArguments ? std::to_string(f.minArgs) + " or more"
                                                          : std::to_string(f.minArgs) + " to " + std::to_string(f.maxArgs);
            fail(name + " takes " + range + " argument" + (f.maxArgs == 1 && f.minArgs == 1 ? "" : "s"));
        }
        if (fn < 0) f_->known = false;
        FNode n{FOp::call};
        n.function = static_cast<std::int16_t>(fn);
        n.argc = static_cast<std::uint16_t>(argc);
        // Known functions are stored upper-case with their table index, unknown ones with index
        // -1.
        n.text = fn >= 0 ? name : word;  // a function we do not know keeps its spelling
        f_->code.push_back(n);
    }

    // Two quotes inside stand for one; the "!" is required but left in place for reference() to
    // take.
    std::string quotedsheet() {
        std::string name;
        for (++i_;; ++i_) {
            if (i_ >= s_.size()) fail("a sheet name is not closed by '");
            if (s_[i_] == '\'') {
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                    name += '\'';
                    ++i_;
                    continue;
                }
                ++i_;
                break;
            }
            name += s_[i_];
        }
        if (i_ >= s_.size() || s_[i_] != '!') fail("a sheet name is not followed by \"!\"");
        return name;
    }

    // One end of a reference at the position: column letters and row digits, either with
    // a "$" before it; `wantCol`, `wantRow` say which parts it must have.
    struct Part {
        int col = 0, row = 0;
        bool absCol = false, absRow = false;
    };
    // At most three letters and seven digits, and row 0 is refused. Columns count from 1, so "AB"
    // is 1*26+2 = 28. The actual limits are checked in reference().
    bool part(std::size_t& at, Part& out, bool wantCol, bool wantRow) const {
        std::size_t k = at;
        Part p;
        if (wantCol) {
            if (k < s_.size() && s_[k] == '$') {
                p.absCol = true;
                ++k;
            }
            int letters = 0;
            long col = 0;
            while (k < s_.size() && std::isalpha(static_cast<unsigned char>(s_[k]))) {
                if (++letters > 3) return false;
                col = col * 26 + (std::toupper(static_cast<unsigned char>(s_[k])) - 'A' + 1);
                ++k;
            }
            if (letters == 0) return false;
            p.col = static_cast<int>(col);
        }
        if (wantRow) {
            if (k < s_.size() && s_[k] == '$') {
                p.absRow = true;
                ++k;
            }
            int digits = 0;
            long row = 0;
            while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
                if (++digits > 7) return false;
                row = row * 10 + (s_[k] - '0');
                ++k;
            }
            if (digits == 0 || row == 0) return false;
            p.row = static_cast<int>(row);
        }
        // A reference ends where a name cannot go on and no call begins.
        if (k < s_.size() && (isnamechar(s_[k]) || s_[k] == '(' || s_[k] == '$' || s_[k] == '!')) return false;
        at = k;
        out = p;
        return true;
    }

    // A reference at the position, after a sheet name (with its "!" not yet taken) when
    // one was given. Without a sheet, false (nothing taken) when no reference stands there.
    bool reference(const std::string* sheet) {
        FormulaRef r;
        if (sheet) {
            ++i_;  // the "!"
            r.qualified = true;
            Worksheet* found = book_.findSheet(*sheet);
            if (found) {
                r.sheet = found;
            } else {
                r.missingSheet = true;
                r.sheetName = *sheet;
                f_->known = false;
            }
            if (s_.size() - i_ >= 5 && strncasecmp(s_.c_str() + i_, "#REF!", 5) == 0) {
                i_ += 5;
                r.deleted = true;
                addref(r);
                return true;
            }
        }
        std::size_t at = i_;
        Part a, b;
        enum { cell, columns, rows } kind;
        if (part(at, a, true, true)) {
            kind = cell;
        } else {
            // Whole columns (A:C) or whole rows (3:5): a part that ends at the ":".
            kind = columns;
            std::size_t k = i_;
            Part p;
            bool ok = false;
            // Reads one column or one row like part() but without the end test, because the ":"
            // must follow it directly.
            auto line = [&](bool col) {
                std::size_t kk = k;
                Part q;
                if (col) {
                    if (kk < s_.size() && s_[kk] == '$') { q.absCol = true; ++kk; }
                    int n = 0;
                    long v = 0;
                    while (kk < s_.size() && std::isalpha(static_cast<unsigned char>(s_[kk]))) {
                        if (++n > 3) return false;
                        v = v * 26 + (std::toupper(static_cast<unsigned char>(s_[kk])) - 'A' + 1);
                        ++kk;
                    }
                    if (n == 0) return false;
                    q.col = static_cast<int>(v);
                } else {
                    if (kk < s_.size() && s_[kk] == '$') { q.absRow = true; ++kk; }
                    int n = 0;
                    long v = 0;
                    while (kk < s_.size() && std::isdigit(static_cast<unsigned char>(s_[kk]))) {
                        if (++n > 7) return false;
                        v = v * 10 + (s_[kk] - '0');
                        ++kk;
                    }
                    if (n == 0 || v == 0) return false;
                    q.row = static_cast<int>(v);
                }
                p = q;
                k = kk;
                return true;
            };
            std::size_t save = k;
            if (line(true) && k < s_.size() && s_[k] == ':') {
                ok = true;
                kind = columns;
            } else {
                k = save;
                if (line(false) && k < s_.size() && s_[k] == ':') {
                    ok = true;
                    kind = rows;
                }
            }
            // Without a sheet, nothing has been taken yet (`k` is local), so the caller can try a
            // number or a word; after a sheet name a reference is required.
            if (!ok) {
                if (sheet) fail("no cell reference follows the sheet name");
                return false;
            }
            a = p;
            ++k;  // the ":"
            std::size_t end = k;
            Part q;
            bool second = kind == columns ? part(end, q, true, false) : part(end, q, false, true);
            if (!second) fail("a range of whole " + std::string(kind == columns ? "columns" : "rows") + " is not complete");
            b = q;
            at = end;
        }
        // Spaces are allowed around the ":" of a cell range, but no other blanks.
        if (kind == cell) {
            b = a;
            std::size_t k = at;
            while (k < s_.size() && s_[k] == ' ') ++k;
            if (k < s_.size() && s_[k] == ':') {
                std::size_t end = k + 1;
                while (end < s_.size() && s_[end] == ' ') ++end;
                if (!part(end, b, true, true)) fail("a range does not end in a cell");
                at = end;
                r.area = true;
            }
        }
        // Corners are ordered and each "$" follows its own coordinate: "$B2:A$1" is stored as
        // A$1:$B2.
        i_ = at;
        r.wholeColumns = kind == columns;
        r.wholeRows = kind == rows;
        r.area = r.area || kind != cell;
        r.row1 = std::min(a.row, b.row);
        r.row2 = std::max(a.row, b.row);
        r.col1 = std::min(a.col, b.col);
        r.col2 = std::max(a.col, b.col);
        bool swapRows = a.row > b.row, swapCols = a.col > b.col;
        r.absRow1 = swapRows ? b.absRow : a.absRow;
        r.absRow2 = swapRows ? a.absRow : b.absRow;
        r.absCol1 = swapCols ? b.absCol : a.absCol;
        r.absCol2 = swapCols ? a.absCol : b.absCol;
        // Whole columns keep rows 1..1 and whole rows columns 1..1; the flags say the rest, and
        // such a reference always counts as an area.
        if (kind == columns) r.row1 = r.row2 = 1;
        if (kind == rows) r.col1 = r.col2 = 1;
        // Checked after ordering, so only the far corner can lie beyond the limits.
        if (r.row2 > maxRows || r.col2 > maxCols) fail("a reference lies beyond IV65536");
        addref(r);
        return true;
    }

    // The ref node holds its index in `refs`, which is the order in which references appear in the
    // text.
    void addref(const FormulaRef& r) {
        FNode n{FOp::ref};
        n.ref = static_cast<std::uint32_t>(f_->refs.size());
        f_->refs.push_back(r);
        f_->code.push_back(n);
    }

    // Only a reference to the text is held, so the text must outlive the parser; parseformula
    // keeps it alive for the whole parse.
    const std::string& s_;
    const Workbook& book_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::unique_ptr<Formula> f_;
};

}  // namespace

// Returns the parsed formula, or throws ServerError with the reason when the text cannot be read.
std::unique_ptr<Formula> parseformula(const std::string& text, const Workbook& book) {
    Parser p(text, book);
    return p.parse();
}

}  // namespace xlmodel
