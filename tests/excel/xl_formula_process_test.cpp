// A workbook with formulas made by the jex program, as other programs see it: openpyxl reads
// the values cached in the file (data_only), LibreOffice Calc shows them (where soffice is
// installed; a profile of its own with LibreOffice's defaults), and the CSV save holds them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/excel/xl_process_fixture.h"

namespace xl_formula_process_test {

namespace {

using exceltest::readFile;
using exceltest::XlProcessTest;

const char* const example =
    "xl create wb cf2.xlsx\n"
    "xl write A 1 \"5\"\n"
    "xl write A 2 \"15\"\n"
    "xl formula C 1 \"=A1+A2\"\n"
    "xl formula C 2 \"=sum(A1:A2)\"\n"
    "xl save\n"
    "xl save cf.csv CSV\n";

TEST_F(XlProcessTest, OtherProgramsSeeTheValuesOfOurFormulas) {
    run(example);
    ASSERT_EQ(status, 0);
    // 5 + 15 in both formulas.
    EXPECT_EQ(readFile(dir + "/cf.csv"), "5,,20\r\n15,,20\r\n");
    if (exceltest::haveOpenpyxl()) {
        EXPECT_EQ(python("ws = openpyxl.load_workbook('cf2.xlsx', data_only=True).active\n"
                         "print(ws['C1'].value, ws['C2'].value)\n"
                         "ws = openpyxl.load_workbook('cf2.xlsx').active\n"
                         "print(ws['C1'].value, ws['C2'].value)\n"),
                  "20 20\n=A1+A2 =SUM(A1:A2)\n");
    }
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed: LibreOffice not asked";
    }
    std::string command = "cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
                          "/lo-profile --headless --convert-to csv --outdir lo cf2.xlsx >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(dir + "/lo/cf2.csv"), "5,,20\n15,,20\n");
}

}  // namespace

}  // namespace xl_formula_process_test
