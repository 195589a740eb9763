// Formulas of the workbook model: their values against the values LibreOffice Calc computed
// from the same workbook (and, where soffice is installed, against LibreOffice asked again),
// the texts a spreadsheet stores, the formulas refused, recomputation of exactly the cells
// that depend on a change (circles, clearing, ranges, other sheets), references moved by
// inserted and deleted rows and columns, and formulas read from files (cached values kept,
// unknown functions never recomputed, shared formulas).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mpfr.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "excel/formula.h"
#include "excel/formula_graph.h"
#include "excel/workbook_files.h"
#include "tests/excel/excel_fixture.h"

namespace formula_test {

namespace {

using exceltest::ExcelTest;
using exceltest::python;
using exceltest::readFile;
using exceltest::writeFile;
using namespace xlmodel;

// The data the cases read: A1 5, A2 15, A3 -2.5, A4 empty, A5 text, A6 0, A7 2.675, C1:C3
// 1, 2, 3, and on the sheet "Data 2" B1 100 and B2 200.
void putdata(Workbook& book) {
    Worksheet& s = book.sheet(1);
    s.setValue(1, 1, Value::num(5));
    s.setValue(2, 1, Value::num(15));
    s.setValue(3, 1, Value::num(-2.5));
    s.setValue(5, 1, Value::str("text"));
    s.setValue(6, 1, Value::num(0));
    s.setValue(7, 1, Value::num(2.675));
    for (int r = 1; r <= 3; ++r) s.setValue(r, 3, Value::num(r));
    Worksheet& d = book.addSheet(nullptr, false);
    d.setName("Data 2");
    d.setValue(1, 2, Value::num(100));
    d.setValue(2, 2, Value::num(200));
    book.activate(s);
}

// Each formula with the value LibreOffice Calc 7.4 showed for it in this workbook (its CSV
// export: 15 significant digits). A value is a number, "TRUE" or "FALSE", an error, or a
// text in quotes. Only cases where spreadsheets agree are here: LibreOffice counts Booleans
// in ranges as numbers and refuses texts given to SUM, which the spreadsheet rules of the
// file format do not. LibreOffice's Err:522 (a circle) is #VALUE! here.
struct Case {
    const char* formula;
    const char* value;
};
const Case cases[] = {
    {"=A1+A2", "20"},
    {"=SUM(A1:A2)", "20"},
    {"=sum(a1:a2)", "20"},
    {"=A1-A2*2", "-25"},
    {"=A2/A1", "3"},
    {"=A1^2", "25"},
    {"=-A1^2", "25"},
    {"=2^3^2", "64"},
    {"=A1%", "0.05"},
    {"=50%*A2", "7.5"},
    {"=A1&\"x\"", "\"5x\""},
    {"=A3&\"|\"&A5", "\"-2.5|text\""},
    {"=A1>A2", "FALSE"},
    {"=A5=\"TEXT\"", "TRUE"},
    {"=A4=0", "TRUE"},
    {"=\"a\"<\"B\"", "TRUE"},
    {"=1<\"a\"", "TRUE"},
    {"=A1<>5", "FALSE"},
    {"=SUM(A1:A7)", "20.175"},
    {"=AVERAGE(A1:A4)", "5.83333333333333"},
    {"=AVERAGE(A4:A5)", "#DIV/0!"},
    {"=MIN(A1:A7)", "-2.5"},
    {"=MAX(A1:A7)", "15"},
    {"=COUNT(A1:A7)", "5"},
    {"=COUNTA(A1:A7)", "6"},
    {"=COUNTA(1,,2)", "3"},
    {"=PRODUCT(A1:A3)", "-187.5"},
    {"=SUMPRODUCT(A1:A3,C1:C3)", "27.5"},
    {"=SUMPRODUCT(A1:A3,C1:C2)", "#VALUE!"},
    {"=ROUND(A7,2)", "2.68"},
    {"=ROUND(-2.5,0)", "-3"},
    {"=ROUND(1234.5678,-2)", "1200"},
    {"=ROUND(1.005,2)", "1.01"},
    {"=ROUNDUP(2.341,1)", "2.4"},
    {"=ROUNDUP(-2.341,1)", "-2.4"},
    {"=ROUNDDOWN(2.349,2)", "2.34"},
    {"=ROUNDDOWN(-2.349,2)", "-2.34"},
    {"=ROUNDDOWN(0.3*3,1)", "0.9"},
    {"=INT(-2.5)", "-3"},
    {"=INT(2.9)", "2"},
    {"=INT(0.3*3*10)", "9"},
    {"=MOD(10,3)", "1"},
    {"=MOD(-10,3)", "2"},
    {"=MOD(10,-3)", "-2"},
    {"=MOD(5.5,2)", "1.5"},
    {"=MOD(1,0)", "#DIV/0!"},
    {"=MOD(1E15,7)", "6"},
    {"=MOD(1E15+3,10)", "3"},
    {"=MOD(-1E15,7)", "1"},
    {"=MOD(1E15,-7)", "-1"},
    {"=ABS(A3)", "2.5"},
    {"=SQRT(16)", "4"},
    {"=SQRT(2)", "1.4142135623731"},
    {"=POWER(2,10)", "1024"},
    {"=POWER(A1,0.5)", "2.23606797749979"},
    {"=LN(EXP(1))", "1"},
    {"=LN(10)", "2.30258509299405"},
    {"=LOG(1000)", "3"},
    {"=LOG(8,2)", "3"},
    {"=LOG10(0.001)", "-3"},
    {"=EXP(1)", "2.71828182845905"},
    {"=STDEV(1,2,3,4)", "1.29099444873581"},
    {"=VAR(1,2,3,4)", "1.66666666666667"},
    {"=STDEV(A1:A7)", "6.7453595159932"},
    {"=VAR(A1:A3)", "77.0833333333333"},
    {"=STDEV(A1)", "#DIV/0!"},
    {"=IF(A1>3,\"big\",\"small\")", "\"big\""},
    {"=IF(A4,1,2)", "2"},
    {"=IF(FALSE,1)", "FALSE"},
    {"=IF(TRUE,,1)", "0"},
    {"=IFERROR(1/0,\"none\")", "\"none\""},
    {"=IFERROR(A1,0)", "5"},
    {"=AND(A1>0,A2>0)", "TRUE"},
    {"=AND(A1>0,A3>0)", "FALSE"},
    {"=OR(A1<0,A3<0)", "TRUE"},
    {"=NOT(A1>3)", "FALSE"},
    {"=AND(A5)", "#VALUE!"},
    {"='Data 2'!B1+'Data 2'!B2", "300"},
    {"=SUM('Data 2'!B1:B2)", "300"},
    {"=$A$1*$A$2", "75"},
    {"=SUM($A$1:A2)", "20"},
    {"=FOO(1)", "#NAME?"},
    {"=A1/A6", "#DIV/0!"},
    {"=A1/A4", "#DIV/0!"},
    {"=A1+A5", "#VALUE!"},
    {"=\"3\"+4", "7"},
    {"=0.1+0.2-0.3", "0"},
    {"=0.1*3=0.3", "TRUE"},
    {"=1/7&\"\"", "\"0.142857142857143\""},
    {"=2/3*1E+15&\"\"", "\"666666666666667\""},
    {"=TRUE+1", "2"},
    {"=-\"a\"", "#VALUE!"},
    {"=1E+308*10", "#NUM!"},
    {"=EXP(710)", "#NUM!"},
    {"=(A1+A2)*(A3-1)", "-70"},
    {"=ROUND(SUM(A1:A3)/3,4)", "5.8333"},
    {"=IF(AND(A1>0,OR(A2<0,A3<0)),SUM(C1:C3)^2,-1)", "36"},
};
constexpr int caseColumn = 5;  // the cases stand in column E from row 1

// The circular pair: G1 and G2 read each other.
void putcircle(Worksheet& s) {
    s.setFormula(1, 7, "=G2+1");
    s.setFormula(2, 7, "=G1+1");
}

// A value against its expected text; "" when they agree, else what differs.
std::string differs(const Value& v, const std::string& expected) {
    auto shown = [&]() {
        switch (v.kind) {
        case Kind::number: return numbertext(v.number);
        case Kind::boolean: return std::string(v.number != 0 ? "TRUE" : "FALSE");
        case Kind::text: return "\"" + v.text + "\"";
        case Kind::error: return v.text;
        default: return std::string("(empty)");
        }
    };
    if (expected.empty()) return "no expected value";
    if (expected[0] == '"') return v.kind == Kind::text && "\"" + v.text + "\"" == expected ? "" : shown();
    if (expected[0] == '#') return v.kind == Kind::error && v.text == expected ? "" : shown();
    if (expected == "TRUE" || expected == "FALSE")
        return v.kind == Kind::boolean && (v.number != 0) == (expected == "TRUE") ? "" : shown();
    double x = std::strtod(expected.c_str(), nullptr);
    // The expected values show 15 significant digits.
    if (v.kind == Kind::number && std::fabs(v.number - x) <= 1e-14 * std::max(1.0, std::fabs(x))) return "";
    return shown();
}

TEST_F(ExcelTest, FormulaValuesAgreeWithLibreOffice) {
    newBook();
    Workbook& book = *x.workbook();
    putdata(book);
    Worksheet& s = book.sheet(1);
    int row = 1;
    for (const Case& c : cases) s.setFormula(row++, caseColumn, c.formula);
    putcircle(s);
    row = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(differs(s.value(row, caseColumn), c.value), "") << c.formula << " in row " << row;
        ++row;
    }
    EXPECT_EQ(s.value(1, 7).text, "#VALUE!");
    EXPECT_EQ(s.value(2, 7).text, "#VALUE!");
    // Function names and references are stored in upper case.
    EXPECT_EQ(s.formula(3, caseColumn), "=SUM(A1:A2)");
    for (row = 1; std::string(cases[row - 1].formula) != "='Data 2'!B1+'Data 2'!B2"; ++row) {
    }
    EXPECT_EQ(s.formula(row, caseColumn), "='Data 2'!B1+'Data 2'!B2");
}

// Where LibreOffice computes otherwise, as the help of xl formula lists it: our value and
// LibreOffice's (its CSV text). B1 holds TRUE (a formula) and B2 5.
struct Difference {
    const char* formula;
    const char* ours;
    const char* libreoffice;
};
const Difference differences[] = {
    {"=0^0", "#NUM!", "1"},
    {"=POWER(0,0)", "#NUM!", "1"},
    {"=(-8)^(1/3)", "#NUM!", "-2"},
    {"=0^-1", "#DIV/0!", "#NUM!"},
    {"=SQRT(-1)", "#NUM!", "Err:502"},
    {"=LN(0)", "#NUM!", "Err:502"},
    {"=LOG(8,1)", "#DIV/0!", "Err:502"},
    {"=MOD(1E15,7)", "6", "6"},
    {"=MOD(1E300,7)", "1", "0"},
    {"=MOD(0.3,0.1)", "0.09999999999999998", "0"},
    {"=SUM(B1:B2)", "5", "6"},
    {"=AVERAGE(B1:B2)", "5", "3"},
    {"=COUNT(B1:B2)", "1", "2"},
    {"=SUMPRODUCT(B1:B2,B1:B2)", "25", "26"},
    {"=STDEV(B1:B2,3)", "1.4142135623731", "2"},
    {"=SUM(\"3\",1)", "4", "#VALUE!"},
    {"=AND(\"TRUE\")", "TRUE", "#VALUE!"},
    {"=TRUE>1", "TRUE", "FALSE"},
    {"=1&TRUE", "\"1TRUE\"", "11"},
    {"=\"$5\"+0", "#VALUE!", "5"},
    {"=\"1/2/2000\"+0", "#VALUE!", "36527"},
};

constexpr int differenceColumn = 9;  // they stand in column I from row 1

void putdifferences(Worksheet& s) {
    s.setFormula(1, 2, "=TRUE");
    s.setValue(2, 2, Value::num(5));
    int row = 1;
    for (const Difference& d : differences) s.setFormula(row++, differenceColumn, d.formula);
}

// (LibreOffice's side is asked in LibreOfficeComputesOurWorkbookAsTheTableSays.)
TEST_F(ExcelTest, WhereLibreOfficeComputesOtherwiseWeKeepTheRulesTheHelpLists) {
    newBook();
    Worksheet& s = sheet();
    putdifferences(s);
    int row = 1;
    for (const Difference& d : differences) EXPECT_EQ(differs(s.value(row++, differenceColumn), d.ours), "") << d.formula;
}

// ---- LibreOffice asked again ----

bool havesoffice() {
    static int have = -1;
    if (have < 0) have = std::system("command -v soffice >/dev/null 2>&1") == 0;
    return have == 1;
}

// LibreOffice's CSV of the first sheet of a workbook in the working directory (a profile of
// its own; `recalc` makes it compute every formula on load instead of showing the cached
// values). "" when it did not run.
std::string libreofficecsv(const std::string& book, bool recalc) {
    std::string profile = std::filesystem::current_path().string() + "/lo-profile";
    std::filesystem::create_directories(profile + "/user");
    if (recalc)
        writeFile(profile + "/user/registrymodifications.xcu",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                  "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                  "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
                  "oor:op=\"fuse\"><value>0</value></prop></item>\n"
                  "</oor:items>\n");
    std::string command = "soffice -env:UserInstallation=file://" + profile +
                          " --headless --convert-to csv --outdir lo-out '" + book + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::string stem = book.substr(0, book.rfind('.'));
    return readFile("lo-out/" + stem + ".csv");
}

// The fields of one CSV line (quotes taken off).
std::vector<std::string> csvfields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// LibreOffice's text of a value in the form of the table: its error codes and percent
// display taken to ours.
std::string fromlibreoffice(std::string field, const std::string& expected) {
    if (field == "Err:522") return "#VALUE!";
    if (field == "Err:502") return "#NUM!";
    if (!field.empty() && field.back() == '%') return numbertext(std::strtod(field.c_str(), nullptr) / 100);
    if (!expected.empty() && expected[0] == '"') return "\"" + field + "\"";
    return field;
}

TEST_F(ExcelTest, LibreOfficeComputesOurWorkbookAsTheTableSays) {
    if (!havesoffice()) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
    newBook();
    Workbook& book = *x.workbook();
    putdata(book);
    Worksheet& s = book.sheet(1);
    int row = 1;
    for (const Case& c : cases) s.setFormula(row++, caseColumn, c.formula);
    putcircle(s);
    putdifferences(s);
    ASSERT_EQ(x.saveAs("cases.xlsx", "", 2), 0);
    std::string csv = libreofficecsv("cases.xlsx", true);
    ASSERT_FALSE(csv.empty()) << "LibreOffice did not convert the workbook";
    std::vector<std::vector<std::string>> lines;
    for (std::size_t start = 0; start < csv.size();) {
        std::size_t end = csv.find('\n', start);
        if (end == std::string::npos) end = csv.size();
        lines.push_back(csvfields(csv.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), std::size(cases));
    row = 0;
    for (const Case& c : cases) {
        const auto& fields = lines[row++];
        ASSERT_GE(fields.size(), static_cast<std::size_t>(caseColumn)) << c.formula;
        std::string lo = fromlibreoffice(fields[caseColumn - 1], c.value);
        // LibreOffice's value as the table's expected text, compared with the table and so
        // with ours.
        Value ours = s.value(row, caseColumn);
        EXPECT_EQ(differs(ours, lo), "") << c.formula << ": LibreOffice shows " << fields[caseColumn - 1];
    }
    ASSERT_GE(lines[0].size(), 7u);
    EXPECT_EQ(fromlibreoffice(lines[0][6], ""), "#VALUE!");
    // Where LibreOffice computes otherwise, it does as the help says.
    row = 0;
    for (const Difference& d : differences) {
        const auto& fields = lines[row++];
        ASSERT_GE(fields.size(), static_cast<std::size_t>(differenceColumn)) << d.formula;
        EXPECT_EQ(fields[differenceColumn - 1], d.libreoffice) << d.formula;
    }
}

// ---- texts and refusals ----

TEST_F(ExcelTest, FormulaTextsAsASpreadsheetStoresThem) {
    newBook();
    Workbook& book = *x.workbook();
    putdata(book);
    struct Text { const char* typed; const char* stored; };
    const Text texts[] = {
        {"=sum(a1:b2)", "=SUM(A1:B2)"},
        {"=  round( A1 , 2 )", "=ROUND(A1,2)"},
        {"A1+1.50", "=A1+1.50"},
        {"=$a$1*a$2+$b3", "=$A$1*A$2+$B3"},
        {"=B5:A1", "=A1:B5"},
        {"=A3:$A$1", "=A$1:$A3"},
        {"=A$1:$A3", "=A$1:$A3"},
        {"=SUM(A:B)+SUM($3:$4)", "=SUM(A:B)+SUM($3:$4)"},
        {"='data 2'!b1", "='Data 2'!B1"},
        {"=Sheet1!A1", "=Sheet1!A1"},
        {"=\"say \"\"hi\"\"\"&if(true,1,)", "=\"say \"\"hi\"\"\"&IF(TRUE,1,)"},
        {"=-(-A1)%^2", "=-(-A1)%^2"},
        {"=#n/a", "=#N/A"},
        {"=Nosuch!A1+foo(1)+rate", "=Nosuch!A1+foo(1)+rate"},
    };
    Worksheet& s = book.sheet(1);
    for (const Text& t : texts) {
        s.setFormula(9, 9, t.typed);
        EXPECT_EQ(s.formula(9, 9), t.stored) << t.typed;
    }
    // A sheet renamed: the formulas that name it follow.
    s.setFormula(9, 9, "='Data 2'!B1*2");
    book.findSheet("Data 2")->setName("Rates");
    EXPECT_EQ(s.formula(9, 9), "=Rates!B1*2");
    EXPECT_EQ(s.value(9, 9).number, 200);
}

TEST_F(ExcelTest, FormulasThatDoNotParseAreRefusedAndTheCellKeepsItsValue) {
    newBook();
    Worksheet& s = sheet();
    s.setValue(1, 2, Value::num(7));
    const char* const refused[] = {
        "=1+", "=SUM(1", "=(1", "=1)", "=\"abc", "=A1:", "=ROUND(1)", "=NOT(1,2)", "=1 2",
        "=#FOO!", "=Sheet1!", "=IV65537", "=IW1", "=1e999", "=", "=*2", "=SUM(A1,", "='Sheet1",
        "=A1:B", "=3:", "=1..2",
    };
    for (const char* f : refused) {
        EXPECT_THROW(s.setFormula(1, 2, f), ServerError) << f;
        EXPECT_EQ(s.value(1, 2).number, 7) << f;
        EXPECT_EQ(s.formula(1, 2), "") << f;
    }
    // Deep nesting and long texts end in a refusal, never in a crash.
    EXPECT_THROW(s.setFormula(1, 2, "=" + std::string(150, '(') + "1" + std::string(150, ')')), ServerError);
    EXPECT_THROW(s.setFormula(1, 2, "=" + std::string(150, '-') + "1"), ServerError);
    EXPECT_THROW(s.setFormula(1, 2, "=1" + std::string(9000, '+') ), ServerError);
    std::string nested = "=1";
    for (int i = 0; i < 64; ++i) nested = "=SUM(" + nested.substr(1) + ")";
    s.setFormula(1, 3, nested);
    EXPECT_EQ(s.value(1, 3).number, 1);
    // Through the link: the reason, the failure line, the cell untouched.
    EXPECT_EQ(x.setFormula("B", 1, "B", 1, "=SUM(A1"), -1);
    EXPECT_EQ(printed(),
              "Error:  the formula =SUM(A1 cannot be read: the arguments of SUM are not closed by \")\".\n"
              "Error:  in Excel::setFormula().\n");
    EXPECT_EQ(s.value(1, 2).number, 7);
    // A text without "=" is put as typed.
    EXPECT_EQ(x.setFormula("D", 1, "D", 1, "12.5"), 0);
    EXPECT_EQ(s.value(1, 4).kind, Kind::number);
    EXPECT_EQ(s.value(1, 4).number, 12.5);
    EXPECT_EQ(x.setFormula("D", 2, "D", 2, "x"), 0);
    EXPECT_EQ(s.value(2, 4).text, "x");
    EXPECT_EQ(s.formula(2, 4), "");
}

// ---- recomputation ----

TEST_F(ExcelTest, AChangeRecomputesExactlyTheCellsThatDependOnIt) {
    newBook();
    Worksheet& s = sheet();
    const FormulaGraph& g = x.workbook()->formulas();
    // 1000 formulas of their own row, and a chain B1 -> C1 -> D1 reading A1.
    for (int r = 1; r <= 1000; ++r) {
        s.setValue(r, 1, Value::num(r));
        s.setFormula(r, 5, "=A" + std::to_string(r) + "*2");
    }
    s.setFormula(1, 2, "=A1*10");
    s.setFormula(1, 3, "=B1+1");
    s.setFormula(1, 4, "=SUM(A1:C1)");
    EXPECT_EQ(s.value(1, 4).number, 1 + 10 + 11);
    std::uint64_t before = g.evaluations();
    s.setValue(500, 1, Value::num(-1));
    EXPECT_EQ(g.evaluations() - before, 1u);
    EXPECT_EQ(s.value(500, 5).number, -2);
    before = g.evaluations();
    s.setValue(1, 1, Value::num(3));
    EXPECT_EQ(g.evaluations() - before, 4u);  // E1, B1, C1, D1
    EXPECT_EQ(s.value(1, 2).number, 30);
    EXPECT_EQ(s.value(1, 3).number, 31);
    EXPECT_EQ(s.value(1, 4).number, 3 + 30 + 31);
    // A range longer than a few cells, written as one block: one recomputation.
    s.setFormula(1, 6, "=SUM(A1:A1000)");
    before = g.evaluations();
    s.setValues(10, 1, 12, 1, {Value::num(0), Value::num(0), Value::num(0)});
    EXPECT_EQ(g.evaluations() - before, 4u);  // E10..E12 and F1
    EXPECT_EQ(s.value(1, 6).number, 500500 - 1 - 500 - 10 - 11 - 12 + 3 - 1);
    // Clearing a cell: it reads as 0.
    s.setValue(1, 1, Value());
    EXPECT_EQ(s.value(1, 2).number, 0);
    EXPECT_EQ(s.value(1, 5).number, 0);
    // A formula replaced by a value: what read it follows.
    s.setValue(1, 2, Value::num(4));
    EXPECT_EQ(s.formula(1, 2), "");
    EXPECT_EQ(s.value(1, 3).number, 5);
    // Another sheet reads this one.
    Worksheet& other = x.workbook()->addSheet(nullptr, false);
    other.setFormula(1, 1, "=Sheet1!A2*100");
    s.setValue(2, 1, Value::num(0.5));
    EXPECT_EQ(other.value(1, 1).number, 50);
}

TEST_F(ExcelTest, CirclesAreValueErrorsAndBreakingOneRecomputes) {
    newBook();
    Worksheet& s = sheet();
    s.setFormula(1, 1, "=B1+1");
    s.setFormula(1, 2, "=A1+1");
    s.setFormula(1, 3, "=C1*2");      // reads itself
    s.setFormula(1, 4, "=A1*2");      // after a circle
    s.setFormula(1, 5, "=IFERROR(A1,7)");
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(s.value(1, c).text, "#VALUE!") << c;
    EXPECT_EQ(s.value(1, 5).number, 7);
    s.setValue(1, 2, Value::num(3));
    EXPECT_EQ(s.value(1, 1).number, 4);
    EXPECT_EQ(s.value(1, 4).number, 8);
    EXPECT_EQ(s.value(1, 5).number, 4);
    // A long chain is computed without recursion: 20,000 cells each reading the one above.
    s.setValue(1, 6, Value::num(1));
    for (int r = 2; r <= 20000; ++r) s.setFormula(r, 6, "=F" + std::to_string(r - 1) + "+1");
    EXPECT_EQ(s.value(20000, 6).number, 20000);
    s.setValue(1, 6, Value::num(101));
    EXPECT_EQ(s.value(20000, 6).number, 20100);
    // Closing the chain into a circle makes every cell of it #VALUE!.
    s.setFormula(1, 6, "=F20000");
    EXPECT_EQ(s.value(1, 6).text, "#VALUE!");
    EXPECT_EQ(s.value(12345, 6).text, "#VALUE!");
}

// ---- rows and columns ----

TEST_F(ExcelTest, ReferencesMoveWithInsertedAndDeletedRowsAndColumns) {
    newBook();
    Worksheet& s = sheet();
    for (int r = 1; r <= 6; ++r) s.setValue(r, 1, Value::num(r));  // A1:A6 1..6
    s.setFormula(1, 3, "=SUM(A1:A5)");
    s.setFormula(2, 3, "=A3*2");
    s.setFormula(3, 3, "=$A$6+A:A");
    s.setFormula(4, 3, "=A4");
    Worksheet& other = x.workbook()->addSheet(nullptr, false);
    other.setFormula(1, 1, "=Sheet1!A5+SUM(Sheet1!A2:A3)");
    // Deleting row 3: A4..A6 move up, A3 is gone.
    s.deleteRow(3);
    EXPECT_EQ(s.formula(1, 3), "=SUM(A1:A4)");
    EXPECT_EQ(s.value(1, 3).number, 1 + 2 + 4 + 5);
    EXPECT_EQ(s.formula(2, 3), "=#REF!*2");
    EXPECT_EQ(s.value(2, 3).text, "#REF!");
    EXPECT_EQ(s.formula(3, 3), "=A3");  // the cell C4 moved to C3 with its reference
    EXPECT_EQ(s.value(3, 3).number, 4);
    EXPECT_EQ(other.formula(1, 1), "=Sheet1!A4+SUM(Sheet1!A2:A2)");
    EXPECT_EQ(other.value(1, 1).number, 5 + 2);
    // Inserting a row at 2: everything from row 2 moves down, ranges across it grow.
    s.insertRow(2);
    EXPECT_EQ(s.formula(1, 3), "=SUM(A1:A5)");
    EXPECT_EQ(s.value(1, 3).number, 12);
    EXPECT_EQ(s.formula(4, 3), "=A4");
    s.setValue(2, 1, Value::num(100));
    EXPECT_EQ(s.value(1, 3).number, 112);
    EXPECT_EQ(other.formula(1, 1), "=Sheet1!A5+SUM(Sheet1!A3:A3)");
    // Columns: inserting before A moves the references right; deleting it again brings
    // them back; deleting the column they read makes them #REF!.
    s.insertColumn(1);
    EXPECT_EQ(s.formula(1, 4), "=SUM(B1:B5)");
    EXPECT_EQ(s.value(1, 4).number, 112);
    s.deleteColumn(1);
    EXPECT_EQ(s.formula(1, 3), "=SUM(A1:A5)");
    s.deleteColumn(1);
    EXPECT_EQ(s.formula(1, 2), "=SUM(#REF!)");
    EXPECT_EQ(s.value(1, 2).text, "#REF!");
    EXPECT_EQ(other.value(1, 1).text, "#REF!");
    // A last row that holds something cannot be pushed off the sheet.
    s.setValue(maxRows, 1, Value::num(1));
    EXPECT_THROW(s.insertRow(1), ServerError);
}

// ---- files ----

TEST_F(ExcelTest, FormulaValuesGoToTheFileAndComeBack) {
    newBook();
    Worksheet& s = sheet();
    s.setValue(1, 1, Value::num(5));
    s.setFormula(1, 2, "=A1*2");
    s.setFormula(2, 2, "=A1&\"x\"");
    s.setFormula(3, 2, "=A1>1");
    s.setFormula(4, 2, "=A1/0");
    s.setFormula(5, 2, "=IF(A1>1,\"\",1)");
    ASSERT_EQ(x.saveAs("v.xlsx", "", 2), 0);
    std::string warning;
    std::unique_ptr<Workbook> back = readworkbookfile(dir + "/v.xlsx", warning);
    const Worksheet& b = back->sheet(1);
    EXPECT_EQ(b.value(1, 2).number, 10);
    EXPECT_EQ(b.value(2, 2).text, "5x");
    EXPECT_EQ(b.value(3, 2).kind, Kind::boolean);
    EXPECT_EQ(b.value(3, 2).number, 1);
    EXPECT_EQ(b.value(4, 2).kind, Kind::error);
    EXPECT_EQ(b.value(4, 2).text, "#DIV/0!");
    EXPECT_EQ(b.value(5, 2).kind, Kind::text);
    EXPECT_EQ(b.formula(4, 2), "=A1/0");
    if (exceltest::haveOpenpyxl()) {
        EXPECT_EQ(python("ws = openpyxl.load_workbook('v.xlsx', data_only=True).active\n"
                         "print([ws.cell(row=r, column=2).value for r in range(1, 6)])\n"),
                  "[10, '5x', True, '#DIV/0!', None]\n");
        // Typed as a spreadsheet types them: a Boolean and an error, not texts.
        EXPECT_EQ(python("ws = openpyxl.load_workbook('v.xlsx', data_only=True).active\n"
                         "print(''.join(ws.cell(row=r, column=2).data_type for r in range(1, 5)))\n"),
                  "nsbe\n");
    }
}

// A workbook part by part: a formula whose function we do not know with the value another
// program cached (lost once A1 changes), a formula with a stale cached value, a shared formula over B3:B5, and
// a formula without a cached value.
const char* const sheetXml =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>_xlfn.XLOOKUP(A1,A1:A2,A1:A2)</f><v>42</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><f>A1*100</f><v>99</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>4</v></c><c r=\"B3\"><f t=\"shared\" ref=\"B3:B5\" si=\"0\">A3*2+$A$1</f><v>10</v></c></row>"
    "<row r=\"4\"><c r=\"A4\"><v>5</v></c><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>12</v></c></row>"
    "<row r=\"5\"><c r=\"A5\"><v>6</v></c><c r=\"B5\"><f t=\"shared\" si=\"0\"/><v>14</v></c>"
    "<c r=\"C5\"><f>A5+A4</f></c></row>"
    "</sheetData></worksheet>";

TEST_F(ExcelTest, FormulasReadFromAFileKeepTheirCachedValuesUntilTheirCellsChange) {
    SKIP_WITHOUT_OPENPYXL();
    // The parts written with Python's zipfile beside openpyxl's own.
    writeFile("sheet1.xml", sheetXml);
    ASSERT_EQ(python("import zipfile\n"
                     "wb = openpyxl.Workbook(); wb.save('base.xlsx')\n"
                     "src = zipfile.ZipFile('base.xlsx')\n"
                     "out = zipfile.ZipFile('read.xlsx', 'w')\n"
                     "for i in src.infolist():\n"
                     "    data = open('sheet1.xml','rb').read() if i.filename == 'xl/worksheets/sheet1.xml' else src.read(i.filename)\n"
                     "    out.writestr(i, data)\n"
                     "out.close()\n"),
              "");
    ASSERT_EQ(x.OpenWorkbook("read.xlsx"), 0);
    printed();
    Worksheet& s = sheet();
    EXPECT_EQ(s.value(1, 2).number, 42);
    EXPECT_EQ(s.value(2, 2).number, 99);  // stale, as the file cached it
    EXPECT_EQ(s.formula(4, 2), "=A4*2+$A$1");
    EXPECT_EQ(s.formula(5, 2), "=A5*2+$A$1");
    EXPECT_EQ(s.value(5, 3).number, 11);  // no cached value: computed on opening
    s.setValue(1, 1, Value::num(1));
    // XLOOKUP is not computed here: its cached 42 is stale now, and says so.
    EXPECT_EQ(s.value(1, 2).kind, Kind::error);
    EXPECT_EQ(s.value(1, 2).text, "#NAME?");
    EXPECT_EQ(printed(), "Warning:  Sheet!B1 uses the function XLOOKUP, which Jex7 does not compute; a cell it reads "
                         "changed, so its value is #NAME? now.\n");
    EXPECT_EQ(s.value(2, 2).number, 100);
    EXPECT_EQ(s.value(4, 2).number, 11);
    s.setValue(5, 1, Value::num(10));
    EXPECT_EQ(s.value(5, 2).number, 21);
    EXPECT_EQ(s.value(5, 3).number, 15);
    EXPECT_EQ(s.formula(1, 2), "=_xlfn.XLOOKUP(A1,A1:A2,A1:A2)");
}

// The formulas of another program's file that are not computed here, with the values it
// cached: MEDIAN, VLOOKUP (and a formula reading MEDIAN's cell), an unknown name, an array
// formula, a formula this program cannot read (a table's column); LEN reads no cell; SUM is
// computed. A1:A3 hold 2, 3, 4.
const char* const uncomputedSheet =
    "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>MEDIAN(A1:A3)</f><v>3</v></c>"
    "<c r=\"C1\"><f>SUM(A1:A3)</f><v>9</v></c><c r=\"D1\"><f>LEN(\"abc\")</f><v>3</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><f>VLOOKUP(A1,A1:A3,1,FALSE)</f><v>2</v></c>"
    "<c r=\"C2\"><f>B1*2</f><v>6</v></c><c r=\"D2\"><f>SUM(Sales[Amount])</f><v>7</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>4</v></c><c r=\"B3\"><f>rate*A1</f><v>10</v></c>"
    "<c r=\"C3\"><f t=\"array\" ref=\"C3\">SUM(A1:A3*A1:A3)</f><v>29</v></c></row>";

TEST_F(ExcelTest, AFormulaWeDoNotComputeBecomesAnErrorOnceACellItReadsChanges) {
    writeFile("other.xlsx", exceltest::makezip(exceltest::minimalparts(uncomputedSheet, "")));
    ASSERT_EQ(x.OpenWorkbook("other.xlsx"), 0);
    printed();
    Worksheet& s = sheet();
    // Read as the other program left them.
    EXPECT_EQ(s.value(1, 2).number, 3);
    EXPECT_EQ(s.value(2, 2).number, 2);
    EXPECT_EQ(s.value(3, 3).number, 29);
    EXPECT_EQ(s.value(2, 4).number, 7);
    EXPECT_EQ(s.formula(2, 4), "=SUM(Sales[Amount])");
    // A1 becomes 10: each stale value becomes an error value, with one warning a cell.
    ASSERT_EQ(x.WriteString("A", 1, "10"), 0);
    std::string warnings = printed();
    for (const char* w : {"Warning:  S!B1 uses the function MEDIAN, which Jex7 does not compute; a cell it reads "
                          "changed, so its value is #NAME? now.\n",
                          "Warning:  S!B2 uses the function VLOOKUP, which Jex7 does not compute; a cell it reads "
                          "changed, so its value is #NAME? now.\n",
                          "Warning:  S!B3 uses the name rate, which Jex7 does not know; a cell it reads changed, so "
                          "its value is #NAME? now.\n",
                          "Warning:  S!C3 is an array formula, which Jex7 does not compute; a cell it reads changed, "
                          "so its value is #N/A now.\n",
                          "Warning:  S!D2 is a formula Jex7 cannot read; a cell of the workbook changed, so its value "
                          "is #NAME? now.\n"})
        EXPECT_NE(warnings.find(w), std::string::npos) << w << "---\n" << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 5) << warnings;
    struct Expect { int row, col; const char* error; };
    for (const Expect& e : {Expect{1, 2, "#NAME?"}, Expect{2, 2, "#NAME?"}, Expect{2, 3, "#NAME?"},
                            Expect{3, 2, "#NAME?"}, Expect{3, 3, "#N/A"}, Expect{2, 4, "#NAME?"}}) {
        EXPECT_EQ(s.value(e.row, e.col).kind, Kind::error) << e.row << "," << e.col;
        EXPECT_EQ(s.value(e.row, e.col).text, e.error) << e.row << "," << e.col;
    }
    EXPECT_EQ(s.value(1, 3).number, 10 + 3 + 4);  // SUM is computed
    EXPECT_EQ(s.value(1, 4).number, 3);           // LEN reads no cell that changed
    EXPECT_EQ(s.formula(1, 2), "=MEDIAN(A1:A3)");
    // Another change: the values stay errors, and nothing more is said.
    ASSERT_EQ(x.WriteString("A", 2, "1"), 0);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(s.value(1, 2).text, "#NAME?");
    // Read through the link, the cell is a bad value, never the old number.
    float values[1];
    EXPECT_EQ(x.ReadNumberArray("B", 1, 'd', 1, values, 1, 0), -1);
    EXPECT_NE(printed().find("got bad value"), std::string::npos);
    // Saved as text and as a workbook, the error values go out typed.
    ASSERT_EQ(x.saveAs("other.csv", "CSV", 2), 0);
    EXPECT_EQ(readFile("other.csv"), "10,#NAME?,15,3\r\n1,#NAME?,#NAME?,#NAME?\r\n4,#NAME?,#N/A,\r\n");
    ASSERT_EQ(x.saveAs("again.xlsx", "", 2), 0);
    std::string warning;
    std::unique_ptr<Workbook> back = readworkbookfile(dir + "/again.xlsx", warning);
    EXPECT_EQ(back->sheet(1).value(1, 2).kind, Kind::error);
    EXPECT_EQ(back->sheet(1).value(1, 2).text, "#NAME?");
    EXPECT_EQ(back->sheet(1).formula(1, 2), "=MEDIAN(A1:A3)");
    EXPECT_EQ(back->sheet(1).value(3, 3).text, "#N/A");
    EXPECT_EQ(back->sheet(1).formula(2, 4), "=SUM(Sales[Amount])");
    EXPECT_EQ(back->sheet(1).value(2, 4).text, "#NAME?");
    if (exceltest::haveOpenpyxl()) {
        EXPECT_EQ(python("ws = openpyxl.load_workbook('again.xlsx', data_only=True).active\n"
                         "print([(ws[c].value, ws[c].data_type) for c in ('B1', 'C1', 'B3', 'C3')])\n"),
                  "[('#NAME?', 'e'), (15, 'n'), ('#NAME?', 'e'), ('#N/A', 'e')]\n");
    }
    // On a circle too: D4 (MEDIAN) and E4 read each other; a change of A4 makes D4 #NAME?
    // and E4, on the circle, #VALUE!.
    s.setFormulaAsRead(4, 4, "=MEDIAN(A4,E4)", true);
    s.setFormulaAsRead(4, 5, "=D4+1", true);
    ASSERT_EQ(x.WriteString("A", 4, "7"), 0);
    EXPECT_EQ(printed(), "Warning:  S!D4 uses the function MEDIAN, which Jex7 does not compute; a cell it reads "
                         "changed, so its value is #NAME? now.\n");
    EXPECT_EQ(s.value(4, 4).text, "#NAME?");
    EXPECT_EQ(s.value(4, 5).text, "#VALUE!");
}

// The remainder of x / y with the sign of y, from MPFR: exact, rounded once to a double (a
// result that rounds to y itself is the double just inside it).
double mpfrmod(double x, double y) {
    mpfr_t a, b, r;
    mpfr_inits2(2200, a, b, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    mpfr_fmod(r, a, b, MPFR_RNDN);  // exact at this precision, with the sign of x
    if (mpfr_sgn(r) != 0 && (mpfr_sgn(r) < 0) != (y < 0)) mpfr_add(r, r, b, MPFR_RNDN);
    double out = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
    if (std::fabs(out) >= std::fabs(y)) out = std::nextafter(y, 0.0);
    return out == 0 ? 0.0 : out;
}

TEST_F(ExcelTest, ModIsTheExactRemainderWithTheSignOfTheDivisor) {
    newBook();
    Worksheet& s = sheet();
    struct Case { const char* x; const char* y; double expected; };
    // The expected values of the integer cases, worked by hand: 10^15 = 7 * 142857142857142
    // + 6; 2^70 = 2 (mod 7) since 2^3 = 1 (mod 7), so -(2^70) is 5; 10^15 + 3 ends in 3.
    const Case cases[] = {
        {"1E15", "7", 6}, {"1E15+3", "10", 3}, {"-1E15", "7", 1}, {"1E15", "-7", -1}, {"2^70", "7", 2},
        {"-(2^70)", "7", 5}, {"1E300", "7", NAN}, {"-1E300", "-7", NAN}, {"1E308", "3.5", NAN},
        {"1", "0.2", NAN}, {"10", "0.1", NAN}, {"0.3", "0.1", NAN}, {"-1E-300", "1E300", NAN},
        {"-7", "1E-300", NAN}, {"5", "1E300", 5}, {"-5", "1E300", NAN}, {"4.9E-324", "1", NAN},
        {"7", "7", 0}, {"-7", "7", 0}, {"2^53+2", "3", NAN},
    };
    int row = 1;
    for (const Case& c : cases) s.setFormula(row++, 1, std::string("=MOD(") + c.x + "," + c.y + ")");
    row = 1;
    for (const Case& c : cases) {
        // The operands as the formula computes them, for the independent remainder.
        s.setFormula(row, 2, std::string("=") + c.x);
        s.setFormula(row, 3, std::string("=") + c.y);
        double x = s.value(row, 2).number, y = s.value(row, 3).number;
        double expected = std::isnan(c.expected) ? mpfrmod(x, y) : c.expected;
        if (!std::isnan(c.expected)) {
            EXPECT_EQ(mpfrmod(x, y), c.expected) << c.x << " mod " << c.y;
        }
        Value v = s.value(row, 1);
        ASSERT_EQ(v.kind, Kind::number) << c.x << " mod " << c.y << ": " << v.text;
        EXPECT_EQ(v.number, expected) << c.x << " mod " << c.y;
        // Within the range of a remainder: the sign of the divisor, below it in size.
        EXPECT_TRUE(v.number == 0 || ((v.number < 0) == (y < 0) && std::fabs(v.number) < std::fabs(y)))
            << c.x << " mod " << c.y << " = " << v.number;
        ++row;
    }
}

// ---- saving ----

TEST_F(ExcelTest, SavingKeepsALinkAndTheModeAndAFailedSaveKeepsTheOldFile) {
    newBook();
    sheet().setValue(1, 1, Value::num(1));
    ASSERT_EQ(x.saveAs("real.xlsx", "", 2), 0);
    ASSERT_EQ(chmod("real.xlsx", 0600), 0);
    ASSERT_EQ(symlink("real.xlsx", "link.xlsx"), 0);
    sheet().setValue(1, 1, Value::num(2));
    ASSERT_EQ(x.saveAs("link.xlsx", "", 2), 0);
    struct stat st;
    ASSERT_EQ(lstat("link.xlsx", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("real.xlsx", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string warning;
    EXPECT_EQ(readworkbookfile(dir + "/real.xlsx", warning)->sheet(1).value(1, 1).number, 2);
    // A save the writer refuses (a sheet name too long for the file) leaves the old file.
    std::string before = readFile("real.xlsx");
    sheet().setNameUnchecked(std::string(40, 'n'));
    printed();
    EXPECT_EQ(x.saveAs("link.xlsx", "", 2), -1);
    std::string out = printed();
    EXPECT_NE(out.find("\nError:  in Excel::Save Worksheet().\n"), std::string::npos) << out;
    EXPECT_EQ(readFile("real.xlsx"), before);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(ExcelTest, TwoProcessesSavingOneWorkbookLeaveAWholeFile) {
    // Each round two processes save their own workbook to one file three times at once;
    // afterwards the file is one of the two, whole.
    for (int round = 0; round < 4; ++round) {
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = fork();
            ASSERT_GE(children[k], 0);
            if (children[k] == 0) {
                Workbook book("Book");
                Worksheet& s = book.addSheet(nullptr, false);
                for (int r = 1; r <= 2000; ++r) s.setValue(r, 1, Value::num(k * 10000 + r));
                s.setFormula(1, 2, "=SUM(A1:A2000)");
                for (int i = 0; i < 3; ++i) {
                    try {
                        saveworkbookfile(book, dir + "/shared.xlsx", xl::workbookFormat);
                    } catch (...) {
                        _exit(2);
                    }
                }
                _exit(0);
            }
        }
        for (pid_t c : children) {
            int status = 0;
            ASSERT_EQ(waitpid(c, &status, 0), c);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::string warning;
        std::unique_ptr<Workbook> back;
        ASSERT_NO_THROW(back = readworkbookfile(dir + "/shared.xlsx", warning)) << "round " << round;
        double first = back->sheet(1).value(1, 1).number;
        EXPECT_TRUE(first == 1 || first == 10001) << first;
        EXPECT_EQ(back->sheet(1).value(1, 2).number, 2000 * first + 1999 * 2000 / 2);
    }
}

}  // namespace

}  // namespace formula_test
