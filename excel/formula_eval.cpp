// The evaluator of the formula language: a postfix program run over a stack of values and
// references in a cell of a sheet. Empty cells count as 0 in arithmetic, texts compare
// without regard to case, and the first error met is the result.
#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "excel/formula_internal.h"

namespace xlmodel {

namespace formulainternal {

namespace {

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

}  // namespace

// Reads one stored cell as a formula value. A missing cell gives an empty Value. A date becomes a
// plain number. A Boolean is stored in `number`, where any nonzero value is TRUE.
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

Evaluator::Evaluator(const Worksheet& own, int row, int col)
    : own_(own), row_(row), col_(col), stack_(evaluatorarrays().stack), numbers_(evaluatorarrays().numbers) {}

// Reduces a range to a single value by implicit intersection. A one-cell range gives that cell. A
// one-column range gives the cell in the formula's own row, so A1:A10 read from row 4 gives A4. A
// one-row range gives the cell in the formula's own column, so B2:F2 read from column D gives D2.
// Any other range gives #VALUE!.
Value Evaluator::scalar(const Operand& o) const {
    if (!o.isRange) return o.v;
    if (o.r1 == o.r2 && o.c1 == o.c2) return cellvalue(*o.sheet, o.r1, o.c1);
    if (o.c1 == o.c2 && row_ >= o.r1 && row_ <= o.r2) return cellvalue(*o.sheet, row_, o.c1);
    if (o.r1 == o.r2 && col_ >= o.c1 && col_ <= o.c2) return cellvalue(*o.sheet, o.r1, col_);
    return err("#VALUE!");
}

// Converts a value to a number. Empty gives 0, a Boolean gives 1 or 0, and text must read as a
// number (through textnumber) or it gives #VALUE!. An error value is handed back unchanged in `e`.
bool Evaluator::number(const Value& v, double& x, Value& e) {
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

bool Evaluator::number(const Operand& o, double& x, Value& e) const { return number(scalar(o), x, e); }

// Text converts only when it is TRUE or FALSE in any letter case. Any other text gives #VALUE!.
bool Evaluator::logical(const Value& v, bool& b, Value& e) {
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

// Errors and empty values give "". The & operator checks for errors before it calls this.
std::string Evaluator::text(const Value& v) {
    switch (v.kind) {
    case Kind::number:
    case Kind::date: return numbertextgeneral(v.number);
    case Kind::boolean: return v.number != 0 ? "TRUE" : "FALSE";
    case Kind::text: return v.text;
    default: return {};
    }
}

// Runs every node in order, then takes the top of the stack as the result, reduced to one value by
// scalar. An empty result shows as 0, and a result that is infinity or NaN becomes #NUM!.
Value Evaluator::run(const Formula& f) {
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

void Evaluator::push(Value v) { stack_.push_back(valueoperand(std::move(v))); }

// Expects the stack to hold at least one operand.
Operand Evaluator::pop() {
    Operand o = std::move(stack_.back());
    stack_.pop_back();
    return o;
}

// Turns an overflow to infinity, or a NaN, into #NUM!.
Value Evaluator::checked(double x) { return std::isfinite(x) ? Value::num(x) : err("#NUM!"); }

void Evaluator::step(const Formula& f, const FNode& n) {
    switch (n.op) {
    case FOp::number: push(Value::num(n.number)); return;
    case FOp::text: push(Value::str(n.text)); return;
    case FOp::boolean: push(Value::boolean(n.number != 0)); return;
    case FOp::error: push(Value::error(n.text)); return;
    case FOp::name: push(err("#NAME?")); return;
    // Marks an argument that was left empty, so a function can tell it apart from an empty cell.
    case FOp::missing: {
        Operand o;
        o.missing = true;
        stack_.push_back(o);
        return;
    }
    // A reference whose cells were deleted, or whose sheet is missing, evaluates to #REF!. Any
    // other reference is pushed as a range, without reading its cells. A:C becomes rows 1 to
    // maxRows of columns 1 to 3. 3:5 becomes columns 1 to maxCols of rows 3 to 5.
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
    // The value inside the parentheses is already on the stack, so this node does nothing here.
    case FOp::paren: return;
    // The arguments are the top argc operands. They are passed in place, then replaced by the
    // single result. An unknown function gives #NAME?, and its arguments are still removed.
    case FOp::call: {
        std::size_t base = stack_.size() - n.argc;
        Operand result;
        if (n.function < 0) result = valueoperand(err("#NAME?"));
        else result = functions[n.function].call(*this, stack_.data() + base, n.argc);
        stack_.resize(base);
        stack_.push_back(std::move(result));
        return;
    }
    // Unary plus keeps the value but reduces a range to one cell.
    case FOp::plus: {
        Operand a = pop();
        push(scalar(a));
        return;
    }
    case FOp::negate:
    // The percent sign divides by 100, so 50% gives 0.5.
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
    // The right operand was pushed last, so it is popped first.
    Operand b = pop(), a = pop();
    Value va = scalar(a), vb = scalar(b);
    if (n.op == FOp::concat) {
        if (va.kind == Kind::error) push(va);
        else if (vb.kind == Kind::error) push(vb);
        else push(Value::str(text(va) + text(vb)));
        return;
    }
    // Relies on the comparison operators coming last in FOp, from equal to greaterEqual.
    if (n.op >= FOp::equal) {
        if (va.kind == Kind::error) push(va);
        else if (vb.kind == Kind::error) push(vb);
        else push(Value::boolean(compare(n.op, va, vb)));
        return;
    }
    double x, y;
    Value e;
    // If both operands fail, the left operand's error is the one pushed.
    if (!number(va, x, e) || !number(vb, y, e)) {
        push(e);
        return;
    }
    switch (n.op) {
    case FOp::add: push(checked(approxadd(x, y))); return;
    case FOp::subtract: push(checked(approxadd(x, -y))); return;
    case FOp::multiply: push(checked(x * y)); return;
    // Any division by zero gives #DIV/0!, including 0/0.
    case FOp::divide: push(y == 0 ? err("#DIV/0!") : checked(x / y)); return;
    case FOp::power: push(power(x, y)); return;
    default: push(err("#VALUE!")); return;
    }
}

// 0^0 gives #NUM! and 0^-1 gives #DIV/0!. A negative base needs a whole exponent: (-8)^2 gives 64,
// but (-8)^0.5 gives #NUM!.
Value Evaluator::power(double x, double y) {
    if (x == 0 && y == 0) return err("#NUM!");
    if (x == 0 && y < 0) return err("#DIV/0!");
    if (x < 0 && y != std::floor(y)) return err("#NUM!");
    return checked(std::pow(x, y));
}

// Orders values as numbers, then texts, then Booleans, so 1<"a" and "z"<FALSE. An empty side takes
// the other side's blank: "" for text, FALSE for a Boolean, else 0. So an empty cell equals "" and
// also equals 0. Texts compare without regard to case, and numbers compare through approxequal.
bool Evaluator::compare(FOp op, Value a, Value b) {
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

}  // namespace formulainternal

// Each call makes a fresh Evaluator bound to the calling thread's shared work arrays.
Value evaluateformula(const Formula& f, const Worksheet& sheet, int row, int col) {
    formulainternal::Evaluator ev(sheet, row, col);
    return ev.run(f);
}

}  // namespace xlmodel
