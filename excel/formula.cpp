// The formula language of the workbook model: parser, printer, evaluator and the table of
// functions. The evaluator follows the spreadsheet's own rules: empty cells count as 0 in
// arithmetic and are skipped by the statistics, texts and Booleans in a range are skipped
// by SUM and its kin, ROUND rounds half away from zero at the decimal digits shown, and the
// first error met is the result.
#include "excel/formula.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/columns.h"

namespace xlmodel {

namespace {

constexpr int maxDepth = 100;
constexpr int maxArguments = 255;

const char* const errorNames[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

Value err(const char* e) { return Value::error(e); }

// ---- numbers as the spreadsheet takes them ----

// Equal within the last bits, as a spreadsheet compares: a difference below 2^-48 of both.
bool approxequal(double a, double b) {
    if (a == b) return true;
    if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b)) return false;
    const double e48 = 1.0 / (16777216.0 * 16777216.0);
    double d = std::fabs(a - b);
    return d < std::fabs(a) * e48 && d < std::fabs(b) * e48;
}

// A sum that cancels to rounding noise gives 0, as the spreadsheet's sum does.
double approxadd(double a, double b) {
    if (((a < 0 && b > 0) || (a > 0 && b < 0)) && approxequal(a, -b)) return 0.0;
    return a + b;
}

// The number rounded to 15 significant digits: what the spreadsheet takes a computed
// number to be when it rounds or truncates it.
double snap15(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    double y = x;
    std::from_chars(buffer, buffer + std::strlen(buffer), y);
    return y;
}

double approxfloor(double x) { return std::floor(snap15(x)); }

// Rounds to `digits` decimals: mode 0 half away from zero, 1 away from zero, -1 towards zero.
double rounddigits(double x, double digitsArg, int mode) {
    if (x == 0 || !std::isfinite(x)) return x;
    double d = std::trunc(digitsArg);
    if (d > 308) d = 308;
    if (d < -308) d = -308;
    int digits = static_cast<int>(d);
    double scale = std::pow(10.0, std::abs(digits));
    double v = digits >= 0 ? std::fabs(x) * scale : std::fabs(x) / scale;
    if (!std::isfinite(v) || v >= 4503599627370496.0) return x;  // no decimals left to round
    v = snap15(v);
    double r = mode == 0 ? std::floor(v + 0.5) : mode > 0 ? std::ceil(v) : std::floor(v);
    r = digits >= 0 ? r / scale : r * scale;
    return x < 0 ? -r : r;
}

// A text as a number: blanks around, a sign, digits with a point, an exponent, a trailing
// percent sign. False for any other text.
bool textnumber(const std::string& s, double& out) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    std::size_t e = s.find_last_not_of(' ') + 1;
    bool percent = false;
    if (s[e - 1] == '%') {
        percent = true;
        --e;
    }
    bool negative = false;
    if (b < e && (s[b] == '+' || s[b] == '-')) negative = s[b++] == '-';
    if (b >= e || !(std::isdigit(static_cast<unsigned char>(s[b])) || s[b] == '.')) return false;
    double x = 0;
    auto r = std::from_chars(s.data() + b, s.data() + e, x, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + e || !std::isfinite(x)) return false;
    x = negative ? -x : x;
    out = percent ? x / 100 : x;
    return true;
}

bool upperequal(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// ---- operands ----

// What the evaluator's stack holds: a value, or the cells of a reference.
struct Operand {
    bool isRange = false;
    bool missing = false;  // an empty argument of a call
    const Worksheet* sheet = nullptr;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    Value v;
};

Operand valueoperand(Value v) {
    Operand o;
    o.v = std::move(v);
    return o;
}

Value cellvalue(const Worksheet& sheet, int r, int c) {
    const Cell* cell = sheet.find(r, c);
    if (!cell) return Value();
    switch (cell->kind) {
    case Kind::number:
    case Kind::date: return Value::num(cell->number);
    case Kind::text: return Value::str(cell->text);
    case Kind::boolean: return Value::boolean(cell->number != 0);
    case Kind::error: return Value::error(cell->text);
    default: return Value();
    }
}

// Calls `f` with every cell of a range that holds a value (the empty ones are skipped).
template <class F>
bool eachcell(const Operand& o, F f) {
    int last = std::min(o.r2, o.sheet->lastRow());
    for (int r = o.r1; r <= last; ++r) {
        int lastCol = std::min(o.c2, o.sheet->lastColumn(r));
        for (int c = o.c1; c <= lastCol; ++c) {
            const Cell* cell = o.sheet->find(r, c);
            if (cell && cell->kind != Kind::empty && !f(*cell)) return false;
        }
    }
    return true;
}

// ---- the evaluator ----

class Evaluator;
using Call = Operand (*)(Evaluator& ev, Operand* args, int n);

struct Function {
    const char* name;
    int minArgs;
    int maxArgs;
    Call call;
};

extern const Function functions[];
extern const int functionCount;

// The evaluator's work arrays, kept from one formula to the next (a formula is computed to
// its end before the next one starts).
struct EvaluatorArrays {
    std::vector<Operand> stack;
    std::vector<double> numbers;
};

EvaluatorArrays& evaluatorarrays() {
    thread_local EvaluatorArrays arrays;
    return arrays;
}

class Evaluator {
public:
    Evaluator(const Worksheet& own, int row, int col)
        : own_(own), row_(row), col_(col), stack_(evaluatorarrays().stack), numbers_(evaluatorarrays().numbers) {}

    // A reference's value in a cell formula: its one cell, or the cell in the formula's
    // row or column of a one-column or one-row range (#VALUE! otherwise).
    Value scalar(const Operand& o) const {
        if (!o.isRange) return o.v;
        if (o.r1 == o.r2 && o.c1 == o.c2) return cellvalue(*o.sheet, o.r1, o.c1);
        if (o.c1 == o.c2 && row_ >= o.r1 && row_ <= o.r2) return cellvalue(*o.sheet, row_, o.c1);
        if (o.r1 == o.r2 && col_ >= o.c1 && col_ <= o.c2) return cellvalue(*o.sheet, o.r1, col_);
        return err("#VALUE!");
    }

    // A value as a number; false (with the error in `e`) when it is not one.
    static bool number(const Value& v, double& x, Value& e) {
        switch (v.kind) {
        case Kind::empty: x = 0; return true;
        case Kind::number:
        case Kind::date:
        case Kind::boolean: x = v.number; return true;
        case Kind::text:
            if (textnumber(v.text, x)) return true;
            e = err("#VALUE!");
            return false;
        default: e = v; return false;
        }
    }
    bool number(const Operand& o, double& x, Value& e) const { return number(scalar(o), x, e); }

    static bool logical(const Value& v, bool& b, Value& e) {
        switch (v.kind) {
        case Kind::empty: b = false; return true;
        case Kind::number:
        case Kind::date:
        case Kind::boolean: b = v.number != 0; return true;
        case Kind::text:
            if (upperequal(v.text, "TRUE") || upperequal(v.text, "FALSE")) {
                b = upperequal(v.text, "TRUE");
                return true;
            }
            e = err("#VALUE!");
            return false;
        default: e = v; return false;
        }
    }

    static std::string text(const Value& v) {
        switch (v.kind) {
        case Kind::number:
        case Kind::date: return numbertextgeneral(v.number);
        case Kind::boolean: return v.number != 0 ? "TRUE" : "FALSE";
        case Kind::text: return v.text;
        default: return {};
        }
    }

    Value run(const Formula& f) {
        stack_.clear();
        for (const FNode& n : f.code) step(f, n);
        if (stack_.empty()) return err("#VALUE!");
        Value v = scalar(stack_.back());
        if (v.kind == Kind::empty) return Value::num(0);
        if (v.kind == Kind::date) v.kind = Kind::number;
        if (v.kind == Kind::number && !std::isfinite(v.number)) return err("#NUM!");
        if (v.kind == Kind::number && v.number == 0) v.number = 0.0;  // a spreadsheet has no -0
        return v;
    }

    std::vector<double>& numbers() { return numbers_; }

private:
    void push(Value v) { stack_.push_back(valueoperand(std::move(v))); }
    Operand pop() {
        Operand o = std::move(stack_.back());
        stack_.pop_back();
        return o;
    }

    static Value checked(double x) { return std::isfinite(x) ? Value::num(x) : err("#NUM!"); }

    void step(const Formula& f, const FNode& n) {
        switch (n.op) {
        case FOp::number: push(Value::num(n.number)); return;
        case FOp::text: push(Value::str(n.text)); return;
        case FOp::boolean: push(Value::boolean(n.number != 0)); return;
        case FOp::error: push(Value::error(n.text)); return;
        case FOp::name: push(err("#NAME?")); return;
        case FOp::missing: {
            Operand o;
            o.missing = true;
            stack_.push_back(o);
            return;
        }
        case FOp::ref: {
            const FormulaRef& r = f.refs[n.ref];
            if (r.deleted || r.missingSheet) {
                push(err("#REF!"));
                return;
            }
            Operand o;
            o.isRange = true;
            o.sheet = r.sheet ? r.sheet : &own_;
            o.r1 = r.wholeRows ? r.row1 : r.wholeColumns ? 1 : r.row1;
            o.r2 = r.wholeColumns ? maxRows : r.row2;
            o.c1 = r.wholeRows ? 1 : r.col1;
            o.c2 = r.wholeRows ? maxCols : r.col2;
            stack_.push_back(o);
            return;
        }
        case FOp::paren: return;
        case FOp::call: {
            std::size_t base = stack_.size() - n.argc;
            Operand result;
            if (n.function < 0) result = valueoperand(err("#NAME?"));
            else result = functions[n.function].call(*this, stack_.data() + base, n.argc);
            stack_.resize(base);
            stack_.push_back(std::move(result));
            return;
        }
        case FOp::plus: {
            Operand a = pop();
            push(scalar(a));
            return;
        }
        case FOp::negate:
        case FOp::percent: {
            Operand a = pop();
            double x;
            Value e;
            if (!number(a, x, e)) push(e);
            else push(n.op == FOp::negate ? Value::num(-x) : Value::num(x / 100));
            return;
        }
        default: break;
        }
        Operand b = pop(), a = pop();
        Value va = scalar(a), vb = scalar(b);
        if (n.op == FOp::concat) {
            if (va.kind == Kind::error) push(va);
            else if (vb.kind == Kind::error) push(vb);
            else push(Value::str(text(va) + text(vb)));
            return;
        }
        if (n.op >= FOp::equal) {
            if (va.kind == Kind::error) push(va);
            else if (vb.kind == Kind::error) push(vb);
            else push(Value::boolean(compare(n.op, va, vb)));
            return;
        }
        double x, y;
        Value e;
        if (!number(va, x, e) || !number(vb, y, e)) {
            push(e);
            return;
        }
        switch (n.op) {
        case FOp::add: push(checked(approxadd(x, y))); return;
        case FOp::subtract: push(checked(approxadd(x, -y))); return;
        case FOp::multiply: push(checked(x * y)); return;
        case FOp::divide: push(y == 0 ? err("#DIV/0!") : checked(x / y)); return;
        case FOp::power: push(power(x, y)); return;
        default: push(err("#VALUE!")); return;
        }
    }

public:
    static Value power(double x, double y) {
        if (x == 0 && y == 0) return err("#NUM!");
        if (x == 0 && y < 0) return err("#DIV/0!");
        if (x < 0 && y != std::floor(y)) return err("#NUM!");
        return checked(std::pow(x, y));
    }

    // Order of kinds: numbers, then texts, then Booleans; an empty operand is 0, "" or
    // FALSE as the other side is; texts compare without regard to case.
    static bool compare(FOp op, Value a, Value b) {
        auto rank = [](Kind k) { return k == Kind::text ? 1 : k == Kind::boolean ? 2 : 0; };
        if (a.kind == Kind::empty && b.kind == Kind::empty) a = b = Value::num(0);
        if (a.kind == Kind::empty) a = b.kind == Kind::text ? Value::str("") : b.kind == Kind::boolean ? Value::boolean(false) : Value::num(0);
        if (b.kind == Kind::empty) b = a.kind == Kind::text ? Value::str("") : a.kind == Kind::boolean ? Value::boolean(false) : Value::num(0);
        int c;
        if (rank(a.kind) != rank(b.kind)) {
            c = rank(a.kind) < rank(b.kind) ? -1 : 1;
        } else if (a.kind == Kind::text) {
            c = strcasecmp(a.text.c_str(), b.text.c_str());
            c = c < 0 ? -1 : c > 0 ? 1 : 0;
        } else {
            c = approxequal(a.number, b.number) ? 0 : a.number < b.number ? -1 : 1;
        }
        switch (op) {
        case FOp::equal: return c == 0;
        case FOp::notEqual: return c != 0;
        case FOp::less: return c < 0;
        case FOp::lessEqual: return c <= 0;
        case FOp::greater: return c > 0;
        default: return c >= 0;
        }
    }

private:
    const Worksheet& own_;
    int row_, col_;
    std::vector<Operand>& stack_;
    std::vector<double>& numbers_;
};

// ---- the functions ----

// The numbers of the arguments as SUM takes them: in a reference only numbers count (texts,
// Booleans and empty cells are skipped); a value given directly counts as its number (a
// Boolean as 1 or 0, a text that reads as a number as that number, any other text is
// #VALUE!). The first error met is the result.
bool collect(Evaluator& ev, Operand* args, int n, Value& e) {
    std::vector<double>& out = ev.numbers();
    out.clear();
    for (int i = 0; i < n; ++i) {
        const Operand& a = args[i];
        if (a.missing) {
            out.push_back(0);
        } else if (a.isRange) {
            bool ok = eachcell(a, [&](const Cell& c) {
                if (c.kind == Kind::number || c.kind == Kind::date) out.push_back(c.number);
                else if (c.kind == Kind::error) {
                    e = Value::error(c.text);
                    return false;
                }
                return true;
            });
            if (!ok) return false;
        } else {
            double x;
            if (!Evaluator::number(a.v, x, e)) return false;
            out.push_back(x);
        }
    }
    return true;
}

Operand fail(Value e) { return valueoperand(std::move(e)); }
Operand num(double x) { return valueoperand(std::isfinite(x) ? Value::num(x) : err("#NUM!")); }

// Sum with the compensation of the rounding of each addition (Neumaier).
double sumof(const std::vector<double>& v) {
    double s = 0, c = 0;
    for (double x : v) {
        double t = s + x;
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return s + c;
}

Operand fsum(Evaluator& ev, Operand* a, int n) {
    Value e;
    if (!collect(ev, a, n, e)) return fail(e);
    return num(sumof(ev.numbers()));
}

Operand faverage(Evaluator& ev, Operand* a, int n) {
    Value e;
    if (!collect(ev, a, n, e)) return fail(e);
    if (ev.numbers().empty()) return fail(err("#DIV/0!"));
    return num(sumof(ev.numbers()) / static_cast<double>(ev.numbers().size()));
}

Operand fmin(Evaluator& ev, Operand* a, int n) {
    Value e;
    if (!collect(ev, a, n, e)) return fail(e);
    const auto& v = ev.numbers();
    return num(v.empty() ? 0 : *std::min_element(v.begin(), v.end()));
}

Operand fmax(Evaluator& ev, Operand* a, int n) {
    Value e;
    if (!collect(ev, a, n, e)) return fail(e);
    const auto& v = ev.numbers();
    return num(v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
}

Operand fproduct(Evaluator& ev, Operand* a, int n) {
    Value e;
    if (!collect(ev, a, n, e)) return fail(e);
    const auto& v = ev.numbers();
    if (v.empty()) return num(0);
    double p = 1;
    for (double x : v) p *= x;
    return num(p);
}

// The sample variance (n - 1 in the denominator), from the deviations from the mean.
bool variance(Evaluator& ev, Operand* a, int n, double& var, Value& e) {
    if (!collect(ev, a, n, e)) return false;
    const auto& v = ev.numbers();
    if (v.size() < 2) {
        e = err("#DIV/0!");
        return false;
    }
    double mean = sumof(v) / static_cast<double>(v.size());
    std::vector<double> squares;
    squares.reserve(v.size());
    for (double x : v) squares.push_back((x - mean) * (x - mean));
    var = sumof(squares) / static_cast<double>(v.size() - 1);
    return true;
}

Operand fvar(Evaluator& ev, Operand* a, int n) {
    double v;
    Value e;
    if (!variance(ev, a, n, v, e)) return fail(e);
    return num(v);
}

Operand fstdev(Evaluator& ev, Operand* a, int n) {
    double v;
    Value e;
    if (!variance(ev, a, n, v, e)) return fail(e);
    return num(std::sqrt(v));
}

// COUNT: numbers in references (errors and texts not counted); values given directly count
// when they are numbers, Booleans or texts that read as numbers.
Operand fcount(Evaluator&, Operand* a, int n) {
    double count = 0;
    for (int i = 0; i < n; ++i) {
        if (a[i].missing) continue;
        if (a[i].isRange) {
            eachcell(a[i], [&](const Cell& c) {
                if (c.kind == Kind::number || c.kind == Kind::date) ++count;
                return true;
            });
        } else {
            double x;
            Value e;
            if (a[i].v.kind != Kind::error && a[i].v.kind != Kind::empty && Evaluator::number(a[i].v, x, e)) ++count;
        }
    }
    return num(count);
}

// COUNTA: the cells of references that hold anything, and every argument given directly
// (an empty one too).
Operand fcounta(Evaluator&, Operand* a, int n) {
    double count = 0;
    for (int i = 0; i < n; ++i) {
        if (a[i].isRange) {
            eachcell(a[i], [&](const Cell&) {
                ++count;
                return true;
            });
        } else {
            ++count;
        }
    }
    return num(count);
}

// SUMPRODUCT: ranges of one shape multiplied element by element and summed; anything but a
// number in a range counts as 0.
Operand fsumproduct(Evaluator& ev, Operand* a, int n) {
    int rows = 0, cols = 0;
    for (int i = 0; i < n; ++i) {
        if (a[i].missing) return fail(err("#VALUE!"));
        int r = a[i].isRange ? a[i].r2 - a[i].r1 + 1 : 1, c = a[i].isRange ? a[i].c2 - a[i].c1 + 1 : 1;
        if (i == 0) {
            rows = r;
            cols = c;
        } else if (r != rows || c != cols) {
            return fail(err("#VALUE!"));
        }
    }
    // Whole columns or rows: only the part of the sheets that holds cells matters.
    int lastRow = 0, lastCol = 0;
    for (int i = 0; i < n; ++i) {
        if (!a[i].isRange) {
            lastRow = std::max(lastRow, 1);
            lastCol = std::max(lastCol, 1);
            continue;
        }
        lastRow = std::max(lastRow, std::min(rows, a[i].sheet->lastRow() - a[i].r1 + 1));
        int widest = 0;
        for (int r = a[i].r1; r <= std::min(a[i].r2, a[i].sheet->lastRow()); ++r)
            widest = std::max(widest, a[i].sheet->lastColumn(r));
        lastCol = std::max(lastCol, std::min(cols, widest - a[i].c1 + 1));
    }
    std::vector<double>& terms = ev.numbers();
    terms.clear();
    for (int r = 0; r < lastRow; ++r)
        for (int c = 0; c < lastCol; ++c) {
            double p = 1;
            for (int i = 0; i < n; ++i) {
                Value v = a[i].isRange ? cellvalue(*a[i].sheet, a[i].r1 + r, a[i].c1 + c) : a[i].v;
                if (v.kind == Kind::error) return fail(v);
                if (!a[i].isRange && v.kind == Kind::text) {
                    double x;
                    if (!textnumber(v.text, x)) return fail(err("#VALUE!"));
                    p *= x;
                } else {
                    p *= v.kind == Kind::number || v.kind == Kind::date || (!a[i].isRange && v.kind == Kind::boolean) ? v.number : 0;
                }
            }
            terms.push_back(p);
        }
    return num(sumof(terms));
}

// One or two numbers of the arguments; false with the error.
bool numbers2(Evaluator& ev, Operand* a, int n, double& x, double& y, double yDefault, Value& e) {
    y = yDefault;
    if (!ev.number(a[0], x, e)) return false;
    if (n > 1 && !a[1].missing && !ev.number(a[1], y, e)) return false;
    return true;
}

template <int mode>
Operand fround(Evaluator& ev, Operand* a, int n) {
    double x, d;
    Value e;
    if (!numbers2(ev, a, n, x, d, 0, e)) return fail(e);
    return num(rounddigits(x, d, mode));
}

// Functions of one number: a result, or NaN for #NUM!.
template <double (*f)(double)>
Operand unary(Evaluator& ev, Operand* a, int) {
    double x;
    Value e;
    if (!ev.number(a[0], x, e)) return fail(e);
    double r = f(x);
    return std::isfinite(r) ? num(r) : fail(err("#NUM!"));
}

double intof(double x) { return approxfloor(x); }
double absof(double x) { return std::fabs(x); }
double sqrtof(double x) { return x < 0 ? NAN : std::sqrt(x); }
double lnof(double x) { return x <= 0 ? NAN : std::log(x); }
double log10of(double x) { return x <= 0 ? NAN : std::log10(x); }
double expof(double x) { return std::exp(x); }

Operand flog(Evaluator& ev, Operand* a, int n) {
    double x, base;
    Value e;
    if (!numbers2(ev, a, n, x, base, 10, e)) return fail(e);
    if (x <= 0 || base <= 0) return fail(err("#NUM!"));
    if (base == 1) return fail(err("#DIV/0!"));
    return num(base == 10 ? std::log10(x) : std::log(x) / std::log(base));
}

Operand fpower(Evaluator& ev, Operand* a, int n) {
    double x, y;
    Value e;
    if (!numbers2(ev, a, n, x, y, 0, e)) return fail(e);
    return valueoperand(Evaluator::power(x, y));
}

// MOD: the remainder of x / y with the sign of the divisor (or 0), exact over the whole
// range of doubles, as the spreadsheet gives it: MOD(1E15,7) is 6 and MOD(1E300,7) is 1,
// and MOD(1,0.2) is 0.19999999999999996, the remainder of the binary 0.2 (never a
// quotient rounded to 15 digits first).
double remainderof(double x, double y) {
    double r = std::fmod(x, y);  // exact, with the sign of x
    if (r == 0) return 0.0;
    if ((r < 0) != (y < 0)) r += y;
    // y less a remainder too small to show rounds to y itself: the nearest value inside
    // the range is the one just below |y|.
    if (std::fabs(r) >= std::fabs(y)) r = std::nextafter(y, 0.0);
    return r;
}

Operand fmod(Evaluator& ev, Operand* a, int n) {
    double x, y;
    Value e;
    if (!numbers2(ev, a, n, x, y, 0, e)) return fail(e);
    if (y == 0) return fail(err("#DIV/0!"));
    return num(remainderof(x, y));
}

Operand fif(Evaluator& ev, Operand* a, int n) {
    bool b;
    Value e;
    if (!Evaluator::logical(ev.scalar(a[0]), b, e)) return fail(e);
    if (b) return n < 2 || a[1].missing ? num(0) : a[1];
    if (n < 3) return valueoperand(Value::boolean(false));
    return a[2].missing ? num(0) : a[2];
}

Operand fiferror(Evaluator& ev, Operand* a, int) {
    Value v = ev.scalar(a[0]);
    if (v.kind == Kind::error) return a[1].missing ? num(0) : a[1];
    return a[0];
}

// AND and OR: Booleans and numbers of the arguments (texts and empty cells of references
// skipped); none at all is #VALUE!.
template <bool isAnd>
Operand flogic(Evaluator&, Operand* a, int n) {
    bool result = isAnd, any = false;
    Value e;
    for (int i = 0; i < n; ++i) {
        if (a[i].missing) continue;
        if (a[i].isRange) {
            bool ok = eachcell(a[i], [&](const Cell& c) {
                if (c.kind == Kind::error) {
                    e = Value::error(c.text);
                    return false;
                }
                if (c.kind == Kind::text) return true;
                any = true;
                result = isAnd ? result && c.number != 0 : result || c.number != 0;
                return true;
            });
            if (!ok) return fail(e);
        } else {
            bool b;
            if (!Evaluator::logical(a[i].v, b, e)) return fail(e);
            any = true;
            result = isAnd ? result && b : result || b;
        }
    }
    if (!any) return fail(err("#VALUE!"));
    return valueoperand(Value::boolean(result));
}

Operand fnot(Evaluator& ev, Operand* a, int) {
    bool b;
    Value e;
    if (!Evaluator::logical(ev.scalar(a[0]), b, e)) return fail(e);
    return valueoperand(Value::boolean(!b));
}

Operand ftrue(Evaluator&, Operand*, int) { return valueoperand(Value::boolean(true)); }
Operand ffalse(Evaluator&, Operand*, int) { return valueoperand(Value::boolean(false)); }

}  // namespace

namespace {

// The functions: name, fewest and most arguments, the routine.
const Function functions[] = {
    {"SUM", 1, maxArguments, fsum},
    {"AVERAGE", 1, maxArguments, faverage},
    {"MIN", 1, maxArguments, fmin},
    {"MAX", 1, maxArguments, fmax},
    {"COUNT", 1, maxArguments, fcount},
    {"COUNTA", 1, maxArguments, fcounta},
    {"PRODUCT", 1, maxArguments, fproduct},
    {"SUMPRODUCT", 1, maxArguments, fsumproduct},
    {"ROUND", 2, 2, fround<0>},
    {"ROUNDUP", 2, 2, fround<1>},
    {"ROUNDDOWN", 2, 2, fround<-1>},
    {"INT", 1, 1, unary<intof>},
    {"MOD", 2, 2, fmod},
    {"ABS", 1, 1, unary<absof>},
    {"SQRT", 1, 1, unary<sqrtof>},
    {"POWER", 2, 2, fpower},
    {"LN", 1, 1, unary<lnof>},
    {"LOG", 1, 2, flog},
    {"LOG10", 1, 1, unary<log10of>},
    {"EXP", 1, 1, unary<expof>},
    {"STDEV", 1, maxArguments, fstdev},
    {"VAR", 1, maxArguments, fvar},
    {"IF", 1, 3, fif},
    {"IFERROR", 2, 2, fiferror},
    {"AND", 1, maxArguments, flogic<true>},
    {"OR", 1, maxArguments, flogic<false>},
    {"NOT", 1, 1, fnot},
    {"TRUE", 0, 0, ftrue},
    {"FALSE", 0, 0, ffalse},
};
const int functionCount = static_cast<int>(sizeof functions / sizeof functions[0]);

int findfunction(const std::string& upper) {
    for (int i = 0; i < functionCount; ++i)
        if (upper == functions[i].name) return i;
    return -1;
}

// ---- the parser ----

bool isnamechar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Parser {
public:
    Parser(const std::string& text, const Workbook& book) : s_(text), book_(book) {}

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
            if (s_[i_] == ')') fail("a \")\" has no \"(\"");
            fail(std::string("\"") + s_[i_] + "\" follows a complete expression");
        }
        return std::move(f_);
    }

private:
    [[noreturn]] void fail(const std::string& why) { throw ServerError("the formula " + shown() + " cannot be read: " + why); }

    std::string shown() const {
        std::string t = s_.size() > 60 ? s_.substr(0, 57) + "..." : s_;
        return t.empty() || t[0] != '=' ? "=" + t : t;
    }

    void skipspace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }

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

    void expression() {
        Depth d(*this);
        concat();
        for (;;) {
            FOp op;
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

    void concat() {
        additive();
        while (take("&")) {
            additive();
            emit(FOp::concat);
        }
    }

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

    void power() {
        postfix();
        while (take("^")) {
            postfix();
            emit(FOp::power);
        }
    }

    void postfix() {
        unary();
        while (take("%")) emit(FOp::percent);
    }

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

    void primary() {
        skipspace();
        if (i_ >= s_.size()) fail("an operand is missing at its end");
        char c = s_[i_];
        if (c == '(') {
            ++i_;
            expression();
            if (!take(")")) fail("a \"(\" is not closed");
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
            FNode n{FOp::name};
            n.text = word;
            f_->known = false;
            f_->code.push_back(n);
            return;
        }
        if (c == ')' || c == ',') fail("an operand is missing before \"" + std::string(1, c) + "\"");
        fail(std::string("\"") + c + "\" cannot stand there");
    }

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
                if (++argc > maxArguments) fail("a function has more than 255 arguments");
                if (take(",")) continue;
                if (take(")")) break;
                fail("the arguments of " + name + " are not closed by \")\"");
            }
        }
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
        n.text = fn >= 0 ? name : word;  // a function we do not know keeps its spelling
        f_->code.push_back(n);
    }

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
        if (kind == columns) r.row1 = r.row2 = 1;
        if (kind == rows) r.col1 = r.col2 = 1;
        if (r.row2 > maxRows || r.col2 > maxCols) fail("a reference lies beyond IV65536");
        addref(r);
        return true;
    }

    void addref(const FormulaRef& r) {
        FNode n{FOp::ref};
        n.ref = static_cast<std::uint32_t>(f_->refs.size());
        f_->refs.push_back(r);
        f_->code.push_back(n);
    }

    const std::string& s_;
    const Workbook& book_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::unique_ptr<Formula> f_;
};

// ---- the printer ----

bool needsquotes(const std::string& name) {
    if (name.empty()) return true;
    unsigned char first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_')) return true;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '.')) return true;
    }
    // A name that reads as a cell reference, or a Boolean, must be quoted.
    std::size_t k = 0;
    while (k < name.size() && std::isalpha(static_cast<unsigned char>(name[k]))) ++k;
    if (k > 0 && k <= 3 && k < name.size() &&
        name.find_first_not_of("0123456789", k) == std::string::npos)
        return true;
    return upperequal(name, "TRUE") || upperequal(name, "FALSE");
}

std::string sheetprefix(const FormulaRef& r) {
    if (!r.qualified) return {};
    std::string name = r.sheet ? r.sheet->name() : r.sheetName;
    if (!needsquotes(name)) return name + "!";
    std::string q = "'";
    for (char c : name) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'!";
}

std::string reftext(const FormulaRef& r) {
    std::string out = sheetprefix(r);
    if (r.deleted) return out + "#REF!";
    auto col = [](int c, bool abs) { return (abs ? "$" : "") + colletters(c); };
    auto row = [](int n, bool abs) { return (abs ? "$" : "") + std::to_string(n); };
    if (r.wholeColumns) return out + col(r.col1, r.absCol1) + ":" + col(r.col2, r.absCol2);
    if (r.wholeRows) return out + row(r.row1, r.absRow1) + ":" + row(r.row2, r.absRow2);
    out += col(r.col1, r.absCol1) + row(r.row1, r.absRow1);
    if (r.area) out += ":" + col(r.col2, r.absCol2) + row(r.row2, r.absRow2);
    return out;
}

const char* optext(FOp op) {
    switch (op) {
    case FOp::add: return "+";
    case FOp::subtract: return "-";
    case FOp::multiply: return "*";
    case FOp::divide: return "/";
    case FOp::power: return "^";
    case FOp::concat: return "&";
    case FOp::equal: return "=";
    case FOp::notEqual: return "<>";
    case FOp::less: return "<";
    case FOp::lessEqual: return "<=";
    case FOp::greater: return ">";
    default: return ">=";
    }
}

}  // namespace

std::unique_ptr<Formula> parseformula(const std::string& text, const Workbook& book) {
    Parser p(text, book);
    return p.parse();
}

std::string formulatext(const Formula& f) {
    std::vector<std::string> stack;
    for (const FNode& n : f.code) {
        switch (n.op) {
        case FOp::number: stack.push_back(n.text); break;
        case FOp::text: {
            std::string q = "\"";
            for (char c : n.text) {
                if (c == '"') q += '"';
                q += c;
            }
            stack.push_back(q + "\"");
            break;
        }
        case FOp::boolean: stack.push_back(n.number != 0 ? "TRUE" : "FALSE"); break;
        case FOp::error:
        case FOp::name: stack.push_back(n.text); break;
        case FOp::missing: stack.emplace_back(); break;
        case FOp::ref: stack.push_back(reftext(f.refs[n.ref])); break;
        case FOp::paren: stack.back() = "(" + stack.back() + ")"; break;
        case FOp::negate: stack.back() = "-" + stack.back(); break;
        case FOp::plus: stack.back() = "+" + stack.back(); break;
        case FOp::percent: stack.back() += "%"; break;
        case FOp::call: {
            std::string t = n.text + "(";
            std::size_t base = stack.size() - n.argc;
            for (std::size_t i = base; i < stack.size(); ++i) t += (i > base ? "," : "") + stack[i];
            stack.resize(base);
            stack.push_back(t + ")");
            break;
        }
        default: {
            std::string b = std::move(stack.back());
            stack.pop_back();
            stack.back() += optext(n.op) + b;
            break;
        }
        }
    }
    return "=" + (stack.empty() ? std::string() : stack.back());
}

Value evaluateformula(const Formula& f, const Worksheet& sheet, int row, int col) {
    Evaluator ev(sheet, row, col);
    return ev.run(f);
}

void formulaprecedents(const Formula& f, const Worksheet& own, std::vector<Precedent>& out) {
    for (const FormulaRef& r : f.refs) {
        if (r.deleted || r.missingSheet) continue;
        Precedent p{r.sheet ? r.sheet : &own, {r.row1, r.col1, r.row2, r.col2}};
        if (r.wholeColumns) {
            p.rect.row1 = 1;
            p.rect.row2 = maxRows;
        }
        if (r.wholeRows) {
            p.rect.col1 = 1;
            p.rect.col2 = maxCols;
        }
        out.push_back(p);
    }
}

bool moveformularefs(Formula& f, const Worksheet& own, const Worksheet& sheet, bool byRow, int at, int count,
                     bool& textChanged) {
    bool readChanged = false;
    for (FormulaRef& r : f.refs) {
        if (r.deleted || r.missingSheet) continue;
        if ((r.sheet ? r.sheet : &own) != &sheet) continue;
        if (byRow ? r.wholeColumns : r.wholeRows) continue;
        int& lo = byRow ? r.row1 : r.col1;
        int& hi = byRow ? r.row2 : r.col2;
        int limit = byRow ? maxRows : maxCols;
        if (count > 0) {
            if (hi < at) continue;
            if (lo < at) readChanged = true;  // the range grows
            int newLo = lo >= at ? lo + count : lo, newHi = hi + count;
            textChanged = true;
            if (newLo > limit) {
                r.deleted = true;
                readChanged = true;
                continue;
            }
            if (newHi > limit) {
                newHi = limit;
                readChanged = true;
            }
            lo = newLo;
            hi = newHi;
        } else {
            int n = -count, end = at + n - 1;
            if (hi < at) continue;
            textChanged = true;
            if (lo >= at && hi <= end) {
                r.deleted = true;
                readChanged = true;
                continue;
            }
            if (lo <= end) readChanged = true;  // the range loses lines
            int newLo = lo > end ? lo - n : lo >= at ? at : lo;
            int newHi = hi > end ? hi - n : at - 1;
            lo = newLo;
            hi = newHi;
        }
    }
    return readChanged;
}

void shiftrelative(Formula& f, int rows, int cols) {
    for (FormulaRef& r : f.refs) {
        if (r.deleted || r.missingSheet) continue;
        if (!r.wholeColumns) {
            if (!r.absRow1) r.row1 += rows;
            if (!r.absRow2) r.row2 += rows;
        }
        if (!r.wholeRows) {
            if (!r.absCol1) r.col1 += cols;
            if (!r.absCol2) r.col2 += cols;
        }
        if (r.row1 < 1 || r.col1 < 1 || r.row2 > maxRows || r.col2 > maxCols) r.deleted = true;
        if (r.row1 > r.row2) {
            std::swap(r.row1, r.row2);
            std::swap(r.absRow1, r.absRow2);
        }
        if (r.col1 > r.col2) {
            std::swap(r.col1, r.col2);
            std::swap(r.absCol1, r.absCol2);
        }
    }
}

std::string numbertextgeneral(double x) {
    if (x == 0) return "0";
    if (!std::isfinite(x)) return "#NUM!";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    // Mantissa digits and the exponent of the number rounded to 15 significant digits.
    std::string s = buffer;
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string sign = x < 0 ? "-" : "";
    if (exponent >= 15 || exponent < -9) {
        std::string m = digits.substr(0, 1);
        if (digits.size() > 1) m += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + m + ex;
    }
    if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string cellname(const Worksheet& sheet, int row, int col) {
    FormulaRef r;
    r.qualified = true;
    r.sheet = const_cast<Worksheet*>(&sheet);
    r.row1 = r.row2 = row;
    r.col1 = r.col2 = col;
    return reftext(r);
}

std::vector<std::string> formulafunctionnames() {
    std::vector<std::string> names;
    for (const Function& f : functions) names.emplace_back(f.name);
    return names;
}

}  // namespace xlmodel
