// The command box's drop-down history and HIST.DAT, the profile-format reader of the
// settings file, and the placement rules applied to what it reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/home.h"
#include "forms/mainform.h"
#include "forms/recentfiles.h"
#include "shell/profile.h"
#include "platform/screen.h"
#include "shell/settings.h"
#include "tests/shell/command_fixture.h"

namespace history_test {

namespace {

std::string readHome(const std::string& name) {
    std::ifstream in(platform::homeFile(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class History : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        Main.history.clear();
    }
    void enter(const std::string& line) {
        Main.rememberline(line);
        Main.trimhistory();
    }
};

TEST_F(History, ThirtyOneDistinctLinesKeepTheTwentyNineNewest) {
    for (int i = 1; i <= 31; ++i) enter("text line " + std::to_string(i));
    ASSERT_EQ(Main.history.size(), 29u);
    EXPECT_EQ(Main.history.front(), "text line 31");
    EXPECT_EQ(Main.history.back(), "text line 3");
    Main.savehistory();
    std::string expected;
    for (int i = 31; i >= 3; --i) expected += "text line " + std::to_string(i) + "\n";
    EXPECT_EQ(readHome("HIST.DAT"), expected);
}

TEST_F(History, ALongLineIsKeptAsItsFirst2998Characters) {
    std::string line(5000, 'x');
    line[2997] = 'y';
    enter(line);
    ASSERT_EQ(Main.history.size(), 1u);
    EXPECT_EQ(Main.history.front().size(), 2998u);
    EXPECT_EQ(Main.history.front().back(), 'y');
}

TEST_F(History, BlankLinesAreNotKeptAndATrimmedDuplicateMovesToTheTop) {
    enter("a");
    enter("b");
    enter("   ");
    enter("\ta ");
    ASSERT_EQ(Main.history.size(), 2u);
    EXPECT_EQ(Main.history[0], "\ta ");
    EXPECT_EQ(Main.history[1], "b");
}

TEST(Profile, ReadsTheFormatAsItsRulesSay) {
    ProfileFile ini;
    ini.parse("Early=1\r\n[One]\r\n  Key  =  value with blanks  \r\nkey=second\r\n[Two\r\nn=5\r\n"
              "noise\r\n[two]\r\nBig=2147483647\r\nHuge=2147483648\r\nNeg=-2147483648\r\n"
              "Text=12x\r\nFlag=7\r\n");
    std::string v;
    EXPECT_FALSE(ini.find("", "Early", v));
    EXPECT_EQ(ini.readString("ONE", "key", "-"), "value with blanks");
    EXPECT_EQ(ini.readInteger("one", "n", -1), 5);  // the '[Two' line is skipped
    struct Row { const char* key; int expected; } rows[] = {
        {"Big", 2147483647}, {"Huge", 9}, {"Neg", -2147483647 - 1}, {"Text", 9}, {"Missing", 9}};
    for (const Row& r : rows) EXPECT_EQ(ini.readInteger("Two", r.key, 9), r.expected) << r.key;
    EXPECT_TRUE(ini.readBool("two", "Flag", false));
}

TEST(Profile, WritesSectionsInTheOrderKeysAreWritten) {
    ProfileFile ini;
    ini.writeString("A", "x", "1");
    ini.writeInteger("B", "y", -2);
    ini.writeBool("A", "z", true);
    ini.writeString("B", "text", "two\nlines");
    EXPECT_EQ(ini.text(), "[A]\nx=1\nz=1\n[B]\ny=-2\ntext=two lines\n");
}

TEST(Profile, NamesAreFoundWhateverTheirCaseAndASectionMayComeAgain) {
    ProfileFile ini;
    ini.parse("[Sec]\nA=1\n[other]\nb=2\n[SEC]\na=9\nC=3\n[\xc3\x89t\xc3\xa9]\nk=\xc3\xa9\n");
    EXPECT_EQ(ini.readString("sec", "a", "-"), "1");  // the first of two equal keys
    EXPECT_EQ(ini.readString("Sec", "c", "-"), "3");  // the later [SEC] adds to [Sec]
    EXPECT_EQ(ini.readString("\xc3\x89t\xc3\xa9", "K", "-"), "\xc3\xa9");
    EXPECT_EQ(ini.readString("\xc3\xa9t\xc3\xa9", "k", "-"), "-");  // only A to Z ignore case
    EXPECT_EQ(ini.text(), "[Sec]\nA=1\nC=3\n[other]\nb=2\n[\xc3\x89t\xc3\xa9]\nk=\xc3\xa9\n");
    ini.writeString("sEc", "a", "5");  // the key keeps its first spelling
    ini.writeString("OTHER", "New", "6");
    EXPECT_EQ(ini.text(), "[Sec]\nA=5\nC=3\n[other]\nb=2\nNew=6\n[\xc3\x89t\xc3\xa9]\nk=\xc3\xa9\n");
    ini.parse("[Two]\nx=1\n");  // a second text leaves nothing of the first
    std::string v;
    EXPECT_FALSE(ini.find("Sec", "A", v));
    EXPECT_EQ(ini.text(), "[Two]\nx=1\n");
}

// The settings save writes its own keys in its own order; what the file held besides (other
// keys, comment lines, sections with no key) stays where it stood: a comment before the key
// or section that follows it, or at the end of its section. Saved again, the file is the same.
TEST_F(History, TheSettingsSaveKeepsCommentLinesAndEmptySections) {
    const std::string path = settingsFilePath();
    std::ofstream(path, std::ios::binary) << "; written by hand\n"
                                             "[Misc]\n"
                                             "; the folder last opened\n"
                                             "LastPath=c:\\old\\jex.cfg\n"
                                             "# another way to comment\n"
                                             "NewerKey=kept\n"
                                             "[Empty]\n"
                                             "[Results]\n"
                                             "  ; indented\n"
                                             "FontSize=11\n"
                                             "; at the end of Results\n"
                                             "\n"
                                             "[Also empty]\n"
                                             "; after all\n";
    mainformcreate();
    loadsettings();
    savesettings();
    const std::string saved = readHome("JexReg.ini");
    EXPECT_EQ(saved.rfind("; written by hand\n[Misc]\n; the folder last opened\nLastPath=", 0), 0u) << saved;
    for (const char* kept : {"\nPanelTop=0\n# another way to comment\nNewerKey=kept\n[Results]\n",
                             "\n; indented\nFontSize=11\n", "\nAutoComplete=1\n; at the end of Results\n[Show]\n"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\nin\n" << saved;
    const std::string tail = "\nExogFileName=\n[Empty]\n[Also empty]\n; after all\n";
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail) << saved;
    loadsettings();
    savesettings();
    EXPECT_EQ(readHome("JexReg.ini"), saved);
}

// A settings file or recent-files list with a NUL byte or a line longer than 64 KB: read up
// to the fault, which a warning names, and left byte for byte as it was at the end.
TEST_F(History, DamagedSettingsAndListsAreReadUpToTheFaultAndLeftAsTheyAre) {
    struct Fault {
        const char* name;
        std::string line3;
        const char* why;
    };
    const Fault faults[] = {
        {"a NUL byte", std::string("Bold=1\0\n", 8), "is not a text file: line 3 holds a NUL byte"},
        {"a long line", "Key=" + std::string(70000, 'x') + "\n",
         "is damaged: line 3 is longer than 64 KB (65536 bytes)"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        closerecentfiles();  // a list left open writes its file when it goes
        const std::string settings = settingsFilePath();
        const std::string ini = "[Misc]\nLastPath=kept.cfg\n" + f.line3 + "[Show]\nDecimals=5\n";
        std::ofstream(settings, std::ios::binary) << ini;
        const std::string list = platform::homeFile("file_history.dat");
        const std::string paths = "/a/one.add\n/a/two.add\n" + f.line3 + "/a/four.add\n";
        std::ofstream(list, std::ios::binary) << paths;
        const std::size_t before = results().size();
        mainformcreate();  // reads the list
        loadsettings();
        EXPECT_EQ(Main.configFileName, "kept.cfg");  // read before the fault
        EXPECT_EQ(showDecimals, 2);                  // not after it
        savesettings();
        ASSERT_NE(recentFiles, nullptr);
        EXPECT_EQ(recentFiles->entries, (std::vector<std::string>{"/a/one.add", "/a/two.add"}));
        recentFiles->addFile("/a/new.add");
        closerecentfiles();
        EXPECT_EQ(readHome("JexReg.ini"), ini);
        EXPECT_EQ(readHome("file_history.dat"), paths);
        EXPECT_EQ(results().substr(before),
                  "\nWarning:  " + list + " " + f.why +
                      ": it is read no further, and it is not written when the program ends.\n"
                      "\nWarning:  " + settings + " " + f.why +
                      ": it is read no further, and it is not written when the program ends.\n"
                      "\nWarning:  the settings are not written to " + settings +
                      ", which was refused when it was read.\n"
                      "\nWarning:  the recent-files list is not written to " + list +
                      ", which was refused when it was read.\n");
    }
    std::remove(settingsFilePath().c_str());
    std::remove(platform::homeFile("file_history.dat").c_str());
}

// The place given to new editors (left, width, top, height) by a settings file read afresh.
std::vector<std::uint32_t> neweditors(const char* text) {
    mainformcreate();
    ProfileFile ini;
    ini.parse(text);
    applysettings(ini);
    return {Main.editorLeft, Main.editorWidth, Main.editorTop, Main.editorHeight};
}

// The placement rules at the edges of the 1024 x 768 work area.
TEST_F(History, PlacementsAreCheckedAgainstTheWorkArea) {
    struct Case {
        const char* ini;
        int width, height, top, left;  // of the main window
    } cases[] = {
        {"[Placement]\nWidth=1024\nHeight=768\nTop=768\nLeft=1023\n", 1024, 768, 768, 1023},
        {"[Placement]\nWidth=1025\nHeight=769\nTop=5\nLeft=5\n", 512, 768, 0, 0},
        {"[Placement]\nWidth=300\nHeight=300\nTop=769\nLeft=-1\n", 512, 768, 0, 0},
        {"[Placement]\nWidth=1\nHeight=1\nTop=0\nLeft=0\n", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        mainformcreate();
        ProfileFile ini;
        ini.parse(c.ini);
        applysettings(ini);
        EXPECT_EQ(Main.bounds.width, c.width) << c.ini;
        EXPECT_EQ(Main.bounds.height, c.height) << c.ini;
        EXPECT_EQ(Main.bounds.top, c.top) << c.ini;
        EXPECT_EQ(Main.bounds.left, c.left) << c.ini;
    }
    // Editors beside a main window narrower than the work area; a main window wider than it
    // (right edge beyond the work area) sends them to the right half.
    EXPECT_EQ(neweditors("[Placement]\nWidth=1000\nHeight=500\nTop=20\nLeft=100\n"),
              (std::vector<std::uint32_t>{512, 512, 20, 500}));
    ProfileFile ini;
    // A graph window whose bottom passes the work area puts the pause box above the edge.
    ini.parse("[Graph Placement]\nWidth=300\nHeight=700\nTop=700\nLeft=0\n");
    applysettings(ini);
    EXPECT_EQ(Main.caTop, 768 - pauseBoxHeight);
    EXPECT_EQ(Main.caLeft, 0);
}

// A windowed run checks the placements against the screen it shows on: here 1600 x 1000 with
// a panel of 28 pixels along the top, so that the work area begins at (0, 28). Each rule
// corrects its own pair (left and width, or top and height) and leaves the other.
TEST_F(History, PlacementsFollowTheWorkAreaOfTheScreen) {
    platform::setScreen(1600, 1000, {0, 28, 1600, 972});
    struct Case {
        const char* ini;
        Bounds main, graph;  // width, height, top, left
    } cases[] = {
        // Nothing stored: the main window the left half at full height, the graph window the
        // lower right quarter.
        {"", {800, 972, 28, 0}, {800, 486, 514, 800}},
        // A valid placement stays as it is.
        {"[Placement]\nWidth=700\nHeight=650\nTop=100\nLeft=200\n[Graph Placement]\nWidth=500\nHeight=400\nTop=80\nLeft=950\n",
         {700, 650, 100, 200}, {500, 400, 80, 950}},
        // Too wide: only left and width; above the work area: only top and height.
        {"[Placement]\nWidth=1700\nHeight=650\nTop=20\nLeft=200\n[Graph Placement]\nWidth=9\nHeight=400\nTop=80\nLeft=950\n",
         {800, 972, 28, 0}, {800, 400, 80, 800}},
        // The edges: a top at the area's bottom stays, a left at its right edge does not.
        {"[Placement]\nWidth=600\nHeight=500\nTop=1000\nLeft=1600\n", {800, 500, 1000, 0}, {800, 486, 514, 800}},
    };
    for (const Case& c : cases) {
        mainformcreate();
        ProfileFile ini;
        ini.parse(c.ini);
        applysettings(ini);
        const Bounds& m = Main.bounds;
        const Bounds& g = Main.graphForm;
        EXPECT_EQ(std::vector<int>({m.width, m.height, m.top, m.left}),
                  std::vector<int>({c.main.width, c.main.height, c.main.top, c.main.left}))
            << c.ini;
        EXPECT_EQ(std::vector<int>({g.width, g.height, g.top, g.left}),
                  std::vector<int>({c.graph.width, c.graph.height, c.graph.top, c.graph.left}))
            << c.ini;
    }
    // New editors beside the main window, at its top and height.
    EXPECT_EQ(neweditors("[Placement]\nWidth=700\nHeight=650\nTop=100\nLeft=200\n"),
              (std::vector<std::uint32_t>{900, 700, 100, 650}));
    platform::resetScreen();
}

TEST_F(History, AnEmptyRememberedGraphWidthIsWrittenAsTheFixedPlace) {
    settingsPlaceWindows = true;
    mainformcreate();
    Main.graphWidth = 0;
    ProfileFile ini = collectsettings();
    settingsPlaceWindows = false;
    EXPECT_EQ(ini.readInteger("Graph Placement", "Width", -1), 345);
    EXPECT_EQ(ini.readInteger("Graph Placement", "Height", -1), 320);
    EXPECT_EQ(ini.readInteger("Graph Placement", "Top", -1), 441);
    EXPECT_EQ(ini.readInteger("Graph Placement", "Left", -1), 980);
}

// The console program has no windows: the placement keys go back as the file held them
// (even where the work area's rules replaced them), none where the file had none; a program
// with windows writes where its windows are.
TEST_F(History, OnlyAProgramWithWindowsWritesPlacements) {
    const std::string file =
        "[Placement]\nWidth=3000\nLeft= -7 \n[Graph Placement]\nCATop=12\n[Editor Placement]\nTop=x\n";
    struct Case {
        bool windows;
        std::vector<std::string> keys;  // section/key=value, in the order written
    };
    const Case cases[] = {
        {false, {"Placement/Width=3000", "Placement/Left=-7", "Graph Placement/CATop=12", "Editor Placement/Top=x"}},
        {true,
         {"Placement/Width=512", "Placement/Height=768", "Placement/Top=0", "Placement/Left=0",
          "Graph Placement/Width=512", "Graph Placement/Height=384", "Graph Placement/Top=384",
          "Graph Placement/Left=512", "Graph Placement/CATop=12", "Graph Placement/CALeft=512",
          "Editor Placement/Width=512", "Editor Placement/Height=768", "Editor Placement/Top=0",
          "Editor Placement/Left=512"}},
    };
    for (const Case& c : cases) {
        settingsPlaceWindows = c.windows;
        mainformcreate();
        ProfileFile ini;
        ini.parse(file);
        applysettings(ini);
        const std::string written = collectsettings().text();
        settingsPlaceWindows = false;
        // The placement lines of the written file, each with its section.
        std::vector<std::string> keys;
        std::istringstream lines(written);
        std::string line, section;
        while (std::getline(lines, line))
            if (!line.empty() && line[0] == '[') section = line.substr(1, line.size() - 2);
            else if (section.find("Placement") != std::string::npos) keys.push_back(section + "/" + line);
        EXPECT_EQ(keys, c.keys) << (c.windows ? "windows" : "console");
        // Everything else is written as before.
        EXPECT_NE(written.find("[Results]\nFontName="), std::string::npos);
    }
    // Without a settings file the console writes no placement at all.
    mainformcreate();
    applysettings(ProfileFile());
    EXPECT_EQ(collectsettings().text().find("Placement"), std::string::npos);
}

}  // namespace

}  // namespace history_test
