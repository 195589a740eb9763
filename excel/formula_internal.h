// What the parts of the formula engine share (the rest of the program uses excel/formula.h):
// the numbers as the spreadsheet takes them, the operands of the evaluator's stack, the
// evaluator as the functions see it, and the table of functions the parser checks calls
// against and the evaluator calls through.
#pragma once

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "excel/formula.h"

namespace xlmodel::formulainternal {

// The most arguments a call takes.
constexpr int maxArguments = 255;

inline Value err(const char* e) { return Value::error(e); }

inline bool upperequal(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// ---- numbers as the spreadsheet takes them (formula_numbers.cpp) ----

// Equal within the last bits, as a spreadsheet compares: a difference below 2^-48 of both.
bool approxequal(double a, double b);
// A sum that cancels to rounding noise gives 0, as the spreadsheet's sum does.
double approxadd(double a, double b);
// The floor of the number rounded to 15 significant digits.
double approxfloor(double x);
// Rounds to `digits` decimals: mode 0 half away from zero, 1 away from zero, -1 towards zero.
double rounddigits(double x, double digitsArg, int mode);
// A text as a number: blanks around, a sign, digits with a point, an exponent, a trailing
// percent sign. False for any other text.
bool textnumber(const std::string& s, double& out);

// ---- operands ----

// What the evaluator's stack holds: a value, or the cells of a reference.
struct Operand {
    bool isRange = false;
    bool missing = false;  // an empty argument of a call
    const Worksheet* sheet = nullptr;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    Value v;
};

inline Operand valueoperand(Value v) {
    Operand o;
    o.v = std::move(v);
    return o;
}

// The value of a cell; empty for a cell that holds none.
Value cellvalue(const Worksheet& sheet, int r, int c);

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

// ---- the evaluator (formula_eval.cpp) ----

class Evaluator {
public:
    Evaluator(const Worksheet& own, int row, int col);

    // A reference's value in a cell formula: its one cell, or the cell in the formula's
    // row or column of a one-column or one-row range (#VALUE! otherwise).
    Value scalar(const Operand& o) const;

    // A value as a number; false (with the error in `e`) when it is not one.
    static bool number(const Value& v, double& x, Value& e);
    bool number(const Operand& o, double& x, Value& e) const;

    static bool logical(const Value& v, bool& b, Value& e);

    static std::string text(const Value& v);

    Value run(const Formula& f);

    std::vector<double>& numbers() { return numbers_; }

private:
    void push(Value v);
    Operand pop();

    static Value checked(double x);

    void step(const Formula& f, const FNode& n);

public:
    static Value power(double x, double y);

    // Order of kinds: numbers, then texts, then Booleans; an empty operand is 0, "" or
    // FALSE as the other side is; texts compare without regard to case.
    static bool compare(FOp op, Value a, Value b);

private:
    const Worksheet& own_;
    int row_, col_;
    std::vector<Operand>& stack_;
    std::vector<double>& numbers_;
};

// ---- the table of functions (formula_functions.cpp) ----

using Call = Operand (*)(Evaluator& ev, Operand* args, int n);

struct Function {
    const char* name;
    int minArgs;
    int maxArgs;
    Call call;
};

extern const Function functions[];

// The function's index in the table by its upper-case name; -1 for a name it has not.
int findfunction(const std::string& upper);

}  // namespace xlmodel::formulainternal
