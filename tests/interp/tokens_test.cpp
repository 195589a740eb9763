// Token-level readers (numbers, integers, statements, lines) and the name helpers.
#include <cstring>

#include "core/missing.h"
#include "interp/tokens.h"
#include "tests/interp/reader_fixture.h"

namespace tokens_test {

class TokensTest : public ReaderFixture {};

// readnumber skips tokens that are not numbers, and a lone "-" before a number makes it negative.
// For example, "abc - 5" gives -5, "?" gives MISSING, and "2.5E2" gives 250.
TEST_F(TokensTest, ReadNumberSkipsOtherTokensAndTakesTheSign) {
    typed("abc - 5");
    EXPECT_DOUBLE_EQ(readnumber(nullptr), -5);
    typed("5");
    EXPECT_DOUBLE_EQ(readnumber(nullptr), 5);
    typed("?");
    // The MISSING case is compared at float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(readnumber(nullptr)), MISSING);
    typed("2.5E2 x");
    EXPECT_DOUBLE_EQ(readnumber(nullptr), 250);
}

// With a file, the search goes past the word-only first line and finds "- 1.5" on the second.
TEST_F(TokensTest, ReadNumberGoesOnIntoTheNextLinesOfAFile) {
    std::FILE* f = script("words only\nmore - 1.5\n");
    EXPECT_DOUBLE_EQ(readnumber(f), -1.5);
}

// When the input holds no number, readnumber returns 0 and writes the "End of File on input "
// message. readinteger on a typed line likewise returns 0.
TEST_F(TokensTest, EndOfInputGivesZeroWithAMessage) {
    std::FILE* f = script("no number here\n");
    EXPECT_DOUBLE_EQ(readnumber(f), 0);
    EXPECT_NE(results().find("End of File on input "), std::string::npos);
    typed("nothing");
    EXPECT_EQ(readinteger(nullptr), 0);
}

// The value is cut toward zero, so 7.9 gives 7, and the sign token still applies.
TEST_F(TokensTest, ReadIntegerTruncates) {
    typed("7.9");
    EXPECT_EQ(readinteger(nullptr), 7);
    typed("x - 12");
    EXPECT_EQ(readinteger(nullptr), -12);
}

// The return tells the kind of token: 'n' stores the number in v, and 'a' marks a word.
TEST_F(TokensTest, ReadSignedFloat) {
    float v = 0;
    typed("- 2.5");
    EXPECT_EQ(readsignedfloat(nullptr, v), 'n');
    EXPECT_FLOAT_EQ(v, -2.5f);
    typed("word");
    EXPECT_EQ(readsignedfloat(nullptr, v), 'a');
}

// In a script, a trailing "+" or "," carries the statement onto the next line, so the next token
// read is "next". A typed line is not continued, and the token after it is 'e'.
TEST_F(TokensTest, SkipStatementFollowsContinuationLinesOnlyInScripts) {
    std::FILE* f = script("a = b +\nc + d\nnext\n");
    EXPECT_EQ(skipstatement(f), 'f');
    char buf[tokenSize];
    EXPECT_EQ(gettoken(buf, f, 0, tokenSize), 'a');
    EXPECT_STREQ(buf, "next");

    f = script("a = b ,\nc ,\nd\nnext\n");
    EXPECT_EQ(skipstatement(f), 'f');
    EXPECT_EQ(gettoken(buf, f, 0, tokenSize), 'a');
    EXPECT_STREQ(buf, "next");

    typed("a = b +");
    EXPECT_EQ(skipstatement(nullptr), 'f');
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'e');
}

// skipline leaves "%9" unexpanded, so no box is made and percentMode is 1. It returns 0 for each
// line it consumes and -1 at the end of the file.
TEST_F(TokensTest, SkipLineReadsWithoutExpansion) {
    std::FILE* f = script("rest %9 of line\nnext\n");
    EXPECT_EQ(skipline(f), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(percentMode, 1);
    char buf[tokenSize];
    EXPECT_EQ(gettoken(buf, f, 0, tokenSize), 'a');
    EXPECT_STREQ(buf, "next");
    EXPECT_EQ(skipline(f), 0);
    EXPECT_EQ(skipline(f), -1);
}

// Each call returns the place just past the copied terminator. So "ab", "" and "cde" pack into 3 +
// 1 + 4 = 8 bytes.
TEST(NameHelpers, StrcpyEndPacksTexts) {
    char store[32];
    char* p = strcpyend(store, "ab");
    p = strcpyend(p, "");
    p = strcpyend(p, "cde");
    EXPECT_EQ(p - store, 8);
    EXPECT_EQ(std::memcmp(store, "ab\0\0cde\0", 8), 0);
}

// A number of 0 appends nothing.
TEST(NameHelpers, NameWithNumber) {
    char out[32];
    namewithnumber(out, "x", 12);
    EXPECT_STREQ(out, "x12");
    namewithnumber(out, "x", 0);
    EXPECT_STREQ(out, "x");
}

// splitdigits returns the trailing digits as a number and leaves the stem before them. With no
// digits it returns 1, and with all digits the stem is empty.
TEST(NameHelpers, SplitDigits) {
    char stem[32];
    EXPECT_EQ(splitdigits("abc", stem), 1);
    EXPECT_STREQ(stem, "abc");
    EXPECT_EQ(splitdigits("a1b22", stem), 22);
    EXPECT_STREQ(stem, "a1b");
    EXPECT_EQ(splitdigits("x12", stem), 12);
    EXPECT_STREQ(stem, "x");
    EXPECT_EQ(splitdigits("123", stem), 123);
    EXPECT_STREQ(stem, "");
}

// A dot splits the two numbers: "name1.3" sets second to 1 and returns 3, while "name.3" sets it
// to -1. Without a dot, second is left unchanged.
TEST(NameHelpers, SplitNameNumbers) {
    char stem[32];
    short second = 99;
    EXPECT_EQ(splitnamenumbers("name12", stem, second), 12);
    EXPECT_STREQ(stem, "name");
    EXPECT_EQ(second, 99);
    EXPECT_EQ(splitnamenumbers("name1.3", stem, second), 3);
    EXPECT_STREQ(stem, "name");
    EXPECT_EQ(second, 1);
    EXPECT_EQ(splitnamenumbers("name.3", stem, second), 3);
    EXPECT_STREQ(stem, "name");
    EXPECT_EQ(second, -1);
    second = 5;
    EXPECT_EQ(splitnamenumbers("plain", stem, second), 0);
    EXPECT_STREQ(stem, "plain");
    EXPECT_EQ(second, 5);
}

// Trailing blanks and tabs are removed, and a text of blanks only becomes empty.
TEST(NameHelpers, TrimBlanks) {
    char a[] = "ab \t ";
    trimblanks(a);
    EXPECT_STREQ(a, "ab");
    char b[] = "  \t";
    trimblanks(b);
    EXPECT_STREQ(b, "");
}

TEST(NameHelpers, WildMatch) {
    struct Case {
        const char* name;
        const char* pattern;
        int expected;
    };
    // In the table, "*" stands for any run and "^" for one character, and matching is
    // case-sensitive. An empty pattern matches, and "g**" and "g*^" give -1.
    const Case cases[] = {{"gdp", "g*", 1},   {"gdp", "g^p", 1},    {"gdp", "*p", 1},
                          {"gdp", "g**", -1}, {"gdp", "g*^", -1},   {"gdp", "gd", 0},
                          {"banana", "*a", 0}, {"", "x", 0},       {"gdp", "", 1},
                          {"gdp", "gdp", 1},  {"gdp", "gdpx", 0},   {"gd", "g^^", 0},
                          {"GDP", "gdp", 0},  {"gdp95", "g*9^", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(wildmatch(c.name, c.pattern), c.expected) << c.name << " vs " << c.pattern;
}

}  // namespace tokens_test
