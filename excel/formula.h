// Formulas of the workbook model: the spreadsheet formula grammar parsed into a postfix
// program, printed back as the text a spreadsheet stores (function names in upper case),
// evaluated over the cells of a workbook, and its references moved when rows or columns are
// inserted or deleted.
//
// Grammar, from the loosest operator to the tightest: comparison (= <> < > <= >=),
// concatenation (&), + and -, * and /, ^ (left to right), the percent sign (postfix), the
// sign (- and + before an operand), and the operands: numbers, "texts" ("" inside for one
// quote), TRUE and FALSE, error constants (#DIV/0! ...), references (A1, $A$1, A1:B5, A:C,
// 3:5, each with an optional sheet, Sheet2!A1 or 'My sheet'!A1:B2), function calls
// (NAME(argument, ...), an argument may be empty) and parenthesised expressions.
//
// The engine's parts, one job a file: formula_parser.cpp, formula_eval.cpp,
// formula_functions.cpp (the functions and their table of name, arity and routine),
// formula_print.cpp, formula_numbers.cpp (numbers as the spreadsheet reads, compares, rounds
// and writes them) and formula_refs.cpp (what a formula reads, its references moved); what
// they share is in formula_internal.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "excel/workbook_model.h"

namespace xlmodel {

// A reference of a formula. A single cell has row2 == row1 and col2 == col1 and `area`
// false; whole columns (A:C) run over every row and whole rows (3:5) over every column.
struct FormulaRef {
    Worksheet* sheet = nullptr;  // null: the formula's own sheet, unless `missingSheet`
    std::string sheetName;       // the name written, for a sheet that cannot be found
    bool qualified = false;      // written with a sheet name
    bool missingSheet = false;   // names a sheet the workbook does not have
    bool area = false;
    bool wholeColumns = false, wholeRows = false;
    bool deleted = false;        // its cells were deleted: #REF!
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    bool absRow1 = false, absCol1 = false, absRow2 = false, absCol2 = false;
};

enum class FOp : std::uint8_t {
    number, text, boolean, error, ref, name, missing, call, paren,
    negate, plus, percent, add, subtract, multiply, divide, power, concat,
    equal, notEqual, less, lessEqual, greater, greaterEqual,
};

struct FNode {
    explicit FNode(FOp o) : op(o) {}
    FOp op;
    std::int16_t function = -1;  // index in the function table; -1 unknown
    std::uint16_t argc = 0;      // arguments of a call
    std::uint32_t ref = 0;       // index in refs
    double number = 0;           // number, Boolean (1 or 0)
    std::string text;            // number as written, text, error, function or name
};

struct Formula {
    std::vector<FNode> code;     // postfix: operands before their operator
    std::vector<FormulaRef> refs;
    bool known = true;           // every function, name and sheet is known
};

// The longest formula text a cell takes, in characters.
constexpr std::size_t formulaLengthLimit = 8192;

// Parses a formula (with or without its leading "=") of a cell of `book`; ServerError with
// the reason when it does not parse. Formulas longer than formulaLengthLimit characters or
// nested more than 100 deep are refused.
std::unique_ptr<Formula> parseformula(const std::string& text, const Workbook& book);
// The formula's text with its leading "=", as a spreadsheet stores it.
std::string formulatext(const Formula& f);

// The value of a formula in the cell (row, col) of `sheet`: a number, text, Boolean or
// error, never empty.
Value evaluateformula(const Formula& f, const Worksheet& sheet, int row, int col);

// The cells a formula reads, each as a sheet and a rectangle (null sheet: the formula's
// own); references to deleted cells or missing sheets read none.
struct Precedent {
    const Worksheet* sheet;
    Rect rect;
};
void formulaprecedents(const Formula& f, const Worksheet& own, std::vector<Precedent>& out);

// Moves the references of a formula to `sheet` as inserting (count > 0) or deleting
// (count < 0) |count| rows (byRow) or columns from `at` moves the cells: references past
// the change move, ranges across it grow or shrink, a reference to deleted cells becomes
// #REF!. `own` is the formula's sheet. True when what the formula reads changed (a range
// grew or shrank, or a reference was deleted), so that its value must be computed again.
bool moveformularefs(Formula& f, const Worksheet& own, const Worksheet& sheet, bool byRow, int at,
                     int count, bool& textChanged);

// Moves the relative parts of the references by rows and columns, as copying the formula
// that far moves it; a reference moved off the sheet becomes #REF!.
void shiftrelative(Formula& f, int rows, int cols);

// A cell as a formula names it on another sheet: Sheet1!B5, 'My sheet'!B5.
std::string cellname(const Worksheet& sheet, int row, int col);

// The text of a number as a formula's & gives it: up to 15 significant digits, an exponent
// from 1E+15 on and below 1E-9.
std::string numbertextgeneral(double x);

// Names of the functions the evaluator knows, in table order.
std::vector<std::string> formulafunctionnames();

}  // namespace xlmodel
