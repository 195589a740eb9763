// The console program's own options: --help, -h and --version print their text and end,
// reading no jex.cfg and writing no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace console_test {

namespace fs = std::filesystem;

struct JexRun {
    std::string out, err;
    int status = -1;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs jex in `dir` with the given arguments and standard input, the program's home in `home`.
JexRun runjex(const fs::path& dir, const fs::path& home, const std::vector<std::string>& args,
           const std::string& input) {
    const fs::path scratch = dir.parent_path();
    {
        std::ofstream(scratch / "in", std::ios::binary) << input;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no terminal
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open((scratch / "in").c_str(), O_RDONLY);
        int out = open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("JEX_HOME", home.c_str(), 1);
        unsetenv("JEX_ANSWERS");
        std::vector<char*> argv{const_cast<char*>("jex")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(JEX_BINARY, argv.data());
        _exit(127);
    }
    JexRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(scratch / "out");
    r.err = slurp(scratch / "err");
    return r;
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConsoleOptions : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "jex-console-XXXXXX").string();
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        root = name.data();
        work = root / "work";
        home = root / "home";
        fs::create_directories(work);
        fs::create_directories(home);
        // A start-up file that, were it read, would run an add file that writes a file.
        std::ofstream(work / "jex.cfg") << "Name of workspace; ws.bnk\nName of workspace index; ws.ind\n"
                                           "Name of default bank; \nName of default bank index; \n"
                                           "Path to help files; x\nReserved for future use; x\n"
                                           "Default regression limits; 1990 2000 2009\n"
                                           "Default base year of workspace file; 1990\nFirst month covered; 1\n"
                                           "Default maximum number of observations per series in workspace; 100\n"
                                           "Add file to run at startup; add mark.add\n";
        std::ofstream(work / "mark.add") << "catch marked.txt\ntext marked\ncatch off\n";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, work, home;
};

TEST_F(ConsoleOptions, HelpAndVersionPrintTheirTextReadNoSettingsAndWriteNoFile) {
    const std::vector<std::string> before = listing(work);
    // The version line is the one the version command prints.
    fs::path other = root / "other";
    fs::create_directories(other);
    std::ofstream(other / "jex.cfg") << slurp(work / "jex.cfg");
    std::ofstream(other / "mark.add") << "";
    const JexRun version = runjex(other, root / "otherhome", {}, "version\n");
    const std::size_t at = version.out.find("Jex7: Version ");
    ASSERT_NE(at, std::string::npos) << version.out;
    const std::string versionLine = version.out.substr(at, version.out.find('\n', at) - at + 1);

    struct Case {
        const char* option;
        bool usage;
    } cases[] = {{"--help", true}, {"-h", true}, {"--version", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Whatever follows the option is not read: no add file runs.
        const JexRun r = runjex(work, home, {c.option, "mark.add"}, "text typed\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("present working directory"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("typed"), std::string::npos) << r.out;
        if (c.usage) {
            EXPECT_EQ(r.out.rfind("Usage: jex [addfile]\n", 0), 0u) << r.out;
            for (const char* word : {"addfile", "JEX_HOME", "JEX_ANSWERS", "jex.cfg", "--version", "Exit status"})
                EXPECT_NE(r.out.find(word), std::string::npos) << word;
        } else {
            EXPECT_EQ(r.out, versionLine);
        }
        EXPECT_EQ(listing(work), before) << "a file was written";
        EXPECT_TRUE(fs::is_empty(home));
    }
}

// Any other first argument is still an add file, as before.
TEST_F(ConsoleOptions, AnOtherArgumentIsStillTheAddFile) {
    const JexRun r = runjex(work, home, {"mark.add"}, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("add mark.add"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(work / "marked.txt"));
}

// A home given by a relative path (JEX_HOME=home) is that folder of the directory the
// program started in: a cd later moves none of the files kept there.
TEST_F(ConsoleOptions, ARelativeHomeStaysInTheFolderOfTheStart) {
    fs::create_directories(work / "sub");
    const JexRun r = runjex(work, "home", {}, "cd sub\ntext moved\ncd ..\ncd sub\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Your present working directory is " + (work / "sub").string()), std::string::npos)
        << r.out;
    for (const char* file : {"JexReg.ini", "HIST.DAT", "file_history.dat"})
        EXPECT_TRUE(fs::is_regular_file(work / "home" / file)) << file;
    EXPECT_TRUE(fs::is_empty(work / "sub")) << "the home was made in the folder cd went to";
    // The history written there is this run's.
    EXPECT_NE(slurp(work / "home" / "HIST.DAT").find("text moved"), std::string::npos);
}

}  // namespace console_test
