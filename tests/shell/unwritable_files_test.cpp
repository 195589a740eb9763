// Files the user may not write are never replaced. Every writer that rewrites a file whole
// writes a new file beside it and renames it over the old one, which needs only the folder's
// permission; each must refuse a file of another user (mode 0644) and the user's own file made
// read-only (0444) as writing it in place would be refused: the reason said, the run failed
// (or, for the settings written at the end, warned about), and the file's bytes, owner and
// mode as they were, with nothing left beside it. The jex program runs as an unprivileged
// user in a folder of that user's (setpriv when the tests run as the superuser, who may write
// every file), so that only the file's own permission stands in the way.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/excel/xl_process_fixture.h"
#include "tests/jex_process.h"

namespace unwritable_files_test {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr uid_t unprivileged = 65534;  // nobody

std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool havesetpriv() {
    return std::system("setpriv --version > /dev/null 2>&1") == 0;
}

// One writer: the file it would replace and the lines that make it try.
struct Writer {
    const char* what;
    const char* file;
    const char* before;   // the file's text ("" when `made` makes it)
    const char* made;     // lines run by the file's owner first to make it, or nullptr
    const char* typed;    // the lines the unprivileged user runs
    const char* answers;  // JEX_ANSWERS, or nullptr
    const char* says;     // what the run must say ({dir}: the folder)
    int status;           // the run's exit status
};

const Writer writers[] = {
    {"xl save", "w.xlsx", "", "xl create wb w.xlsx\nxl close\n",
     "data m 1990 6 6 6 ;\nxl open \"w.xlsx\"\nxl write C 1 d m 1990 1992\nxl save\nxl close\n", nullptr,
     "Error:  {dir}/w.xlsx may not be written by this user (Permission denied); it is not saved over (xl save "
     "\"name\" saves the workbook under another name).\n",
     1},
    {"editor save", "calc.add", "f a = 1\n", nullptr, "editor calc.add\n", "Type x\\,File/Save,ok,Leave,No",
     "Errror:  access denied.  Cannot save file.\n", 1},
    {"string save", "s.add", "str a = \"old\"\n", nullptr, "str b = \"new\"\nstring save s.add\n", nullptr,
     "Error:  Cannot create file s.add in \"string save\" command.\n", 1},
    {"wsdump", "d.txt", "old dump\n", nullptr, "data m 1990 6 6 6 ;\nwsdump d.txt\n", nullptr,
     "Error:  cannot dump bank to d.txt: Permission denied.\n", 1},
    // The model dialogs' files: the message names the file and the cause, and the run fails.
    {"run control dialog", "_go.bat", "old\n", nullptr, "::Model/Run Macro Model\n",
     "RunStartDate=2024,RunStopDate=2050,RunName=base2,FixName=fix1,OKBtn", "Could not open _go.bat: Permission denied.\n",
     1},
    {"tables dialog", "tables.in", "old\n", nullptr, "::Model/Tables - Configure and Run\n",
     "Bank type 1=1,BN1=base,StubFile=mytab,OutFile=mytab.out,OKBtn", "Cannot open tables.in: Permission denied.\n", 1},
    // The settings, written as the program ends: a warning, as on a full disk.
    {"settings save", "JexReg.ini", "; mine\n[Misc]\nPanelTop=1\n", nullptr, "q\n", nullptr,
     "Warning:  Cannot write {dir}/JexReg.ini.\n", 0},
};

class UnwritableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        binary = jextest::jexbinary();
        if (binary.empty()) GTEST_SKIP() << "the jex program is not built";
        superuser = ::geteuid() == 0;
        if (superuser && !havesetpriv()) GTEST_SKIP() << "setpriv is needed to run as an unprivileged user";
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A fresh folder of the unprivileged user's, with the default jex.cfg.
    void freshfolder() {
        if (!dir.empty()) fs::remove_all(dir);
        char pattern[] = "/tmp/jexunwritableXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        exceltest::writeFile(dir + "/jex.cfg", exceltest::config);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        if (superuser) {
            ASSERT_EQ(::chown(dir.c_str(), unprivileged, unprivileged), 0);
            ASSERT_EQ(::chown((dir + "/jex.cfg").c_str(), unprivileged, unprivileged), 0);
        }
    }
    // Runs jex in the folder; as the unprivileged user with `asUser`, else as the test runs.
    // The program's home is the folder (its own settings files, HIST.DAT...) for the
    // unprivileged user, a folder of its own otherwise.
    std::string run(const std::string& typed, const char* answers, bool asUser) {
        exceltest::writeFile(dir + "/typed.txt", typed);
        const std::string home = asUser ? dir : dir + "/.owner";
        fs::create_directories(home);
        std::string command = "cd '" + dir + "' && JEX_HOME='" + home + "' ";
        if (answers) command += "JEX_ANSWERS='" + std::string(answers) + "' ";
        if (asUser && superuser)
            command += "setpriv --reuid=" + std::to_string(unprivileged) + " --regid=" + std::to_string(unprivileged) +
                       " --clear-groups ";
        command += "'" + binary + "' < typed.txt 2>/dev/null";
        int raw = -1;
        const std::string out = jextest::commandoutput(command, raw);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        fs::remove_all(dir + "/.owner");
        return out;
    }
    // The names in the folder besides the file and those any run leaves.
    std::vector<std::string> besides(const std::string& file) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name != file && name.find(".jex") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    std::string binary, dir;
    bool superuser = false;
    int status = -1;
};

TEST_F(UnwritableFiles, NoWriterReplacesAFileTheUserMayNotWrite) {
    struct Holder {
        const char* what;
        bool otherUser;  // owned by another user (the superuser), mode 0644; else the user's, 0444
    };
    for (const Holder holder : {Holder{"another user's file", true}, Holder{"the user's read-only file", false}}) {
        // Another user's file needs a second user: the tests run as the superuser.
        if (holder.otherUser && !superuser) continue;
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.what) + ", " + holder.what);
            freshfolder();
            const std::string path = dir + "/" + w.file;
            if (w.made) {
                run(w.made, nullptr, false);
                // what the owner's run made besides (the workspace) is the user's
                if (superuser) {
                    for (const auto& e : fs::directory_iterator(dir)) {
                        ASSERT_EQ(::chown(e.path().c_str(), unprivileged, unprivileged), 0);
                    }
                }
            } else {
                exceltest::writeFile(path, w.before);
            }
            ASSERT_TRUE(fs::exists(path));
            const uid_t owner = holder.otherUser ? 0 : superuser ? unprivileged : ::geteuid();
            const mode_t mode = holder.otherUser ? 0644 : 0444;
            ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            const std::string bytes = readfile(path);

            std::string out = run(w.typed, w.answers, true);
            std::string says = w.says;
            for (std::size_t at; (at = says.find("{dir}")) != std::string::npos;) says.replace(at, 5, dir);
            EXPECT_THAT(out, HasSubstr(says));
            EXPECT_EQ(status, w.status) << out;
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_TRUE(readfile(path) == bytes) << "the file's bytes changed";
            EXPECT_TRUE(besides(w.file).empty());
        }
    }
}

}  // namespace

}  // namespace unwritable_files_test
