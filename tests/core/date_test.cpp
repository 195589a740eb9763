/*
 * Exercises the JexDate calendar type and its free helpers through googletest. The areas covered
 * are parsing text and numbers into year, period, day and frequency, shifting and differencing,
 * comparing, changing frequency, indexing against wsStartDate, and printing. Tests on the DateTest
 * fixture run against a scripted platform and check every message the date code prints. They see
 * both completed lines and the line still pending. The fixture clears the pending line and resets
 * the date globals before and after each test, so a wsStartDate set in one test cannot reach
 * another. Frequency 13 is the daily form throughout, as the daily helper and the parsed day texts
 * show.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/date.h"
#include "core/printout.h"
#include "platform/scripted_platform.h"

namespace date_test {

namespace {

// Collects what the dates print (completed lines and the unfinished one).
class DateTest : public ::testing::Test {
protected:
    // Clearing first keeps text left pending by earlier code out of what this test sees.
    void SetUp() override {
        clearPendingLine();
        resetDateGlobals();
    }
    // Resetting again afterwards leaves the globals clean for tests outside the fixture, such as
    // the Calendar test, which never reset them.
    void TearDown() override {
        clearPendingLine();
        resetDateGlobals();
    }
    // Appending the pending line lets messages without a trailing newline, like the
    // unrecognized-period one, still be checked.
    std::string printed() const { return scripted.platform.text() + pendingLine(); }
    platform::ScopedScriptedPlatform scripted;
};

// Expected values in field order; day stays 0 for every non-daily case below.
struct Fields {
    int year, period, day, frequency;
};

// EXPECT rather than ASSERT, so all mismatched fields of one date are reported, each tagged with
// the case text.
void expectFields(const JexDate& d, Fields f, const std::string& what) {
    EXPECT_EQ(d.year, f.year) << what;
    EXPECT_EQ(d.period, f.period) << what;
    EXPECT_EQ(d.day, f.day) << what;
    EXPECT_EQ(d.frequency, f.frequency) << what;
}

// Builds a daily date directly rather than through parse, so impossible months such as 13 or 14
// can be made for the failure tests.
JexDate daily(int y, int m, int d) {
    return JexDate(static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m),
                   static_cast<std::uint8_t>(d), 13);
}

}  // namespace

// Covers the century rule: 1900 and 2100 are common years, while 2000 and 2400 are leap years.
TEST(Calendar, DaysInYearAndMonth) {
    struct Case { int year, days; } years[] = {
        {1900, 365}, {2000, 366}, {1996, 366}, {1995, 365}, {2100, 365}, {2400, 366}};
    for (auto c : years) EXPECT_EQ(daysinyear(c.year), c.days) << c.year;
    EXPECT_EQ(daysinmonth(1996, 2), 29);
    EXPECT_EQ(daysinmonth(1900, 2), 28);
    EXPECT_EQ(daysinmonth(2001, 4), 30);
    EXPECT_EQ(daysinmonth(2001, 12), 31);
}

TEST_F(DateTest, InvalidMonthPrinted) {
    // Each bad month returns -1 and prints its own line, so two calls give exactly two lines.
    EXPECT_EQ(daysinmonth(2001, 13), -1);
    EXPECT_EQ(daysinmonth(2001, 0), -1);
    EXPECT_EQ(printed(), "Invalid month 13.\nInvalid month 0.\n");
}

TEST_F(DateTest, ParseTable) {
    // Short years follow a window: below 25 adds 2000 ("24" gives 2024), 25 to 299 adds 1900
    // ("299" gives 2199), and 300 stays as written. After a dot, one digit is a quarter, except 5
    // and 6, which are halves 1 and 2. Three digits are a month. Two digits such as 45 fall back
    // to annual. A letter with no digits leaves period 0, trailing text after a day is ignored,
    // and empty text gives annual 2000.
    struct Case { const char* text; int result; Fields f; } cases[] = {
        {"1990q3", 0, {1990, 3, 0, 4}},
        {"1990.3", 0, {1990, 3, 0, 4}},
        {"1990m11", 0, {1990, 11, 0, 12}},
        {"1990.011", 0, {1990, 11, 0, 12}},
        {"1990m1", 0, {1990, 1, 0, 12}},
        {"1990M1", 0, {1990, 1, 0, 12}},
        {"95q1", 0, {1995, 1, 0, 4}},
        {"24", 0, {2024, 1, 0, 1}},
        {"25", 0, {1925, 1, 0, 1}},
        {"299", 0, {2199, 1, 0, 1}},
        {"300", 0, {300, 1, 0, 1}},
        {"1990", 0, {1990, 1, 0, 1}},
        {"1990s2", 0, {1990, 2, 0, 2}},
        {"1990.5", 0, {1990, 1, 0, 2}},
        {"1990.6", 0, {1990, 2, 0, 2}},
        {"1990.45", 0, {1990, 1, 0, 1}},
        {"1990.05", 0, {1990, 0, 0, 4}},
        {"1990.012", 0, {1990, 12, 0, 12}},
        {"1990.013", 0, {1990, 13, 0, 12}},
        {"2001m3d15", 0, {2001, 3, 15, 13}},
        {"2001m12d31", 0, {2001, 12, 31, 13}},
        {"2001m3d5xyz", 0, {2001, 3, 5, 13}},
        {"1990q", 0, {1990, 0, 0, 4}},
        {"1990m", 0, {1990, 0, 0, 12}},
        {"1990qx", 0, {1990, 0, 0, 4}},
        {"", 0, {2000, 1, 0, 1}},
        {"32767", 0, {32767, 1, 0, 1}},
        {"32767m12", 0, {32767, 12, 0, 12}},
    };
    // Each text goes through both parse and the text constructor, and the two must agree field for
    // field.
    for (const auto& c : cases) {
        JexDate d;
        EXPECT_EQ(d.parse(c.text), c.result) << c.text;
        expectFields(d, c.f, c.text);
        expectFields(JexDate(c.text), c.f, std::string("ctor ") + c.text);
    }
    // Even the odd results, period 0 or month 13, print nothing.
    EXPECT_EQ(printed(), "");
}

TEST_F(DateTest, ParseUnrecognizedPeriod) {
    JexDate d;
    // An unknown letter returns -1 but keeps the year already read, as annual period 1. The
    // message has no newline, so only the pending line shows it.
    EXPECT_EQ(d.parse("1990x1"), -1);
    EXPECT_EQ(printed(), "Unrecognized period indicator in x.");
    expectFields(d, {1990, 1, 0, 1}, "keeps the year as annual");
}

TEST_F(DateTest, YearsPastRangeRefused) {
    const char* texts[] = {"32768", "99999q1", "123456789012345678901234m3", "40000.3"};
    for (const char* t : texts) {
        clearPendingLine();
        // Starting from a valid quarterly date shows that a refused parse clears the frequency to
        // 0 rather than keeping the old value. wsIndex then reports -32000 for it.
        JexDate d("1990q1");
        EXPECT_EQ(d.parse(t), -1) << t;
        EXPECT_EQ(d.frequency, 0) << t;
        EXPECT_EQ(d.wsIndex(), -32000) << t;
    }
    JexDate f;
    // fromFloat keeps the same bound: 32768 fails while 32767 succeeds, and both huge and very
    // negative values are refused.
    EXPECT_EQ(f.fromFloat(32768.0f), -1);
    EXPECT_EQ(f.frequency, 0);
    EXPECT_EQ(f.fromFloat(1.0e20f), -1);
    EXPECT_EQ(f.fromFloat(-5000.0f), -1);
    EXPECT_EQ(JexDate(70000.2f).frequency, 0);
    EXPECT_NE(printed().find("out of range"), std::string::npos);
    EXPECT_EQ(f.fromFloat(32767.0f), 0);
    EXPECT_EQ(f.year, 32767);
}

// A date number read from text takes the float strtod's value rounds to, is refused by its
// text when no date holds it, and raises no overflow, underflow or invalid flag either way
// (the conversions 1e39 and 1e-40 would, and a flag put back after a conversion can be put
// back before it).
TEST_F(DateTest, DateNumberTextReadWithoutFlags) {
    // Divide-by-zero is checked as well, so all four fault flags must stay clear.
    constexpr int faults = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;
    const char* held[] = {"1990", "1990.3", "95.011", "2001.5", "32767", "0", "1e-999", "1e-40", "1.99e3"};
    for (const char* t : held) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const double want = std::strtod(t, nullptr);
        const float wantFloat = static_cast<float>(want);
        // strtod itself may have raised flags while computing the expected value, so they are
        // cleared again before the calls under test.
        std::feclearexcept(FE_ALL_EXCEPT);
        float f = -7;
        double d = -7;
        EXPECT_TRUE(readdatenumber(t, f)) << t;
        EXPECT_TRUE(readdatenumber(t, d)) << t;
        EXPECT_EQ(std::fetestexcept(faults), 0) << t;
        // Values below the smallest normal float, such as 1e-40 and 1e-999, are expected as
        // exactly 0 in the float reader rather than as a subnormal.
        EXPECT_EQ(f, std::fabs(wantFloat) < std::numeric_limits<float>::min() ? 0.0f : wantFloat) << t;
        EXPECT_EQ(d, want) << t;
    }
    EXPECT_EQ(printed(), "");
    // Some refused texts fit a float, like 1e8, 40000 and -3000, but no date holds them. Others,
    // like 1e39, lie beyond float entirely.
    const char* refused[] = {"1e999", "-1e999", "1e39", "1e20", "123456789012", "1e8", "40000", "32768", "-3000"};
    for (const char* t : refused) {
        clearPendingLine();
        // Clearing the captured lines each pass makes the message count below belong to this text
        // alone.
        scripted.platform.lines.clear();
        std::feclearexcept(FE_ALL_EXCEPT);
        float f = -7;
        double d = -7;
        EXPECT_FALSE(readdatenumber(t, f)) << t;
        EXPECT_FALSE(readdatenumber(t, d)) << t;
        // Passing true refuses silently: three refused calls produce only two copies of the
        // message.
        EXPECT_FALSE(readdatenumber(t, f, true)) << t;
        EXPECT_EQ(std::fetestexcept(faults), 0) << t;
        // A refused read leaves the destination untouched at -7.
        EXPECT_EQ(f, -7.0f) << t;
        EXPECT_EQ(d, -7.0) << t;
        const std::string said = std::string("Error:  date number ") + t + " is out of range.\n";
        EXPECT_EQ(printed(), said + said) << t;
    }
    // Kept as typed where nothing checks it: beyond float, infinite, with no flag.
    std::feclearexcept(FE_ALL_EXCEPT);
    // datenumberoftext applies no range check: 1e39 comes back as infinity, and text that is not a
    // number gives 0.
    EXPECT_EQ(datenumberoftext("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(datenumberoftext("-1e999"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(datenumberoftext("x"), 0.0f);
    EXPECT_EQ(std::fetestexcept(faults), 0);
}

// What the readers refuse is what a date cannot be made of, by the same rule.
TEST_F(DateTest, HoldsAgreesWithFromFloat) {
    const float numbers[] = {0.0f, 24.0f, 299.0f, -1.0f, -2000.0f, -2001.0f, 32767.0f, 32767.9f, 32768.0f, 1.0e9f,
                             2.0e9f, -1.0e9f, 1990.011f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    for (float x : numbers) {
        JexDate d;
        // holds must answer yes exactly when fromFloat returns 0, including for infinity and NaN.
        EXPECT_EQ(JexDate::holds(x), d.fromFloat(x) == 0) << x;
    }
}

TEST_F(DateTest, RefusedTextsNamedAsWritten) {
    JexDate d;
    // The year message quotes the year as typed, while a value past double range quotes the whole
    // date-number text.
    EXPECT_EQ(d.parse("12345678q1"), -1);
    EXPECT_EQ(d.parse("1e999.5"), -1);
    EXPECT_EQ(d.frequency, 0);
    EXPECT_EQ(printed(), "Error:  year 12345678 is out of range for a date.\n"
                         "Error:  date number 1e999.5 is out of range.\n");
}

TEST_F(DateTest, ArithmeticPastRangeRefused) {
    // Each shift would carry the year past 32767 or far below the held range, or uses INT_MAX or
    // INT_MIN as the count. Every one must give frequency 0, not a wrapped date.
    struct Case { JexDate d; int n; } cases[] = {
        {JexDate("32767"), 1},
        {JexDate("32767q4"), 1},
        {JexDate("32767m12"), 1},
        {JexDate("1990q1"), 2147483647},
        {JexDate("1990m1"), -2147483647 - 1},
        {JexDate("300"), -301},
        {daily(32767, 12, 31), 1},
        {daily(300, 1, 1), -400 * 366},
        {daily(1990, 1, 1), 2147483647},
    };
    for (const auto& c : cases) {
        JexDate r = c.d + c.n;
        EXPECT_EQ(r.frequency, 0) << c.d.printNew() << " + " << c.n;
    }
    // Subtracting INT_MIN, whose negation does not fit in an int, must fail the same way.
    EXPECT_EQ((JexDate("32767") - (-2147483647 - 1)).frequency, 0);
    EXPECT_NE(printed().find("out of range"), std::string::npos);
    // Right at the edge still works.
    expectFields(JexDate("32766q4") + 4, {32767, 4, 0, 4}, "edge");
    expectFields(daily(32767, 12, 30) + 1, {32767, 12, 31, 13}, "daily edge");
}

TEST_F(DateTest, FromFloatAndToFloat) {
    // No fraction means annual, .1 to .4 quarterly, .001 to .012 monthly, and .5 or .6 semiannual.
    // A short year such as 95 or 5 goes through the same window as text.
    struct Case { float x; Fields f; } cases[] = {
        {1990.0f, {1990, 1, 0, 1}}, {1990.1f, {1990, 1, 0, 4}},
        {1990.4f, {1990, 4, 0, 4}}, {1990.001f, {1990, 1, 0, 12}},
        {1990.012f, {1990, 12, 0, 12}}, {95.2f, {1995, 2, 0, 4}},
        {5.011f, {2005, 11, 0, 12}}, {1990.5f, {1990, 1, 0, 2}}, {1990.6f, {1990, 2, 0, 2}},
    };
    for (const auto& c : cases) expectFields(JexDate(c.x), c.f, std::to_string(c.x));
    EXPECT_FLOAT_EQ(JexDate("1990q3").toFloat(), 1990.3f);
    EXPECT_FLOAT_EQ(JexDate("1990m11").toFloat(), 1990.011f);
    EXPECT_FLOAT_EQ(JexDate("1990").toFloat(), 1990.0f);
    // Semiannual and daily dates have no number form in toFloat and give 0.
    EXPECT_FLOAT_EQ(JexDate("1990s2").toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(JexDate("2001m3d15").toFloat(), 0.0f);
    // Every quarter and month survives the round trip through its number.
    for (int y : {1900, 1990, 2024, 2099}) {
        for (int q = 1; q <= 4; ++q) {
            JexDate d(static_cast<std::int16_t>(y), static_cast<std::uint8_t>(q), 0, 4);
            // This relies on float spacing: near year 2099 adjacent floats are 2^-12, about
            // 0.00024, apart, fine enough to tell .011 from .012.
            EXPECT_TRUE(JexDate(d.toFloat()) == d) << y << "q" << q;
        }
        for (int m = 1; m <= 12; ++m) {
            JexDate d(static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m), 0, 12);
            EXPECT_TRUE(JexDate(d.toFloat()) == d) << y << "m" << m;
        }
    }
}

TEST_F(DateTest, SetAndSetMonth) {
    JexDate d;
    // With frequency 0, year 0 becomes 1900, while short years set with a frequency follow the
    // 2000 window, 5 giving 2005.
    EXPECT_EQ(d.set(0, 1, 0, 0), 0);
    expectFields(d, {1900, 1, 0, 0}, "set year 0 without frequency");
    d.set(5, 2, 0, 4);
    expectFields(d, {2005, 2, 0, 4}, "set short year with frequency");
    d.set(90, 2, 0, 4);
    expectFields(d, {1990, 2, 0, 4}, "set 90");
    // A month maps to the period holding it: month 7 is quarter 3 and half 2, month 6 is quarter 2
    // and half 1. A daily date takes day 1, and an annual date takes period 1.
    struct Case { int month, frequency; Fields f; } cases[] = {
        {7, 1, {1980, 1, 0, 1}},  {7, 12, {1980, 7, 0, 12}}, {7, 4, {1980, 3, 0, 4}},
        {6, 4, {1980, 2, 0, 4}},  {7, 2, {1980, 2, 0, 2}},   {6, 2, {1980, 1, 0, 2}},
        {7, 13, {1980, 7, 1, 13}},
    };
    for (const auto& c : cases) {
        d.setMonth(80, static_cast<std::int16_t>(c.month), c.frequency);
        expectFields(d, c.f, "setMonth " + std::to_string(c.frequency));
        expectFields(JexDate(1980, static_cast<std::int16_t>(c.month), c.frequency), c.f, "ctor");
    }
}

TEST_F(DateTest, Comparisons) {
    JexDate q1("1990q1"), q2("1990q2"), m1("1990m1"), m1b("1991m1"), a90("1990");
    // Ordering operators return int 1 or 0 rather than bool, so a third value, -1, can signal a
    // frequency mismatch.
    EXPECT_EQ(q1 < q2, 1);
    EXPECT_EQ(q2 < q1, 0);
    EXPECT_EQ(q1 <= q1, 1);
    EXPECT_EQ(q1 > q2, 0);
    EXPECT_EQ(q2 >= q1, 1);
    EXPECT_EQ(q1 < m1b, 1);
    EXPECT_EQ(JexDate("1989") < q1, 1);
    EXPECT_EQ(daily(2001, 3, 15) < daily(2001, 3, 16), 1);
    EXPECT_EQ(printed(), "");

    EXPECT_EQ(q1 < m1, -1);
    EXPECT_EQ(q1 <= m1, -1);
    EXPECT_EQ(q1 > m1, -1);
    EXPECT_EQ(printed(), "Dates of different frequencies cannot be compared.\n"
                         "Dates of different frequencies cannot be compared.\n"
                         "Dates of different frequencies cannot be compared.\n");
    // >= prints a differently worded message from the other three operators.
    EXPECT_EQ(q1 >= a90, -1);
    EXPECT_NE(printed().find("Two dates of different frequencies cannot be compared.\n"),
              std::string::npos);

    // Equality has no error value: dates of different frequencies are simply unequal.
    EXPECT_TRUE(JexDate("1990q3") == JexDate("1990.3"));
    EXPECT_FALSE(q1 == m1);
    EXPECT_FALSE(daily(2001, 3, 15) == daily(2001, 3, 16));
}

TEST_F(DateTest, Differences) {
    // Differences count periods of the shared frequency. 1992s1 - 1990s2 is 3 halves. 2001m3d15 -
    // 2001m1d1 is 31 + 28 + 14 = 73 days. 1992m1d1 - 1989m12d31 is 1 + 365 + 365 = 731.
    struct Case { const char* left; const char* right; int diff; } cases[] = {
        {"1991q1", "1990q4", 1},     {"1990m3", "1990m11", -8}, {"1995", "1990", 5},
        {"1990q1", "1990q1", 0},     {"1992s1", "1990s2", 3},   {"2001m3d15", "2001m1d1", 73},
        {"1992m1d1", "1989m12d31", 731}, {"1989m12d31", "1992m1d1", -731},
        {"2001m1d1", "2000m12d31", 1},   {"2000m3d1", "2000m2d28", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JexDate(c.left) - JexDate(c.right), c.diff) << c.left << " - " << c.right;
    }
    // A frequency mismatch yields -1 silently here, unlike the comparisons.
    EXPECT_EQ(JexDate("1990q1") - JexDate("1990m1"), -1);
    EXPECT_EQ(printed(), "");
}

TEST_F(DateTest, DailyDifferenceMatchesDayCounting) {
    // Walking day by day must agree with the difference at every step.
    JexDate start = daily(1995, 11, 20);
    JexDate d = start;
    // 1600 days from late 1995 crosses the leap days of 1996 and 2000.
    for (int i = 1; i <= 1600; ++i) {
        d = d + 1;
        ASSERT_EQ(d - start, i) << d.printNew();
        ASSERT_EQ(start - d, -i);
        // This is the int shift operator, not the date difference.
        ASSERT_TRUE((d - i) == start) << i;
    }
    expectFields(d, {2000, 4, 7, 13}, "1600 days after 20 Nov 1995");  // by a calendar library
}

TEST_F(DateTest, DayOfYear) {
    // 31 + 28 + 15 = 74 in 2001, and one more in leap 2000.
    EXPECT_EQ(JexDate("2001m3d15").dayOfYear(), 74);
    EXPECT_EQ(JexDate("2000m3d15").dayOfYear(), 75);
    EXPECT_EQ(daily(2001, 1, 1).dayOfYear(), 1);
    EXPECT_EQ(daily(2000, 12, 31).dayOfYear(), 366);
    EXPECT_EQ(daily(2000, 12, 31).daysToYearEnd(), 0);
    EXPECT_EQ(daily(2001, 1, 1).daysToYearEnd(), 364);
    EXPECT_EQ(printed(), "");
    // A non-daily date and a bad month both return -1, with messages worded differently from
    // daysinmonth's.
    EXPECT_EQ(JexDate("1990q1").dayOfYear(), -1);
    EXPECT_EQ(daily(2001, 13, 1).dayOfYear(), -1);
    EXPECT_EQ(printed(), "Not a daily date.\nMonth 13 invalid.\n");
}

TEST_F(DateTest, Shifting) {
    // 1990q1 - 5 steps back a year and a quarter to 1988q4. 2001m1d31 + 29 lands on March 1
    // because February 2001 has 28 days.
    struct Case { const char* from; int n; Fields f; } cases[] = {
        {"1990q1", -1, {1989, 4, 0, 4}},   {"1990q1", -5, {1988, 4, 0, 4}},
        {"1990q1", -4, {1989, 1, 0, 4}},   {"1990q1", 0, {1990, 1, 0, 4}},
        {"1990m12", 1, {1991, 1, 0, 12}},  {"1990m12", 25, {1993, 1, 0, 12}},
        {"1990m1", -12, {1989, 1, 0, 12}}, {"1990m1", -13, {1988, 12, 0, 12}},
        {"1990s2", 1, {1991, 1, 0, 2}},    {"1990s1", -1, {1989, 2, 0, 2}},
        {"1990", -3, {1987, 1, 0, 1}},     {"1990q4", 5, {1992, 1, 0, 4}},
        {"2001m1d31", 29, {2001, 3, 1, 13}}, {"2001m3d5", -10, {2001, 2, 23, 13}},
        {"2000m12d31", 1, {2001, 1, 1, 13}}, {"2001m1d1", -1, {2000, 12, 31, 13}},
        {"2000m2d28", 1, {2000, 2, 29, 13}}, {"1999m12d31", 366 + 365, {2001, 12, 31, 13}},
    };
    for (const auto& c : cases) {
        std::string what = std::string(c.from) + " + " + std::to_string(c.n);
        expectFields(JexDate(c.from) + c.n, c.f, what);
        // Subtracting -n must match adding n.
        expectFields(JexDate(c.from) - (-c.n), c.f, what + " via -");
    }
    EXPECT_EQ(printed(), "");
    // The difference undoes the shift at every frequency.
    for (const char* s : {"1990q3", "1990m7", "1990s2", "1990"}) {
        for (int n = -30; n <= 30; ++n) EXPECT_EQ((JexDate(s) + n) - JexDate(s), n) << s << n;
    }
}

TEST_F(DateTest, ShiftWithoutFrequency) {
    JexDate d;
    d.set(1990, 1, 0, 0);
    // Without a frequency the shift still moves the year, by 1 + 3 - 1 = 2... by period + n - 1 =
    // 1 + 3 - 1 = 3, from 1990 to 1993, after printing a report.
    JexDate r = d + 3;
    EXPECT_EQ(printed(), "\nError:  no frequency set in JexDate + routine.  Please report it, \n"
                         "and please check your results.\n");
    expectFields(r, {1993, 1, 0, 0}, "year moves by period + n - 1");
}

// Month 14 has no day count, so stepping forward through months must stop with frequency 0.
TEST_F(DateTest, DailyShiftWithBadMonthFails) {
    JexDate r = daily(2001, 14, 1) + 40;  // must not loop for ever
    EXPECT_EQ(r.frequency, 0);
    EXPECT_NE(printed().find("Invalid month 14."), std::string::npos);
}

TEST_F(DateTest, ToFrequency) {
    // To a finer frequency a date takes the first sub-period, so 1990s2 becomes q3 or m7. To a
    // coarser one it takes the containing period, so m6 becomes s1 and m7 becomes s2.
    struct Case { const char* from; int target; Fields f; } cases[] = {
        {"1990", 12, {1990, 1, 0, 12}},   {"1990", 4, {1990, 1, 0, 4}},
        {"1990s2", 4, {1990, 3, 0, 4}},   {"1990s2", 12, {1990, 7, 0, 12}},
        {"1990s1", 12, {1990, 1, 0, 12}}, {"1990s2", 1, {1990, 1, 0, 1}},
        {"1990q3", 2, {1990, 2, 0, 2}},   {"1990q2", 2, {1990, 1, 0, 2}},
        {"1990q4", 12, {1990, 10, 0, 12}}, {"1990q2", 12, {1990, 4, 0, 12}},
        {"1990q3", 1, {1990, 1, 0, 1}},   {"1990m6", 2, {1990, 1, 0, 2}},
        {"1990m7", 2, {1990, 2, 0, 2}},   {"1990m3", 4, {1990, 1, 0, 4}},
        {"1990m4", 4, {1990, 2, 0, 4}},   {"1990m9", 4, {1990, 3, 0, 4}},
        {"1990m10", 4, {1990, 4, 0, 4}},  {"1990m11", 12, {1990, 11, 0, 12}},
        {"2001m11d15", 4, {2001, 4, 0, 4}}, {"2001m11d15", 12, {2001, 11, 0, 12}},
    };
    for (const auto& c : cases) {
        expectFields(JexDate(c.from).toFrequency(c.target), c.f,
                     std::string(c.from) + " to " + std::to_string(c.target));
    }
    EXPECT_EQ(printed(), "");
    // An unsupported target such as 3 leaves the date unchanged and prints an error.
    expectFields(JexDate("1990q3").toFrequency(3), {1990, 3, 0, 4}, "bad target");
    EXPECT_EQ(printed(), "Error:  illegal target frequency\n");
}

TEST_F(DateTest, WorkspaceIndex) {
    wsStartDate = daily(1980, 7, 1);
    // Each date is counted in its own frequency from the period holding the start: 1981q1 is 2
    // quarters after 1980q3. 1981m7d1 is 365 days on, since the 1980 leap day precedes July.
    struct Case { const char* date; int index; } cases[] = {
        {"1980m7", 0},  {"1980q3", 0},  {"1980", 0},    {"1980s2", 0},   {"1981m7", 12},
        {"1980m6", -1}, {"1980q2", -1}, {"1979", -1},   {"1981q1", 2},   {"1980m7d1", 0},
        {"1980m8d1", 31}, {"1980m6d30", -1}, {"1981m7d1", 365},
    };
    for (const auto& c : cases) EXPECT_EQ(JexDate(c.date).wsIndex(), c.index) << c.date;
    EXPECT_EQ(JexDate().wsIndex(), -32000);
    EXPECT_EQ(printed(), "");
    JexDate odd(1990, 1, 0, 7);
    // Frequency 7 is not handled, so the result is -1 and the message names the frequency.
    EXPECT_EQ(odd.wsIndex(), -1);
    EXPECT_EQ(printed(), "Bad frequency in date 7.\n");

    wsStartDate = daily(1965, 1, 1);
    // From 1965m1d1, 1990q3 is 25 years and 2 quarters on: 25 * 4 + 2 = 102.
    EXPECT_EQ(JexDate("1990q3").wsIndex(), 25 * 4 + 2);
    EXPECT_EQ(JexDate("1990m11").wsIndex(), 25 * 12 + 10);
    resetDateGlobals();
    EXPECT_EQ(wsStartDate.frequency, 0);
    EXPECT_EQ(wsStartDate.year, 0);
}

TEST_F(DateTest, PrintTexts) {
    // Style '4' prints the full year and '2' the last two digits. Style '3' prints year minus 1900
    // padded to three, so 2005 gives 105. An unknown style prints like '4', and year 300 is padded
    // to four places.
    struct Case { const char* date; char style; const char* text; } cases[] = {
        {"1995q2", '4', "1995.2"},  {"1995m11", '4', "1995.011"}, {"1995", '4', "1995"},
        {"1995", '2', "95"},        {"2005", '2', "05"},          {"1995", '3', " 95"},
        {"2005", '3', "105"},       {"2005q1", '2', "05.1"},      {"1995m1", '3', " 95.001"},
        {"1995q2", 'x', "1995.2"},  {"1990s1", '4', "1990.5"},    {"1990s2", '4', "1990.6"},
        {"2001m3d15", '4', "2001m3d15"}, {"300", '4', " 300"},
    };
    for (const auto& c : cases) {
        char buffer[10];
        JexDate d(c.date);
        EXPECT_STREQ(d.print(buffer, c.style), c.text) << c.date << c.style;
        EXPECT_EQ(d.printNew(c.style), c.text);
    }
    // Texts printed as numbers read back as the same date.
    for (const char* s : {"1995q2", "1995m11", "1990s2", "1990", "2001m3d15"}) {
        // Printed texts must parse back to the same date, semiannual and daily included.
        EXPECT_TRUE(JexDate(JexDate(s).printNew().c_str()) == JexDate(s)) << s;
    }
}

TEST_F(DateTest, PrintIsBounded) {
    // The longest texts are cut to the buffer and stay terminated.
    char small[6];
    std::string canary = "ZZZZ";
    // Four bytes beyond the ten given to print hold a canary that must survive.
    char guarded[10 + 4];
    std::memcpy(guarded + 10, canary.data(), 4);
    JexDate longDaily = daily(32767, 12, 31);
    // With size 10, the eleven characters of 32767m12d31 are cut to nine plus the terminator.
    longDaily.print(guarded, 10, '4');
    EXPECT_EQ(std::string(guarded), "32767m12d");
    EXPECT_EQ(std::string(guarded + 10, 4), canary);
    // No size is passed, yet the text stops at five characters for the six-byte array.
    EXPECT_STREQ(JexDate("32767m12").print(small), "32767");
    EXPECT_EQ(longDaily.printNew(), "32767m12d31");
    JexDate d(1990, 1, 0, 1);
    d.year = -32768;  // a damaged year still prints within bounds
    // The damaged year prints as -32768 - 1900 = -34668 with no two-digit cut.
    EXPECT_EQ(d.printNew('2'), "-34668");
}

}  // namespace date_test
