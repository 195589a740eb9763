#include "series/rhs.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/printout.h"
#include "core/workarrays.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "series/atfunction.h"
#include "interp/exprtext.h"
#include "series/exprplan.h"
#include "series/functions_common.h"
#include "series/lanes.h"
#include "series/rhs_lanes.h"

namespace {

// Observations every series array of the evaluator clears.
constexpr int clearedObs = 1999;

// The deepest nesting of parentheses and @function arguments an expression may have.
constexpr int maxNesting = 200;
int nestingDepth = 0;
// The expression now being evaluated was refused by an inner level that reported why: it
// went past maxNesting, or a subscript reached outside the workspace. The enclosing levels
// and @function handlers then fail without messages of their own.
bool refused = false;
struct NestingLevel {
    NestingLevel() { ++nestingDepth; }
    ~NestingLevel() { --nestingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

bool isoperator(int cls) { return cls == '+' || cls == '-' || cls == '*' || cls == '/'; }

// Classes after which an operand is used (the start of the expression or an operator).
bool takesoperand(int cls) { return cls == 0 || isoperator(cls) || cls == '='; }

// Folds the incoming frequency into the stored one; -1 after the message on a conflict.
int mergefrequency(int& stored, int incoming) {
    if (stored == 0) {
        stored = incoming;
    } else if (incoming != 0 && incoming != stored) {
        printout("\r\nFrequency conflict in expression.\r\n");
        return -1;
    }
    return 0;
}

// The two work arrays of one level of the evaluation, held for reuse (series/functions_common.h).
struct WorkArrays {
    HeldArray<float> termArray;
    HeldArray<float> operandArray;
    float* term = termArray.data();
    float* operand = operandArray.data();
};

}  // namespace

int operatorcheck(int previousClass) {
    if (isoperator(previousClass)) {
        printout("\r\nBad syntax in expression.\r\n");
        return -1;
    }
    return 0;
}

namespace {

using rhslanes::addlanes;
using rhslanes::dividelanes;
using rhslanes::firsttermlanes;
using rhslanes::multiplylanes;

// The passes over the observations, each in versions of 4, 8 and 16 lanes (series/lanes.h).
LANES_VERSIONS(multiplypass, multiplylanes, (float* term, const float* operand, int n), (term, operand, n))
LANES_VERSIONS(dividepass, dividelanes, (float* term, const float* operand, int n), (term, operand, n))
LANES_VERSIONS(addpass, addlanes, (float* sum, const float* term, int n, float sign), (sum, term, n, sign))
LANES_VERSIONS(firsttermpass, firsttermlanes, (float* sum, const float* term, int n), (sum, term, n))

}  // namespace

int applymuldiv(float* term, char* stack, int& top, const float* operand, int& termFrequency,
                int operandFrequency) {
    if (mergefrequency(termFrequency, operandFrequency) != 0) return -1;
    const int n = wsMaxObs;
    const char op = top >= 0 ? stack[top] : 0;
    exprrecord::product(term, operand, op == '*' || op == '/' ? op : 0);
    if (op == '*') {
        multiplypass(term, operand, n);
        --top;
    } else if (op == '/') {
        dividepass(term, operand, n);
        --top;
    } else {
        std::memcpy(term, operand, sizeof(float) * static_cast<std::size_t>(n > 0 ? n : 0));
    }
    return 0;
}

int applyaddsub(float* sum, char* stack, int& top, const float* term, int& sumFrequency,
                int termFrequency) {
    if (mergefrequency(sumFrequency, termFrequency) != 0) return -1;
    const int n = wsMaxObs;
    const char op = top >= 0 ? stack[top] : 0;
    exprrecord::fold(sum, term, op == '+' || op == '-' ? op : 0);
    if (op == '+' || op == '-') {
        addpass(sum, term, n, op == '+' ? 1.0f : -1.0f);
        --top;
    } else {
        std::memcpy(sum, term, sizeof(float) * static_cast<std::size_t>(n > 0 ? n : 0));
    }
    return 0;
}

void rhsmultiply(float* term, const float* operand, int n) { multiplypass(term, operand, n); }
void rhsdivide(float* term, const float* operand, int n) { dividepass(term, operand, n); }
void rhsadd(float* sum, const float* term, int n, float sign) { addpass(sum, term, n, sign); }
void rhsfirstterm(float* sum, const float* term, int n) { firsttermpass(sum, term, n); }

namespace {

// The first term of a sum whose sign is '+': what applyaddsub gives on a sum of zeros
// (0 + term, missing where the term is missing), written without reading the sum; the
// observations after wsMaxObs are cleared as rhs clears them.
int startsum(float* sum, int& top, const float* term, int& sumFrequency, int termFrequency) {
    if (mergefrequency(sumFrequency, termFrequency) != 0) {
        std::memset(sum, 0, sizeof(float) * clearedObs);
        return -1;
    }
    const int n = wsMaxObs;
    exprrecord::firstterm(sum, term);
    firsttermpass(sum, term, n);
    if (n < clearedObs) std::memset(sum + (n > 0 ? n : 0), 0, sizeof(float) * (clearedObs - (n > 0 ? n : 0)));
    --top;
    return 0;
}

}  // namespace

namespace {

// What a token did to the level: go on to the next token, use the operand it left in the
// work array, end the expression (its last term folded in), or stop it (the last term not
// folded: an error or a cancel, the result code set).
enum class Step { next, operand, ended, stopped };

// One level of the evaluation (one parenthesis or @function argument): the running sum in
// the caller's array, the term and operand in the level's work arrays, the pending
// operators, the frequencies merged so far and the text cursor.
struct Level {
    float* out;
    std::FILE* in;
    char*& text;
    const int n = wsMaxObs;
    WorkArrays work;
    int result = 0;

    // The sign before the current term (stack[0]) and a '*' or '/' waiting for its right
    // operand (stack[1]); top is the index of the innermost one pending (-1 for none).
    char stack[3] = {'+', 0, 0};
    int top = 0;
    int sumFrequency = 0, termFrequency = 0, operandFrequency = 0;
    int last = 0;  // class of the last token of this level (0 before the first)
    char token[tokenSize];
    char* before = nullptr;  // the text cursor before the last token was copied

    // The sum starts as zeros. It is cleared only when something reads it before its first
    // term is folded in, or when no term ever is; a first term with the sign '+' is simply
    // written over it (startsum).
    bool summed = false;
    // The level's arrays come from the pool holding whatever their last user left. Each is
    // read only after it is written, or after it is cleared here: the term when an operator
    // or a fold reads it before any operand started it (a leading sign, a leading '*'), the
    // operand by atfunction before a handler that may keep values of its output array.
    bool termStarted = false;

    Level(float* out_, std::FILE* in_, char*& text_) : out(out_), in(in_), text(text_) {}

    Step stop(int code) {
        result = code;
        return Step::stopped;
    }
    Step end(int code) {
        result = code;
        return Step::ended;
    }

    // Takes the last token's text out again (a delimiter or line end is not kept).
    void untext() {
        text = before;
        if (text != nullptr) *text = '\0';
    }

    void startterm() {
        if (!termStarted) {
            std::memset(work.term, 0, sizeof(float) * clearedObs);
            exprrecord::clear(work.term);
        }
        termStarted = true;
    }

    void clearsum() {
        std::memset(out, 0, sizeof(float) * clearedObs);
        exprrecord::clear(out);
    }

    // Folds the term into the sum with its sign; 0, or -1 on a frequency conflict.
    int fold() {
        startterm();
        if (!summed && top == 0 && stack[0] == '+') {
            summed = true;
            return startsum(out, top, work.term, sumFrequency, termFrequency);
        }
        if (!summed) clearsum();
        summed = true;
        return applyaddsub(out, stack, top, work.term, sumFrequency, termFrequency);
    }

    // Reads tokens until one ends the expression; true when it stopped.
    bool readexpression() {
        for (;;) {
            const int previous = last;
            const int cls = gettoken(token, in, 0, tokenSize);
            last = cls;
            before = text;
            textappend(text, token);
            Step step = taketoken(cls, previous);
            if (step == Step::operand) step = useoperand(previous);
            if (step == Step::stopped) return true;
            if (step == Step::ended) return false;
        }
    }

    Step taketoken(int cls, int previous) {
        switch (cls) {
        case '(':
            return parenthesised();
        case ')':
        case ',':
        case '<':
        case '>':
        case ';':
        case '=':
            return delimiter(cls, previous);
        case '*':
        case '/':
            return productoperator(cls, previous);
        case '+':
        case '-':
            return sumoperator(cls, previous);
        case '@':
            return functionoperand();
        case wordToken:
            return seriesoperand();
        case numberToken:
            return constantoperand(previous);
        case lineEnd:
            return endofline(previous);
        default:
            printout("\r\nUnrecognized element in expression\r\n");
            return stop(-1);
        }
    }

    // A parenthesised expression, evaluated by the next level into the operand.
    Step parenthesised() {
        const int r = rhs(work.operand, in, text);
        if (r == closingParenToken) {
            // The inner level left the cursor one past the NUL after its ")".
            --text;
            result = closingParenToken;
            operandFrequency = currentFrequency;
            last = ')';
            return Step::operand;
        }
        if (r == 27) {
            skipstatement(in);
            return stop(27);
        }
        // Refused for its depth or a subscript: reported once, by the inner level.
        if (refused) return stop(-1);
        printout("error: missing )");
        skipstatement(in);
        return stop(-1);
    }

    Step delimiter(int cls, int previous) {
        // An operator right before a delimiter has no right operand.
        if (operatorcheck(previous) != 0) return stop(-1);
        if (cls != ')') untext();
        return end(cls);
    }

    Step productoperator(int cls, int previous) {
        if (operatorcheck(previous) != 0) return stop(-1);
        stack[1] = static_cast<char>(cls);
        top = 1;
        return Step::next;
    }

    // A sign ends the term before it (folded into the sum) and starts the next.
    Step sumoperator(int cls, int previous) {
        if (operatorcheck(previous) != 0) return stop(-1);
        fold();
        stack[0] = static_cast<char>(cls);
        top = 0;
        return Step::next;
    }

    Step functionoperand() {
        if (atfunction(work.operand, in, text) != 0) return stop(-1);
        textclamp(text);
        operandFrequency = currentFrequency;
        return Step::operand;
    }

    Step seriesoperand() {
        const int r = fetchseries(token, work.operand, text, in, 1);
        if (r == -1 && lastSupplierBank != nullptr) {
            // The series was found (fetchseries names its bank before it reads a
            // subscript) but its lag or date lies outside the workspace, which
            // fetchseries reported: no not-found box, nothing more from the levels.
            refused = true;
            return stop(-1);
        }
        if (r == -1) {
            char message[120];
            std::snprintf(message, sizeof message, "Unable to find %s", token);
            if (pausebox(message, "rhs error") == 27) {
                skipstatement(in);
                return stop(27);
            }
            return stop(-1);
        }
        exprrecord::fetched(token, work.operand, r);
        operandFrequency = currentFrequency;
        textclamp(text);
        return Step::operand;
    }

    Step constantoperand(int previous) {
        const float value = static_cast<float>(std::strtod(token, nullptr));
        for (int i = 0; i < n; ++i) work.operand[i] = value;
        exprrecord::fill(work.operand, value);
        operandFrequency = 0;
        if (!takesoperand(previous)) {
            ungettoken();
            return end(0);
        }
        return Step::operand;
    }

    Step endofline(int previous) {
        untext();
        if (previous == 0 || isoperator(previous)) {
            // The expression goes on with the next line, judged as if it followed.
            last = previous;
            return Step::next;
        }
        return end(lineEnd);
    }

    // Takes the operand just computed into the term.
    Step useoperand(int previous) {
        // An operand straight after an operand ends the expression unused.
        if (!takesoperand(previous)) return Step::ended;
        const bool product = top >= 0 && (stack[top] == '*' || stack[top] == '/');
        if (!product) {
            // The operand starts a term: the level's two arrays trade places instead
            // of the operand being copied (applymuldiv's copy), the frequency merged
            // as it merges it. Only observations 0..wsMaxObs-1 of a term are used.
            if (mergefrequency(termFrequency, operandFrequency) != 0) return stop(-1);
            std::swap(work.term, work.operand);
            termStarted = true;
            return Step::next;
        }
        startterm();
        if (applymuldiv(work.term, stack, top, work.operand, termFrequency, operandFrequency) != 0)
            return stop(-1);
        return Step::next;
    }

    // After the last token: the last term folded in (unless the expression stopped), the
    // frequency left for the caller and the text closed.
    void finish(bool stopped) {
        if (!stopped) {
            if (fold() != 0) {
                result = -1;
            } else {
                currentFrequency = static_cast<std::int16_t>(sumFrequency);
                if (text != nullptr) {
                    *text = '\0';
                    ++text;
                    *text = '\0';
                }
            }
        }
        if (!summed) clearsum();
    }
};

}  // namespace

bool rhsrefused() { return refused && nestingDepth > 0; }

int rhs(float* out, std::FILE* in, char*& text, std::size_t textRoom) {
    // Every parenthesis and every @function argument is one more level of this recursion;
    // past maxNesting levels the expression is refused instead of running out of stack.
    if (nestingDepth == 0) refused = false;
    if (nestingDepth >= maxNesting) {
        if (!refused) printout("\r\nExpression nested too deeply (more than %d levels).\r\n", maxNesting);
        refused = true;
        return -1;
    }
    NestingLevel nesting;
    TextBound bound(text, textRoom);
    fpcheck("before rhs", -1);

    Level level(out, in, text);
    level.finish(level.readexpression());
    if (fpcheck("in rhs", -1) == 27) level.result = 27;
    return level.result;
}
