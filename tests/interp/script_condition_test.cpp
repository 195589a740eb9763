// The condition language of the if command, read straight from the input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/printout.h"
#include "interp/ifcondition.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/scripted_platform.h"

namespace script_condition_test {

namespace {

// Each test starts from a reset interpreter, an empty pending output line and no script arguments,
// so NARGS reads 0 unless a test sets the arguments itself.
class ConditionTest : public ::testing::Test {
protected:
    // The scripted platform lives as long as the test. Everything the commands print lands in it,
    // and output() reads it back.
    platform::ScopedScriptedPlatform screen;
    void SetUp() override {
        resetinterpstate();
        clearPendingLine();
        scriptArgCount = 0;
    }
    // The state is reset again on the way out so flags a test left set do not reach the next test.
    void TearDown() override { resetinterpstate(); }

    // Evaluates the condition text that follows an opening parenthesis; `rest` receives
    // the next token after it.
    double eval(const std::string& text, int* stop = nullptr, std::string* rest = nullptr) {
        // The typed line becomes the reader's input, and ifcondition reads from it because it is
        // given no file. The text therefore starts just after the '(' and must end with its
        // matching ')'.
        settypedline(text);
        int s = 0;
        // ifcondition writes its stop code through s: 0 on a normal end, or the abort character it
        // met while skipping (see AbortWhileSkippingAfterOrIsNotTrue).
        double v = ifcondition(nullptr, s);
        if (stop) *stop = s;
        if (rest) {
            char buf[tokenSize];
            // A token class of 'f' means the typed line is used up. It is reported as "<eol>" so a
            // test can tell an exact end from leftover text.
            int c = gettoken(buf, nullptr, 0, sizeof buf);
            *rest = c == 'f' ? std::string("<eol>") : std::string(buf);
        }
        return v;
    }
    // The pending line is appended because a message that has not yet ended with a newline is not
    // among the finished lines.
    std::string output() { return screen.platform.text() + pendingLine(); }
};

// Operators apply strictly left to right. For example, 2 + 3 * 2 becomes (2 + 3) * 2 = 10, and 8 /
// 2 / 2 becomes 4 / 2 = 2. "-(2 + 1) < -2" compares -3 with -2.
TEST_F(ConditionTest, ValuesOfConditions) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2 + 3 * 2 == 10)", 1},  // left to right, no precedence
        {"2 + 3 * 2 == 8)", 0},
        {"5 - 3 == 2)", 1},
        {"8 / 2 / 2 == 2)", 1},
        {"5)", 5},
        {"0)", 0},
        {"1.5 * 2)", 3},
        {"!0)", 1},
        {"!(3))", 0},
        {"-(2 + 1) < -2)", 1},
        {"-4 < -3)", 1},
        {"(1 + 1) * 3 == 6)", 1},
        {"1 < 2)", 1},
        {"2 <= 2)", 1},
        {"3 >= 4)", 0},
        {"3 > 2)", 1},
        {"3 != 3)", 0},
        {"5 != )", 1},  // a non-number after != counts as different
        {"5 != abc)", 1},
        {"abc == abc)", 1},
        {"abc < abd)", 1},
        {"\"a b\" == \"a b\")", 1},
        {"abc != \"abc\")", 0},
        {"b > a)", 1},
        {"1 < 2 || 2 >= 1)", 1},
        {"1 == 2 || 2 == 2)", 1},
        {"1 == 2 || 2 == 3)", 0},
        {"1 == 1 && 2 == 2)", 1},
        {"1 == 1 && 2 == 3)", 0},
        {"1 || 0)", 1},
        {"0 || 0)", 0},
        {"0 && 1)", 0},
        {"1 == 1 || x == y)", 1},   // right side skipped
        {"1 == 2 && x == y)", 0},   // right side skipped
        {"1 == 1 || (x == ) ( ))", 1},  // skipped character by character
        {"1 < !0)", 0},  // 1 < 1
        {"1 == 1 && (2 == 2 || 0))", 1},
        {"strlen(hello) == 5)", 1},
        {"strlen(\"a b c\") == 5)", 1},
        {"isnum(12))", 1},
        {"isnum(1.5))", 0},
        {"isnum(abc))", 0},
        {"mod(7, 3) == 1)", 1},
        {"mod(7.5, 2) == 1.5)", 1},
        {"mod(7, 0) == 0)", 0},  // the remainder by zero is not a number
        {"mod(7, 0) != 0)", 1},
        {"strcmp(abc, abc) == 0)", 1},
        {"strcmp(abc, abd) < 0)", 1},
        {"strcmpi(ABC, abc) == 0)", 1},
        {"strncmp(abcx, abcy, 3) == 0)", 1},
        {"strncmp(abcx, abcy, 4) == 0)", 0},
        {"strncmpi(ABcx, abCy, 3) == 0)", 1},
    };
    // The pending line is cleared for each case so the output shown on a failure belongs to that
    // case alone.
    for (const Case& c : cases) {
        clearPendingLine();
        // The stop code starts at -99 so a case fails if ifcondition leaves it unwritten.
        int stop = -99;
        std::string rest;
        EXPECT_DOUBLE_EQ(eval(c.text, &stop, &rest), c.value) << c.text << "\n" << output();
        EXPECT_EQ(stop, 0) << c.text;
        // Even when the right side of || or && is skipped, the reader must stop exactly after the
        // closing parenthesis and leave nothing behind.
        EXPECT_EQ(rest, "<eol>") << c.text << ": the condition must end at its parenthesis";
    }
}

// NARGS reads scriptArgCount, which countscriptargs takes from the vector scriptArgs points to. A
// null pointer counts as 0.
TEST_F(ConditionTest, NargsCountsScriptArguments) {
    std::vector<std::string> args = {"a", "b"};
    scriptArgs = &args;
    countscriptargs();
    EXPECT_EQ(scriptArgCount, 2);
    EXPECT_DOUBLE_EQ(eval("NARGS > 1)"), 1);
    EXPECT_DOUBLE_EQ(eval("NARGS == 3)"), 0);
    // The pointer is cleared before the local vector goes out of scope.
    scriptArgs = nullptr;
    countscriptargs();
    EXPECT_EQ(scriptArgCount, 0);
}

// Dividing by zero yields 0 rather than failing, so "4 / 0 == 0" is true. The message is still
// printed.
TEST_F(ConditionTest, DivideByZeroGivesZeroWithAMessage) {
    EXPECT_DOUBLE_EQ(eval("4 / 0 == 0)"), 1);
    EXPECT_NE(output().find("Divide-by-zero error in \"if\" command."), std::string::npos);
}

// Each malformed condition returns ifErrorValue and still leaves a stop code of 0. An error is
// therefore told apart from an abort by the value, not by the stop code.
TEST_F(ConditionTest, ErrorsGiveTheErrorValueAndTheirMessage) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"abc 5)", "Error:  in \"if\" command, strings only may be compared with ==, !=, <, <=, >=, or >."},
        {"abc == 5)", "Error:  in \"if\" command, second argument must be a string."},
        {"abc =< abc)", "Error:  in \"if\" command, an error in handling strings."},
        {"1 + abc)", "Error:  invalid comparison in the \"if\" command."},
        {"1 ; 2)", "Error:  invalid comparison in the \"if\" command."},
        {"!abc)", "Error:  a \"!\" must be followed by a number or a \"(\" in the \"if\" command ."},
        {"-abc)", "Error:  a \"-\" must be followed by a number or a \"(\" in the \"if\" command ."},
        {"1 < x)", "Error:  In the \"if\" command condition."},
        {"1 == x)", "Error:  invalid argument in the \"if\" command."},
        {"-3 == -3)", "Error:  invalid argument in the \"if\" command."},
        {"1 = 2)", "Error:  the \"if\" command condition \"=\" was not understood."},
        {"1 |= 2)", "Error:  In the \"if\" command condition."},
        {"1 < 2 5)", "Error:  the \"if\" command arguments must be followed by a \")\" or with another argument."},
        {"1 < 2 |x)", "Error:  In the \"if\" command condition, the condition is not understood."},
        {"1 < 2 |&)", "Error:  In the \"if\" command condition."},
        {"strlen hello)", "Error:  in \"if(strlen())\" command, opening '(' is missing."},
        {"strlen(5))", "Error:  in \"if(strlen())\" command, argument must be a string."},
        {"strlen(a b)", "Error:  in \"if(strlen())\" command, closing ')' is missing."},
        {"strcmp(a b))", "Error:  in \"if(strcmp())\" command, strings must be separated with a commma."},
        {"strcmp(5, b))", "Error:  in \"if(strcmp())\" command, first argument must be a string."},
        {"strncmp(a, b, x))", "Error:  in \"if(strncmp())\" command, last argument must be a number."},
        {"strncmpi(a, b, 101))", "Error:  in \"if(strncmpi())\" command, last argument \"101\" is invalid."},
        {"isnum(,))", "Error:  in \"if(isnum())\" command, first argument must be a number or a string."},
        {"mod(7 3))", "Error:  in \"if(mod())\" command, arguments must be separated with a commma."},
    };
    for (const Case& c : cases) {
        // The finished lines are cleared so a message left over from an earlier case cannot
        // satisfy this case's search.
        screen.platform.lines.clear();
        clearPendingLine();
        int stop = -99;
        EXPECT_EQ(eval(c.text, &stop), ifErrorValue) << c.text;
        EXPECT_EQ(stop, 0) << c.text;
        EXPECT_NE(output().find(c.message), std::string::npos) << c.text << "\n" << output();
    }
}

// An error inside a parenthesised operand fails the whole condition. This holds whether the error
// sits on the right of a false ||, as in 1 == 2 || ..., or on the left, before the || is reached.
TEST_F(ConditionTest, NestedErrorFailsTheWholeCondition) {
    EXPECT_EQ(eval("1 == 2 || (1 + x))"), ifErrorValue);
    EXPECT_EQ(eval("(1 + x) || 1)"), ifErrorValue);
}

TEST_F(ConditionTest, AbortWhileSkippingAfterOrIsNotTrue) {
    // An Escape (27) or Ctrl-R (18) character met while the rest of the condition is
    // skipped ends the condition: 27 is passed up, 18 fails; neither counts as true.
    int stop = 0;
    // The \x1b byte is an Escape inside the parenthesis that is skipped because the left side is
    // already true.
    EXPECT_EQ(eval("1 == 1 || (2 == \x1b 3)", &stop), ifErrorValue);
    EXPECT_EQ(stop, 27);
    EXPECT_EQ(eval("1 == 1 || (2 == \x12 3)", &stop), ifErrorValue);
    EXPECT_EQ(stop, 18);
    // The same skip over a clean rest gives true.
    EXPECT_DOUBLE_EQ(eval("1 == 1 || (2 == 3))", &stop), 1);
    EXPECT_EQ(stop, 0);
}

TEST_F(ConditionTest, EvalNumberNeverOverflowsTheTokenBuffer) {
    // The functions write their numbers into the token buffer; a tiny buffer must hold a
    // terminated, shortened text rather than overflow.
    char small[8] = "mod";
    // Called with the word "mod" and class 'a', ifeval reads the parenthesised arguments from the
    // typed line. The remainder 123456789 mod 1000000000 is 123456789, nine digits, which cannot
    // fit with its terminator in the 8-byte buffer.
    settypedline("(123456789, 1000000000)");
    int c = ifeval(small, sizeof small, 'a', nullptr);
    // A class of 'n' tells the caller the buffer now holds a number's text.
    EXPECT_EQ(c, 'n');
    EXPECT_LT(std::strlen(small), sizeof small);
}

}  // namespace

}  // namespace script_condition_test
