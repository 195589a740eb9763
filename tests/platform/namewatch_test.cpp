// The watch of an open file's names: every way the file can lose or change a name, by a child
// process or by this program's own file functions, makes a look due by the time the call that
// made it returns; writing into the file does not; a file that cannot be watched, and a child
// forked without exec, always look.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/namewatch.h"
#include "platform/process.h"

namespace namewatch_test {

namespace fs = std::filesystem;

class NameWatchTest : public ::testing::Test {
public:  // (the cases' changes reach the folder)
    void SetUp() override {
        char pattern[] = "/tmp/jexnamewatchXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir + "/rr");
        file = dir + "/rr/kb.bnk";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("0123456789", f);
        std::fclose(f);
        open = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(open, nullptr);
    }
    void TearDown() override {
        if (open) std::fclose(open);
        fs::remove_all(dir);
    }
    // A command run as a `dos` command is, in the test's folder.
    void shell(const std::string& command) const {
        const auto r = platform::runShell("cd " + platform::shellQuote(dir) + " && " + command,
                                          platform::ShellStreams::discard);
        ASSERT_EQ(r.exitStatus, 0) << command;
    }
    std::string dir, file;
    std::FILE* open = nullptr;
};

TEST_F(NameWatchTest, EveryChangeOfTheNamesMakesALookDueBeforeTheCallThatMadeItReturns) {
    struct Case {
        const char* what;
        std::function<void(NameWatchTest&)> change;
    };
    const Case cases[] = {
        {"the folder removed by a child", [](NameWatchTest& t) { t.shell("rm -r rr"); }},
        {"the file removed by a child", [](NameWatchTest& t) { t.shell("rm rr/kb.bnk"); }},
        {"the folder copied away and removed by a child", [](NameWatchTest& t) { t.shell("cp -r rr y && rm -r rr"); }},
        {"the file moved within its folder by a child", [](NameWatchTest& t) { t.shell("mv rr/kb.bnk rr/kb2.bnk"); }},
        {"the file moved to another folder by a child", [](NameWatchTest& t) { t.shell("mkdir b && mv rr/kb.bnk b/"); }},
        {"another file moved over its name by a child",
         [](NameWatchTest& t) { t.shell("echo x > rr/other && mv rr/other rr/kb.bnk"); }},
        {"a second name given by a child", [](NameWatchTest& t) { t.shell("ln rr/kb.bnk rr/hard.bnk"); }},
        {"the file removed by this program",
         [](NameWatchTest& t) { EXPECT_TRUE(platform::removeFile(t.file)); }},
        {"the file renamed by this program",
         [](NameWatchTest& t) { EXPECT_TRUE(platform::renameNoReplace(t.file, t.dir + "/rr/kb3.bnk")); }},
        {"a file put in its place by this program",
         [](NameWatchTest& t) {
             platform::ReplacingFile out(t.file);
             std::FILE* f = out.open("wb");
             ASSERT_NE(f, nullptr);
             std::fputs("new", f);
             EXPECT_TRUE(out.commit());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        platform::NameWatch watch;
        watch.watch(open);
        const std::uint64_t mark = watch.mark();
        ASSERT_NE(mark, 0u) << "the file is not watched";
        EXPECT_FALSE(watch.changedSince(mark));
        c.change(*this);
        // No wait: the change is counted by the time the call returns.
        EXPECT_TRUE(watch.changedSince(mark));
    }
}

// A change made while a mark is taken (between its reading of the count and of the reports)
// hides no later change: the system merges a report equal to the one queued last into it,
// without a signal, so a report the mark counted must not stay queued.
TEST_F(NameWatchTest, AChangeDuringAMarkHidesNoLaterChangeOfItsKind) {
    static std::string name;  // the file of the case (the seam is a plain function)
    struct Case {
        const char* what;
        void (*during)();
        void (*after)();
    };
    const Case cases[] = {
        {"its mode changed, then changed again", [] { ::chmod(name.c_str(), 0600); },
         [] { ::chmod(name.c_str(), 0640); }},
        {"a second name given, then its own name removed", [] { ::link(name.c_str(), (name + "2").c_str()); },
         [] { ::unlink(name.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        name = file;
        platform::NameWatch watch;
        watch.watch(open);
        ASSERT_NE(watch.mark(), 0u);
        platform::NameWatch::markSeam = c.during;
        const std::uint64_t mark = watch.mark();
        platform::NameWatch::markSeam = nullptr;
        c.after();
        EXPECT_TRUE(watch.changedSince(mark));
        // A mark taken afterwards, with nothing changing, starts clean.
        const std::uint64_t quiet = watch.mark();
        EXPECT_FALSE(watch.changedSince(quiet));
    }
}

TEST_F(NameWatchTest, WritingIntoTheFileOrBesideItMakesNoLookDue) {
    platform::NameWatch watch, second;
    watch.watch(open);
    second.watch(open);  // a second opening of the same file shares the watch
    const std::uint64_t mark = watch.mark();
    ASSERT_NE(mark, 0u);
    ASSERT_EQ(std::fseek(open, 4, SEEK_SET), 0);
    std::fputs("abcdefgh", open);
    std::fflush(open);
    shell("echo more >> rr/kb.bnk && echo x > rr/kb.ind && mv rr/kb.ind rr/kb2.ind && rm rr/kb2.ind");
    EXPECT_FALSE(watch.changedSince(mark));
    second.stop();  // the other opening goes: the watch stays for this one
    EXPECT_FALSE(watch.changedSince(mark));
    shell("rm rr/kb.bnk");
    EXPECT_TRUE(watch.changedSince(mark));
}

TEST_F(NameWatchTest, AFileNotWatchedAlwaysNeedsALook) {
    platform::NameWatch never;
    EXPECT_EQ(never.mark(), 0u);
    EXPECT_TRUE(never.changedSince(never.mark()));
    platform::NameWatch stopped;
    stopped.watch(open);
    const std::uint64_t mark = stopped.mark();
    stopped.stop();
    EXPECT_TRUE(stopped.changedSince(mark));
    platform::NameWatch watched;
    watched.watch(open);
    EXPECT_TRUE(watched.changedSince(0));  // no look made yet
}

TEST_F(NameWatchTest, AChildForkedWithoutExecAlwaysLooks) {
    platform::NameWatch watch;
    watch.watch(open);
    const std::uint64_t mark = watch.mark();
    ASSERT_FALSE(watch.changedSince(mark));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // No thread counts here: what the parent saw is no guide.
        _exit(watch.changedSince(mark) && watch.mark() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(watch.changedSince(mark));  // the parent still counts
}

}  // namespace namewatch_test
