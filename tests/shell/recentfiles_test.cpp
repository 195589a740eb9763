// The recent-files list: what a sequence of paths from the editors leaves listed (each file
// once, by its full path), the cut to nine entries, an older list read back, the file written
// at the end, and the paths as a narrow menu shows them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/home.h"
#include "forms/recentfiles.h"
#include "tests/shell/command_fixture.h"

namespace recentfiles_test {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecentFiles : public CommandFixture {
protected:
    std::string file() const { return (std::filesystem::current_path() / "file_history.dat").string(); }
    // A name's full path in the working directory.
    static std::string full(const std::string& name) { return (std::filesystem::current_path() / name).string(); }
};

TEST_F(RecentFiles, SequencesOfPathsFromTheEditorsLeaveTheirList) {
    // Names without a folder are given as the editors would give them from the working
    // directory; the list holds them, and compares them, as full paths.
    struct Case {
        const char* name;
        std::vector<std::string> start;  // the list file's lines (names made full)
        std::vector<std::string> calls;  // paths given to addFile
        std::vector<std::string> listed;
        std::string held;
    } cases[] = {
        {"three new paths: the last is held back", {}, {"A", "B", "C"}, {"B", "A"}, "C"},
        {"open and close one path", {}, {"A", "A"}, {"A"}, "A"},
        {"a listed path stays where it is", {"B", "A"}, {"C", "A"}, {"C", "B", "A"}, "A"},
        {"an empty path moves the held one to the top", {"B"}, {"A", ""}, {"A", "B"}, ""},
        {"a path listed twice loses one copy", {"A", "X", "A"}, {"A"}, {"A", "X"}, "A"},
        {"a name as typed and its full path are one entry", {}, {"t.add", "@t.add", ""}, {"t.add"}, ""},
        {"a path through ./ and ../ is the same file", {"t.add"}, {"sub/../t.add", "./u.add"}, {"t.add"}, "u.add"},
        {"names differing in letter case are two files here", {"a.add"}, {"A.ADD", "b"}, {"A.ADD", "a.add"}, "b"},
    };
    auto fulls = [](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& n : names) out.push_back(n.empty() ? n : full(n));
        return out;
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(file(), std::ios::binary);
            for (const std::string& l : c.start) out << full(l) << "\n";
        }
        TFileHistory h(9, file());
        // "@name": the name's full path, as the editor's Close gives it.
        for (const std::string& p : c.calls) h.addFile(p.rfind('@', 0) == 0 ? full(p.substr(1)) : p);
        EXPECT_EQ(h.entries, fulls(c.listed)) << c.name;
        EXPECT_EQ(h.currentPath, c.held.empty() ? c.held : full(c.held)) << c.name;
    }
}

TEST_F(RecentFiles, NamesOfOneExistingFileInAnotherLetterCaseAreOneEntry) {
    // A file system that ignores letter case gives one file under both spellings: here a
    // second name of the same file stands in for it.
    std::ofstream(full("calc.add")) << "f a = 1\n";
    std::filesystem::create_hard_link(full("calc.add"), full("CALC.ADD"));
    std::ofstream(full("Other.add")) << "f b = 2\n";
    TFileHistory h(9, file());
    for (const char* p : {"calc.add", "CALC.ADD", "other.add", "Other.add", ""}) h.addFile(p);
    // other.add names no file: it and Other.add are two.
    EXPECT_EQ(h.entries, (std::vector<std::string>{full("Other.add"), full("other.add"), full("calc.add")}));
}

TEST_F(RecentFiles, AnOlderListKeepsItsFullPathsAndDropsNamesAsTyped) {
    // Names typed in some folder nobody knows now are left out; full paths stay, with '\' and
    // a drive read as the system reads them; one file listed twice is listed once.
    const std::string here = std::filesystem::current_path().string();
    std::ofstream(file(), std::ios::binary) << "tour.add\r\n" << here << "/models/b.add\r\n"
                                            << "..\\up.add\n" << "c:\\work\\c.add\n" << here << "/models/./b.add\n"
                                            << "sub/d.add\n" << here << "/e.add\n";
    {
        TFileHistory h(9, file());
        EXPECT_EQ(h.entries, (std::vector<std::string>{here + "/models/b.add", "/work/c.add", here + "/e.add"}));
        EXPECT_EQ(h.captions()[1], "&2 /work/c.add");
    }
    EXPECT_EQ(readFile(file()), here + "/models/b.add\n/work/c.add\n" + here + "/e.add\n");
}

TEST_F(RecentFiles, AFifteenLineFileGivesNineItemsAndIsWrittenBackAsNine) {
    std::string text, nine;
    for (int i = 1; i <= 15; ++i) {
        text += "/work/file" + std::to_string(i) + ".add\r\n";
        if (i <= 9) nine += "/work/file" + std::to_string(i) + ".add\n";
    }
    std::ofstream(file(), std::ios::binary) << text;
    {
        TFileHistory h(9, file());
        ASSERT_EQ(h.captions().size(), 9u);
        EXPECT_EQ(h.captions()[1], "&2 /work/file2.add");
    }
    EXPECT_EQ(readFile(file()), nine);
}

TEST_F(RecentFiles, ThePathGivenLastIsSavedAtTheTop) {
    {
        TFileHistory h(9, file());
        for (const char* p : {"A", "B", "C"}) h.addFile(p);
    }
    EXPECT_EQ(readFile(file()), full("C") + "\n" + full("B") + "\n" + full("A") + "\n");
    TFileHistory again(9, file());
    EXPECT_EQ(again.entries, (std::vector<std::string>{full("C"), full("B"), full("A")}));
}

// A list that cannot be written at the end gives the box; a folder under the list's name is
// refused when it is read (no regular file) and never written: a warning, no box.
TEST_F(RecentFiles, AnEmptyFileGivesNoItemsAndAnUnwritableOneABox) {
    std::ofstream(file(), std::ios::binary) << "";
    {
        TFileHistory h(9, file());
        EXPECT_TRUE(h.captions().empty());
    }
    platform::ScopedScriptedPlatform scripted;
    const std::string blocked = (std::filesystem::current_path() / "no such folder" / "file_history.dat").string();
    { TFileHistory h(9, blocked); }
    ASSERT_EQ(scripted.platform.boxes.size(), 1u);
    EXPECT_NE(scripted.platform.boxes[0].find("Could not save history file"), std::string::npos);
    const std::string folder = (std::filesystem::current_path() / "folder").string();
    std::filesystem::create_directories(folder);
    {
        TFileHistory h(9, folder);
        EXPECT_TRUE(h.refused);
        h.addFile("/a/one.add");
    }
    EXPECT_EQ(scripted.platform.boxes.size(), 1u);
    EXPECT_NE(scripted.platform.text().find("Warning:  " + folder + " is a folder, not a file: it is not read, and "
                                            "it is not written when the program ends.\n"),
              std::string::npos)
        << scripted.platform.text();
    EXPECT_NE(scripted.platform.text().find("Warning:  the recent-files list is not written to " + folder +
                                            ", which was refused when it was read.\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(ShortenedPath, KeepsTheFirstFolderAndTheLastOnesThatFit) {
    struct Case {
        const char* path;
        std::size_t width;
        const char* shown;
    } cases[] = {
        {"/home/ann/tour.add", 60, "/home/ann/tour.add"},
        {"/home/ann/projects/models/us/tour.add", 30, "/home/.../models/us/tour.add"},
        {"/home/ann/projects/models/us/tour.add", 20, "/home/.../tour.add"},
        {"/home/ann/projects/models/us/tour.add", 12, ".../tour.add"},
        {"/home/ann/a-very-long-file-name-indeed.add", 20, ".../a-very-long-file-name-indeed.add"},
        {"/short/x.add", 5, ".../x.add"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortenedpath(c.path, c.width), c.shown) << c.path << " " << c.width;
}

}  // namespace

}  // namespace recentfiles_test
