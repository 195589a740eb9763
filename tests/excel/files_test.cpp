// The workbook files: what our writer puts into an .xlsx file comes back through our reader
// (values, formulas, number formats, fonts, alignments, fills, borders, widths, heights,
// merges, panes), openpyxl agrees, and files openpyxl writes read as it wrote them. The
// writer holds a workbook's cells or streams its sheets row by row; both give the same file
// content, and a workbook of more sheets than the process may open files is still written.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "excel/numformat.h"
#include "excel/workbook_files.h"
#include "tests/excel/excel_fixture.h"

namespace files_test {

namespace {

using exceltest::ExcelTest;
using exceltest::python;
using namespace xlmodel;

// Each case gives a width, what storedwidth puts into the file for it, and what widthfromstored
// reads back from that stored value; the back width is the plainest one the writer would store the
// same way.
TEST(XlsxWidths, WriterPaddingAndReaderInverse) {
        // The plainest width that is stored alike comes back: 8.43 is stored as 8.4 is.
    struct Case { double width, stored, back; };
    // For 8.43 the stored value is 9.140625, and widthfromstored gives 8.4, the shorter width that
    // also stores as 9.140625.
    const Case cases[] = {{12.5, 13.28515625, 12.5}, {8.43, 9.140625, 8.4}, {10, 10.7109375, 10},
                          {0.5, 0.85546875, 0.5}, {20.1, 20.85546875, 20.1}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(storedwidth(c.width), c.stored) << c.width;
        EXPECT_DOUBLE_EQ(widthfromstored(c.stored), c.back) << c.width;
    }
    // Any stored width reads as a width that the writer stores alike.
    for (double w = 1; w < 60; w += 0.37) EXPECT_DOUBLE_EQ(storedwidth(widthfromstored(storedwidth(w))), storedwidth(w));
}

// isDateFormat must find a date code outside quotes and escapes: the d in "\"day\" 0" is quoted
// and the one in "\\d0" follows a backslash. A bracket such as [Red] is no date, while a [$-F800]
// locale prefix before real date codes still is.
TEST(NumberFormats, DateFormatsAndDisplayTexts) {
    struct DateCase { const char* format; bool date; };
    const DateCase dates[] = {{"General", false}, {"0.00", false},      {"m/d/yyyy", true},
                              {"mmm-yy", true},   {"\"day\" 0", false}, {"[Red]0.0", false},
                              {"\\d0", false},    {"hh:mm", true},      {"@", false},
                              {"[$-F800]dddd, mmmm dd, yyyy", true},    {"0.00E+00", false}};
    for (const DateCase& d : dates) EXPECT_EQ(isDateFormat(d.format), d.date) << d.format;
    // displaytext rounds and groups: -1234.5 under #,##0 rounds away from zero to -1,235, and
    // -0.001 under 0.00 rounds to zero and shows no minus sign.
    struct Shown { double x; const char* format; const char* text; };
    const Shown shown[] = {{1.5, "0.00", "1.50"},         {1234567.891, "#,##0.00", "1,234,567.89"},
                           {-1234.5, "#,##0", "-1,235"},   {0.125, "0.0%", "12.5%"},
                           {0.5, "0%", "50%"},             {2.25, "General", "2.25"},
                           {2.25, "@", "2.25"},            {1e20, "General", "1E+20"},
                           {32964, "mmm-yy", "Apr-90"},    {32964, "m/d/yyyy", "4/1/1990"},
                           {1.5, "$#,##0", "1.5"},         {-0.001, "0.00", "0.00"},
                           {100000, "General", "100000"}};
    for (const Shown& s : shown) EXPECT_EQ(displaytext(s.x, s.format), s.text) << s.x << " " << s.format;
    // Serial 0 is 1899-12-30, so 32964 counts the days from then to 1990-04-01.
    EXPECT_EQ(dateserial(1899, 12, 30), 0);
    EXPECT_EQ(dateserial(1990, 4, 1), 32964);
    int y, m, d;
    // serialdate drops the fraction of the day: 32964.75, which is 18:00 on that day, still gives
    // 1990, 4, 1, packed by the check as 19900401.
    serialdate(32964.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19900401);
    double serial;
    std::string format;
    // A typed m/d/yyyy text gives a serial and the format it was typed in. 2/29/2000 is a real
    // leap day, and 2/29/1900 is refused because 1900 is no leap year. A month of 13 and a text of
    // four parts are refused too.
    EXPECT_TRUE(typeddate("2/29/2000", serial, format));
    EXPECT_EQ(format, "m/d/yyyy");
    EXPECT_FALSE(typeddate("2/29/1900", serial, format));
    EXPECT_FALSE(typeddate("13/1990", serial, format));
    EXPECT_FALSE(typeddate("1/2/3/4", serial, format));
    // numbertext writes 0.1 with no trailing digits and -3 with no decimal point.
    EXPECT_EQ(numbertext(0.1), "0.1");
    EXPECT_EQ(numbertext(-3), "-3");
}

// A General cell in a text file: at most 15 significant digits, a single-precision value
// (a series' observation written into a cell) with the digits it needs, so that the missing
// value is -1E-06 and 1.1 is not 1.10000002384186; whole numbers as they are.
TEST(NumberFormats, GeneralTextsHaveAtMostFifteenDigits) {
    // static_cast<double>(1.1f) is 1.100000023841858..., yet it must write as 1.1. 16777217.0f is
    // already 16777216 as a float, since 2^24 + 1 has no float form.
    struct Case { double x; const char* text; };
    const Case cases[] = {
        {static_cast<double>(-0.000001f), "-1E-06"},   {static_cast<double>(1.1f), "1.1"},
        {static_cast<double>(0.1f), "0.1"},            {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},                {2.0 / 3, "0.666666666666667"},
        {123456792, "123456792"},                      {static_cast<double>(16777217.0f), "16777216"},
        {123456789.123, "123456789.123"},              {1e15, "1E+15"},
        {999999999999999, "999999999999999"},          {-2.5e-7, "-2.5E-07"},
        {0.00001, "0.00001"},                          {0.000001234, "1.234E-06"},
        {0, "0"},                                      {-3, "-3"},
        {1e20, "1E+20"},                               {1.5e-300, "1.5E-300"},
    };
    // Doubles keep up to 15 significant digits, so 1/3 gives 0.333333333333333. 999999999999999
    // has 15 digits and stays whole, while 1e15 has 16 and turns to 1E+15. 0.00001 stays plain,
    // but 0.000001234 goes to scientific form.
    for (const Case& c : cases) EXPECT_EQ(generaltext(c.x), c.text) << c.x;
}

// Mmm-yy, as a CSV save writes a date of that format, is a date again when it is read.
TEST(NumberFormats, MonthAndTwoDigitYearTextsAreDates) {
    // Each case holds the text, whether it is a date, the year and month it gives, and what
    // displaytext shows for it under mmm-yy.
    struct Case { const char* text; bool date; int year, month; const char* shown; };
    // Two-digit years split at 30: 29 gives 2029, 30 gives 1930 and 00 gives 2000. Month names
    // match in any case and show back in title case. A one-digit year, a space instead of the
    // dash, an unknown month, a four-digit year and a trailing letter are refused.
    const Case cases[] = {{"Jan-90", true, 1990, 1, "Jan-90"}, {"dec-29", true, 2029, 12, "Dec-29"},
                          {"MAR-30", true, 1930, 3, "Mar-30"}, {"Apr-00", true, 2000, 4, "Apr-00"},
                          {"Jan-9", false, 0, 0, ""},          {"Jun 90", false, 0, 0, ""},
                          {"Foo-90", false, 0, 0, ""},         {"Jan-1990", false, 0, 0, ""},
                          {"Jan-9x", false, 0, 0, ""}};
    for (const Case& c : cases) {
        double serial = 0;
        std::string format;
        // ASSERT stops the test at a wrong answer, before the serial and format are checked for a
        // text that should have been refused.
        ASSERT_EQ(typeddate(c.text, serial, format), c.date) << c.text;
        if (!c.date) continue;
        EXPECT_EQ(format, "mmm-yy") << c.text;
        // The day is always the first of the month, so Jan-90 is dateserial(1990, 1, 1).
        EXPECT_EQ(serial, dateserial(c.year, c.month, 1)) << c.text;
        EXPECT_EQ(displaytext(serial, format), c.shown) << c.text;
    }
}

// Sheet names meet without regard to letter case in any script; bytes that are no UTF-8
// stay as they are (and so meet only themselves).
TEST(SheetNames, CaseIsFoldedInEveryScript) {
    struct Case { const char* a; const char* b; bool same; };
    // The capital sharp s folds to ß, but ß does not expand to ss, so Straße meets STRAẞE and not
    // STRASSE. Accents are kept, so Ü differs from U. A byte that is not UTF-8, such as a lone
    // \xc3 or \xff, equals only itself, while ASCII letters next to it still fold.
    const Case cases[] = {
        {"Ünï cödé", "ünï CÖDÉ", true},  {"ÆØÅ", "æøå", true},           {"Σίσυφος", "ΣΊΣΥΦΟΣ", true},
        {"Москва", "МОСКВА", true},      {"Straße", "STRAẞE", true},      {"Straße", "STRASSE", false},
        {"Data", "DATA", true},          {"Ü", "U", false},               {"\xc3", "\xc3", true},
        {"a\xff", "A\xff", true},        {"a\xff", "A\xfe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(casefolded(c.a) == casefolded(c.b), c.same) << c.a << " / " << c.b;
    // Lookup in the workbook uses the same folding. findSheet finds the sheet under its upper-case
    // name, and a second sheet given a name that differs only in case throws ServerError.
    Workbook book("b");
    Worksheet& s = book.addSheet(nullptr, false);
    s.setName("Ünï cödé");
    EXPECT_EQ(book.findSheet("ÜNÏ CÖDÉ"), &s);
    EXPECT_THROW(book.addSheet(nullptr, false).setName("ünï CÖDÉ"), ServerError);
}

// yyyy-mm-dd, as our text files write a date, is a date again when it is read, whatever its
// century; a date cell of a format without a time is written so, any other number as its
// format shows it.
TEST(NumberFormats, IsoDatesAreWrittenToTextFilesAndReadBack) {
    struct Read { const char* text; bool date; int year, month, day; };
    // 1900-02-29 is refused as no leap day, and 1899-12-31 is refused too. So are a month of 13, a
    // one-digit month, a stray letter, a text with no dashes and one with slashes.
    const Read reads[] = {{"2030-01-01", true, 2030, 1, 1},  {"1927-07-01", true, 1927, 7, 1},
                          {"2000-02-29", true, 2000, 2, 29}, {"9999-12-31", true, 9999, 12, 31},
                          {"1900-02-29", false, 0, 0, 0},    {"1899-12-31", false, 0, 0, 0},
                          {"2030-13-01", false, 0, 0, 0},    {"2030-1-01", false, 0, 0, 0},
                          {"2030-01-1x", false, 0, 0, 0},    {"20300101", false, 0, 0, 0},
                          {"2030/01/01", false, 0, 0, 0}};
    for (const Read& r : reads) {
        double serial = 0;
        std::string format;
        ASSERT_EQ(typeddate(r.text, serial, format), r.date) << r.text;
        if (!r.date) continue;
        EXPECT_EQ(format, "yyyy-mm-dd") << r.text;
        EXPECT_EQ(serial, dateserial(r.year, r.month, r.day)) << r.text;
        // A date that has been read writes back unchanged: displaytext and textfiletext both give
        // the same text under yyyy-mm-dd.
        EXPECT_EQ(displaytext(serial, format), r.text) << r.text;
        EXPECT_EQ(textfiletext(serial, format), r.text) << r.text;
    }
    struct Written { double x; const char* format; const char* text; };
    // A date whose format shows no time writes as yyyy-mm-dd under any date format, including
    // mmm-yy, m/d/yyyy, d-mmm-yy and a [$-409] prefix, so the century of 1927 is kept.
    const double d2030 = dateserial(2030, 1, 1), d1927 = dateserial(1927, 4, 15);
    // Times round to the second. 59.6 s after noon writes 12:01:00. 0.2 s before midnight carries
    // into the next day and writes 2030-01-02 alone. 40 s writes as the day alone under h:mm but
    // as 00:00:40 under h:mm:ss. AM/PM formats still write 24-hour times: 0.75 gives 18:00.
    const Written written[] = {
        {d2030, "mmm-yy", "2030-01-01"},          {d1927, "mmm-yy", "1927-04-15"},
        {d1927, "m/d/yyyy", "1927-04-15"},        {d2030, "d-mmm-yy", "2030-01-01"},
        {d2030, "[$-409]yyyy", "2030-01-01"},     {d2030 + 0.5, "m/d/yyyy", "2030-01-01"},
        {d2030 + 0.5, "m/d/yyyy h:mm", "2030-01-01 12:00"},
        {d2030 + 0.5, "yyyy-mm-dd hh:mm:ss", "2030-01-01 12:00:00"},
        {d2030 + 0.75, "m/d/yyyy h:mm AM/PM", "2030-01-01 18:00"},
        {d2030 + 0.5 + 59.6 / 86400, "m/d/yyyy h:mm:ss", "2030-01-01 12:01:00"},
        {d2030 + 1 - 0.2 / 86400, "d-mmm-yy h:mm:ss", "2030-01-02"},
        {d2030, "yyyy-mm-dd hh:mm", "2030-01-01"},  {d2030 + 40.0 / 86400, "m/d/yyyy h:mm", "2030-01-01"},
        {d2030 + 40.0 / 86400, "m/d/yyyy h:mm:ss", "2030-01-01 00:00:40"}, {d2030, "hh:mm", "2030-01-01"},
        {0.75, "h:mm", "18:00"},                  {0.75, "h:mm:ss AM/PM", "18:00:00"},
        {1.5, "[h]:mm:ss", "36:00:00"},           {1.5, "[mm]:ss", "2160:00"},
        {d2030 + 0.25, "mm:ss", "2030-01-01 06:00:00"}, {d2030 + 0.25, "h:mm", "2030-01-01 06:00"},
        {1.5, "h:mm", "1.5"},                     {0.5, "m/d/yyyy h:mm", "0.5"},
        {d2030, "General", "47484"},              {d2030, "0.00", "47484.00"},
        {1, "mmm-yy", "Dec-99"},                  {dateserial(10000, 1, 1), "d-mmm-yy", "2958466"},
    };
    // 1.5 under h:mm writes 1.5, while d2030 + 0.25 under the same h:mm writes 2030-01-01 06:00.
    // Elapsed codes give 36:00:00 and 2160:00 for 1.5. A date format on 0.5 and a non-date format
    // write the number. Serial 1 shows as Dec-99 under mmm-yy, and year 10000 writes its plain
    // serial 2958466.
    for (const Written& w : written) EXPECT_EQ(textfiletext(w.x, w.format), w.text) << w.x << " " << w.format;
    // A day and its time, and a time alone, as they are written: read back as written.
    struct Timed { const char* text; double serial; const char* format; };
    // Texts with a time read back with the format their parts imply: a day with hh:mm or hh:mm:ss,
    // a time alone as hh:mm or hh:mm:ss, and 36 hours as [h]:mm:ss with serial 1.5.
    const Timed timed[] = {{"2030-01-01 12:00", d2030 + 0.5, "yyyy-mm-dd hh:mm"},
                           {"2030-01-01 06:00:30", d2030 + 0.25 + 30.0 / 86400, "yyyy-mm-dd hh:mm:ss"},
                           {"18:00", 0.75, "hh:mm"},
                           {"06:00:30", 0.25 + 30.0 / 86400, "hh:mm:ss"},
                           {"36:00:00", 1.5, "[h]:mm:ss"}};
    for (const Timed& t : timed) {
        double serial = 0;
        std::string format;
        ASSERT_TRUE(typeddate(t.text, serial, format)) << t.text;
        // NEAR, because seconds added as fractions of 86400 need not match the reader's own sum to
        // the last bit.
        EXPECT_NEAR(serial, t.serial, 1e-9) << t.text;
        EXPECT_EQ(format, t.format) << t.text;
        EXPECT_EQ(textfiletext(serial, format), t.text) << t.text;
    }
    // Refused: hour 24 and minute 60 are out of range, each part needs two digits, the day and
    // time meet at one space rather than a T, and a trailing colon, leading colon, three one-digit
    // parts, an AM/PM suffix or day 32 all fail.
    for (const char* text : {"2030-01-01 24:00", "2030-01-01 12:60", "2030-01-01 12:00:0", "2030-01-01T12:00",
                             "12:5", "12:30:", ":30", "1:2:3", "12:30 PM", "2030-01-32 12:00"}) {
        double serial = 0;
        std::string format;
        EXPECT_FALSE(typeddate(text, serial, format)) << text;
    }
    // showsTime passes over bracketed colour and locale prefixes, but takes a bracketed elapsed
    // code such as [mm]. A quoted word and an escaped \s show no time.
    EXPECT_TRUE(showsTime("[Red]hh:mm"));
    EXPECT_TRUE(showsTime("[mm]"));
    EXPECT_FALSE(showsTime("\"hours\" 0 \\s"));
    EXPECT_FALSE(showsTime("[Red][$-409]d-mmm-yyyy"));
}

// A field written as a number, plain or with commas between groups of three digits before
// its point, is that number, quoted or not; any other quoted text stays a text.
TEST(TextFiles, NumbersQuotedOrGroupedAreNumbers) {
    // Each field is the whole line of a tab-separated file, so its commas are never separators and
    // only the number reader sees them.
    struct Case { const char* field; Kind kind; double number; };
    // The first group of a grouped number holds one to three digits and each later group exactly
    // three, so 1,2, 12,3456, 1234,567, ,123 and 1,,234 stay text, as does an exponent after
    // groups. A quoted 1e3, a quoted leading space and 1,234. with a trailing point are numbers.
    // Unquoted TRUE is a boolean of 1; quoted "TRUE" stays text.
    const Case cases[] = {
        {"7,178.1", Kind::number, 7178.1},        {"\"7,178.1\"", Kind::number, 7178.1},
        {"\"-1,234\"", Kind::number, -1234},      {"1,234,567.25", Kind::number, 1234567.25},
        {"+1,000", Kind::number, 1000},            {"\"1,234.\"", Kind::number, 1234},
        {"\"1\"", Kind::number, 1},                {"\" 2.5\"", Kind::number, 2.5},
        {"\"1e3\"", Kind::number, 1000},           {"\"1,2\"", Kind::text, 0},
        {"\"Jan 1, 1990\"", Kind::text, 0},        {"12,3456", Kind::text, 0},
        {"1234,567", Kind::text, 0},               {",123", Kind::text, 0},
        {"1,,234", Kind::text, 0},                 {"1,234.5.6", Kind::text, 0},
        {"1,234e5", Kind::text, 0},                {"\"-\"", Kind::text, 0},
        {"\"TRUE\"", Kind::text, 0},               {"TRUE", Kind::boolean, 1},
    };
    for (const Case& c : cases) {
        std::string warning;
        std::unique_ptr<Workbook> book = readtextbytes(std::string(c.field) + "\n", "t.txt", '\t', warning);
        const Value v = book->sheet(1).value(1, 1);
        EXPECT_EQ(v.kind, c.kind) << c.field;
        // The number of a text Value is not compared.
        if (c.kind != Kind::text) {
            EXPECT_EQ(v.number, c.number) << c.field;
        }
    }
}

// A CSV save writes a date cell as yyyy-mm-dd, which keeps its century, and a General cell
// with at most 15 digits, as a spreadsheet writes it; xl open reads both back as they were.
TEST_F(ExcelTest, ACsvSaveOfDatesAndTheMissingValueReadsBackAsItWasWritten) {
    newBook();
    const float dates[] = {1990, 1991};
    const float values[] = {1.1f, -0.000001f};
    // Column A takes the two years down from A1 with frequency 1, as dates. Column B takes the
    // floats with frequency 0, as plain numbers.
    ASSERT_EQ(x.WriteNumberArray("A", 1, 'd', 2, dates, 1), 0);
    ASSERT_EQ(x.WriteNumberArray("B", 1, 'd', 2, values, 0), 0);
    ASSERT_EQ(x.saveAs("w.csv", "CSV", 2), 0);
    // The file as bytes: CRLF line ends, dates as yyyy-mm-dd, and -0.000001f written with the few
    // digits a float needs.
    EXPECT_EQ(exceltest::readFile(dir + "/w.csv"), "1990-01-01,1.10\r\n1991-01-01,-1E-06\r\n");
    std::string warning;
    std::unique_ptr<Workbook> back = readworkbookfile(dir + "/w.csv", warning);
    const Worksheet& s = back->sheet(1);
    for (int row : {1, 2}) {
        EXPECT_EQ(s.value(row, 1).kind, Kind::date) << row;
        EXPECT_EQ(s.value(row, 1).number, dateserial(1989 + row, 1, 1)) << row;
    }
    // The comparison is done as floats, because the double read from -1E-06 is not the widened
    // float, but it rounds to the same float.
    EXPECT_EQ(static_cast<float>(s.value(2, 2).number), -0.000001f);
}

// LibreOffice, opening our CSV as it opens any (its default import, headless), finds date
// cells with the dates written, in their own century: annual dates before 1930 and after
// 2029, and quarters, halves and months by their first day.
TEST_F(ExcelTest, LibreOfficeReadsTheDatesOfOurCsvAsDates) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
    newBook();
    struct Run { float first; int count; int frequency; };
    // The date numbers of the first periods, each run to the right in a row of its own;
    // quarters and halves are passed as their first months, as xl write passes them.
    const Run runs[] = {{1927, 8, 1}, {2026, 8, 1}, {2029.007f, 4, 4}, {2029.007f, 3, 2}, {2029.011f, 4, 12}};
    int row = 1;
    for (const Run& r : runs) {
        std::vector<float> dates;
        JexDate d(r.first);
        // Periods per year become months between dates: 12 for annual runs, otherwise 12 /
        // frequency, which is 3 for quarters, 6 for halves and 1 for months.
        const int step = r.frequency == 1 ? 12 : 12 / r.frequency;
        for (int k = 0; k < r.count; ++k) {
            // For the quarterly run starting at period 7 of 2029, k = 2 gives 7 - 1 + 6 = 12. That
            // makes the year 2029 + 1 and the month 12 % 12 + 1 = 1, so the date is 2030-01-01, as
            // the expected list has it.
            JexDate m(static_cast<std::int16_t>(d.year + (d.period - 1 + k * step) / 12),
                      static_cast<std::uint8_t>((d.period - 1 + k * step) % 12 + 1), 1, 12);
            // Annual runs pass the bare year as the date number; other runs pass the float form of
            // the month's JexDate.
            dates.push_back(r.frequency == 1 ? static_cast<float>(m.year) : m.toFloat());
        }
        ASSERT_EQ(x.WriteNumberArray("A", row++, 'r', r.count, dates.data(), r.frequency), 0);
    }
    ASSERT_EQ(x.saveAs("dates.csv", "CSV", 2), 0);
    // LibreOffice gets a profile of its own in the test directory, so a user's profile or a
    // running instance does not change the import. The fods output is flat XML that can be
    // searched as text.
    const std::string profile = dir + "/lo-profile";
    const std::string command = "soffice -env:UserInstallation=file://" + profile +
                                " --headless --convert-to fods --outdir lo-out dates.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string fods = exceltest::readFile("lo-out/dates.fods");
    ASSERT_FALSE(fods.empty()) << "LibreOffice did not convert the file";
    std::vector<std::string> found;
    const std::string key = "office:date-value=\"";
    // Each date-value attribute starts with a yyyy-mm-dd day. Its ten characters are collected in
    // file order, which follows the rows and columns of the runs.
    for (std::size_t at = fods.find(key); at != std::string::npos; at = fods.find(key, at + 1))
        found.push_back(fods.substr(at + key.size(), 10));
    const std::vector<std::string> expected = {
        "1927-01-01", "1928-01-01", "1929-01-01", "1930-01-01", "1931-01-01", "1932-01-01", "1933-01-01",
        "1934-01-01", "2026-01-01", "2027-01-01", "2028-01-01", "2029-01-01", "2030-01-01", "2031-01-01",
        "2032-01-01", "2033-01-01", "2029-07-01", "2029-10-01", "2030-01-01", "2030-04-01", "2029-07-01",
        "2030-01-01", "2030-07-01", "2029-11-01", "2029-12-01", "2030-01-01", "2030-02-01"};
    EXPECT_EQ(found, expected);
    // A cell read as text would carry a string value type, so its absence means no cell was read
    // as text.
    EXPECT_EQ(fods.find("office:value-type=\"string\""), std::string::npos) << "a date was read as text";
}

// A date cell whose format shows a time, at midnight (as xl write writes dates), goes into a
// CSV as the day alone, which LibreOffice's default import takes as a date, as it takes a
// format with seconds and one that shows only the time.
TEST_F(ExcelTest, LibreOfficeReadsOurTimeFormattedDatesAsDates) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
    newBook();
    const char* formats[] = {"yyyy-mm-dd hh:mm", "m/d/yyyy h:mm:ss AM/PM", "hh:mm"};
    for (int c = 0; c < 3; ++c) {
        // Three years go into A1:C1, each at midnight and each under one of the formats above.
        sheet().setValue(1, c + 1, Value::num(dateserial(1995 + c, 4, 1)));
        // The cell's style is copied and its format changed. The copy is interned into the
        // workbook's style table, and the cell takes the index that comes back.
        Style dated = sheet().style(1, c + 1);
        dated.numberFormat = formats[c];
        sheet().setStyleIndex(1, c + 1, x.workbook()->styles.intern(dated));
    }
    ASSERT_EQ(x.saveAs("timed.csv", "CSV", 2), 0);
    // All three write the day alone because the time is midnight, even under hh:mm, which shows no
    // day.
    EXPECT_EQ(exceltest::readFile("timed.csv"), "1995-04-01,1996-04-01,1997-04-01\r\n");
    const std::string profile = dir + "/lo-profile";
    const std::string command = "soffice -env:UserInstallation=file://" + profile +
                                " --headless --convert-to fods --outdir lo-out timed.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string fods = exceltest::readFile("lo-out/timed.fods");
    ASSERT_FALSE(fods.empty()) << "LibreOffice did not convert the file";
    for (const char* day : {"1995-04-01", "1996-04-01", "1997-04-01"})
        EXPECT_NE(fods.find(std::string("office:date-value=\"") + day + "\""), std::string::npos) << day;
    EXPECT_EQ(fods.find("office:value-type=\"string\""), std::string::npos) << "a date was read as text";
}

TEST_F(ExcelTest, OurFilesReadBackAsWritten) {
    newBook();
    Worksheet& s = sheet();
    // Row 1 holds one value of each kind: a number, a text with XML-special characters, a boolean,
    // an error and a month/year text.
    s.setValue(1, 1, Value::num(3.25));
    s.setValue(1, 2, Value::str("text <&> \"quoted\""));
    s.setValue(1, 3, Value::boolean(true));
    s.setValue(1, 4, Value::error("#N/A"));
    // The loop below compares kinds, and the read-back cell must be a date of format mmm-yy, so
    // this text is held as a date in the original too.
    s.setValue(1, 5, Value::str("3/1991"));
    s.setValue(2, 1, Value::num(1));
    s.setValue(2, 2, Value::num(2));
    s.setFormula(2, 3, "=A2+B2");
    s.setValue(2, 3, Value::num(3));
    s.setFormula(2, 3, "=A2+B2");
    // Row 256 and the cell at row 65536, column 256 sit at the far edges that the comparison loop
    // visits.
    s.setValue(256, 1, Value::num(-1));
    s.setValue(65536, 256, Value::str("corner"));
    // One font object carries italic, underline, typeface, size, colour, alignment and number
    // format, and formatCell applies all of them to A1.
    JexFont f;
    f.setItalic(1);
    f.setUnderline("_");
    f.setTypeface("Times New Roman");
    f.setSize(9);
    f.setColorRGB(0, 128, 255);
    f.setHorizontal("justify");
    f.setVertical("top");
    f.makeFormat("number", 3);
    ASSERT_EQ(x.formatCell("A", 1, "A", 1, f), 0);
    ASSERT_EQ(x.setFormat("B", 1, "B", 1, "1", 'w'), 0);
    ASSERT_EQ(x.setFormatBackground("B", 1, "B", 1, "12632256", 'c'), 0);
    // A diagonal border goes on C1 and a double top border across D1:E1.
    XLBorderSetting diag;
    diag.position = "diagonalup";
    diag.lineStyle = "dash";
    diag.weight = "medium";
    diag.colour = 65280;
    ASSERT_EQ(x.CellBorder("C", 1, "C", 1, diag), 0);
    XLBorderSetting top;
    top.position = "top";
    top.lineStyle = "double";
    ASSERT_EQ(x.CellBorder("D", 1, "E", 1, top), 0);
    // Layout: a width for column 2, a height for row 3, a merge of rows 4 to 5 by columns 1 to 3,
    // and panes freezing one row and two columns.
    s.columnWidths[2] = 12.5;
    s.rowHeights[3] = 30;
    s.merges.push_back({4, 1, 5, 3});
    s.paneRow = 1;
    s.paneCol = 2;
    // The new sheet becomes the current one, so sheet() now gives Second.
    ASSERT_EQ(x.Create("Second", "ws", "", ""), 0);
    sheet().setValue(1, 1, Value::str("other sheet"));
    ASSERT_EQ(x.saveAs("round", "", 2), 0);
    Workbook& original = *x.workbook();

    std::string warning;
    std::unique_ptr<Workbook> back = readworkbookfile(dir + "/round.xlsx", warning);
    // The reader reports no warning for the writer's own file.
    EXPECT_EQ(warning, "");
    ASSERT_EQ(back->sheetCount(), original.sheetCount());
    for (int i = 1; i <= back->sheetCount(); ++i) EXPECT_EQ(back->sheet(i).name(), original.sheet(i).name());
    const Worksheet& a = *original.findSheet("Sheet1");
    const Worksheet& b = *back->findSheet("Sheet1");
    // Rows 1 to 299 go one by one, then double: 300, 600, ..., 38400. The next double, 76800,
    // would pass 65536, so 65536 comes next, and from there r * 2 ends the loop.
    for (int r = 1; r <= 65536; r = r < 300 ? r + 1 : r * 2 > 65536 && r != 65536 ? 65536 : r * 2)
        for (int c : {1, 2, 3, 4, 5, 256}) {
            Value va = a.value(r, c), vb = b.value(r, c);
            EXPECT_EQ(va.kind, vb.kind) << r << "," << c;
            EXPECT_EQ(va.number, vb.number) << r << "," << c;
            EXPECT_EQ(va.text, vb.text) << r << "," << c;
            EXPECT_EQ(a.formula(r, c), b.formula(r, c)) << r << "," << c;
            EXPECT_EQ(a.style(r, c), b.style(r, c)) << r << "," << c;
        }
    EXPECT_EQ(b.value(1, 5).kind, Kind::date);
    EXPECT_EQ(b.style(1, 5).numberFormat, "mmm-yy");
    EXPECT_EQ(b.formula(2, 3), "=A2+B2");
    EXPECT_EQ(b.columnWidths, a.columnWidths);
    EXPECT_EQ(b.rowHeights, a.rowHeights);
    ASSERT_EQ(b.merges.size(), 1u);
    // Four single-digit fields are packed into one number: row1 4, col1 1, row2 5 and col2 3 give
    // 4153.
    EXPECT_EQ(b.merges[0].row1 * 1000 + b.merges[0].col1 * 100 + b.merges[0].row2 * 10 + b.merges[0].col2, 4153);
    EXPECT_EQ(b.paneRow, 1);
    EXPECT_EQ(b.paneCol, 2);
    EXPECT_EQ(back->findSheet("Second")->value(1, 1).text, "other sheet");
}

TEST_F(ExcelTest, OpenpyxlReadsWidthsFormulasAndErrors) {
    SKIP_WITHOUT_OPENPYXL();
    newBook();
    sheet().columnWidths[2] = 12.5;
    sheet().setValue(1, 1, Value::error("#N/A"));
    sheet().setFormula(1, 2, "=SUM(C1:C2)");
    sheet().setValue(1, 3, Value::str("4/1/1990"));
    ASSERT_EQ(x.saveAs("w", "", 2), 0);
    // The stored width is the 13.28515625 the first test gives for 12.5. The error reads with data
    // type e, the formula comes as its text, and the typed 4/1/1990 is a date shown as m/d/yyyy.
    EXPECT_EQ(python(R"(
ws = openpyxl.load_workbook('w.xlsx').active
print(ws.column_dimensions['B'].width, ws['A1'].value, ws['A1'].data_type, ws['B1'].value, ws['C1'].value, ws['C1'].number_format)
)"),
              "13.28515625 #N/A e =SUM(C1:C2) 1990-04-01 00:00:00 m/d/yyyy\n");
}

TEST_F(ExcelTest, FilesWrittenByOpenpyxlReadAsWritten) {
    SKIP_WITHOUT_OPENPYXL();
    // The script must print nothing. It saves one workbook with styles, a formula, a date, a
    // boolean, layout and a second sheet, and another workbook on the 1904 calendar.
    ASSERT_EQ(python(R"(
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 'plain'
ws['A2'] = 2.5
ws['A2'].number_format = '0.000'
ws['A2'].font = Font(name='Arial', size=13, bold=True, italic=True, underline='double', color='FF0000FF')
ws['A2'].fill = PatternFill('solid', fgColor='FF00FF00')
ws['A2'].border = Border(bottom=Side(style='mediumDashed', color='FFFF0000'))
ws['A2'].alignment = Alignment(horizontal='center', vertical='top', wrap_text=True)
ws['A3'] = '=A2*2'
ws['A4'] = datetime.datetime(1990, 4, 1)
ws['A5'] = False
ws.column_dimensions['B'].width = 20
ws.row_dimensions[2].height = 25
ws.merge_cells('C1:D2')
ws.freeze_panes = 'B3'
wb.create_sheet('Notes')['B2'] = 'second'
wb.save('py.xlsx')
wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
wb.active['A1'] = datetime.date(1990, 4, 1)
wb.save('mac.xlsx')
)"), "");
    ASSERT_EQ(x.OpenWorkbook("py.xlsx"), 0);
    printed();
    Worksheet& s = sheet();
    EXPECT_EQ(s.name(), "Data");
    EXPECT_EQ(s.value(1, 1).text, "plain");
    EXPECT_EQ(s.value(2, 1).number, 2.5);
    const Style& st = s.style(2, 1);
    EXPECT_EQ(st.numberFormat, "0.000");
    EXPECT_EQ(st.font.name, "Arial");
    EXPECT_EQ(st.font.size, 13);
    EXPECT_TRUE(st.font.bold && st.font.italic);
    EXPECT_EQ(st.font.underline, xl::underlineDouble);
    EXPECT_EQ(st.font.color, 16711680);  // blue as a Windows colour value
    EXPECT_EQ(st.interior, 65280);
    // openpyxl's mediumDashed side reads as a dash line of medium weight, its colour in the same
    // Windows order as the font's.
    EXPECT_EQ(st.borders[bottomEdge], (BorderLine{xl::dash, xl::medium, 255}));
    EXPECT_EQ(st.horizontal, xl::center);
    EXPECT_EQ(st.vertical, xl::top);
    EXPECT_TRUE(st.wrap);
    EXPECT_EQ(s.formula(3, 1), "=A2*2");
    EXPECT_EQ(s.value(4, 1).kind, Kind::date);
    EXPECT_EQ(s.value(4, 1).number, 32964);
    EXPECT_EQ(s.value(5, 1).kind, Kind::boolean);
    EXPECT_DOUBLE_EQ(s.columnWidths.at(2), 19.25);  // stored 20 is what the writer stores for 19.25
    EXPECT_EQ(s.rowHeights.at(2), 25);
    ASSERT_EQ(s.merges.size(), 1u);
    // freeze_panes B3 freezes the two rows above row 3 and the one column left of B.
    EXPECT_EQ(s.paneRow, 2);
    EXPECT_EQ(s.paneCol, 1);
    // The lower-case name finds Notes because sheet names are folded.
    ASSERT_EQ(x.OpenSheet("notes"), 0);
    EXPECT_EQ(sheet().value(2, 2).text, "second");
    // A workbook of the 1904 calendar gives the same day.
    ASSERT_EQ(x.OpenWorkbook("mac.xlsx"), 0);
    EXPECT_EQ(sheet().value(1, 1).kind, Kind::date);
    // It is the same serial as in the 1900-calendar file, so 1904 serials are moved onto the
    // reader's own day count.
    EXPECT_EQ(sheet().value(1, 1).number, 32964);
}

// A sheet with a cell of every kind and the layout the writer carries to the file.
void fillsheet(Excel& x, Worksheet& s) {
    s.setValue(1, 1, Value::num(-0.125));
    // The text holds XML-special characters and a two-byte UTF-8 é.
    s.setValue(1, 2, Value::str("text <&> \"quoted\" caf\xc3\xa9"));
    s.setValue(1, 3, Value::boolean(false));
    s.setValue(1, 4, Value::error("#DIV/0!"));
    s.setValue(1, 5, Value::str("4/1/1990"));
    // 1e300 checks the far end of the double range in the file's number text.
    s.setValue(2, 1, Value::num(1e300));
    s.setFormula(2, 2, "=A1*8");
    // These formulas have number, text and boolean results; the checks find ab at C2 and a boolean
    // at D2.
    s.setFormula(2, 3, "=\"a\"&\"b\"");
    s.setFormula(2, 4, "=A1<0");
    s.setValue(3, 1, Value::str("H2O"));
    // Each run starts at character 2 and is 1 long, so it covers the 2 of H2O as a subscript and
    // the 2 of x2 with subscript false.
    s.scripts[Worksheet::key(3, 1)] = {ScriptRun{2, 1, true}};
    s.setValue(3, 2, Value::str("x2"));
    s.scripts[Worksheet::key(3, 2)] = {ScriptRun{2, 1, false}};
    // The far cell makes the used range reach row 40, column 7.
    s.setValue(40, 7, Value::str("far"));
    JexFont f;
    f.setBold(1);
    f.setColorRGB(200, 0, 0);
    f.makeFormat("number", 2);
    ASSERT_EQ(x.formatCell("A", 1, "B", 2, f), 0);
    ASSERT_EQ(x.setFormatBackground("C", 1, "C", 1, "12632256", 'c'), 0);
    s.columnWidths[2] = 20.5;
    s.rowHeights[2] = 27;
    s.paneRow = 1;
    s.paneCol = 1;
    // The print area is A1:G40, which openpyxl shows as $A$1:$G$40.
    s.printArea = Rect{1, 1, 40, 7};
    // One rule: cells of A1:A2 greater than 0 turn bold.
    CondRule rule;
    rule.op = cf::greater;
    rule.formula1 = "0";
    rule.bold = true;
    s.conditionalFormats.push_back(CondFormat{Rect{1, 1, 2, 1}, {rule}});
}

TEST_F(ExcelTest, HeldAndStreamedSheetsReadBackAlike) {
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "held");
        newBook();
        fillsheet(x, sheet());
        if (streamed) {
            // Enough numbers below the cells for the writer to stream the sheet.
            std::vector<Value> block;
            // The 5000 values fill 500 rows by 10 columns, rows 101 to 600.
            for (int k = 0; k < 500 * 10; ++k) block.push_back(Value::num(k / 4.0));
            sheet().setValues(101, 1, 600, 10, block);
        }
        ASSERT_EQ(x.Create("Second", "ws", "", ""), 0);
        sheet().setValue(1, 1, Value::str("other sheet"));
        const Workbook& original = *x.workbook();
        // This checks the test's own setup: the streamed run must take the streaming path and the
        // held run must not.
        ASSERT_EQ(xlsxstreamed(original), streamed);
        std::string name = streamed ? "streamed" : "held";
        ASSERT_EQ(x.saveAs(name, "", 2), 0) << printed();

        std::string warning;
        std::unique_ptr<Workbook> back = readworkbookfile(dir + "/" + name + ".xlsx", warning);
        EXPECT_EQ(warning, "");
        ASSERT_EQ(back->sheetCount(), original.sheetCount());
        for (int i = 1; i <= back->sheetCount(); ++i) EXPECT_EQ(back->sheet(i).name(), original.sheet(i).name());
        const Worksheet& a = *original.findSheet("Sheet1");
        const Worksheet& b = *back->findSheet("Sheet1");
        Rect used;
        ASSERT_TRUE(a.usedRange(used));
        // The used range ends at the far cell's row 40, or at row 600 once the block is added.
        EXPECT_EQ(used.row2, streamed ? 600 : 40);
        for (int r = 1; r <= used.row2; ++r)
            for (int c = 1; c <= used.col2; ++c) {
                Value va = a.value(r, c), vb = b.value(r, c);
                EXPECT_EQ(va.kind, vb.kind) << r << "," << c;
                EXPECT_EQ(va.number, vb.number) << r << "," << c;
                EXPECT_EQ(va.text, vb.text) << r << "," << c;
                EXPECT_EQ(a.formula(r, c), b.formula(r, c)) << r << "," << c;
                EXPECT_EQ(a.style(r, c), b.style(r, c)) << r << "," << c;
            }
        EXPECT_EQ(b.value(2, 3).text, "ab");
        EXPECT_EQ(b.value(2, 4).kind, Kind::boolean);
        EXPECT_EQ(b.value(1, 5).kind, Kind::date);
        ASSERT_EQ(b.scripts.size(), 2u);
        const std::vector<ScriptRun>& h2o = b.scripts.at(Worksheet::key(3, 1));
        ASSERT_EQ(h2o.size(), 1u);
        // Start 2, length 1 and subscript true pack to 211.
        EXPECT_EQ(h2o[0].start * 100 + h2o[0].length * 10 + h2o[0].subscript, 211);
        EXPECT_FALSE(b.scripts.at(Worksheet::key(3, 2)).at(0).subscript);
        EXPECT_EQ(b.columnWidths, a.columnWidths);
        EXPECT_EQ(b.rowHeights, a.rowHeights);
        // paneRow 1 and paneCol 1 pack to 11.
        EXPECT_EQ(b.paneRow * 10 + b.paneCol, 11);
        EXPECT_EQ(back->findSheet("Second")->value(1, 1).text, "other sheet");
    }
    // Merged ranges write cells of several rows at once: such a workbook is held.
    sheet().setValues(1, 1, 8, 256, std::vector<Value>(8 * 256, Value::num(2)));
    ASSERT_TRUE(xlsxstreamed(*x.workbook()));
    // The merge alone turns the workbook back to held.
    sheet().merges.push_back({1, 1, 2, 2});
    EXPECT_FALSE(xlsxstreamed(*x.workbook()));

    SKIP_WITHOUT_OPENPYXL();
    // Both files must print the same line, with freeze_panes B2 for one frozen row and column and
    // one conditional format range.
    EXPECT_EQ(python(R"(
for name in ('held', 'streamed'):
    wb = openpyxl.load_workbook(name + '.xlsx')
    ws = wb['Sheet1']
    print(wb.sheetnames[1], ws['A1'].value, ws['B1'].value, ws['C1'].value, ws['D1'].value, ws['B2'].value,
          ws['A3'].value, ws['G40'].value, ws['A1'].font.b, ws['A1'].number_format, ws.freeze_panes,
          str(ws.print_area).replace("'Sheet1'!", '').strip("[]'"), len(ws.conditional_formatting),
          wb['Second']['A1'].value)
)"),
              "Second -0.125 text <&> \"quoted\" caf\xc3\xa9 False #DIV/0! =A1*8 H2O far True 0.00 B2 "
              "$A$1:$G$40 1 other sheet\n"
              "Second -0.125 text <&> \"quoted\" caf\xc3\xa9 False #DIV/0! =A1*8 H2O far True 0.00 B2 "
              "$A$1:$G$40 1 other sheet\n");
}

// Workbooks saved by a process that may keep only a few files open: many sheets of one
// cell, and a few sheets of many cells each (more than it could keep open while streaming).
TEST(XlsxFiles, WorkbooksOfMoreSheetsThanOpenFilesAreSaved) {
    // mkdtemp replaces the X's in place, so pattern holds the new directory's name after the call.
    char pattern[] = "/tmp/jexmanysheetsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    struct Case {
        int sheets, rows, cols;
    };
    // 300 sheets are many times the 24 files allowed. 30 sheets of 2100 cells each are the case
    // the comment above counts as more than can stay open while streaming.
    for (Case c : {Case{300, 1, 1}, Case{30, 21, 100}}) {
        SCOPED_TRACE(c.sheets);
        // The limit is set in a forked child so it does not bind the test process. The child
        // reports only through its exit code.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Soft and hard limits are both 24 descriptors, counting those the child already holds
            // from the parent.
            rlimit files{24, 24};
            if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(3);
            try {
                Workbook book("Book1");
                Worksheet* at = nullptr;
                for (int i = 0; i < c.sheets; ++i) {
                    at = &book.addSheet(at, false);
                    std::vector<Value> block;
                    // Each sheet holds i * 10000 + k, so sheet i of the read-back book, counted
                    // from 1, starts at (i - 1) * 10000 and ends at (i - 1) * 10000 + rows * cols
                    // - 1; for sheet 2 of the second case that is 10000 and 12099.
                    for (int k = 0; k < c.rows * c.cols; ++k) block.push_back(Value::num(i * 10000 + k));
                    at->setValues(1, 1, c.rows, c.cols, block);
                }
                std::string path = dir + "/many.xlsx";
                saveworkbookfile(book, path, xl::workbookFormat);
                std::string warning;
                std::unique_ptr<Workbook> back = readworkbookfile(path, warning);
                if (back->sheetCount() != c.sheets) _exit(2);
                for (int i = 1; i <= c.sheets; ++i) {
                    const Worksheet& s = back->sheet(i);
                    if (s.name() != book.sheet(i).name() || s.value(1, 1).number != (i - 1) * 10000 ||
                        s.value(c.rows, c.cols).number != (i - 1) * 10000 + c.rows * c.cols - 1)
                        _exit(2);
                }
            } catch (...) {
                // An exception from the build, the save or the read gives exit code 1.
                _exit(1);
            }
            // _exit ends the child without running the exit handlers and stream flushes it copied
            // from the test process.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save failed, 2: read back differs, 3: no limit set";
    }
    // The directory and the saved file are removed after both cases.
    std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace files_test
