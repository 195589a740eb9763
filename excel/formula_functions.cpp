// The functions a formula can call and their table: name, fewest and most arguments, the
// routine. They follow the spreadsheet's own rules: empty cells are skipped by the
// statistics, texts and Booleans in a range are skipped by SUM and its kin, ROUND rounds
// half away from zero at the decimal digits shown, and the first error met is the result.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "excel/formula_internal.h"

namespace xlmodel {

namespace formulainternal {

namespace {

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

}  // namespace formulainternal

std::vector<std::string> formulafunctionnames() {
    std::vector<std::string> names;
    for (const formulainternal::Function& f : formulainternal::functions) names.emplace_back(f.name);
    return names;
}

}  // namespace xlmodel
