// Two sessions on one workbook, through the jex program: the first holds the workbook (a
// lock file beside it, in LibreOffice's manner) from xl open to xl close; the second opens it
// read-only with a warning naming the holder and may save it only under another name.
// LibreOffice's lock file is honoured the same way, a lock left by a killed session is taken
// over, a save never writes over a file another program changed since it was read, and a
// save killed at any moment leaves a whole workbook and, after the next save, nothing beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// A session saving a workbook again and again is killed at moments spread over its saves
// (SIGKILL, a fraction of one save's time apart: inside the write, inside the retyping of a
// formula's Boolean value, between saves). Each time the workbook on disk is whole, the one
// saved before the kill or the one saved at it; a second session opens it (taking over the
// killed one's lock), reads it and saves it; and then nothing stands beside it that was not
// there before: neither the temporary "w.xlsx.jex.tmp" the killed save was writing nor the
// lock file.
TEST_F(XlSessions, ASaveKilledAtAnyMomentLeavesAWholeWorkbookAndNothingBesideIt) {
    // 400 rows of 16 numbers, a formula with a Boolean value (its type is written into the
    // archive after the rest), and the save's number in B1:B3 and B398:B400 (0 at first).
    const int rows = 400, columns = 16;
    std::string sheet;
    for (int r = 1; r <= rows; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < columns; ++c) {
            const bool marker = c == 1 && (r <= 3 || r > rows - 3);
            sheet += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) + "\"><v>" +
                     (marker ? std::string("0") : std::to_string(r * 100 + c) + ".25") + "</v></c>";
        }
        if (r == 1) sheet += "<c r=\"Q1\" t=\"b\"><f>1&gt;0</f><v>1</v></c>";
        sheet += "</row>";
    }
    {
        const auto home = fs::current_path();
        fs::current_path(dir);
        exceltest::writeFile("w.xlsx", exceltest::makezip(exceltest::minimalparts(sheet, "")));
        fs::current_path(home);
    }
    const std::string check =
        "xl open w.xlsx\nxl read B 1 d rb 1990 1992\nxl read B 398 d re 1990 1992\nxl read P 400 d rp 1990 1990\n"
        "xl read Q 1 d rq 1990 1990\ntype rb 1990 1992\ntype re 1990 1992\ntype rp 1990 1990\ntype rq 1990 1990\n"
        "xl save\nxl close\n";
    // The numbers `type` shows for a series.
    auto values = [](const std::string& out, const std::string& name) {
        std::vector<double> v;
        const std::string key = "\n" + name + "\n 1990 ";
        const std::size_t at = out.find(key);
        if (at == std::string::npos) return v;
        const std::size_t from = at + key.size();
        std::istringstream line(out.substr(from, out.find('\n', from) - from));
        for (double x; line >> x;) v.push_back(x);
        return v;
    };
    // Which save's workbook a session's output shows (-1: not one save's whole).
    std::vector<double> corner, formula;  // P400 and Q1 as first read
    auto saveShown = [&](const std::string& out) {
        const auto b = values(out, "rb"), e = values(out, "re");
        if (b.size() != 3 || e.size() != 3 || values(out, "rp") != corner || values(out, "rq") != formula) return -1;
        for (double x : {b[1], b[2], e[0], e[1], e[2]})
            if (x != b[0]) return -1;
        return static_cast<int>(b[0]);
    };
    std::string out = run(check);
    corner = values(out, "rp");
    formula = values(out, "rq");
    ASSERT_EQ(corner.size(), 1u) << out;
    EXPECT_NEAR(corner[0], rows * 100 + columns - 1 + 0.25, 0.1);
    ASSERT_EQ(formula.size(), 1u) << out;
    ASSERT_EQ(saveShown(out), 0) << out;
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();

    const int saves = 40, rounds = 4;
    int inside = 0, last = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto a = session("a", "xl open \"../w.xlsx\"\n");
        // One save timed, then saves of numbered workbooks one after the other until the kill.
        const auto started = std::chrono::steady_clock::now();
        say(*a, "xl save\n");
        const auto oneSave = std::chrono::steady_clock::now() - started;
        std::string loop;
        for (int k = 1; k <= saves; ++k) {
            const std::string n = std::to_string(round * saves + k);
            loop += "data m 1990 " + n + " " + n + " " + n + " ;\nxl write B 1 d m 1990 1992\n"
                    "xl write B 398 d m 1990 1992\nxl save\n";
        }
        a->send(loop);
        std::this_thread::sleep_for(oneSave * (0.15 + 0.45 * round));
        a->killNow();
        if (fs::exists(dir + "/w.xlsx.jex.tmp")) ++inside;
        out = run(check);
        const int shown = saveShown(out);
        // The workbook of the last save before the kill, or of a later one.
        EXPECT_TRUE(shown == last || (shown > round * saves && shown <= (round + 1) * saves))
            << "shown " << shown << " after " << last << "\n" << out;
        if (shown > 0) last = shown;
        EXPECT_THAT(out, Not(HasSubstr("Warning"))) << out;
        EXPECT_THAT(out, Not(HasSubstr("Error"))) << out;
        EXPECT_EQ(entries(), before);
    }
    // Most kills came inside a save (its temporary stood when the kill came).
    EXPECT_GE(inside, rounds / 2);
}

}  // namespace

}  // namespace xl_sessions_test
