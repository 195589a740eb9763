// A workbook with changes not saved when the link quits (xl exit) or the program ends: the
// Save Query asks about it (answered through JEX_ANSWERS here, as at a terminal); Yes saves
// it, No drops its changes, Cancel keeps it (and the program, at quit; xl exit then fails, as
// a refused xl command does); nobody to answer
// leaves the file as the script left it, and a warning says the changes were dropped. xl
// close saves, as it always has.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "excel/workbook_files.h"
#include "tests/excel/xl_process_fixture.h"

namespace xl_quit_test {

namespace {

using exceltest::XlProcessTest;
using exceltest::writeFile;

class XlQuit : public XlProcessTest {
protected:
    // jex on the typed lines with the answers given (none: JEX_ANSWERS unset).
    std::string runanswered(const std::string& typed, const char* answers) {
        writeFile(dir + "/typed.txt", typed);
        const std::string env = answers ? "JEX_ANSWERS='" + std::string(answers) + "' " : "env -u JEX_ANSWERS ";
        const std::string command = "cd '" + dir + "' && " + env + "'" + binary + "' < typed.txt 2>stderr.txt";
        std::string out = jextest::commandoutput(command, status);
        for (std::size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "<dir>");
        return out;
    }
    // Cell A1 of b.xlsx as the file holds it ("" for an empty cell), and whether its sheet's
    // gridlines are red.
    std::string cell() {
        std::string warning;
        std::unique_ptr<xlmodel::Workbook> book = xlmodel::readworkbookfile(dir + "/b.xlsx", warning);
        const xlmodel::Worksheet& s = book->sheet(1);
        return s.value(1, 1).text + (s.gridlineColor == 255 ? " red" : "");
    }
};

const char* const changes = "xl create wb b.xlsx\nxl write A 1 \"hello\"\nxl gridlines red\n";
#define DROPPED "\nWarning:  workbook <dir>/b.xlsx was not saved: its changes are dropped.\n"

TEST_F(XlQuit, TheSaveQueryAtQuitAndAtXlExit) {
    struct Case {
        const char* name;
        const char* end;      // the lines after the changes
        const char* answers;  // null: none
        const char* cell;     // A1 of the file afterwards, and " red" for its gridlines
        const char* tail;     // the end of the results window
        bool asked;
        int exit = 0;         // the exit status: 1 when xl exit or quit was refused (Cancel)
    };
    const Case cases[] = {
        {"quit, nobody to answer", "quit\nic \"not run\"\n", nullptr, "", "quit\n" DROPPED, true},
        {"quit, yes", "quit\n", "yes", "hello red", "quit\n", true},
        {"quit, no", "quit\n", "no", "", "quit\n", true},
        // Cancel keeps the program: the next lines run, and the end of the input asks again.
        // A refused quit is an abort of that line, as an editor's Cancel makes it: the run
        // ends with status 1.
        {"quit, cancel, then no", "quit\nic \"after\"\n", "cancel,no", "", "ic \"after\"\n \"after\"\n", true, 1},
        {"quit, cancel, then nobody", "quit\nic \"after\"\n", "cancel", "", " \"after\"\n" DROPPED, true, 1},
        {"the end of the input, yes", "", "yes", "hello red", "xl gridlines red\n", true},
        {"xl exit, nobody to answer", "xl exit\nic \"ran on\"\n", nullptr, "",
         "xl exit\n" DROPPED "ic \"ran on\"\n \"ran on\"\n", true},
        {"xl exit, yes", "xl exit\n", "yes", "hello red", "xl exit\n", true},
        {"xl exit, no", "xl exit\n", "no", "", "xl exit\n", true},
        // Cancel keeps the link: the workbook is still open to write and save.
        {"xl exit, cancel", "xl exit\nxl write B 1 \"more\"\nxl save\nxl close\n", "cancel", "hello red",
         "xl close\n", true, 1},
        {"xl close saves", "xl close\n", nullptr, "hello red", "xl close\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir + "/b.xlsx");
        const std::string out = runanswered(std::string(changes) + c.end, c.answers);
        EXPECT_EQ(status, c.exit << 8) << out;
        EXPECT_EQ(cell(), c.cell);
        exceltest::expectendswith(out, c.tail);
        EXPECT_EQ(out.find("not run"), std::string::npos) << out;
        const std::string asks = exceltest::readFile(dir + "/stderr.txt");
        EXPECT_EQ(asks.find("[Save Query]\n  Save the changes to the workbook " + dir +
                            "/b.xlsx?\n  <Yes> <No> <Cancel>\n") != std::string::npos,
                  c.asked)
            << asks;
    }
}

#undef DROPPED

}  // namespace

}  // namespace xl_quit_test
