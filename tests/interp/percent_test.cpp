// %-expansion: script arguments, integer expressions over 32-bit integers (a number outside
// their range is an error), %%, the quiet mode and the refusal of %-function names.
#include <climits>

#include "interp/percent.h"
#include "tests/interp/reader_fixture.h"

namespace percent_test {

class PercentTest : public ReaderFixture {
protected:
    // Expand every %-sequence of a text the way the reader does: at each '%', expand and
    // go on after the first character of the expansion. Returns the text, or "<status N>".
    std::string expandall(std::string text) {
        std::size_t pos = 0;
        while ((pos = text.find('%', pos)) != std::string::npos) {
            std::string result;
            int st = expandpercent(result, text, pos);
            if (st != 0) return "<status " + std::to_string(st) + ">";
            if (!result.empty()) ++pos;
        }
        return text;
    }
};

struct ExpandCase {
    const char* text;
    const char* expected;
};

class IntExpressionTest : public PercentTest, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(IntExpressionTest, Evaluates) {
    EXPECT_EQ(expandall(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntExpressionTest,
    ::testing::Values(ExpandCase{"%{2+3*4}\n", "14\n"}, ExpandCase{"%{-5}\n", "-5\n"},
                      ExpandCase{"%{8/0}\n", "0\n"}, ExpandCase{"%{ (2 + 3) * 2 }\n", "10\n"},
                      ExpandCase{"%{1-2-3}\n", "-4\n"}, ExpandCase{"%{7/2}\n", "3\n"},
                      ExpandCase{"%{-7/2}\n", "-3\n"}, ExpandCase{"%{(1+2)*3}\n", "9\n"},
                      ExpandCase{"%{3.7*2}\n", "6\n"}, ExpandCase{"%{abc}\n", "abc\n"},
                      ExpandCase{"x%{3 4}y\n", "x3}y\n"},
                      ExpandCase{"%{2147483646+1}\n", "2147483647\n"},
                      ExpandCase{"%{0-2147483647-1}\n", "-2147483648\n"},
                      ExpandCase{"%{46340*46340}\n", "2147395600\n"},
                      ExpandCase{"%{2147483647}\n", "2147483647\n"},
                      ExpandCase{"%{(1+2)}0\n", "30\n"}));

TEST_F(PercentTest, ArithmeticKnowsTheIntegerRange) {
    // Every sum, difference, product and quotient of the samples, computed independently in
    // 64 bits: inside the range the value, outside it a refusal.
    const int samples[] = {0, 1, -1, 7, -13, 46341, 65536, INT_MAX, INT_MIN, INT_MAX - 5};
    for (int a : samples)
        for (int b : samples) {
            const long long exact[] = {static_cast<long long>(a) + b, static_cast<long long>(a) - b,
                                       static_cast<long long>(a) * b,
                                       b == 0 ? 0 : static_cast<long long>(a) / b};
            const char ops[] = {'+', '-', '*', '/'};
            for (int k = 0; k < 4; ++k) {
                int out = 12345;
                const bool inRange = exact[k] >= INT_MIN && exact[k] <= INT_MAX;
                EXPECT_EQ(intarith(ops[k], a, b, out), inRange) << a << ops[k] << b;
                if (inRange) {
                    EXPECT_EQ(out, exact[k]) << a << ops[k] << b;
                }
            }
        }
}

struct OutOfRangeCase {
    const char* text;
    const char* expression;  // as the message names it
    const char* number;      // the number too large to read, when one is
};

class IntRangeTest : public PercentTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(IntRangeTest, IsAnErrorNamingTheExpression) {
    const std::string message = std::string("\nError:  ") + GetParam().expression +
                                (GetParam().number ? std::string(": the number ") + GetParam().number + " lies"
                                                   : std::string(": a number")) +
                                " outside the integer range -2147483648 to 2147483647.\n";
    std::string text = GetParam().text;
    std::size_t pos = 0;
    std::string result;
    EXPECT_EQ(expandpercent(result, text, pos), 18);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(results(), message);
    // Quiet: said all the same, and the sequence stays as text.
    percentMode = 2;
    EXPECT_EQ(expandpercent(result, text, pos), 0);
    EXPECT_EQ(result, "%");
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(results(), message + message);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntRangeTest,
    ::testing::Values(OutOfRangeCase{"%{2147483647+1}\n", "%{2147483647+1}", nullptr},
                      OutOfRangeCase{"%{99999999999}\n", "%{99999999999}", "99999999999"},
                      OutOfRangeCase{"%{99999999999*99999999999} x\n", "%{99999999999*99999999999}", "99999999999"},
                      OutOfRangeCase{"%{0-2147483647-2}\n", "%{0-2147483647-2}", nullptr},
                      OutOfRangeCase{"%{65536*65536}\n", "%{65536*65536}", nullptr},
                      OutOfRangeCase{"%{(0-2147483647-1)/(0-1)}\n", "%{(0-2147483647-1)/(0-1)}", nullptr},
                      OutOfRangeCase{"%{2*(3+2147483647)}\n", "%{2*(3+2147483647)}", nullptr},
                      OutOfRangeCase{"%{1+2147483648-5}\n", "%{1+2147483648-5}", "2147483648"}));

TEST_F(PercentTest, FailingExpressionsLeaveTheTextAndSayWhyOnce) {
    // Neither an expression nor a single word (an e with no digit after it is no exponent):
    // said in both modes, as the expression's other faults are, the text left as it was. A
    // sequence inside it that fails fails it too, and the two are said once, by the outer.
    struct Case {
        const char* text;
        const char* named;
    } cases[] = {{"%{abc def}\n", "%{abc def}"},
                 {"%{1e}\n", "%{1e}"},
                 {"%{(1x)+2} y\n", "%{(1x)+2}"},
                 {"%{%{1e}+1}\n", "%{%{1e}+1}"}};
    for (const Case& c : cases)
        for (int mode : {1, 2}) {
            percentMode = mode;
            const std::string before = results();
            std::string text = c.text;
            std::size_t pos = 0;
            std::string result;
            EXPECT_EQ(expandpercent(result, text, pos), -1) << c.text << mode;
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(pos, 0u);
            EXPECT_EQ(results().substr(before.size()),
                      std::string("\nError:  ") + c.named +
                          " cannot be read: the braces hold an integer expression (numbers, + - * / and "
                          "parentheses) or a single word.\n")
                << c.text << mode;
        }
    // Two operators in a row say only that.
    percentMode = 1;
    const std::string before = results();
    std::string text = "%{2*-3}\n";
    std::size_t pos = 0;
    std::string result;
    EXPECT_EQ(expandpercent(result, text, pos), -1);
    EXPECT_EQ(results().substr(before.size()), "\r\nBad syntax in expression.\n");
}

TEST_F(PercentTest, BracesNestedAroundWordsStopAtTheLimitOfTheWork) {
    // Each level is read as an expression and then again as a word: the work doubles at every
    // level, and stops at its limit with that error alone.
    std::string text;
    for (int i = 0; i < 24; ++i) text += "%{";
    text += "y z";
    text += std::string(24, '}') + "\n";
    std::size_t pos = 0;
    std::string result;
    EXPECT_NE(expandpercent(result, text, pos), 0);
    EXPECT_EQ(results(), "\nError:  %-sequences too intricate to expand (more than 200000 steps).\n");
}

TEST_F(PercentTest, UnclosedBraceIsAnErrorOfItsOwn) {
    std::string text = "%{1+2\n";
    std::size_t pos = 0;
    std::string result;
    EXPECT_EQ(expandpercent(result, text, pos), 18);
    EXPECT_NE(results().find("Error:  \"%{\" without its closing brace \"}\"."), std::string::npos);
    percentMode = 2;
    EXPECT_EQ(expandpercent(result, text, pos), 0);
    EXPECT_EQ(result, "%");
    EXPECT_EQ(text, "%{1+2\n");
}

TEST_F(PercentTest, ArgumentsAndMissingArguments) {
    setArgs({"x", "y"});
    EXPECT_EQ(expandall("a%1b%2\n"), "axby\n");
    EXPECT_EQ(expandall("%{%1}0\n"), "x0\n");
    EXPECT_EQ(expandall("100%%\n"), "100%\n");

    // %12 with two arguments: the box; OK gives -1, Cancel 27.
    EXPECT_EQ(expandall("%12\n"), "<status -1>");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("[Error] You either called an add file that required an argument "
                               "(like %1), and you\r\n",
                               0),
              0u);
    answers().push_back("cancel");
    EXPECT_EQ(expandall("line 100%\n"), "<status 27>");
    EXPECT_EQ(expandall("%0\n"), "<status -1>");

    percentMode = 2;
    EXPECT_EQ(expandall("%12 and 100%\n"), "%12 and 100%\n");
    EXPECT_EQ(boxes().size(), 3u);
}

TEST_F(PercentTest, AnArgumentStartingWithPercentIsDeliveredAsItStands) {
    setArgs({"%2", "two"});
    std::string text = "%1\n";
    std::size_t pos = 0;
    std::string result;
    EXPECT_EQ(expandpercent(result, text, pos), 0);
    EXPECT_EQ(result, "%2");
    EXPECT_EQ(text, "%2\n");
    EXPECT_EQ(pos, 0u);
}

TEST_F(PercentTest, EmptyArgumentLeavesNothing) {
    setArgs({""});
    EXPECT_EQ(expandall("a%1b\n"), "ab\n");
}

TEST_F(PercentTest, UnknownFunctionNamesAreRefusedAsInvalidKeywords) {
    std::string text = "%nosuchname(\"ab\") x\n";
    std::size_t pos = 0;
    std::string result;
    EXPECT_EQ(expandpercent(result, text, pos), -1);
    EXPECT_EQ(results(), "\nError:  invalid keyword \"%nosuchname\".\n");
    EXPECT_EQ(text, "%nosuchname(\"ab\") x\n");
    EXPECT_EQ(pos, 0u);

    // Quiet mode: the name goes without a message, the rest stays.
    percentMode = 2;
    EXPECT_EQ(expandpercent(result, text, pos), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(text, "(\"ab\") x\n");
    EXPECT_EQ(results(), "\nError:  invalid keyword \"%nosuchname\".\n");
}

TEST_F(PercentTest, ReaderStopsAtAFailedExpansion) {
    setArgs({"x"});
    typed("one %7 two");
    char buf[tokenSize];
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'a');
    // OK in the missing-argument box: the reader stops, as on Cancel; it is no end of input.
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), -1);
    typed("one %7 two");
    answers().push_back("cancel");
    gettoken(buf, nullptr, 0, tokenSize);
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), -1);
}

TEST_F(PercentTest, SelfExpandingTextStopsWithAnErrorInsteadOfNestingForever) {
    const std::string message = "Error:  %-sequences nested too deeply (more than 100 levels).";
    // An argument that expands into itself inside a word, and one that opens groups
    // without end: each fails once with the error (status 18 stops the reading).
    const std::vector<std::string> arguments = {"a%{%1}", std::string(120, '(') + "%1"};
    for (const std::string& argument : arguments) {
        setArgs({argument});
        clearPendingLine();
        std::string before = results();
        std::string text = "%{%1}\n";
        std::size_t pos = 0;
        std::string result;
        EXPECT_EQ(expandpercent(result, text, pos), 18) << argument;
        std::string printed = results().substr(before.size());
        EXPECT_NE(printed.find(message), std::string::npos) << argument;
        EXPECT_EQ(printed.find(message), printed.rfind(message)) << "printed more than once";
    }
    // The limit is per expansion: ordinary nesting works afterwards.
    setArgs({"2"});
    EXPECT_EQ(expandall("%{(%1+1)*%{%1*%1}}\n"), "12\n");
}

TEST_F(PercentTest, TextThatKeepsGrowingInsideAnExpressionStopsAtTheLineLimit) {
    // Each turn of the expression reads "1+" and meets %1 again: the text grows without
    // end unless the expansion stops at the line buffer's size.
    setArgs({"1+%1"});
    std::string text = "%{1+%1}\n";
    std::size_t pos = 0;
    std::string result;
    EXPECT_EQ(expandpercent(result, text, pos), 18);
    EXPECT_NE(results().find("Error:  line too long after %-expansion (the limit is 2999 "
                             "characters)."),
              std::string::npos);
    // The same inside a word read by the text tokenizer.
    setArgs({"a%1"});
    text = "%{x%1}\n";
    pos = 0;
    EXPECT_EQ(expandpercent(result, text, pos), 18);
}

}  // namespace percent_test
