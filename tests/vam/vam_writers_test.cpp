// The files the Vam commands write whole (a bank made by vamcreate and its declaration
// files, a packed-matrix file built by pmatin, punched text, groups.bin) keep what the user
// made of them: written through a symbolic link, the link stays and its file takes the new
// text; a private file stays private; no temporary is left beside it. A save that fails
// says so and leaves the old file whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "banks/slots.h"
#include "tests/vam/vam_fixture.h"
#include "vam/packed_text.h"
#include "vam/punch.h"

namespace vam_writers_test {

using namespace vamtest;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class VamWriters : public AssignedVamTest {
protected:
    // `name` made a link to kept/<name>, a private file holding `old`.
    void linkprivate(const std::string& name, const std::vector<std::uint8_t>& old) {
        fs::remove(name);
        fs::create_directories("kept");
        writeFile("kept/" + name, old);
        ASSERT_EQ(::chmod(("kept/" + name).c_str(), 0600), 0);
        fs::create_symlink("kept/" + name, name);
    }
    static int entries(const std::string& folder) {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
        return n;
    }
};

TEST_F(VamWriters, LinksAndPermissionsAreKept) {
    create(packedConfig, "pk");
    // The expected contents, written the same way into plain files first.
    ASSERT_NE(assign("pk"), nullptr);
    ASSERT_EQ(runcommand(pmatincmd, pmText), 0) << output();
    const auto pmx = readFile("pm.pmx");
    ASSERT_EQ(typed([](std::FILE* in) { return pmpunchcmd(nullptr, in); }, "out.add pm"), 0);
    const auto punched = readFile("out.add");
    opengrouphome();
    ASSERT_EQ(script(groupcmd, "tail\n9\n"), 0);
    const auto groupsBefore = readFile("groups.bin");
    ASSERT_EQ(script(groupcmd, "basics\n1-3 7\n"), 0);
    const auto groups = readFile("groups.bin");
    bank.reset();
    bankSlots[1] = nullptr;
    closegrouphome();
    writeText("model.cfg", modelConfig);
    typed(vamcrcmd, "model.cfg plain");
    const auto vam = readFile("plain.vam");
    const auto glb = readFile("model.glb");
    for (const char* name : {"pm.pmx", "out.add", "groups.bin", "plain.vam", "model.glb"}) fs::remove(name);

    struct Case {
        const char* file;
        std::function<void()> write;
        const std::vector<std::uint8_t>& expected;
        std::vector<std::uint8_t> old = {'o', 'l', 'd', '\n'};
    } cases[] = {
        {"hist.vam", [&] { typed(vamcrcmd, "model.cfg hist"); }, vam},
        {"model.glb", [&] { typed(vamcrcmd, "model.cfg other"); }, glb},
        {"pm.pmx", [&] { ASSERT_NE(assign("pk"), nullptr); runcommand(pmatincmd, pmText); }, pmx},
        {"out.add",
         [&] { typed([](std::FILE* in) { return pmpunchcmd(nullptr, in); }, "out.add pm"); }, punched},
        {"groups.bin", [&] { opengrouphome(); script(groupcmd, "basics\n1-3 7\n"); }, groups,
         groupsBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        linkprivate(c.file, c.old);
        const int kept = entries("kept");
        clearOutput();
        c.write();
        EXPECT_TRUE(fs::is_symlink(c.file)) << output();
        EXPECT_EQ(readFile(std::string("kept/") + c.file), c.expected) << output();
        struct stat st;
        ASSERT_EQ(::stat((std::string("kept/") + c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(entries("kept"), kept);  // no temporary left beside the file
    }
}

// A save that cannot be written (a file size limit set for the writer) prints its message
// and leaves the old file whole and alone.
TEST_F(VamWriters, AFailedSaveLeavesTheOldFile) {
    create(modelConfig);
    const auto old = readFile("hist.vam");
    writeText("big.cfg", "1990 2029\nbig 100 100 0 r.txt c.txt\n");
    const int before = entries(".");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        clearOutput();
        typed(vamcrcmd, "big.cfg hist");
        _exit(output().find("Error:  cannot write hist.vam.") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the message of the failed save";
    EXPECT_EQ(readFile("hist.vam"), old);
    EXPECT_EQ(entries("."), before);
}

}  // namespace

}  // namespace vam_writers_test
