// Inputs that are no text are refused as they are read, not after: a 2 GB file of NUL bytes
// (sparse: it takes no room on the disk) given as an add file, as a CSV workbook and as a help
// page is refused at once, naming the file, in bounded time and with no more memory than
// the same program uses on a small input (64 MiB of slack); a very long line likewise, and a
// good settings file, recent-files list or workbook followed by 2 GB. Each runs in a process
// of its own, whose peak memory the system counts. The program's own files in its home are
// refused too when they are no regular file (a pipe is never waited on), and never written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "excel/workbook_files.h"
#include "shell/help_text.h"
#include "tests/excel/xl_process_fixture.h"
#include "tests/jex_process.h"

namespace bounded_inputs_test {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr long long twoGigabytes = 2LL << 30;
constexpr long slackKb = 64L << 10;
constexpr double secondsAtMost = 10;

// What a process did: its exit status, its output, its peak memory and its time.
struct Ran {
    int status = -1;
    std::string output;
    long peakKb = 0;
    double seconds = 0;
};

// Runs `work` in a child process (its standard output into `out`), which exits with what
// work returns.
template <class Work>
Ran inchild(const std::string& out, Work work) {
    Ran r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        if (fd < 0 || null < 0 || dup2(fd, 1) < 0 || dup2(null, 0) < 0) _exit(120);
        _exit(work());
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKb = usage.ru_maxrss;
    std::ifstream f(out, std::ios::binary);
    r.output.assign(std::istreambuf_iterator<char>(f), {});
    return r;
}

class BoundedInputs : public exceltest::XlProcessTest {
protected:
    // The jex program on an add file, in the test's folder, its home the folder `home` there
    // (the test program's own home when empty); killed after 60 s.
    Ran jex(const std::string& addFile, const std::string& home = "") {
        return inchild(dir + "/out.txt", [&] {
            if (chdir(dir.c_str()) != 0) return 121;
            if (!home.empty()) setenv("JEX_HOME", (dir + "/" + home).c_str(), 1);
            alarm(60);
            execl(binary.c_str(), binary.c_str(), addFile.c_str(), static_cast<char*>(nullptr));
            return 122;
        });
    }
    // A file of `head` and then NUL bytes up to 2 GB, which take no room on the disk.
    void sparse(const std::string& name, const std::string& head) {
        exceltest::writeFile(dir + "/" + name, head);
        fs::resize_file(dir + "/" + name, twoGigabytes);
    }
    void expectbounded(const Ran& big, const Ran& small, const char* what) {
        EXPECT_LT(big.seconds, secondsAtMost) << what;
        EXPECT_LT(big.peakKb, small.peakKb + slackKb) << what << ": " << big.peakKb << " KB, on a small input "
                                                     << small.peakKb << " KB";
    }
};

TEST_F(BoundedInputs, AnAddFileOfNulBytesStopsAtItsFirstOne) {
    exceltest::writeFile(dir + "/small.add", "ic \"before\"\n");
    sparse("big.add", "ic \"before\"\nic \"second\"\n");
    const Ran small = jex("small.add");
    const Ran big = jex("big.add");
    EXPECT_EQ(small.status, 0) << small.output;
    EXPECT_EQ(big.status, 1) << big.output;  // an error in a run without a terminal
    EXPECT_THAT(big.output, HasSubstr("ic \"second\"\n \"second\"\n\n"
                                      "Error:  big.add is not a text file: line 3 holds a NUL byte; it is read no "
                                      "further.\n"));
    expectbounded(big, small, "add file");
}

TEST_F(BoundedInputs, ACsvWorkbookOfNulBytesIsRefusedBeforeItIsRead) {
    exceltest::writeFile(dir + "/small.csv", "1,2\n3,4\n");
    sparse("big.csv", "");
    exceltest::writeFile(dir + "/small.add", "xl open small.csv\nxl close\n");
    exceltest::writeFile(dir + "/big.add", "xl open big.csv\nxl close\n");
    const Ran small = jex("small.add");
    const Ran big = jex("big.add");
    EXPECT_THAT(small.output, Not(HasSubstr("Error")));
    EXPECT_THAT(big.output, HasSubstr("Error:  cannot read " + dir + "/big.csv: not a text file (a NUL byte at "
                                      "offset 0).\n"));
    expectbounded(big, small, "CSV workbook");
}

// A line of 100 MB of x without a line end: an add file reads it a piece at a time and stops
// at the first piece's command word, as it would on a short line of x; a CSV workbook refuses
// it, naming the file, the line and the bound, as soon as the bound is passed (a line within
// the bound is read, one beyond it in a later line refused there).
TEST_F(BoundedInputs, ALongLineIsNeverHeldWhole) {
    constexpr std::size_t hundredMb = std::size_t{100} << 20;
    auto writex = [&](const std::string& name, const std::string& before, std::size_t n, const std::string& after) {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f << before;
        const std::string block(1 << 20, 'x');
        for (std::size_t done = 0; done < n; done += block.size()) f.write(block.data(), std::min(block.size(), n - done));
        f << after;
    };
    exceltest::writeFile(dir + "/small.add", std::string(80, 'x'));
    writex("big.add", "", hundredMb, "");
    const Ran small = jex("small.add");
    const Ran big = jex("big.add");
    EXPECT_EQ(big.status, 1) << big.output;
    EXPECT_THAT(big.output, HasSubstr("Not a Jex command."));
    expectbounded(big, small, "add file");

    exceltest::writeFile(dir + "/small.csv", "1,2\n3,4\n");
    writex("big.csv", "", hundredMb, "");
    writex("bound.csv", "1,2\n", xlmodel::maxTextLineBytes, "\n3,4\n");
    writex("beyond.csv", "1,2\r\n3,4\r\n", xlmodel::maxTextLineBytes + 1, "\r\n");
    exceltest::writeFile(dir + "/small.add", "xl open small.csv\nxl close\n");
    exceltest::writeFile(dir + "/big.add", "xl open big.csv\nxl close\n");
    exceltest::writeFile(dir + "/bound.add", "xl open bound.csv\nxl close\n");
    exceltest::writeFile(dir + "/beyond.add", "xl open beyond.csv\n");
    const Ran smallCsv = jex("small.add");
    const Ran bigCsv = jex("big.add");
    EXPECT_EQ(bigCsv.status, 1) << bigCsv.output;
    EXPECT_THAT(bigCsv.output, HasSubstr("Error:  cannot read " + dir + "/big.csv: line 1 is longer than 1 MB "
                                         "(1048576 bytes), the longest a line may be.\n"));
    expectbounded(bigCsv, smallCsv, "CSV workbook");
    const Ran bound = jex("bound.add");
    EXPECT_THAT(bound.output, Not(HasSubstr("Error"))) << bound.output.substr(0, 2000);
    const Ran beyond = jex("beyond.add");
    EXPECT_THAT(beyond.output, HasSubstr("Error:  cannot read " + dir + "/beyond.csv: line 3 is longer than 1 MB "
                                         "(1048576 bytes), the longest a line may be.\n"));
}

// The settings file and the recent-files list, good files followed by NUL bytes up to 2 GB:
// refused before they are read, named, and left as they are (not written at the end).
TEST_F(BoundedInputs, SettingsAndTheRecentFilesListOf2GbAreRefusedAndLeftAsTheyAre) {
    exceltest::writeFile(dir + "/small.add", "ic \"before\"\n");
    fs::create_directory(dir + "/good");
    const Ran first = jex("small.add", "good");  // writes the home's files
    ASSERT_EQ(first.status, 0) << first.output;
    exceltest::writeFile(dir + "/good/file_history.dat", "/a/one.add\n/a/two.add\n");
    const Ran small = jex("small.add", "good");
    ASSERT_EQ(small.status, 0) << small.output;
    for (const char* name : {"JexReg.ini", "file_history.dat"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir + "/big");
        fs::copy(dir + "/good", dir + "/big");
        const std::string path = dir + "/big/" + name;
        const std::string head = exceltest::readFile(path);
        ASSERT_FALSE(head.empty());
        fs::resize_file(path, twoGigabytes);
        const Ran big = jex("small.add", "big");
        EXPECT_EQ(big.status, 0) << big.output;
        EXPECT_THAT(big.output, HasSubstr("\nWarning:  " + path + " is larger than 1 MB (2147483648 bytes): it is "
                                          "not read, and it is not written when the program ends.\n"));
        EXPECT_THAT(big.output, HasSubstr(" not written to " + path + ", which was refused when it was read.\n"));
        EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(twoGigabytes));
        std::ifstream f(path, std::ios::binary);
        std::string start(head.size(), '\0');
        f.read(start.data(), static_cast<std::streamsize>(start.size()));
        EXPECT_EQ(start, head);
        expectbounded(big, small, name);
    }
}

// A good workbook with 2 GB after it: its archive's directory is looked for at its end only,
// so it is refused at once (before: read whole, 4.2 GB at its peak).
TEST_F(BoundedInputs, AWorkbookFollowedBy2GbIsRefusedWithoutReadingIt) {
    exceltest::writeFile(dir + "/make.add", "xl create wb t.xlsx\nxl write A 1 \"hello\"\nxl save\nxl close\n");
    ASSERT_EQ(jex("make.add").status, 0);
    fs::copy_file(dir + "/t.xlsx", dir + "/big.xlsx");
    fs::resize_file(dir + "/big.xlsx", fs::file_size(dir + "/t.xlsx") + twoGigabytes);
    exceltest::writeFile(dir + "/small.add", "xl open t.xlsx\nxl read A 1 string\nic %xls\nxl close\n");
    exceltest::writeFile(dir + "/big.add", "xl open big.xlsx\n");
    const Ran small = jex("small.add");
    EXPECT_THAT(small.output, HasSubstr("ic hello\n hello\n"));
    const Ran big = jex("big.add");
    EXPECT_EQ(big.status, 1) << big.output;
    EXPECT_THAT(big.output, HasSubstr("Error:  cannot read " + dir + "/big.xlsx: a damaged zip archive (Not a zip "
                                      "archive).\n"));
    expectbounded(big, small, "workbook");
}

// The home's files as a pipe (a FIFO) or a link to a folder: refused with a warning that names
// them, never waited on, never written; the program ends as usual.
TEST_F(BoundedInputs, HomeFilesThatAreNoRegularFilesAreRefusedAndNeverWritten) {
    exceltest::writeFile(dir + "/small.add", "ic \"ran\"\n");
    struct Case {
        const char* name;
        const char* warning;  // after the path
        const char* atEnd;    // the line of the end, after the path, "" for none
    };
    const Case cases[] = {
        {"JexReg.ini", " is %s: it is not read, and it is not written when the program ends.\n",
         "\nWarning:  the settings are not written to %p, which was refused when it was read.\n"},
        {"file_history.dat", " is %s: it is not read, and it is not written when the program ends.\n",
         "\nWarning:  the recent-files list is not written to %p, which was refused when it was read.\n"},
        // (a folder cannot be written: the end says so as it says of any file it cannot write)
        {"HIST.DAT", " is %s: the command history is not written to it.\n", ""},
    };
    for (const Case& c : cases)
        for (const bool pipe : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? " as a pipe" : " as a link to a folder"));
            fs::remove_all(dir + "/home");
            fs::remove_all(dir + "/folder");
            fs::create_directory(dir + "/home");
            fs::create_directory(dir + "/folder");
            const std::string path = dir + "/home/" + c.name;
            if (pipe) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            else fs::create_directory_symlink("../folder", path);
            const Ran r = jex("small.add", "home");
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_THAT(r.output, HasSubstr("ic \"ran\"\n \"ran\"\n"));
            std::string warning = c.warning;
            if (const std::size_t at = warning.find("%s"); at != std::string::npos)
                warning.replace(at, 2, pipe ? "not a regular file" : "a folder, not a file");
            const bool history = std::string(c.name) == "HIST.DAT";
            if (history && !pipe)
                EXPECT_THAT(r.output, HasSubstr("\nWarning:  Cannot write " + path + ".\n"));
            else
                EXPECT_THAT(r.output, HasSubstr("\nWarning:  " + path + warning));
            std::string atEnd = c.atEnd;
            if (const std::size_t at = atEnd.find("%p"); at != std::string::npos) atEnd.replace(at, 2, path);
            EXPECT_THAT(r.output, HasSubstr(atEnd));
            EXPECT_EQ(pipe ? fs::is_fifo(fs::symlink_status(path)) : fs::is_symlink(fs::symlink_status(path)), true);
            EXPECT_TRUE(fs::is_empty(dir + "/folder"));
        }
}

TEST_F(BoundedInputs, AHelpPageOfNulBytesOrTooLargeIsRefusedBeforeItIsRead) {
    exceltest::writeFile(dir + "/small.html", "<html><body><p>A page.</p></body></html>\n");
    sparse("big.html", "");
    exceltest::writeFile(dir + "/nul.html", std::string("<html><body><p>A\0B</p></body></html>\n", 38));
    auto page = [&](const std::string& name) {
        return inchild(dir + "/out.txt", [&] {
            const helptext::Rendered r = helptext::pagetext(dir + "/" + name);
            std::printf("%s%s", r.ok ? r.text.c_str() : "", r.error.c_str());
            std::fflush(stdout);
            return r.ok ? 0 : 1;
        });
    };
    const Ran small = page("small.html");
    EXPECT_EQ(small.status, 0);
    const Ran big = page("big.html");
    EXPECT_EQ(big.output, "is too large for a help page (2147483648 bytes)");
    expectbounded(big, small, "help page");
    EXPECT_EQ(page("nul.html").output, "is not a text file (a NUL byte at offset 16)");
}

}  // namespace

}  // namespace bounded_inputs_test
