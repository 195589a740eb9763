#include "interp/percent.h"

#include <climits>
#include <cstdlib>
#include <exception>

#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/percent_functions.h"

namespace {

const char* const missingArgumentText =
    "You either called an add file that required an argument (like %1), and you\r\n"
    "  did not provide it, or you typed '%' without giving a number.\r\n"
    "  Please click OK to continue or Cancel to quit.";

// The missing-argument box: 27 on Cancel, -1 on OK.
int missingargument() { return pausebox(missingArgumentText, "Error") == 27 ? 27 : -1; }

bool quiet() { return percentMode == 2; }

// Expansions nest (an argument or a group inside %{...} is read by the text tokenizer,
// which expands the sequences it meets); a text that expands into itself would nest
// without end. Every nested expansion and parenthesised group counts one level; past the
// limit the expansion fails with an error and every expansion still running fails at
// once too, so that no retry starts the descent again.
constexpr int maxExpansionDepth = 100;
int expansionDepth = 0;
bool expansionTooDeep = false;
// Steps of one outermost expansion (every level entered counts). A word in braces that is not
// an expression is read a second time as a word, so braces nested around such words would
// cost two to the power of their depth: below the depth limit, the work has a limit of its own.
constexpr long maxExpansionSteps = 200000;
long expansionSteps = 0;

class DepthGuard {
public:
    DepthGuard() {
        if (expansionDepth == 0) expansionSteps = 0;
        if (expansionTooDeep) {
            failed_ = true;
        } else if (expansionDepth >= maxExpansionDepth) {
            expansionTooDeep = true;
            failed_ = true;
            printout("\nError:  %%-sequences nested too deeply (more than %d levels).\n",
                     maxExpansionDepth);
        } else if (++expansionSteps > maxExpansionSteps) {
            expansionTooDeep = true;
            failed_ = true;
            printout("\nError:  %%-sequences too intricate to expand (more than %ld steps).\n",
                     maxExpansionSteps);
        }
        ++expansionDepth;
    }
    ~DepthGuard() {
        if (--expansionDepth == 0) expansionTooDeep = false;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    // The status to return when this level must not run: 18 stops the reading.
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

bool isvalueclass(int cls) {
    return !(cls == 0 || cls == '=' || cls == '+' || cls == '-' || cls == '*' || cls == '/');
}

}  // namespace

bool intarith(char op, int a, int b, int& out) {
    switch (op) {
    case '+': return !__builtin_add_overflow(a, b, &out);
    case '-': return !__builtin_sub_overflow(a, b, &out);
    case '*': return !__builtin_mul_overflow(a, b, &out);
    default:
        if (b == 0) {
            out = 0;
            return true;
        }
        if (a == INT_MIN && b == -1) return false;
        out = a / b;
        return true;
    }
}

namespace {

// The number token that lay outside the integer range in the last failed expression (empty
// when a result did), and whether a '-' stood right before it.
std::string rangeOperand;
bool rangeOperandNegated = false;
// The last failed expression said why (two operators in a row, a '%' in it).
bool expressionSaid = false;

// The integer a number token stands for, its value cut toward zero (3.7 is 3, 1e2 is 100);
// false when it lies outside the integer range.
bool operandvalue(const std::string& token, int& out) { return intoftext(token.c_str(), out); }

// The text of the %{ sequence at `start`, to the brace that closes it (sequences inside it
// counted), as a message names it.
std::string sequencetext(const std::string& text, std::size_t start) {
    int depth = 0;
    for (std::size_t p = start + 1; p < text.size() && text[p] != '\n'; ++p) {
        if (text[p] == '{') ++depth;
        else if (text[p] == '}' && --depth == 0) return text.substr(start, p + 1 - start);
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void texterase(std::string& text, std::size_t& pos) {
    if (pos < text.size()) text.erase(pos, 1);
}

int textskipline(std::string& text, std::size_t& pos) {
    std::string tok;
    int cls = 0;
    for (;;) {
        if (stringtoken(tok, text, pos, cls) < 0) return cls;
        if (cls == lineEnd || cls == inputEnd || cls == abortToken || cls == 27 || cls == 18) return cls;
    }
}

int intexpression(std::string& result, std::string& text, std::size_t& pos) {
    DepthGuard depth;
    if (depth.failed()) return 18;
    int sum = 0, term = 0, operand = 0;
    char ops[3] = {'+', 0, 0};
    int top = 0;
    int previous = 0;
    // The pending operator of a level, when it is one of that level's two, folds the new
    // value into the level's running value; else the new value starts it. False when the
    // result lies outside the integer range.
    auto fold = [&](int& running, int value, char first, char second) {
        if (top >= 0 && (ops[top] == first || ops[top] == second)) return intarith(ops[top--], running, value, running);
        running = value;
        return true;
    };
    auto applymuldiv = [&] { return fold(term, operand, '*', '/'); };
    auto applyaddsub = [&] { return fold(sum, term, '+', '-'); };
    auto badsyntax = [&] {
        if (previous == '+' || previous == '-' || previous == '*' || previous == '/') {
            printout("\r\nBad syntax in expression.\r\n");
            noteerror();
            expressionSaid = true;
            return true;
        }
        return false;
    };
    std::string tok;
    bool leadingMinus = false;  // the expression (or group) begins with '-'
    for (;;) {
        int cls = 0;
        stringtoken(tok, text, pos, cls);
        if (cls == numberToken) {
            if (isvalueclass(previous)) break;
            if (!operandvalue(tok, operand)) {
                rangeOperand = tok;
                rangeOperandNegated = previous == '-' && leadingMinus;
                return intOutOfRange;
            }
            if (!applymuldiv()) return intOutOfRange;
        } else if (cls == '(') {
            std::string inner;
            int st = intexpression(inner, text, pos);
            if (st == intOutOfRange) return st;
            if (st != 0) {
                textskipline(text, pos);
                return st;
            }
            if (isvalueclass(previous)) break;
            operand = textToInt(inner);
            if (!applymuldiv()) return intOutOfRange;
        } else if (cls == ')' || cls == '}') {
            break;
        } else if (cls == '*' || cls == '/') {
            if (badsyntax()) return -1;
            top = 1;
            ops[1] = static_cast<char>(cls);
        } else if (cls == '+' || cls == '-') {
            if (badsyntax()) return -1;
            leadingMinus = cls == '-' && previous == 0;
            if (!applyaddsub()) return intOutOfRange;
            top = 0;
            ops[0] = static_cast<char>(cls);
        } else if (cls == '%') {
            if (quiet()) return -1;
            expressionSaid = true;
            return missingargument();
        } else if (cls == 27 || cls == 18) {
            return cls;
        } else {
            return -1;
        }
        previous = cls;
    }
    if (!applyaddsub()) return intOutOfRange;
    result = std::to_string(sum);
    return 0;
}

namespace {

// Expands the one sequence at pos (see expandpercent).
int expandsequence(std::string& result, std::string& text, std::size_t& pos) {
    try {
        std::size_t start = pos;
        // In quiet mode a sequence that cannot be expanded stays as it is: a plain '%'.
        auto keeppercent = [&] {
            result = "%";
            pos = start;
            return 0;
        };
        // The sequence (start up to `end`) replaced by the result, to be read from its start.
        auto replaceby = [&](std::size_t end) {
            text.replace(start, end - start, result);
            pos = start;
            return 0;
        };
        int next = start + 1 < text.size() ? static_cast<unsigned char>(text[start + 1]) : -1;
        if (next >= '0' && next <= '9') {
            std::size_t end = start + 2;
            int n = next - '0';
            if (end < text.size() && text[end] >= '0' && text[end] <= '9') n = n * 10 + (text[end++] - '0');
            if (scriptArgs && n >= 1 && static_cast<std::size_t>(n) <= scriptArgs->size()) {
                result = (*scriptArgs)[n - 1];
                return replaceby(end);
            }
            if (quiet()) return keeppercent();
            return missingargument();
        }
        if (next == '{') {
            std::size_t inner = start + 2;
            if (text.find('}', inner) == std::string::npos) {
                // Without its closing brace the sequence cannot be read at all.
                if (quiet()) return keeppercent();
                printout("\nError:  \"%%{\" without its closing brace \"}\".\n");
                return 18;
            }
            std::size_t p = inner;
            rangeOperand.clear();
            expressionSaid = false;
            int st = intexpression(result, text, p);
            if (st == 0) return replaceby(p);
            if (st == intOutOfRange) {
                // Said in quiet mode too (as a syntax error is), the sequence then staying
                // as text; otherwise the reading stops.
                const std::string expression = sequencetext(text, start);
                if (rangeOperand.empty()) {
                    printout("\nError:  %s: a number outside the integer range %d to %d.\n", expression.c_str(),
                             INT_MIN, INT_MAX);
                } else {
                    printout("\nError:  %s: the number %s lies outside the integer range %d to %d.\n",
                             expression.c_str(), rangeOperand.c_str(), INT_MIN, INT_MAX);
                    // A leading '-' is 0 minus the number after it, so the lowest integer
                    // cannot be written as one number.
                    if (rangeOperandNegated && wholeoftext(rangeOperand.c_str()) == -static_cast<long long>(INT_MIN))
                        printout("A '-' before a number subtracts it: -%s is 0 minus %s, which is out of range; "
                                 "write %d-1 for the lowest integer.\n",
                                 rangeOperand.c_str(), rangeOperand.c_str(), -INT_MAX);
                }
                result.clear();
                if (quiet()) return keeppercent();
                pos = start;
                return 18;
            }
            if (st != -1) {
                pos = start;
                return st;
            }
            // A single word in braces stands for itself.
            p = inner;
            std::string word, close;
            int c1 = 0, c2 = 0;
            if (stringtoken(word, text, p, c1) >= 0 && c1 == 'a' &&
                stringtoken(close, text, p, c2) >= 0 && c2 == '}') {
                result = word;
                return replaceby(p);
            }
            // Neither: said in quiet mode too, as the expression's other faults are; once, by
            // the outermost sequence (one inside another's text fails that one too, and the
            // second reading of the outer one reads it again).
            if (!expressionSaid && !expansionTooDeep && expansionDepth == 1)
                printout("\nError:  %s cannot be read: the braces hold an integer expression (numbers, "
                         "+ - * / and parentheses) or a single word.\n",
                         sequencetext(text, start).c_str());
            result.clear();
            pos = start;
            return -1;
        }
        if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
            std::size_t p = start + 1;
            result.clear();
            int st = percentfunction(result, text, p);
            if (st == -1) {
                result.clear();
                pos = start;
                return -1;
            }
            text.replace(start, p - start, result);
            fixedTokenWidth = 0;
            pos = start;
            return st;
        }
        if (next == '%') {
            texterase(text, pos);
            result = "%";
            return 0;
        }
        if (quiet()) return keeppercent();
        return missingargument();
    } catch (const std::exception&) {
        printout("\nError:  in routine trying to interpret \"%%\"\n");
        return -1;
    }
}

}  // namespace

int expandpercent(std::string& result, std::string& text, std::size_t& pos) {
    result.clear();
    DepthGuard depth;
    if (depth.failed()) return 18;
    const std::size_t before = text.size();
    int status = expandsequence(result, text, pos);
    // A text that grows past the line buffer cannot be read back into a line. Checked here
    // as well as by the reader, because an argument that holds its own %-sequence makes
    // the text of a nested reader grow at every turn, never reaching the reader's check.
    const std::size_t limit = linelimit();
    if (status == 0 && text.size() > before && text.size() >= limit) {
        printout("\nError:  line too long after %%-expansion (the limit is %d characters).\n",
                 static_cast<int>(limit - 1));
        result.clear();
        return 18;
    }
    return status;
}
