// Two sessions on one workbook, through the jex program: the first holds the workbook (a
// lock file beside it, in LibreOffice's manner) from xl open to xl close; the second opens it
// read-only with a warning naming the holder and may save it only under another name.
// LibreOffice's lock file is honoured the same way, a lock left by a killed session is taken
// over, and a save never writes over a file another program changed since it was read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/excel/xl_process_fixture.h"
#include "tests/jex_process.h"

namespace xl_sessions_test {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

class XlSessions : public exceltest::XlProcessTest {
protected:
    void SetUp() override {
        XlProcessTest::SetUp();
        if (IsSkipped()) return;
        for (const char* folder : {"a", "b"}) {
            fs::create_directory(dir + "/" + folder);
            exceltest::writeFile(dir + "/" + folder + "/jex.cfg", exceltest::config);
        }
        run("xl create wb w.xlsx\nxl close\n");
        ASSERT_TRUE(fs::exists(dir + "/w.xlsx"));
        lockFile = dir + "/.~lock.w.xlsx#";
    }
    static std::string text(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A session in a folder of the directory, its lines sent and read up to the last one's echo.
    std::unique_ptr<jextest::JexProcess> session(const std::string& folder, const std::string& lines) {
        auto s = std::make_unique<jextest::JexProcess>(binary, dir + "/" + folder);
        EXPECT_TRUE(s->started());
        say(*s, lines);
        return s;
    }
    static void say(jextest::JexProcess& s, const std::string& lines) {
        s.output.clear();
        s.send(lines + "ic \"--done--\"\n");
        EXPECT_TRUE(s.readUntil("\n \"--done--\"\n", 30)) << s.output;
    }
    // The values of columns B and C, rows 1 to 3, as a fresh session reads them.
    std::string cells(const std::string& file) {
        const std::string out = run("xl open " + file + "\nxl read B 1 d rb 1990 1992\nxl read C 1 d rc 1990 1992\n"
                                    "type rb 1990 1992\ntype rc 1990 1992\nxl close\n");
        const std::size_t at = out.find("type rb");
        return at == std::string::npos ? out : out.substr(at);
    }
    std::string lockFile;
};

TEST_F(XlSessions, ASecondSessionOpensReadOnlyAndCannotSaveOverTheFirst) {
    auto a = session("a", "data a 1990 1 2 3 ;\nxl open \"../w.xlsx\"\nxl write B 1 d a 1990 1992\n");
    ASSERT_TRUE(fs::exists(lockFile));
    EXPECT_THAT(text(lockFile), HasSubstr(",Jex7 "));
    auto b = session("b", "data c 1990 7 7 7 ;\nxl open \"../w.xlsx\"\nxl write C 1 d c 1990 1992\nxl save\n"
                          "xl save \"../copy.xlsx\"\nxl close\n");
    const std::string held = dir + "/w.xlsx is open for writing by ";
    EXPECT_THAT(b->output, HasSubstr("Warning:  " + held));
    EXPECT_THAT(b->output, HasSubstr(" (Jex7); it is opened here read-only: xl save will not write it (save it "
                                     "under another name).\n"));
    EXPECT_THAT(b->output, HasSubstr("Error:  " + held));
    EXPECT_THAT(b->output, HasSubstr("; it is not saved over (xl save \"name\" saves the workbook under another "
                                     "name).\n"));
    EXPECT_TRUE(fs::exists(dir + "/copy.xlsx"));  // under another name it is saved
    say(*a, "xl save\nxl close\n");
    EXPECT_THAT(a->output, Not(HasSubstr("Error")));
    EXPECT_FALSE(fs::exists(lockFile));  // the first session let it go
    a->endInput();
    b->endInput();
    a->wait();
    b->wait();
    // The first session's values, and nothing of the second's, in the workbook; the second's
    // in its copy.
    EXPECT_EQ(cells("w.xlsx"), "type rb 1990 1992\nrb\n 1990   1.0000000   2.000000   3.000000\n"
                               "type rc 1990 1992\nrc\n 1990   -0.000001  -0.000001  -0.000001\nxl close\n");
    EXPECT_EQ(cells("copy.xlsx"), "type rb 1990 1992\nrb\n 1990   -0.000001  -0.000001  -0.000001\n"
                                  "type rc 1990 1992\nrc\n 1990    7.000000   7.000000   7.000000\nxl close\n");
}

TEST_F(XlSessions, LibreOfficesLockIsHonouredAndAKilledSessionsLockTakenOver) {
    exceltest::writeFile(lockFile, ",Lib User,host2,12.12.2026 10:00,file:///home/lu/.config/libreoffice/4;");
    std::string out = run("xl open w.xlsx\nxl save\nxl close\n");
    EXPECT_THAT(out, HasSubstr("Warning:  <dir>/w.xlsx is open for writing by Lib User on host2 since "
                               "12.12.2026 10:00 (LibreOffice or another program); it is opened here read-only"));
    EXPECT_THAT(out, HasSubstr("Error:  <dir>/w.xlsx is open for writing by Lib User"));
    EXPECT_TRUE(fs::exists(lockFile));  // never removed: it is not this program's
    fs::remove(lockFile);

    // A session killed with the workbook open leaves its lock file, held by nobody.
    auto a = session("a", "xl open \"../w.xlsx\"\n");
    ASSERT_TRUE(fs::exists(lockFile));
    a->killNow();
    out = run("data a 1990 4 5 6 ;\nxl open w.xlsx\nxl write B 1 d a 1990 1992\nxl save\nxl close\n");
    EXPECT_THAT(out, Not(HasSubstr("Warning")));
    EXPECT_THAT(out, Not(HasSubstr("Error")));
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_THAT(cells("w.xlsx"), HasSubstr("rb\n 1990    4.000000   5.000000   6.000000\n"));
}

TEST_F(XlSessions, ASaveNeverWritesOverAFileChangedSinceItWasRead) {
    auto a = session("a", "data a 1990 1 2 3 ;\nxl open \"../w.xlsx\"\nxl write B 1 d a 1990 1992\n");
    // Another program writes the file meanwhile (here: a copy of another workbook).
    run("data c 1990 7 7 7 ;\nxl create wb other.xlsx\nxl write C 1 d c 1990 1992\nxl save\nxl close\n");
    fs::copy_file(dir + "/other.xlsx", dir + "/w.xlsx", fs::copy_options::overwrite_existing);
    // A save killed half-way left its temporary; the next save of the file removes it.
    exceltest::writeFile(dir + "/w.xlsx.jex.tmp", "left by a killed save");
    say(*a, "xl save\nxl save \"../mine.xlsx\"\nxl close\n");
    EXPECT_THAT(a->output, HasSubstr("Error:  " + dir + "/w.xlsx was changed by another program since this "
                                     "session read or saved it (its size, time or content differ); it is not "
                                     "saved over (xl save \"name\" saves the workbook under another name).\n"));
    EXPECT_THAT(cells("w.xlsx"), HasSubstr("rc\n 1990    7.000000   7.000000   7.000000\n"));  // left alone
    EXPECT_THAT(cells("mine.xlsx"), HasSubstr("rb\n 1990   1.0000000   2.000000   3.000000\n"));
    EXPECT_FALSE(fs::exists(dir + "/mine.xlsx.jex.tmp"));
    // A workbook saved by this session and not changed since is saved again.
    say(*a, "xl open \"../mine.xlsx\"\nxl write C 1 d a 1990 1992\nxl save\nxl write C 1 d a 1991 1993\nxl save\n"
            "xl close\n");
    EXPECT_THAT(a->output, Not(HasSubstr("mine.xlsx was changed")));
    a->endInput();
    a->wait();
    run("data c 1990 7 7 7 ;\nxl open w.xlsx\nxl write C 1 d c 1990 1992\nxl save\nxl close\n");
    EXPECT_FALSE(fs::exists(dir + "/w.xlsx.jex.tmp"));
}

}  // namespace

}  // namespace xl_sessions_test
