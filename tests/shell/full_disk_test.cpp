// Writes that the system refuses half-way (the disk full; here a limit on the size of the files
// the program may write, with the signal it raises ignored) name the file and the system's
// cause, fail the run, and leave the file as it was. Runs the jex binary built beside the
// tests (build/app/jex).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/excel/xl_process_fixture.h"
#include "tests/jex_process.h"

namespace full_disk_test {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// One writer: what makes its file and the data it needs, then the lines run under the limit.
struct Writer {
    const char* what;
    const char* file;     // the file the refused write would have replaced
    std::string made;     // lines run first, without a limit
    std::string typed;    // lines run with the limit
    long limit;           // bytes a file may grow to
    const char* says;     // what the run must say ({dir}: the folder)
};

// Series of 100 values that do not compress, so that their files are of a known size (the
// workspace is made anew at each start).
std::string randomseries(int count) {
    std::string lines = "seed(7)\nfdates 1990 2089\n";
    for (int i = 1; i <= count; ++i) lines += "f s" + std::to_string(i) + " = @rand()\n";
    return lines;
}

// `count` string variables of 50 letters each, named after the letter.
std::string strings(int count, char letter) {
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += "str " + std::string(1, letter) + std::to_string(i) + " = \"" + std::string(50, letter) + "\"\n";
    return lines;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        binary = jextest::jexbinary();
        if (binary.empty()) GTEST_SKIP() << "the jex program is not built";
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    void freshfolder() {
        if (!dir.empty()) fs::remove_all(dir);
        char pattern[] = "/tmp/jexfulldiskXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        exceltest::writeFile(dir + "/jex.cfg", exceltest::config);
    }
    // Runs jex in the folder with the lines on its standard input; with `limit` above 0 no
    // file may grow past that many bytes. Its standard output; its exit status in `status`.
    std::string run(const std::string& typed, long limit) {
        exceltest::writeFile(dir + "/typed.txt", typed);
        const pid_t pid = fork();
        if (pid < 0) return "fork failed";
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const int in = ::open((dir + "/typed.txt").c_str(), O_RDONLY);
            const int out = ::open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("/dev/null", O_WRONLY);
            if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::setenv("JEX_HOME", dir.c_str(), 1);
            const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (limit > 0 && setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int raw = 0;
        if (waitpid(pid, &raw, 0) != pid) return "wait failed";
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return readfile(dir + "/out.txt");
    }

    std::string binary, dir;
    int status = -1;
};

TEST_F(FullDisk, ARefusedWriteNamesTheFileAndTheCause) {
    const Writer writers[] = {
        // 30 series of 100 values: a dump of some 39,000 bytes.
        {"wsdump", "d.txt", randomseries(30) + "wsdump d.txt\n", randomseries(30) + "wsdump d.txt\n", 16000,
         "Error:  cannot write d.txt: File too large.\n"},
        // A workbook of some 5,700 bytes that twelve columns would make larger.
        {"xl save", "big.xlsx", "xl create wb big.xlsx\nxl close\n",
         randomseries(12) + "xl open big.xlsx\nxl write C 1 d s1 1990 2089\nxl write D 1 d s2 1990 2089\nxl write E 1 d s3 1990 2089\n"
         "xl write F 1 d s4 1990 2089\nxl write G 1 d s5 1990 2089\nxl write H 1 d s6 1990 2089\n"
         "xl write I 1 d s7 1990 2089\nxl write J 1 d s8 1990 2089\nxl write K 1 d s9 1990 2089\n"
         "xl write L 1 d s10 1990 2089\nxl write M 1 d s11 1990 2089\nxl write N 1 d s12 1990 2089\nxl save\n",
         7000, "Error:  cannot write {dir}/big.xlsx: File too large.\n"},
        // Strings of some 60 bytes each: 30 saved first, then 200 more (12,000 bytes, read back
        // unechoed: the results are bound by the limit too) that a limit of 4,000 cuts short.
        {"string save", "s.add",
         strings(30, 'o') + "string save s.add\n" + strings(200, 'x') + "string save big.add\n",
         "addprint n\nadd big.add\nstring save s.add\n",
         4000, "Error:  Cannot create file s.add in \"string save\" command: File too large.\n"},
        // A vector of 1000 elements: its 4,000 bytes do not fit in the bank's journal.
        {"vc", "b.vam", "vamcreate b.cfg b\n", "vam b b\ndvam b\nfdates 2000 2000\nvc y = 2\n", 2048,
         "Fwrite failed in vc command: cannot write b.vam-journal: File too large.\n"},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        freshfolder();
        std::string sectors;
        for (int i = 1; i <= 1000; ++i) sectors += "s" + std::to_string(i) + "\n";
        exceltest::writeFile(dir + "/s.txt", sectors);
        exceltest::writeFile(dir + "/b.cfg", "2000 2000\ny 1000 1 0 s.txt\n");
        const std::string made = run(w.made, 0);
        ASSERT_EQ(status, 0) << made;
        const std::string path = dir + "/" + w.file;
        const std::string before = readfile(path);
        ASSERT_FALSE(before.empty());
        ASSERT_GT(before.size(), 1000u);

        const std::string out = run(w.typed, w.limit);
        std::string says = w.says;
        for (std::size_t at; (at = says.find("{dir}")) != std::string::npos;) says.replace(at, 5, dir);
        EXPECT_THAT(out, HasSubstr(says));
        EXPECT_EQ(status, 1) << out;
        EXPECT_TRUE(readfile(path) == before) << "the file's bytes changed";
    }
}

}  // namespace

}  // namespace full_disk_test
