// Files saved in place (platform::ReplacingFile, platform::putInPlace): a file that a rename
// would take from its owner or from its other names is written over in place, keeping its
// owner, group, mode, ACL, attributes and links, while the user's own file of one name is
// still replaced by a rename that keeps its ACL and attributes; the old file kept before a
// save is a copy where the file is written over; a save killed while it writes the file
// over leaves its beside file whole, which the next opening and save name and nothing
// removes. (The same seen through the jex program, as an unprivileged user of the file's
// group: tests/shell/unwritable_files_test.cpp.)
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/textfile.h"

namespace save_in_place_test {

namespace fs = std::filesystem;

namespace {

constexpr uid_t daemonUser = 1;
constexpr gid_t staffGroup = 50;

std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
}
void keepwarning(const std::string& text) { warnings().push_back(text); }

class SaveInPlace : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/jexinplaceXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        warnings().clear();
        previous = platform::setFileWarningSink(keepwarning);
    }
    void TearDown() override {
        platform::setFileWarningSink(previous);
        fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    static std::string read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string attribute(const std::string& p, const char* name) {
        char value[1024];
        const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
        return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
    }
    // The names in the folder other than those given.
    std::vector<std::string> others(std::vector<std::string> known) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
        }
        return names;
    }
    std::string dir;
    platform::FileWarningSink previous = nullptr;
};

// What the system says of a file that a save must keep.
struct Kept {
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t links;
    std::string acl, note;
    bool operator==(const Kept&) const = default;
};
Kept keptof(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    char value[1024];
    const ssize_t a = ::getxattr(p.c_str(), "system.posix_acl_access", value, sizeof value);
    const std::string acl = a < 0 ? "" : std::string(value, static_cast<std::size_t>(a));
    const ssize_t n = ::getxattr(p.c_str(), "user.note", value, sizeof value);
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink, acl, n < 0 ? "" : std::string(value, static_cast<std::size_t>(n))};
}

ino_t inodeof(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Gives the file an ACL (in the form setfacl takes); false when the file system takes none.
bool setacl(const std::string& p, const char* text) {
    acl_t acl = acl_from_text(text);
    if (!acl) return false;
    const bool ok = acl_set_file(p.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    return ok;
}

}  // namespace

// Each case: a file as a rename would or would not keep it; a save through ReplacingFile of
// a shorter text, the old file kept as .bak first, and a save through putInPlace of a longer
// one. The file keeps all the case gave it; the .bak holds the old text whatever way the save
// went; nothing is left beside. Each case is saved by its path, and through a folder held
// open (platform::Folder) that is renamed before the save, a new empty folder made under its
// old name: the save goes into the renamed folder as it goes by path, and nothing into the new.
TEST_F(SaveInPlace, WhatARenameWouldLoseIsKeptAndTheRestIsStillRenamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
    struct Case {
        const char* what;
        bool otherOwner;  // daemon:staff, not the saver's
        bool secondName;  // a hard link beside it
        bool acl;         // an ACL granting daemon rw, and an attribute user.note
        bool inPlace;     // the save must be in place
    };
    const Case cases[] = {
        {"the user's own file", false, false, false, false},
        {"the user's own file with an ACL and an attribute: renamed, both given to the new file", false, false, true,
         false},
        {"another user's file", true, false, false, true},
        {"another user's file with an ACL and an attribute", true, false, true, true},
        {"a file of two names", false, true, false, true},
    };
    for (const bool throughFolder : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(throughFolder ? "through a folder renamed while held" : "by path");
        fs::remove_all(dir);
        fs::create_directories(dir + "/sub");
        // Where the files are (the folder as it is named when they are checked).
        std::string folder = dir + "/sub";
        const auto at = [&](const std::string& name) { return folder + "/" + name; };
        const std::string file = at("w.txt"), link = at("other.txt");
        write(file, "the old text, longer than the new one\n");
        ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(file.c_str(), daemonUser, staffGroup), 0);
        }
        if (c.acl) {
            if (!setacl(file, "u::rw-,u:daemon:rw-,g::r--,m::rw-,o::r--")) GTEST_SKIP() << "no ACLs here";
            ASSERT_EQ(::setxattr(file.c_str(), "user.note", "kept", 4, 0), 0);
        }
        if (c.secondName) {
            ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
        }
        const Kept before = keptof(file);
        const ino_t inode = inodeof(file);
        std::string name;
        const platform::Folder held = platform::Folder::of(file, name);
        ASSERT_TRUE(held.held());
        if (throughFolder) {
            folder = dir + "/moved";
            fs::rename(dir + "/sub", folder);
            fs::create_directory(dir + "/sub");
        }

        {
            platform::ReplacingFile out = throughFolder ? platform::ReplacingFile(held, name) : platform::ReplacingFile(file);
            std::FILE* f = out.open("wb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(out.savesInPlace(), c.inPlace);
            ASSERT_TRUE(out.keepOld(throughFolder ? "w.txt.bak" : at("w.txt.bak")));
            std::fputs("new\n", f);
            ASSERT_TRUE(out.commit());
        }
        EXPECT_EQ(read(at("w.txt")), "new\n");
        EXPECT_EQ(read(at("w.txt.bak")), "the old text, longer than the new one\n");
        EXPECT_EQ(keptof(at("w.txt")), before);
        EXPECT_EQ(inodeof(at("w.txt")) == inode, c.inPlace);
        if (c.secondName) {
            EXPECT_EQ(read(at("other.txt")), "new\n");
        }
        ASSERT_EQ(std::remove(at("w.txt.bak").c_str()), 0);

        // A new file written beside it and put in its place.
        write(at("w.part"), "a longer text put in place through putInPlace\n");
        ASSERT_TRUE(throughFolder ? platform::putInPlace(held, "w.part", "w.txt") : platform::putInPlace(at("w.part"), at("w.txt")));
        EXPECT_EQ(read(at("w.txt")), "a longer text put in place through putInPlace\n");
        EXPECT_EQ(keptof(at("w.txt")), before);
        EXPECT_FALSE(fs::exists(at("w.part")));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "w.txt" && e.path().filename() != "other.txt") left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{});
        if (throughFolder) {
            EXPECT_TRUE(fs::is_empty(dir + "/sub"));
        }
        EXPECT_EQ(warnings(), std::vector<std::string>{});
    }
}

// The attributes of the file a save replaces are read through a descriptor of the file, so a
// file of a folder held open keeps the road of a rename without /proc: the user's own file,
// with an attribute, saved through the held folder in a child whose /proc is an empty file
// system (a mount namespace of its own), is renamed over (a new file number) and keeps the
// attribute. The child's findings come back as its exit status, one bit each; 77 when it
// cannot have a /proc of its own.
TEST_F(SaveInPlace, WithoutProcAFileOfAHeldFolderIsStillReplacedByARenameKeepingItsAttributes) {
    const std::string file = path("w.txt");
    write(file, "old\n");
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
    const ino_t inode = inodeof(file);
    std::string name;
    const platform::Folder held = platform::Folder::of(file, name);
    ASSERT_TRUE(held.held());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || ::access("/proc/self/fd", F_OK) == 0)
            ::_exit(77);
        platform::ReplacingFile out(held, name);
        std::FILE* f = out.open("wb");
        int wrong = f ? 0 : 1;
        if (f) {
            std::fputs("new\n", f);
            if (out.savesInPlace()) wrong |= 2;
            if (!out.commit()) wrong |= 4;
        }
        if (read(file) != "new\n") wrong |= 8;
        if (inodeof(file) == inode) wrong |= 16;
        if (attribute(file, "user.note") != "kept") wrong |= 32;
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own for the child";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened, 2: saved in place, 4: not committed, 8: not the new "
                                         "text, 16: the same file number, 32: the attribute lost";
    EXPECT_EQ(others({"w.txt"}), std::vector<std::string>{});
}

// A child saves a large file of two names again and again, in place, each save's bytes all
// one value; it is killed once its beside file stands (from the moment the new bytes bear that
// name until the file is written over, synced, and the beside file removed). The beside file
// then holds one save whole, and the file holds the start of that save and the rest of the
// save before it (or one of them whole). The next opening names both; a save in place then
// refuses and leaves both as they are; a save by a rename (the second name gone) goes on and
// leaves the beside file too.
TEST_F(SaveInPlace, AKillWhileTheFileIsWrittenOverLeavesTheBesideFileWholeAndNamed) {
    const std::string file = path("big.dat"), link = path("second.dat");
    const std::string beside = platform::unfinishedSavePath(file);
    EXPECT_EQ(beside, file + ".jex-save");
    constexpr std::size_t size = std::size_t{24} << 20;
    const auto value = [](int save) { return static_cast<char>('a' + save % 26); };
    ASSERT_EQ(::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);

    // A kill that comes just after the beside file went (the save ended) is tried again.
    bool killedWhileItStood = false;
    for (int attempt = 0; attempt < 5 && !killedWhileItStood; ++attempt) {
        write(file, std::string(size, value(0)));  // in place: both names
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int save = 1;; ++save) {
                platform::ReplacingFile out(file);
                std::FILE* f = out.open("wb");
                const std::string text(size, value(save));
                if (!f || !out.savesInPlace() || std::fwrite(text.data(), 1, size, f) != size || !out.commit())
                    _exit(3);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            struct stat st;
            seen = ::lstat(beside.c_str(), &st) == 0;
            if (!seen) {
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the saving child ended";
                ::usleep(100);
            }
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(seen) << "the beside file never stood";
        ASSERT_TRUE(WIFSIGNALED(status));
        killedWhileItStood = fs::exists(beside);
    }
    ASSERT_TRUE(killedWhileItStood);

    const std::string whole = read(beside);
    ASSERT_EQ(whole.size(), size);
    const char now = whole[0];
    EXPECT_EQ(whole.find_first_not_of(now), std::string::npos) << "the beside file is not one save whole";
    const char before = static_cast<char>(now == 'a' ? 'z' : now - 1);
    const std::string text = read(file);
    ASSERT_EQ(text.size(), size);
    const std::size_t cut = text.find_first_not_of(now);
    if (cut != std::string::npos) {
        EXPECT_EQ(text.find_first_not_of(before, cut), std::string::npos)
            << "the file is not the start of one save and the rest of the one before";
    }
    EXPECT_EQ(read(link), text);

    // The next opening names both; nothing is removed.
    EXPECT_TRUE(platform::noteUnfinishedSave(file));
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].rfind("Warning:  " + beside + " stands beside " + file + ":", 0), 0u) << warnings()[0];
    EXPECT_TRUE(fs::exists(beside));

    // A save in place refuses: the beside file may be the only whole copy.
    {
        platform::ReplacingFile out(file);
        errno = 0;
        EXPECT_EQ(out.open("wb"), nullptr);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(warnings().size(), 2u);
    EXPECT_EQ(read(file), text);
    EXPECT_EQ(read(beside), whole);

    // With one name the file is the user's own to replace: saved, named again, nothing removed.
    ASSERT_EQ(std::remove(link.c_str()), 0);
    {
        platform::ReplacingFile out(file);
        std::FILE* f = out.open("wb");
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(out.savesInPlace());
        std::fputs("saved", f);
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(warnings().size(), 3u);
    EXPECT_EQ(read(file), "saved");
    EXPECT_EQ(read(beside), whole);
    EXPECT_EQ(others({"big.dat", "big.dat.jex-save"}), std::vector<std::string>{});
}

// Every opening of a file through platform::openFile (and openRegularFile) names a beside file
// that a cut save left, whatever kind of file it is, and says what to do; quiet, it says
// nothing. Opened to be written into, such a file is refused and left as it is, and so is one
// a live writer is saving in place. What no save made (a symbolic link under the beside name)
// is not taken for a cut save.
TEST_F(SaveInPlace, AnOpeningNamesACutSavesBesideFileAndWritesNothingIntoTheFile) {
    enum class Left { nothing, cutSave, liveWriter, symbolicLink };
    struct Case {
        const char* what;
        Left left;
        bool named;         // the opening names the beside file
        int writeRefusal;   // errno of an opening to write into the file, 0: opened
    };
    const Case cases[] = {
        {"nothing beside", Left::nothing, false, 0},
        {"a cut save's beside file", Left::cutSave, true, EEXIST},
        {"a beside file a live writer holds", Left::liveWriter, false, EBUSY},
        {"a symbolic link under the beside name", Left::symbolicLink, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        // The file is reached through a link, as a reader may be given it: the beside file is
        // the target's.
        const std::string file = path("data.bin"), link = path("via.bin"), beside = file + ".jex-save";
        write(file, "part new, part old");
        ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        int holder = -1;
        if (c.left == Left::cutSave || c.left == Left::liveWriter) write(beside, "the whole save");
        if (c.left == Left::liveWriter) {
            holder = ::open(beside.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        if (c.left == Left::symbolicLink) {
            ASSERT_EQ(::symlink(path("elsewhere").c_str(), beside.c_str()), 0);
        }
        const std::string said = "Warning:  " + beside + " stands beside " + file +
                                 ": a save of that file was cut short while it was written over. The file beside it "
                                 "holds the whole of that save; " + file + " may be part new, part old. Nothing was "
                                 "removed: compare the two, then remove " + beside + ", or copy it over " + file +
                                 " and remove it.\n";
        warnings().clear();
        for (const std::string& name : {file, link}) {
            std::FILE* f = platform::openFile(name, "rb");
            ASSERT_NE(f, nullptr);
            char text[64] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text - 1, f), 18u);
            EXPECT_STREQ(text, "part new, part old");
            std::fclose(f);
        }
        platform::FileFacts facts;
        std::FILE* f = nullptr;
        ASSERT_EQ(platform::openRegularFile(link, f, facts), platform::OpenedFile::opened);
        std::fclose(f);
        EXPECT_EQ(warnings(), c.named ? std::vector<std::string>(3, said) : std::vector<std::string>{});

        warnings().clear();
        f = platform::openFile(file, "rb", true);
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(platform::openRegularFile(file, f, facts, true), platform::OpenedFile::opened);
        std::fclose(f);
        EXPECT_EQ(warnings(), std::vector<std::string>{});

        for (const char* mode : {"rb+", "r+b", "r+"}) {
            warnings().clear();
            errno = 0;
            f = platform::openFile(link, mode);
            if (c.writeRefusal) {
                EXPECT_EQ(f, nullptr) << mode;
                EXPECT_EQ(errno, c.writeRefusal) << mode;
            } else {
                ASSERT_NE(f, nullptr) << mode;
                std::fclose(f);
            }
            EXPECT_EQ(warnings(), c.named ? std::vector<std::string>{said} : std::vector<std::string>{}) << mode;
        }
        EXPECT_EQ(read(file), "part new, part old");
        if (c.left == Left::cutSave || c.left == Left::liveWriter) {
            EXPECT_EQ(read(beside), "the whole save");
        }
        if (holder >= 0) ::close(holder);
    }
}

// A save in place refused because something stands under its beside file's name names it: a
// cut save's file (with what to do), a live writer's, a symbolic link or a folder, which no
// save made (EEXIST: the name is taken; EBUSY only while a live writer saves the file). The
// file and what stands beside it are left as they were.
TEST_F(SaveInPlace, ASaveInPlaceRefusedForItsBesideNameNamesWhatStandsThere) {
    enum class Left { cutSave, liveWriter, symbolicLink, folder };
    struct Case {
        const char* what;
        Left left;
        int cause;
        std::string said;  // ({file}, {beside})
    };
    const Case cases[] = {
        {"a cut save's beside file", Left::cutSave, EEXIST,
         "Warning:  {beside} stands beside {file}: a save of that file was cut short while it was written over. The "
         "file beside it holds the whole of that save; {file} may be part new, part old. Nothing was removed: compare "
         "the two, then remove {beside}, or copy it over {file} and remove it.\n"},
        {"a live writer's", Left::liveWriter, EBUSY,
         "Warning:  {file} is being saved in place by another writer now ({beside} is its beside file); this save is "
         "not made.\n"},
        {"a symbolic link", Left::symbolicLink, EEXIST,
         "Warning:  {beside} stands beside {file} and is a symbolic link, which no save made: a save of {file} in "
         "place writes its new bytes under that name first. Nothing was removed: move {beside} out of the way, then "
         "save again.\n"},
        {"a folder", Left::folder, EEXIST,
         "Warning:  {beside} stands beside {file} and is a folder, which no save made: a save of {file} in place "
         "writes its new bytes under that name first. Nothing was removed: move {beside} out of the way, then save "
         "again.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        // A file of two names is saved in place.
        const std::string file = path("w.txt"), second = path("second.txt"), beside = file + ".jex-save";
        write(file, "as it was\n");
        ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
        int holder = -1;
        switch (c.left) {
        case Left::cutSave: write(beside, "a whole save\n"); break;
        case Left::liveWriter:
            write(beside, "a whole save\n");
            holder = ::open(beside.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
            break;
        case Left::symbolicLink: ASSERT_EQ(::symlink(second.c_str(), beside.c_str()), 0); break;
        case Left::folder: ASSERT_TRUE(fs::create_directory(beside)); break;
        }
        std::string said = c.said;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"{beside}", beside}, {"{file}", file}})
            for (std::size_t at; (at = said.find(from)) != std::string::npos;) said.replace(at, from.size(), to);
        warnings().clear();
        {
            platform::ReplacingFile out(file);
            errno = 0;
            EXPECT_EQ(out.open("wb"), nullptr);
            EXPECT_EQ(errno, c.cause);
        }
        EXPECT_EQ(warnings(), std::vector<std::string>{said});
        EXPECT_EQ(read(file), "as it was\n");
        EXPECT_EQ(read(second), "as it was\n");
        if (c.left == Left::cutSave || c.left == Left::liveWriter) {
            EXPECT_EQ(read(beside), "a whole save\n");
        }
        EXPECT_EQ(others({"w.txt", "second.txt", "w.txt.jex-save"}), std::vector<std::string>{});
        if (holder >= 0) ::close(holder);
    }
}

}  // namespace save_in_place_test
