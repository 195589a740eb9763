// The printer of the formula language: a postfix program back into the text a spreadsheet
// stores, with its leading "=", function names in upper case and sheet names quoted where
// they must be.
#include <cctype>
#include <string>
#include <vector>

#include "core/columns.h"
#include "excel/formula_internal.h"

namespace xlmodel {

using namespace formulainternal;

namespace {

// A sheet name stays bare only if it starts with a letter or underscore, holds only letters,
// digits, underscores and dots, and cannot be read back as a cell reference or a Boolean. An empty
// name is always quoted.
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
    // Example: "AB12" has k = 2 letters followed only by digits, so it is quoted. "ABCD1" has k =
    // 4, so this test lets it through. "ABC" has nothing after its letters, so it stays bare.
    if (k > 0 && k <= 3 && k < name.size() &&
        name.find_first_not_of("0123456789", k) == std::string::npos)
        return true;
    return upperequal(name, "TRUE") || upperequal(name, "FALSE");
}

std::string sheetprefix(const FormulaRef& r) {
    if (!r.qualified) return {};
    // A linked worksheet supplies its current name; only an unlinked reference falls back to the
    // stored sheetName text.
    std::string name = r.sheet ? r.sheet->name() : r.sheetName;
    if (!needsquotes(name)) return name + "!";
    std::string q = "'";
    for (char c : name) {
        // Each apostrophe inside a quoted name is doubled, so Q1's prints as 'Q1''s'!.
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'!";
}

std::string reftext(const FormulaRef& r) {
    std::string out = sheetprefix(r);
    // A deleted reference keeps its sheet prefix but prints #REF! in place of its cells.
    if (r.deleted) return out + "#REF!";
    auto col = [](int c, bool abs) { return (abs ? "$" : "") + colletters(c); };
    auto row = [](int n, bool abs) { return (abs ? "$" : "") + std::to_string(n); };
    // Whole columns and whole rows print only the part that varies, such as A:C or $3:5. Otherwise
    // one cell prints, or two corners joined by a colon when area is set.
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
    // Every operator not listed falls to ">=". formulatext calls this only for the operators that
    // reach its default case.
    default: return ">=";
    }
}

}  // namespace

// Replays the postfix code on a stack of text pieces. Operands push their text, unary forms
// rewrite the top, and binary operators and calls pop their operands and push the joined text, so
// the last piece is the whole expression.
std::string formulatext(const Formula& f) {
    std::vector<std::string> stack;
    for (const FNode& n : f.code) {
        switch (n.op) {
        case FOp::number: stack.push_back(n.text); break;
        case FOp::text: {
            std::string q = "\"";
            for (char c : n.text) {
                // A double quote inside a string literal is doubled, so the text a"b prints as
                // "a""b".
                if (c == '"') q += '"';
                q += c;
            }
            stack.push_back(q + "\"");
            break;
        }
        case FOp::boolean: stack.push_back(n.number != 0 ? "TRUE" : "FALSE"); break;
        case FOp::error:
        case FOp::name: stack.push_back(n.text); break;
        // A missing argument pushes an empty piece, which prints as nothing between commas, as in
        // IF(A1,,2).
        case FOp::missing: stack.emplace_back(); break;
        case FOp::ref: stack.push_back(reftext(f.refs[n.ref])); break;
        case FOp::paren: stack.back() = "(" + stack.back() + ")"; break;
        case FOp::negate: stack.back() = "-" + stack.back(); break;
        case FOp::plus: stack.back() = "+" + stack.back(); break;
        case FOp::percent: stack.back() += "%"; break;
        case FOp::call: {
            std::string t = n.text + "(";
            // The top argc pieces are the arguments in order. With stack [x, A1, 3], argc 2 and
            // text SUM, base is 1 and the stack becomes [x, SUM(A1,3)].
            std::size_t base = stack.size() - n.argc;
            for (std::size_t i = base; i < stack.size(); ++i) t += (i > base ? "," : "") + stack[i];
            stack.resize(base);
            stack.push_back(t + ")");
            break;
        }
        default: {
            // The right operand is on top and the left one below it, so the code A1 B2 subtract
            // leaves A1-B2 in the left operand's slot.
            std::string b = std::move(stack.back());
            stack.pop_back();
            stack.back() += optext(n.op) + b;
            break;
        }
        }
    }
    // An empty program prints as just "=".
    return "=" + (stack.empty() ? std::string() : stack.back());
}

std::string cellname(const Worksheet& sheet, int row, int col) {
    FormulaRef r;
    r.qualified = true;
    r.sheet = const_cast<Worksheet*>(&sheet);
    r.row1 = r.row2 = row;
    r.col1 = r.col2 = col;
    return reftext(r);
}

}  // namespace xlmodel
