// Files rewritten whole (platform::ReplacingFile) and the advisory write lock
// (platform::FileLock): links followed, permissions kept, devices written in place, nothing
// but the writer's own temporary ever removed; the lock shared within the program and seen
// by another process; document lock files taken over only when a dead session of this
// program left them, and never left empty by a kill; what the system tells of a file, and
// files opened never through a link.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"

namespace files_test {

namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/jexfilestestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    static std::string read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static void write(const std::string& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Writes text through a ReplacingFile; the result of commit (false when open failed).
    static bool replace(const std::string& p, const std::string& text) {
        platform::ReplacingFile out(p);
        std::FILE* f = out.open("wb");
        if (!f) return false;
        std::fputs(text.c_str(), f);
        return out.commit();
    }
    int entries() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    std::string dir;
};

TEST_F(ReplacingFileTest, ReplacesKeepingModeAndLinks) {
    struct Case {
        const char* what;
        const char* link;     // the name written to (a link when not the target)
        const char* target;   // the file that must hold the text
        const char* linkTo;   // link text, or null
        bool before;          // the target exists before
        mode_t mode;
    };
    const Case cases[] = {
        {"a new file", "new.txt", "new.txt", nullptr, false, 0},
        {"a private file", "p.txt", "p.txt", nullptr, true, 0600},
        {"a relative link", "l.txt", "t.txt", "t.txt", true, 0640},
        {"an absolute link to a missing file", "d.txt", "sub/m.txt", "", false, 0},
    };
    fs::create_directory(path("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) {
            write(path(c.target), "old");
            ASSERT_EQ(chmod(path(c.target).c_str(), c.mode), 0);
        }
        if (c.linkTo) fs::create_symlink(*c.linkTo ? std::string(c.linkTo) : path(c.target), path(c.link));
        const int before = entries();
        ASSERT_TRUE(replace(path(c.link), "new text"));
        EXPECT_EQ(read(path(c.target)), "new text");
        if (c.linkTo) {
            EXPECT_TRUE(fs::is_symlink(path(c.link)));
        }
        struct stat st;
        ASSERT_EQ(stat(path(c.target).c_str(), &st), 0);
        if (c.before) {
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        // No temporary is left beside it.
        EXPECT_EQ(entries(), before + (c.before || c.linkTo ? 0 : 1));
    }
}

TEST_F(ReplacingFileTest, ADirectoryIsNeverReplacedNorRemoved) {
    fs::create_directory(path("out"));
    write(path("out/inside"), "kept");
    EXPECT_FALSE(replace(path("out"), "text"));
    EXPECT_EQ(read(path("out/inside")), "kept");
    EXPECT_EQ(entries(), 1);
}

// A file the user may not write is not replaced, though its folder allows the rename: not
// when it opens (another user's file, the user's own read-only one) and not when it is put in
// place (made read-only meanwhile). The check runs as an unprivileged user, in a child that
// drops the superuser's rights when the tests run with them; its results come back as its
// exit status, one bit a case that went wrong.
TEST_F(ReplacingFileTest, AFileTheUserMayNotWriteIsNeverReplaced) {
    const bool superuser = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    write(path("others.txt"), "another user's");
    write(path("own.txt"), "read-only");
    write(path("later.txt"), "made read-only while written");
    ASSERT_EQ(chmod(path("others.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod(path("own.txt").c_str(), 0444), 0);
    if (superuser) {
        for (const char* name : {"", "/own.txt", "/later.txt"})
            ASSERT_EQ(chown((dir + name).c_str(), nobody, nobody), 0);
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (superuser && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                          setresuid(nobody, nobody, nobody) != 0))
            _exit(64);
        int wrong = 0;
        {
            platform::ReplacingFile out(path("others.txt"));
            if (superuser && (out.open("wb") != nullptr || errno != EACCES)) wrong |= 1;
        }
        {
            platform::ReplacingFile out(path("own.txt"));
            if (out.open("wb") != nullptr || errno != EACCES) wrong |= 2;
        }
        {
            platform::ReplacingFile out(path("later.txt"));
            std::FILE* f = out.open("wb");
            if (!f) wrong |= 4;
            if (f) std::fputs("new", f);
            chmod(path("later.txt").c_str(), 0444);
            if (out.commit() || errno != EACCES) wrong |= 8;
        }
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(path("others.txt")), "another user's");
    EXPECT_EQ(read(path("own.txt")), "read-only");
    EXPECT_EQ(read(path("later.txt")), "made read-only while written");
    EXPECT_EQ(entries(), 3);  // no temporary left
}

TEST_F(ReplacingFileTest, AnAbandonedFileLeavesTheOldOne) {
    write(path("a.txt"), "old");
    {
        platform::ReplacingFile out(path("a.txt"));
        ASSERT_NE(out.open("w"), nullptr);
        std::fputs("half", out.file());
    }
    EXPECT_EQ(read(path("a.txt")), "old");
    EXPECT_EQ(entries(), 1);
}

// The temporary is named after its file: one that a writer killed before it renamed it left
// behind is removed by the next save of that file, while one a live writer holds, and
// anything else under such a name (a folder, a link), is passed by and left alone.
TEST_F(ReplacingFileTest, AStaleTemporaryGoesWithTheNextSave) {
    write(path("w.xlsx"), "old");
    write(path("w.xlsx.jex.tmp"), "left by a killed save");
    ASSERT_TRUE(replace(path("w.xlsx"), "new"));
    EXPECT_EQ(read(path("w.xlsx")), "new");
    EXPECT_EQ(entries(), 1);

    // A save under way in another process holds its temporary: the next one takes another.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        platform::ReplacingFile out(path("w.xlsx"));
        std::FILE* f = out.open("wb");
        char c = 'r';
        if (!f || ::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) _exit(2);
        std::fputs("first", f);
        _exit(out.commit() ? 0 : 3);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_TRUE(fs::exists(path("w.xlsx.jex.tmp")));
    ASSERT_TRUE(replace(path("w.xlsx"), "second"));
    EXPECT_EQ(read(path("w.xlsx")), "second");
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(path("w.xlsx")), "first");
    EXPECT_EQ(entries(), 1);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);

    fs::create_directory(path("w.xlsx.jex.tmp"));
    fs::create_symlink(path("w.xlsx"), path("w.xlsx.jex2.tmp"));
    ASSERT_TRUE(replace(path("w.xlsx"), "third"));
    EXPECT_EQ(read(path("w.xlsx")), "third");
    EXPECT_TRUE(fs::is_directory(path("w.xlsx.jex.tmp")));
    EXPECT_TRUE(fs::is_symlink(path("w.xlsx.jex2.tmp")));
    EXPECT_EQ(entries(), 3);
}

TEST_F(ReplacingFileTest, DevicesAreWrittenInPlace) {
    EXPECT_TRUE(replace("/dev/null", "text"));
    EXPECT_FALSE(replace("/dev/full", "text"));  // the write fails: reported, not hidden
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A pipe is written as a device is when somebody reads it; with nobody at its other end the
// save is refused at once (it used to wait for a reader for ever).
TEST_F(ReplacingFileTest, APipeNobodyReadsIsRefusedAndOneReadIsWritten) {
    const std::string pipe = dir + "/out.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    platform::ReplacingFile nobody(pipe);
    errno = 0;
    EXPECT_EQ(nobody.open("wb"), nullptr);
    EXPECT_EQ(errno, ENXIO);

    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(replace(pipe, "a,b\n"));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "a,b\n");
    ::close(reader);
    struct stat st;
    ASSERT_EQ(stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Writers saving one file at once, each writing its temporary by name as a library does:
// every save succeeds, the file is always one writer's text whole, and no temporary is left.
// A writer's new temporary must never be taken for one a killed writer left.
TEST_F(ReplacingFileTest, WritersSavingOneFileAtOnceEachPutAWholeFileInPlace) {
    const std::string target = path("shared");
    const int writers = 6, saves = 150;
    auto textof = [](int writer, int save) {
        std::string t = "writer " + std::to_string(writer) + " save " + std::to_string(save) + "\n";
        return t + std::string(3000 + 97 * writer, static_cast<char>('a' + writer)) + "\nend\n";
    };
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int k = 0; k < saves; ++k) {
                platform::ReplacingFile out(target);
                if (!out.open("wb")) {
                    ++failed;
                    continue;
                }
                std::FILE* byname = std::fopen(out.temporary().c_str(), "wb");
                const std::string text = textof(w, k);
                const bool written = byname && std::fwrite(text.data(), 1, text.size(), byname) == text.size();
                if (byname) std::fclose(byname);
                if (!written || !out.commit()) ++failed;
            }
            _exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t c : children) {
        int status = 0;
        ASSERT_EQ(waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer's save failed";
    }
    const std::string text = read(target);
    int writer = -1, save = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "writer %d save %d", &writer, &save), 2) << text.substr(0, 40);
    EXPECT_EQ(text, textof(writer, save));
    EXPECT_EQ(entries(), 1);
}

TEST_F(ReplacingFileTest, TheWriteLockIsSharedHereAndSeenElsewhere) {
    write(path("bank"), "data");
    std::FILE* f = std::fopen(path("bank").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    auto lockedElsewhere = [&]() {
        // Another process asks for the same lock.
        pid_t child = fork();
        if (child == 0) {
            int fd = open(path("bank").c_str(), O_RDONLY);
            _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    {
        platform::FileLock first, second;
        EXPECT_EQ(first.acquire(f, path("bank")), platform::FileLock::Locked);
        EXPECT_EQ(second.acquire(f, path("bank")), platform::FileLock::Locked);
        EXPECT_TRUE(lockedElsewhere());
        first.release();
        EXPECT_TRUE(lockedElsewhere());  // the second one still holds it
    }
    EXPECT_FALSE(lockedElsewhere());
    std::fclose(f);
}

}  // namespace

}  // namespace files_test

namespace files_test {

// A write of pieces leaves the bytes a write of them joined leaves: pieces empty and not,
// more of them than one system call takes, at a position inside the file (the bytes around
// them kept).
TEST_F(ReplacingFileTest, AWriteOfPiecesWritesThemJoined) {
    const std::string p = path("pieces");
    write(p, std::string(5000, '.'));
    std::vector<std::string> texts;
    for (int k = 0; k < 150; ++k) texts.push_back(k % 7 == 3 ? std::string() : std::string(k % 29 + 1, static_cast<char>('a' + k % 26)));
    std::vector<platform::WritePiece> pieces;
    std::string joined;
    for (const std::string& t : texts) {
        pieces.push_back({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()});
        joined += t;
    }
    ASSERT_LT(joined.size() + 100, 5000u);
    std::FILE* f = std::fopen(p.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeAt(f, 100, pieces.data(), pieces.size(), false));
    std::fclose(f);
    EXPECT_EQ(read(p), std::string(100, '.') + joined + std::string(5000 - 100 - joined.size(), '.'));
}

// What the system tells of a path (its links followed or not) and of a stream, a folder's
// names, a file opened never through a link (its descriptor writable where the file is),
// and a second name given to a file.
TEST_F(ReplacingFileTest, FactsNamesLinksAndOpeningsOfFiles) {
    const std::string file = path("a"), link = path("l"), folder = path("d");
    write(file, "hello");
    ASSERT_EQ(::symlink("a", link.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

    platform::FileFacts viaFile, viaLink, ofLink, ofFolder, ofStream, none;
    ASSERT_TRUE(platform::fileFacts(file, viaFile));
    ASSERT_TRUE(platform::fileFacts(link, viaLink));
    ASSERT_TRUE(platform::linkFacts(link, ofLink));
    ASSERT_TRUE(platform::fileFacts(folder, ofFolder));
    EXPECT_EQ(viaFile.kind, platform::PathKind::file);
    EXPECT_EQ(viaFile.size, 5);
    EXPECT_EQ(viaLink.kind, platform::PathKind::file);
    EXPECT_EQ(ofLink.kind, platform::PathKind::link);
    EXPECT_EQ(ofFolder.kind, platform::PathKind::directory);
    EXPECT_EQ(viaLink.device, viaFile.device);
    EXPECT_EQ(viaLink.number, viaFile.number);
    EXPECT_NE(ofLink.number, viaFile.number);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(viaFile.modifiedSeconds, st.st_mtim.tv_sec);
    EXPECT_EQ(viaFile.modifiedNanoseconds, st.st_mtim.tv_nsec);
    errno = 0;
    EXPECT_FALSE(platform::fileFacts(path("missing"), none));
    EXPECT_EQ(errno, ENOENT);

    std::vector<std::string> names = platform::folderEntries(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "d", "l"}));
    EXPECT_TRUE(platform::folderEntries(path("missing")).empty());

    // Never through a link; a file that may only be read is opened all the same.
    errno = 0;
    EXPECT_EQ(platform::openExistingNoFollow(link), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(platform::openExistingNoFollow(path("missing")), nullptr);
    std::FILE* f = platform::openExistingNoFollow(file);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(platform::fileFacts(f, ofStream));
    EXPECT_EQ(ofStream.number, viaFile.number);
    const std::uint8_t j[] = {'j'};
    EXPECT_TRUE(platform::writeAt(f, 0, j, 1, false));
    std::fclose(f);
    EXPECT_EQ(read(file), "jello");
    const std::string readOnly = path("r");
    write(readOnly, "kept");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    f = platform::openExistingNoFollow(readOnly);
    ASSERT_NE(f, nullptr);
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(std::string(got, 4), "kept");

    // A second name for the same file; a name taken is refused.
    const std::string second = path("b");
    ASSERT_TRUE(platform::linkFile(file, second));
    platform::FileFacts ofSecond;
    ASSERT_TRUE(platform::fileFacts(second, ofSecond));
    EXPECT_EQ(ofSecond.number, viaFile.number);
    errno = 0;
    EXPECT_FALSE(platform::linkFile(file, second));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(second), "jello");
}

// No file the program opens is inherited by a child process (a `dos` command): whatever
// road opens it, by a plain path, through a folder held, or through one that could not be held
// (no descriptor was left for it).
TEST_F(ReplacingFileTest, NoFileOpenedIsInheritedByAChild) {
    const std::string file = path("a");
    write(file, "text");
    std::string name;
    const platform::Folder held = platform::Folder::of(file, name);
    ASSERT_TRUE(held.held());
    platform::Folder unheld;
    {
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        const rlimit none{static_cast<rlim_t>(lowest), before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        unheld = platform::Folder::of(file, name);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    }
    ASSERT_FALSE(unheld.held());
    struct Opening {
        const char* what;
        std::function<std::FILE*()> open;
    };
    const Opening openings[] = {
        {"openFile by path, to read", [&] { return platform::openFile(file, "rb"); }},
        {"openFile by path, to write into", [&] { return platform::openFile(file, "r+b"); }},
        {"openOwnFile by path", [&] { return platform::openOwnFile(file, "rb"); }},
        {"openFile in a folder held", [&] { return platform::openFile(held, name, "rb"); }},
        {"openOwnFile in a folder held", [&] { return platform::openOwnFile(held, name, "r+b"); }},
        {"openFile in a folder not held", [&] { return platform::openFile(unheld, name, "rb"); }},
        {"openOwnFile in a folder not held", [&] { return platform::openOwnFile(unheld, name, "r+b"); }},
        {"openForUpdate in a folder not held", [&] { return platform::openForUpdate(unheld, name); }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.what);
        std::FILE* f = o.open();
        ASSERT_NE(f, nullptr);
        const int flags = ::fcntl(fileno(f), F_GETFD);
        std::fclose(f);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
}

// A file moved to another file system is copied beside its new name and put in its place:
// where the copy fails (here the size of the files the program may write is held below the
// file's), the file under the new name stays whole and the file moved stays where it was,
// nothing left beside either; where it succeeds, the new name holds the file's bytes with its
// mode, and the old name is gone. (The other file system: /dev/shm, where it is one.)
TEST_F(ReplacingFileTest, AFileMovedToAnotherFileSystemNeverLosesTheFileItReplaces) {
    char pattern[] = "/dev/shm/jexmoveXXXXXX";
    if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm to move to";
    const std::string other = pattern;
    struct stat here {}, there {};
    if (::stat(dir.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    const std::string moved(200000, 'm'), target = other + "/kb.ind";
    std::string name;
    const platform::Folder folder = platform::Folder::of(path("kb.part"), name);
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the copy fails" : "the copy is made");
        write(path("kb.part"), moved);
        ASSERT_EQ(::chmod(path("kb.part").c_str(), 0640), 0);
        write(target, "the index it replaces\n");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{50000, 50000};
            if (fails && ::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(2);
            ::_exit(platform::moveFile(folder, name, target) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), fails ? 1 : 0);
        EXPECT_EQ(read(target), fails ? "the index it replaces\n" : moved);
        EXPECT_EQ(fs::exists(path("kb.part")), fails);
        if (!fails) {
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
        EXPECT_EQ(entries(), fails ? 1 : 0);
    }
    fs::remove_all(other);
}

}  // namespace files_test

namespace files_test {

namespace {

std::string hostname() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

}  // namespace

// What take() does with a lock file it finds beside the document: one this program's session
// left on this host when it ended without removing it is taken over; every other (another
// host's, LibreOffice's on this host too, which says nothing of whether its program still
// runs, one that cannot be read as a lock) is honoured and left as it was.
TEST_F(ReplacingFileTest, ALockFileLeftBehindIsTakenOverOnlyWhenItIsThisProgramsAndHeldByNobody) {
    const std::string host = hostname();
    struct Case {
        const char* what;
        std::string text;
        bool takenOver;
        std::string holder;  // how the holder is named when it is honoured
    };
    const Case cases[] = {
        {"this program's, this host", ",me," + host + ",12.12.2026 10:00,Jex7 1;", true, ""},
        {"this program's, another host", ",me,elsewhere,12.12.2026 10:00,Jex7 1;", false,
         "me on elsewhere since 12.12.2026 10:00 (Jex7)"},
        {"LibreOffice's, this host", "Lib User,lu," + host + ",12.12.2026 10:00,file:///home/lu/.config/lo;", false,
         "Lib User on " + host + " since 12.12.2026 10:00 (LibreOffice or another program)"},
        {"LibreOffice's, another host", ",lu,host2,12.12.2026 10:00,file:///home/lu;", false,
         "lu on host2 since 12.12.2026 10:00 (LibreOffice or another program)"},
        {"empty", "", false, "someone (LibreOffice or another program)"},
    };
    const std::string document = path("w.xlsx");
    const std::string lockFile = platform::DocumentLock::pathFor(document);
    EXPECT_EQ(lockFile, path(".~lock.w.xlsx#"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(lockFile, c.text);
        platform::DocumentLock lock;
        std::string holder;
        const auto result = lock.take(document, holder);
        if (c.takenOver) {
            EXPECT_EQ(result, platform::DocumentLock::held);
            EXPECT_NE(read(lockFile).find(",Jex7 " + std::to_string(::getpid()) + ";"), std::string::npos);
            EXPECT_EQ(platform::DocumentLock::holderOf(document), "");  // this process's own
            lock.release();
            EXPECT_FALSE(fs::exists(lockFile));
        } else {
            EXPECT_EQ(result, platform::DocumentLock::heldElsewhere);
            EXPECT_EQ(holder, c.holder);
            EXPECT_EQ(platform::DocumentLock::holderOf(document), holder);
            EXPECT_EQ(read(lockFile), c.text);
        }
    }
}

// The lock file names the account that holds it as the system's user database has it, not
// its number, whatever the environment says (it may be unset, or left from another user).
TEST_F(ReplacingFileTest, ALockFileNamesTheAccountThatHoldsIt) {
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string account = entry->pw_name;
    const std::string document = path("w.xlsx");
    const char* names[] = {"USER", "LOGNAME"};
    std::string saved[2];
    bool had[2];
    for (int k = 0; k < 2; ++k) {
        const char* v = std::getenv(names[k]);
        had[k] = v != nullptr;
        if (v) saved[k] = v;
    }
    for (const char* environment : {"unset", "another user's"}) {
        SCOPED_TRACE(environment);
        for (const char* name : names) {
            if (environment[0] == 'u') ::unsetenv(name);
            else ::setenv(name, "someone-else", 1);
        }
        platform::DocumentLock lock;
        std::string holder;
        ASSERT_EQ(lock.take(document, holder), platform::DocumentLock::held) << holder;
        EXPECT_EQ(read(platform::DocumentLock::pathFor(document)).rfind("," + account + "," + hostname() + ",", 0), 0u)
            << read(platform::DocumentLock::pathFor(document));
    }
    for (int k = 0; k < 2; ++k) {
        if (had[k]) ::setenv(names[k], saved[k].c_str(), 1);
        else ::unsetenv(names[k]);
    }
}

// A session killed at any moment while it takes, takes over or lets go of a lock leaves
// either no lock file or one the next session takes over: never one that cannot be read as
// this program's (which would be honoured as another program's for good).
TEST_F(ReplacingFileTest, ASessionKilledWhileItTakesALockLeavesOneTheNextTakesOver) {
    const std::string document = path("w.xlsx");
    const std::string lockFile = platform::DocumentLock::pathFor(document);
    fs::create_directory(path("side"));
    const std::string left = ",me," + hostname() + ",12.12.2026 10:00,Jex7 1;";
    std::mt19937 random(56);
    // The child counts its laps in memory shared with this process; the kill comes once it
    // has made a chosen number of them and a few microseconds more, wherever it then is (no
    // signal through a pipe, which would stop it at the same place every time).
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* made = new (shared) std::atomic<int>(0);
    int found = 0;
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        made->store(0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                // A lock its session left, put in place whole, is taken over and let go; then
                // a new one is made and let go.
                write(path("side/lock"), left);
                if (std::rename(path("side/lock").c_str(), lockFile.c_str()) != 0) _exit(2);
                std::string holder;
                {
                    platform::DocumentLock lock;
                    if (lock.take(document, holder) != platform::DocumentLock::held) _exit(3);
                }
                {
                    platform::DocumentLock lock;
                    if (lock.take(document, holder) != platform::DocumentLock::held) _exit(4);
                }
                made->fetch_add(1);
            }
        }
        const int laps = std::uniform_int_distribution<int>(1, 10)(random);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (made->load() < laps && std::chrono::steady_clock::now() < deadline) ::usleep(20);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(std::uniform_int_distribution<int>(0, 100)(random));
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        if (!fs::exists(lockFile)) continue;
        ++found;
        SCOPED_TRACE("round " + std::to_string(round) + ", the lock file left: \"" + read(lockFile) + "\"");
        platform::DocumentLock lock;
        std::string holder;
        ASSERT_EQ(lock.take(document, holder), platform::DocumentLock::held) << holder;
        lock.release();
        EXPECT_FALSE(fs::exists(lockFile));
    }
    ::munmap(shared, sizeof(std::atomic<int>));
    EXPECT_GT(found, 0);  // kills came while a lock file stood
    EXPECT_EQ(entries(), 1);       // the side folder alone
}

}  // namespace files_test
