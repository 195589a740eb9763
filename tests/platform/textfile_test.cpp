// Text files read as they are checked (platform/textfile.h): the lines given and where and why
// the reader stops, and a file opened for reading only when it is a regular file, never
// waiting on a pipe.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/textfile.h"

namespace textfile_test {

namespace fs = std::filesystem;

namespace {

using Stop = platform::BoundedLines::Stop;

struct Read {
    std::vector<std::string> lines;
    Stop stop = Stop::none;
    long line = 0;
};

// The lines of `bytes` read with lines of at most 8 bytes and at most 40 bytes in all.
Read readlines(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    platform::BoundedLines lines(f, 8, 40);
    Read r;
    std::string line;
    while (lines.next(line)) r.lines.push_back(line);
    r.stop = lines.stop();
    r.line = lines.lineNumber();
    std::fclose(f);
    return r;
}

TEST(BoundedLines, GiveTheLinesBeforeWhatStopsThem) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        Stop stop;
        long line;
    };
    const std::string tooMuch = "1234567\n1234567\n1234567\n1234567\n1234567\n";  // 40 bytes
    const Case cases[] = {
        {"empty", "", {}, Stop::end, 0},
        {"lines", "a\nb\n", {"a", "b"}, Stop::end, 2},
        {"no last line end", "a\nb", {"a", "b"}, Stop::end, 2},
        {"CR LF", "a\r\n\r\nb\r\n", {"a", "", "b"}, Stop::end, 3},
        {"a line of the bound", "12345678\n", {"12345678"}, Stop::end, 1},
        {"and its CR", "12345678\r\n", {"12345678"}, Stop::end, 1},
        {"one byte more", "a\n123456789\nb\n", {"a"}, Stop::longLine, 2},
        {"one more at the end", "a\n123456789", {"a"}, Stop::longLine, 2},
        {"a NUL", std::string("a\nb\0c\nd\n", 8), {"a"}, Stop::nulByte, 2},
        {"a NUL first", std::string(1, '\0'), {}, Stop::nulByte, 1},
        {"the whole bound", tooMuch, {"1234567", "1234567", "1234567", "1234567", "1234567"}, Stop::end, 5},
        {"a byte beyond it", tooMuch + "x", {"1234567", "1234567", "1234567", "1234567", "1234567"},
         Stop::tooLarge, 6},
    };
    for (const Case& c : cases) {
        const Read r = readlines(c.bytes);
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.stop, c.stop) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
    }
}

TEST(BoundedLines, AnAddFilesPieceEndsAtItsLineEndOrItsNul) {
    std::FILE* f = std::tmpfile();
    const std::string bytes("ab\ncdefg\0h", 10);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    char out[8];
    bool nul = false;
    EXPECT_EQ(platform::readLinePiece(f, out, 4, nul), 3u);
    EXPECT_EQ(std::string(out, 3), "ab\n");
    EXPECT_EQ(platform::readLinePiece(f, out, 4, nul), 4u);  // a piece of a longer line
    EXPECT_FALSE(nul);
    EXPECT_EQ(platform::readLinePiece(f, out, 4, nul), 1u);
    EXPECT_TRUE(nul);
    EXPECT_EQ(std::ftell(f), 9);  // the NUL read, nothing after it
    std::fclose(f);
}

TEST(OpenRegularFile, OpensOnlyARegularFileAndNeverWaits) {
    char pattern[] = "/tmp/jextextfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        std::FILE* f = std::fopen((dir + "/file").c_str(), "wb");
        std::fputs("text\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
    fs::create_directory(dir + "/folder");
    fs::create_symlink("folder", dir + "/to-folder");
    fs::create_symlink("file", dir + "/to-file");
    fs::create_symlink("nothing", dir + "/dangling");
    struct Case {
        const char* name;
        platform::OpenedFile result;
        platform::PathKind kind;
    };
    const Case cases[] = {
        {"file", platform::OpenedFile::opened, platform::PathKind::file},
        {"to-file", platform::OpenedFile::opened, platform::PathKind::file},
        {"pipe", platform::OpenedFile::notRegular, platform::PathKind::other},
        {"folder", platform::OpenedFile::notRegular, platform::PathKind::directory},
        {"to-folder", platform::OpenedFile::notRegular, platform::PathKind::directory},
        {"dangling", platform::OpenedFile::missing, platform::PathKind::none},
        {"none", platform::OpenedFile::missing, platform::PathKind::none},
    };
    for (const Case& c : cases) {
        std::FILE* f = nullptr;
        platform::FileFacts facts;
        EXPECT_EQ(platform::openRegularFile(dir + "/" + c.name, f, facts), c.result) << c.name;
        EXPECT_EQ(facts.kind, c.kind) << c.name;
        EXPECT_EQ(f != nullptr, c.result == platform::OpenedFile::opened) << c.name;
        if (!f) continue;
        EXPECT_EQ(facts.size, 5);
        char text[8] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, f), 5u);  // read as usual, not without waiting
        std::fclose(f);
    }
    fs::remove_all(dir);
}

}  // namespace

}  // namespace textfile_test
