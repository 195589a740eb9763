// Editor windows through their handlers: the table of 100 and a window it refuses, the
// save question with a cancelled Save As, the reload question after the file's time moved
// (utimensat, below a second), the letter-case rule of finding an open file, saving a file
// that may not be written, the shut-down that an editor cancels, and a save killed at any
// moment (one save's text whole, nothing left beside it after the next).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/printout.h"
#include "interp/commandloop.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/scripted_platform.h"
#include "forms/mainform.h"
#include "forms/paths.h"
#include "shell/shell_commands.h"
#include "views/editor.h"

namespace editor_test {

class EditorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::filesystem::current_path();
        working_ = workingDirectory;
        dir_ = std::filesystem::temp_directory_path() / ("jex_editor_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        recordworkingdirectory();
        clearPendingLine();
    }
    void TearDown() override {
        discardeditors();
        clearPendingLine();
        std::filesystem::current_path(home_);
        // The program's working folder as the tests before this one left it.
        std::snprintf(workingDirectory, sizeof workingDirectory, "%s", working_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The editor command on a typed line.
    int editor(const std::string& args) {
        settypedline("editor " + args);
        std::FILE* none = nullptr;
        char word[tokenSize];
        gettoken(word, none, 0, sizeof word);
        return editorcmd(none);
    }
    std::string results() const { return scripted_.platform.text(); }
    std::deque<std::string>& answers() { return scripted_.platform.answers; }
    std::filesystem::path dir_;

private:
    platform::ScopedScriptedPlatform scripted_;
    std::filesystem::path home_;
    std::string working_;
};

TEST_F(EditorWindows, TheTableHoldsAHundredAndTheRefusedWindowGoesUntouched) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(editor(""), 0);
    EXPECT_EQ(Main.editorCount, 100);
    TEditForm* last = EditForm;
    EXPECT_EQ(editor(""), -1);
    EXPECT_EQ(Main.editorCount, 100);
    // The refused window is gone: it is no longer the most recent one, and no close event
    // of it reported a window missing from the table.
    EXPECT_EQ(EditForm, nullptr);
    EXPECT_NE(results().find("\nError:  cannot have more than 100 editors open.\n"), std::string::npos);
    EXPECT_EQ(results().find("bug in Editors FormClose"), std::string::npos);
    // Freeing a slot makes room again.
    last->Close1Click();
    EXPECT_EQ(Main.editorCount, 99);
    EXPECT_EQ(editor(""), 0);
    EXPECT_EQ(Main.editorCount, 100);
}

TEST_F(EditorWindows, YesThenACancelledSaveAsKeepsTheWindowAndItsText) {
    ASSERT_EQ(editor(""), 0);
    TEditForm* w = EditForm;
    w->Editor.replaceSelection("f a = 1\n");
    answers() = {"Yes", "Cancel"};
    EXPECT_FALSE(w->FormClose());
    EXPECT_EQ(Main.editorCount, 1);
    EXPECT_EQ(w->Editor.bytes(), "f a = 1\n");
    EXPECT_TRUE(w->Editor.modified());
    // The shut-down asks the same and is cancelled before anything is released.
    answers() = {"Yes", "Cancel"};
    EXPECT_EQ(closeeditorsforshutdown(), 27);
    // Yes with a name given saves and closes.
    answers() = {"Yes", "kept.add"};
    EXPECT_TRUE(w->FormClose());
    EXPECT_EQ(Main.editorCount, 0);
    EXPECT_EQ(read("kept.add"), "f a = 1\n");
}

TEST_F(EditorWindows, ANameWithAFolderOrABlankOpensThatFile) {
    std::filesystem::create_directory("my runs");
    write("my runs/calc.add", "f a = 1\n");
    ASSERT_EQ(editor("\"my runs/calc.add\""), 0);
    EXPECT_EQ(EditForm->Editor.bytes(), "f a = 1\n");
    EXPECT_EQ(EditForm->caption, (dir_ / "my runs/calc.add").string());
    std::filesystem::create_directory("sub");
    write("sub/run.add", "f b = 2\n");
    ASSERT_EQ(editor("sub/run.add"), 0);
    EXPECT_EQ(EditForm->Editor.bytes(), "f b = 2\n");
    EXPECT_EQ(EditForm->caption, (dir_ / "sub/run.add").string());
}

TEST_F(EditorWindows, ATimeMovedBelowASecondAsksAtTheNextActivation) {
    write("calc.add", "f a = 1\n");
    ASSERT_EQ(editor("calc.add"), 0);
    TEditForm* w = EditForm;
    const double loaded = w->FileTime;
    ASSERT_GT(loaded, 0);
    // Another program writes the file within the same second: only the fractions differ.
    write("calc.add", "f a = 2\n");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(loaded);
    times[0].tv_nsec = times[1].tv_nsec = 999000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, "calc.add", times, 0), 0);
    w->Editor.setCaret(4);
    answers() = {"cancel"};
    w->FormActivate();
    EXPECT_EQ(w->Editor.bytes(), "f a = 1\n");  // kept
    EXPECT_GT(w->FileTime, loaded);
    answers().clear();
    w->FormActivate();  // not asked again: the default would have reloaded
    EXPECT_EQ(w->Editor.bytes(), "f a = 1\n");
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(loaded) + 5;
    ASSERT_EQ(::utimensat(AT_FDCWD, "calc.add", times, 0), 0);
    answers() = {"ok"};
    w->FormActivate();
    EXPECT_EQ(w->Editor.bytes(), "f a = 2\n");
    EXPECT_EQ(w->Editor.selStart(), 4u);  // the caret where it was
    EXPECT_FALSE(w->Editor.modified());
    // A file deleted after loading asks nothing.
    std::filesystem::remove("calc.add");
    answers() = {"ok"};
    w->FormActivate();
    EXPECT_EQ(w->Editor.bytes(), "f a = 2\n");
}

TEST_F(EditorWindows, LetterCaseIsIgnoredOnlyWhenNoFileHasThePath) {
    write("calc.add", "lower\n");
    write("CALC.add", "upper\n");
    ASSERT_EQ(editor("calc.add"), 0);
    // Two files whose names differ in case are two files: the second opens a window.
    ASSERT_EQ(editor("CALC.add"), 0);
    EXPECT_EQ(Main.editorCount, 2);
    EXPECT_EQ(EditForm->Editor.bytes(), "upper\n");
    // A name that no file has finds the window of its other case.
    EXPECT_EQ(editor("Calc.ADD"), 0);
    EXPECT_EQ(Main.editorCount, 2);
    EXPECT_NE(results().find("File " + (dir_ / "Calc.ADD").string() + " already open.\n"), std::string::npos);
}

TEST_F(EditorWindows, SaveAfterACdStillWritesTheWindowsOwnFile) {
    write("calc.add", "f a = 1\n");
    ASSERT_EQ(editor("calc.add"), 0);
    TEditForm* w = EditForm;
    std::filesystem::create_directories("other");
    changedirectory("other");
    w->Editor.replaceSelection("# ");
    ASSERT_TRUE(w->Save1Click());
    EXPECT_EQ(read((dir_ / "calc.add").string()), "# f a = 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other" / "calc.add"));
}

TEST_F(EditorWindows, AFileThatMayNotBeWrittenIsRefusedAndTheWindowStaysModified) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    write("ro.add", "f a = 1\n");
    ::chmod("ro.add", 0444);
    ASSERT_EQ(editor("ro.add"), 0);
    TEditForm* w = EditForm;
    w->Editor.replaceSelection("x");
    EXPECT_FALSE(w->Save1Click());
    EXPECT_NE(results().find("Errror:  access denied.  Cannot save file.\n"), std::string::npos);
    EXPECT_TRUE(w->Editor.modified());
    EXPECT_EQ(read("ro.add"), "f a = 1\n");
}

TEST_F(EditorWindows, OpeningAFileOpenElsewhereDropsTheNewWindowQuietly) {
    write("calc.add", "f a = 1\n");
    ASSERT_EQ(editor("calc.add"), 0);
    auto w = createEditorWindow();
    EXPECT_FALSE(w->openFile("calc.add"));
    EXPECT_TRUE(w->closed);
    EXPECT_EQ(Main.editorCount, 1);
    EXPECT_NE(results().find("File calc.add already open.\n"), std::string::npos);
    EXPECT_EQ(results().find("bug in Editors"), std::string::npos);
    // A missing file leaves the window registered, empty and untitled.
    auto v = createEditorWindow();
    EXPECT_TRUE(v->openFile("missing.add"));
    EXPECT_EQ(v->PathName, "Untitled");
    EXPECT_NE(results().find("\nWarning:  File \"missing.add\" not found.\n"), std::string::npos);
    EXPECT_EQ(Main.editorCount, 2);
}

TEST_F(EditorWindows, FileAgeKeepsTheFractionsOfASecond) {
    write("t.add", "x");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1700000000;
    times[0].tv_nsec = times[1].tv_nsec = 250000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, "t.add", times, 0), 0);
    EXPECT_DOUBLE_EQ(FileAge("t.add"), 1700000000.25);
    EXPECT_EQ(FileAge("none.add"), 0);
    EXPECT_EQ(ExpandFileName("a/../b.add"), (dir_ / "b.add").string());
}

// The editor's Save, in a process killed at moments spread over its saves (SIGKILL, from the
// start of a save to its end, in steps of an eighth of a save): the file is each
// time one save's text whole (the one before the kill or the one at it), and the next save,
// here, leaves nothing beside it: the temporary "big.add.jex.tmp" a killed save was writing
// goes with it.
TEST_F(EditorWindows, ASaveKilledAtAnyMomentLeavesOneSavesTextAndNothingBesideIt) {
    // 2 MB texts that name their save in their first and last lines.
    const std::string body = [] {
        std::string line(199, 'x');
        line += '\n';
        std::string b;
        for (int k = 0; k < 10000; ++k) b += line;
        return b;
    }();
    auto number = [](int k) {
        char n[16];
        std::snprintf(n, sizeof n, "%08d", k);
        return std::string(n);
    };
    auto text = [&](int k) {
        const std::string n = "# save " + number(k) + "\n";
        return n + body + n;
    };
    // Which save's text the file holds (-1: none whole).
    auto saveShown = [&](const std::string& bytes) {
        if (bytes.rfind("# save ", 0) != 0) return -1;
        const int k = std::atoi(bytes.c_str() + 7);
        return bytes == text(k) ? k : -1;
    };
    // The window's text made the text of save k, as typing over the numbers would.
    auto edit = [&](TEditForm* w, int k) {
        w->Editor.replace(7, 8, number(k));
        w->Editor.replace(w->Editor.size() - 9, 8, number(k));
    };
    write("big.add", text(0));
    ASSERT_EQ(editor("big.add"), 0);
    TEditForm* w = EditForm;
    // The time of a save: the quickest of three.
    auto oneSave = std::chrono::steady_clock::duration::max();
    for (int k = 0; k < 3; ++k) {
        edit(w, 0);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(w->Save1Click());
        oneSave = std::min(oneSave, std::chrono::steady_clock::now() - started);
    }
    const std::vector<std::filesystem::path> before = {dir_ / "big.add"};
    auto entries = [&] {
        std::vector<std::filesystem::path> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path());
        return names;
    };
    ASSERT_EQ(entries(), before);

    // The saving process counts in memory shared with this one: odd while a save is under way.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* progress = new (shared) std::atomic<int>(0);
    // Eight kills, and more (up to 24) until two of them came while the temporary stood.
    const int saves = 1000;
    int inside = 0, last = 0;
    for (int round = 0; round < 24 && (round < 8 || inside < 2); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        progress->store(0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int k = 1; k <= saves; ++k) {
                edit(w, round * saves + k);
                progress->fetch_add(1);
                if (!w->Save1Click()) _exit(3);
                progress->fetch_add(1);
            }
            _exit(4);
        }
        // The second save begun (the first one made the child's own copy of the text), the
        // kill comes (round mod 8)/8 of a save later: this process waits without sleeping,
        // which would let the child stop at the same place every time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (progress->load() < 3 && std::chrono::steady_clock::now() < deadline) {
        }
        const auto until = std::chrono::steady_clock::now() + oneSave * (round % 8) / 8;
        while (std::chrono::steady_clock::now() < until) {
        }
        // After the first eight, the kill waits for the temporary itself: on a loaded machine
        // the saving process may have had too little of the processor for the timed kills
        // to come while it stood.
        if (round >= 8) {
            const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!std::filesystem::exists(dir_ / "big.add.jex.tmp") &&
                   std::chrono::steady_clock::now() < wait) {
            }
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << status;
        if (std::filesystem::exists(dir_ / "big.add.jex.tmp")) ++inside;
        const int shown = saveShown(read("big.add"));
        EXPECT_TRUE(shown == last || (shown > round * saves && shown <= (round + 1) * saves))
            << "shown " << shown << " after " << last;
        if (shown > 0) last = shown;
        // The next save, here.
        edit(w, last);
        ASSERT_TRUE(w->Save1Click());
        EXPECT_EQ(saveShown(read("big.add")), last);
        EXPECT_EQ(entries(), before);
    }
    ::munmap(shared, sizeof(std::atomic<int>));
    // Kills came while the temporary stood (not all: a save begins before it is made and
    // ends after it is renamed, dropping the old file).
    EXPECT_GE(inside, 2);
}

}  // namespace editor_test
