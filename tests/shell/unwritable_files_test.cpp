// Files the user may not write are never replaced. Every writer that rewrites a file whole
// writes a new file beside it and renames it over the old one, which needs only the folder's
// permission; each must refuse a file of another user (mode 0644) and the user's own file made
// read-only (0444) as writing it in place would be refused: the reason said, the run failed
// (or, for the settings written at the end, warned about), and the file's bytes, owner and
// mode as they were, with nothing left beside it. The jex program runs as an unprivileged
// user in a folder of that user's (setpriv when the tests run as the superuser, who may write
// every file), so that only the file's own permission stands in the way.
//
// Files of another user that this user may write (through the file's group, or an ACL) are
// saved in place: every writer leaves the file its owner's, with its group, mode, ACL, links
// and file number, and its owner may still write it and change its mode. Where the file's
// beside file cannot be made (a folder the user may not write, one a cut save left) the save
// is refused and the file left as it was; a beside file a cut save left is named as the file
// is opened.
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/excel/xl_process_fixture.h"
#include "tests/jex_process.h"

namespace unwritable_files_test {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr uid_t unprivileged = 65534;  // nobody

std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool havesetpriv() {
    return std::system("setpriv --version > /dev/null 2>&1") == 0;
}

// One writer: the file it would replace and the lines that make it try.
struct Writer {
    const char* what;
    const char* file;
    const char* before;   // the file's text ("" when `made` makes it)
    const char* made;     // lines run by the file's owner first to make it, or nullptr
    const char* typed;    // the lines the unprivileged user runs
    const char* answers;  // JEX_ANSWERS, or nullptr
    const char* says;     // what the run must say ({dir}: the folder)
    int status;           // the run's exit status
};

const Writer writers[] = {
    {"xl save", "w.xlsx", "", "xl create wb w.xlsx\nxl close\n",
     "data m 1990 6 6 6 ;\nxl open \"w.xlsx\"\nxl write C 1 d m 1990 1992\nxl save\nxl close\n", nullptr,
     "Error:  {dir}/w.xlsx may not be written by this user (Permission denied); it is not saved over (xl save "
     "\"name\" saves the workbook under another name).\n",
     1},
    {"editor save", "calc.add", "f a = 1\n", nullptr, "editor calc.add\n", "Type x\\,File/Save,ok,Leave,No",
     "Errror:  access denied.  Cannot save file.\n", 1},
    {"string save", "s.add", "str a = \"old\"\n", nullptr, "str b = \"new\"\nstring save s.add\n", nullptr,
     "Error:  Cannot create file s.add in \"string save\" command: Permission denied.\n", 1},
    {"wsdump", "d.txt", "old dump\n", nullptr, "data m 1990 6 6 6 ;\nwsdump d.txt\n", nullptr,
     "Error:  cannot dump bank to d.txt: Permission denied.\n", 1},
    // The model dialogs' files: the message names the file and the cause, and the run fails.
    {"run control dialog", "_go.bat", "old\n", nullptr, "::Model/Run Macro Model\n",
     "RunStartDate=2024,RunStopDate=2050,RunName=base2,FixName=fix1,OKBtn", "Could not open _go.bat: Permission denied.\n",
     1},
    {"tables dialog", "tables.in", "old\n", nullptr, "::Model/Tables - Configure and Run\n",
     "Bank type 1=1,BN1=base,StubFile=mytab,OutFile=mytab.out,OKBtn", "Cannot open tables.in: Permission denied.\n", 1},
    // The settings, written as the program ends: a warning, as on a full disk.
    {"settings save", "JexReg.ini", "; mine\n[Misc]\nPanelTop=1\n", nullptr, "q\n", nullptr,
     "Warning:  Cannot write {dir}/JexReg.ini.\n", 0},
};

class UnwritableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        binary = jextest::jexbinary();
        if (binary.empty()) GTEST_SKIP() << "the jex program is not built";
        superuser = ::geteuid() == 0;
        if (superuser && !havesetpriv()) GTEST_SKIP() << "setpriv is needed to run as an unprivileged user";
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A fresh folder of the unprivileged user's, with the default jex.cfg.
    void freshfolder() {
        if (!dir.empty()) fs::remove_all(dir);
        char pattern[] = "/tmp/jexunwritableXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        exceltest::writeFile(dir + "/jex.cfg", exceltest::config);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        if (superuser) {
            ASSERT_EQ(::chown(dir.c_str(), unprivileged, unprivileged), 0);
            ASSERT_EQ(::chown((dir + "/jex.cfg").c_str(), unprivileged, unprivileged), 0);
        }
    }
    // Runs jex in the folder; as the unprivileged user with `asUser` (in the groups given,
    // setpriv's --groups, else in none), else as the test runs. The program's home is the
    // folder (its own settings files, HIST.DAT...) for the unprivileged user, a folder of its
    // own otherwise.
    std::string run(const std::string& typed, const char* answers, bool asUser, const std::string& groups = "") {
        exceltest::writeFile(dir + "/typed.txt", typed);
        const std::string home = asUser ? dir : dir + "/.owner";
        fs::create_directories(home);
        std::string command = "cd '" + dir + "' && JEX_HOME='" + home + "' ";
        if (answers) command += "JEX_ANSWERS='" + std::string(answers) + "' ";
        if (asUser && superuser)
            command += "setpriv --reuid=" + std::to_string(unprivileged) + " --regid=" + std::to_string(unprivileged) +
                       (groups.empty() ? std::string(" --clear-groups ") : " --groups=" + groups + " ");
        command += "'" + binary + "' < typed.txt 2>/dev/null";
        int raw = -1;
        const std::string out = jextest::commandoutput(command, raw);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        fs::remove_all(dir + "/.owner");
        return out;
    }
    // The names in the folder besides the file and those any run leaves: a writer's
    // temporaries and beside files, a bank's journal or its new files.
    std::vector<std::string> besides(const std::string& file, const std::string& in = "") {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(in.empty() ? dir : in)) {
            const std::string name = e.path().filename().string();
            if (name != file && (name.find(".jex") != std::string::npos || name.find(".inj") != std::string::npos ||
                                 name.find(".cachepart") != std::string::npos))
                names.push_back(name);
        }
        return names;
    }

    std::string binary, dir;
    bool superuser = false;
    int status = -1;
};

TEST_F(UnwritableFiles, NoWriterReplacesAFileTheUserMayNotWrite) {
    struct Holder {
        const char* what;
        bool otherUser;  // owned by another user (the superuser), mode 0644; else the user's, 0444
    };
    for (const Holder holder : {Holder{"another user's file", true}, Holder{"the user's read-only file", false}}) {
        // Another user's file needs a second user: the tests run as the superuser.
        if (holder.otherUser && !superuser) continue;
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.what) + ", " + holder.what);
            freshfolder();
            const std::string path = dir + "/" + w.file;
            if (w.made) {
                run(w.made, nullptr, false);
                // what the owner's run made besides (the workspace) is the user's
                if (superuser) {
                    for (const auto& e : fs::directory_iterator(dir)) {
                        ASSERT_EQ(::chown(e.path().c_str(), unprivileged, unprivileged), 0);
                    }
                }
            } else {
                exceltest::writeFile(path, w.before);
            }
            ASSERT_TRUE(fs::exists(path));
            const uid_t owner = holder.otherUser ? 0 : superuser ? unprivileged : ::geteuid();
            const mode_t mode = holder.otherUser ? 0644 : 0444;
            ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            const std::string bytes = readfile(path);

            std::string out = run(w.typed, w.answers, true);
            std::string says = w.says;
            for (std::size_t at; (at = says.find("{dir}")) != std::string::npos;) says.replace(at, 5, dir);
            EXPECT_THAT(out, HasSubstr(says));
            EXPECT_EQ(status, w.status) << out;
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_TRUE(readfile(path) == bytes) << "the file's bytes changed";
            EXPECT_TRUE(besides(w.file).empty());
        }
    }
}

// A bank in a folder that refuses new files (mode 0555, not the user's to change), its two
// files writable by the user (0666): a series stored over one that exists goes into the data
// file in place, but a new series, a delete and a rename need a file made in the folder (the
// journal, the new index) and are refused naming the folder, not the bank's files, with the
// bank unchanged: its index as it was, its data file not a byte longer, nothing beside them.
// The cache's write-back, which makes both files anew there, is refused the same way before
// anything is made: the cache stays on with every series it holds, and the refusal gives the
// road that keeps them.
TEST_F(UnwritableFiles, AFolderThatRefusesNewFilesRefusesAChangeByNameNamingTheFolder) {
    freshfolder();
    const std::string folder = dir + "/nw";
    // Twenty series: a new series and a delete go to the journal, a rename to the index.
    std::string made = "wsbank nw/kb\n";
    for (int i = 0; i < 20; ++i) made += "f s" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    ASSERT_TRUE(fs::create_directory(folder));
    run(made, nullptr, false);
    // What the owner's run made beside the folder (the workspace) is the user's.
    for (const auto& e : fs::directory_iterator(dir)) {
        if (superuser && e.path() != folder) {
            ASSERT_EQ(::chown(e.path().c_str(), unprivileged, unprivileged), 0);
        }
    }
    for (const char* file : {"kb.bnk", "kb.ind"}) {
        ASSERT_TRUE(fs::exists(folder + "/" + file)) << file;
        ASSERT_EQ(::chmod((folder + "/" + file).c_str(), 0666), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string index = readfile(folder + "/kb.ind");
    const auto size = fs::file_size(folder + "/kb.bnk");

    const std::string out = run("wsbank nw/kb\nf s1 = 11\nf s20 = 20\ndel s2\nrename s3 t3\n"
                                "wscache y\nf c1 = 5\nwscache n\nwscache\nprint c1 1990 1990\n",
                                nullptr, true);
    const std::string refused = "Error:  the folder " + folder + " refuses new files (Permission denied), and ";
    const std::string unchanged = ": nothing is written, and the bank nw/kb is unchanged.\n";
    EXPECT_THAT(out, HasSubstr("f s1 = 11\nf s20 = 20\n\n" + refused + "the journal nw/kb.inj is made there" + unchanged +
                               "\nError:  in f command, cannot write series s20 to the workspace bank.\ndel s2\n\n" +
                               refused + "the journal nw/kb.inj is made there" + unchanged + "rename s3 t3\n" +
                               "Cannot write index file.\n" + refused +
                               "the new index is written there beside nw/kb.ind before it takes its place" + unchanged));
    EXPECT_THAT(out, HasSubstr("wscache n\n\n" + refused +
                               "the cached series are written there into nw/kb.cachepart.bnk before it takes the place "
                               "of nw/kb.bnk" + unchanged +
                               "\nError:  the cached series could not be written back; the cache stays on. To keep "
                               "them, dump them now (decs 6, then wsdump <file>: the dump has the decimals decs gives), "
                               "then open the bank where its files are now (wsbank) and run the dump (add <file>): a "
                               "workspace bank closed or replaced with its cache on discards them.\nwscache\n"
                               "Cache setting:  yes.\nprint c1 1990 1990\nc1\n 1990    5.000000\n"));
    EXPECT_EQ(out.find("cachepart.bnk: Permission denied"), std::string::npos) << out;
    EXPECT_EQ(out.find("kb.ind: Permission denied"), std::string::npos) << out;
    EXPECT_EQ(out.find("kb.inj: Permission denied"), std::string::npos) << out;
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(readfile(folder + "/kb.ind"), index);
    EXPECT_EQ(fs::file_size(folder + "/kb.bnk"), size);
    EXPECT_EQ(besides("", folder), std::vector<std::string>{});
    // The series stored over one that exists reads its new value.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_THAT(run("bank nw/kb b\nprint b.s1 1990 1990\n", nullptr, false), HasSubstr("b.s1\n 1990    11.00000\n"));
}

// What a save of another user's file must keep of it.
struct Kept {
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t links;
    ino_t number;
    std::string acl;
    bool operator==(const Kept&) const = default;
};

Kept keptof(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    char value[512];
    const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink, st.st_ino,
            n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n))};
}

std::ostream& operator<<(std::ostream& os, const Kept& k) {
    return os << k.owner << ":" << k.group << " " << std::oct << k.mode << std::dec << " links " << k.links << " file "
              << k.number << " acl " << k.acl.size() << " bytes";
}

// One writer of a file that another user owns and this user may write.
struct SharedWriter {
    const char* what;
    const char* file;     // the file saved
    const char* also;     // another file of the owner's that the run writes (a bank's data file)
    const char* before;   // the file's text, or nullptr: `made` makes it
    const char* made;     // lines run by the owner first, or nullptr
    const char* typed;    // the lines the unprivileged user runs
    const char* answers;  // JEX_ANSWERS, or nullptr
    const char* holds;    // a text the saved file then holds, or nullptr (its bytes changed)
};

const SharedWriter sharedWriters[] = {
    {"xl save", "w.xlsx", nullptr, nullptr, "xl create wb w.xlsx\nxl close\n",
     "data m 1990 6 6 6 ;\nxl open \"w.xlsx\"\nxl write C 1 d m 1990 1992\nxl save\nxl close\n", nullptr, nullptr},
    {"xl save of a CSV file", "w.csv", nullptr, "a,b\n1,2\n", nullptr,
     "data m 1990 7 7 7 ;\nxl open \"w.csv\"\nxl write C 1 d m 1990 1992\nxl save\nxl close\n", nullptr, "7"},
    {"editor save", "calc.add", nullptr, "f a = 1\n", nullptr, "editor calc.add\n", "Type x\\,File/Save,ok,Leave,No",
     "xf a = 1"},
    {"string save", "s.add", nullptr, "str a = \"old\"\n", nullptr, "str b = \"new\"\nstring save s.add\n", nullptr,
     "str b = \"new\""},
    {"wsdump", "d.txt", nullptr, "old dump\n", nullptr, "data m 1990 6 6 6 ;\nwsdump d.txt\n", nullptr, "data m"},
    {"the settings", "JexReg.ini", nullptr, "; mine\n[Misc]\nPanelTop=1\n", nullptr, "q\n", nullptr, "; mine"},
    {"the command history", "HIST.DAT", nullptr, "old line\n", nullptr, "data h 1990 1 ;\n", nullptr, "data h 1990 1 ;"},
    {"the recent files", "file_history.dat", nullptr, "/nowhere/old.add\n", nullptr, "editor calc.add\n", "Leave,No",
     "calc.add"},
    {"a model dialog's Build.cfg", "Build.cfg", nullptr, "Name of workspace; old.bnk\n", nullptr,
     "::Model/Run OryBuild and compile model\n", "WSBnkEdit=hist14.bnk,SaveBtn,Build.cfg,OKBtn", "hist14.bnk"},
    // The index written whole as the bank closes; the new series' record goes into the data
    // file in place.
    {"a series bank's index", "kb.ind", "kb.bnk", nullptr, "wsbank kb\ndata a 1990 1 ;\n",
     "wsbank kb\ndata mseries 1990 6 6 6 ;\n", nullptr, "mseries"},
    // Both files written anew and put in place.
    {"a series bank written back from its cache", "kb.ind", "kb.bnk", nullptr, "wsbank kb\ndata a 1990 1 ;\n",
     "wsbank kb\nwscache y\ndata cached 1990 5 ;\nwscache n\n", nullptr, "cached"},
};

constexpr uid_t fileOwner = 1;  // daemon
constexpr gid_t sharedGroup = 50;  // staff

// Gives the file an ACL in setfacl's form; false when the file system takes none.
bool setacl(const std::string& path, const char* text) {
    acl_t acl = acl_from_text(text);
    if (!acl) return false;
    const bool ok = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    return ok;
}

class SharedFiles : public UnwritableFiles {
protected:
    void SetUp() override {
        UnwritableFiles::SetUp();
        if (IsSkipped()) return;
        if (!superuser) GTEST_SKIP() << "a file of another user needs the superuser to make";
    }
    // Gives the file to its owner, in the shared group of which the unprivileged user is a
    // member too: writable by that group (0664), or only readable by it (0644) with an ACL that
    // lets the unprivileged user write it. The setpriv groups of the user who saves it.
    std::string share(const std::string& path, bool throughAcl) {
        EXPECT_EQ(::chown(path.c_str(), fileOwner, sharedGroup), 0);
        EXPECT_EQ(::chmod(path.c_str(), throughAcl ? 0644 : 0664), 0);
        if (throughAcl) {
            const std::string acl = "u::rw-,u:" + std::to_string(unprivileged) + ":rw-,g::r--,m::rw-,o::r--";
            EXPECT_TRUE(setacl(path, acl.c_str()));
        }
        return std::to_string(sharedGroup);
    }
    // Whether the file's owner may still write the file and set its mode.
    bool ownerstillrules(const std::string& path, mode_t mode) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
        const std::string command = "setpriv --reuid=" + std::to_string(fileOwner) + " --regid=" +
                                    std::to_string(fileOwner) + " --clear-groups sh -c ': >> \"" + path +
                                    "\" && chmod " + octal + " \"" + path + "\"' 2>&1";
        int raw = -1;
        jextest::commandoutput(command, raw);
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    }
};

TEST_F(SharedFiles, EveryWriterSavesAnotherUsersFileInPlace) {
    for (const bool throughAcl : {false, true}) {
        for (const SharedWriter& w : sharedWriters) {
            SCOPED_TRACE(std::string(w.what) + (throughAcl ? ", writable through an ACL" : ", writable by its group"));
            freshfolder();
            const std::string path = dir + "/" + w.file;
            if (w.made) {
                run(w.made, nullptr, false);
            } else {
                exceltest::writeFile(path, w.before);
            }
            ASSERT_TRUE(fs::exists(path));
            // What the owner's run made besides the file is the user's.
            for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(::chown(e.path().c_str(), unprivileged, unprivileged), 0);
            std::string groups = share(path, throughAcl);
            if (w.also) share(dir + "/" + w.also, throughAcl);
            const Kept kept = keptof(path);
            const Kept keptAlso = w.also ? keptof(dir + "/" + w.also) : Kept{};
            const std::string bytes = readfile(path);

            const std::string out = run(w.typed, w.answers, true, groups);
            EXPECT_EQ(status, 0) << out;
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
            EXPECT_EQ(out.find("annot write"), std::string::npos) << out;  // "Cannot write ..."
            EXPECT_EQ(keptof(path), kept);
            if (w.also) {
                EXPECT_EQ(keptof(dir + "/" + w.also), keptAlso);
            }
            const std::string now = readfile(path);
            if (w.holds) {
                EXPECT_THAT(now, HasSubstr(w.holds));
            } else {
                EXPECT_NE(now, bytes);
            }
            EXPECT_EQ(besides(w.file), std::vector<std::string>{});
            EXPECT_TRUE(ownerstillrules(path, kept.mode));
            if (w.also) {
                EXPECT_TRUE(ownerstillrules(dir + "/" + w.also, keptAlso.mode));
            }
        }
    }
}

// A save in place that cannot make its beside file is refused, the reason said and the file
// untouched: the file in a folder the user may not write, a beside file that a save cut short
// left there (named with what to do, and left as it was), or a symbolic link under the beside
// name (named): an xl save, and vamcreate over a Vam bank. A cut save's file is named again as
// the file is opened, by each reader of the files jex opens and saves.
TEST_F(SharedFiles, ASaveInPlaceWithoutItsBesideFileIsRefusedAndALeftOneNamed) {
    enum class Beside { none, cutSave, symbolicLink };
    struct Case {
        const char* what;
        const char* folder;  // where the file lies ("": the user's folder)
        Beside left;         // what stands under the beside file's name
        const char* says;    // ({file}: the file's path, {beside}: its beside file's)
    };
    const Case cases[] = {
        {"a folder the user may not write", "locked", Beside::none, "Error:  cannot write {file}: Permission denied.\n"},
        {"a beside file left by a cut save", "", Beside::cutSave,
         "Warning:  {beside} stands beside {file}: a save of that file was cut short while it was written over. The "
         "file beside it holds the whole of that save; {file} may be part new, part old. Nothing was removed: compare "
         "the two, then remove {beside}, or copy it over {file} and remove it.\n"
         "Error:  cannot write {file}: File exists.\n"},
        {"a symbolic link under the beside name", "", Beside::symbolicLink,
         "Warning:  {beside} stands beside {file} and is a symbolic link, which no save made: a save of {file} in "
         "place writes its new bytes under that name first. Nothing was removed: move {beside} out of the way, then "
         "save again.\n"
         "Error:  cannot write {file}: File exists.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshfolder();
        const std::string folder = *c.folder ? dir + "/" + c.folder : dir;
        if (*c.folder) {
            ASSERT_TRUE(fs::create_directory(folder));  // the superuser's, 0755
        }
        const std::string file = folder + "/w.csv", beside = file + ".jex-save";
        exceltest::writeFile(file, "a,b\n1,2\n");
        const std::string groups = share(file, false);
        if (c.left == Beside::cutSave) {
            exceltest::writeFile(beside, "a,b,7\n");
        }
        if (c.left == Beside::symbolicLink) {
            ASSERT_EQ(::symlink("elsewhere.csv", beside.c_str()), 0);
            ASSERT_EQ(::lchown(beside.c_str(), unprivileged, unprivileged), 0);
        }
        const Kept kept = keptof(file);
        const std::string rel = std::string(*c.folder ? c.folder + std::string("/") : "") + "w.csv";
        const std::string out =
            run("data m 1990 7 7 7 ;\nxl open \"" + rel + "\"\nxl write C 1 d m 1990 1992\nxl save\nxl exit\n", nullptr,
                true, groups);
        std::string says = c.says;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"{beside}", beside}, {"{file}", file}})
            for (std::size_t at; (at = says.find(from)) != std::string::npos;) says.replace(at, from.size(), to);
        EXPECT_THAT(out, HasSubstr(says));
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(readfile(file), "a,b\n1,2\n");
        EXPECT_EQ(keptof(file), kept);
        if (c.left == Beside::symbolicLink) {
            EXPECT_EQ(fs::read_symlink(beside), "elsewhere.csv");
        }
        if (c.left == Beside::cutSave) {
            EXPECT_EQ(readfile(beside), "a,b,7\n");
            // named as the workbook was opened, before anything else was said of it
            EXPECT_THAT(out, HasSubstr("xl open \"w.csv\"\nWarning:  " + beside + " stands beside " + file + ":"));
        }
        EXPECT_EQ(besides(fs::path(beside).filename().string(), folder), std::vector<std::string>{});
    }

    // vamcreate over another user's bank beside which its last save in place was cut short:
    // refused, saying why, and neither file touched; the bank is not opened either.
    freshfolder();
    exceltest::writeFile(dir + "/kb.cfg", "1990 1991\nx 3 1 0 rows.txt\n");
    run("vamcreate kb.cfg kb\n", nullptr, false);
    const std::string bank = dir + "/kb.vam";
    ASSERT_TRUE(fs::exists(bank));
    fs::copy_file(bank, bank + ".jex-save");
    for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(::chown(e.path().c_str(), unprivileged, unprivileged), 0);
    const std::string groups = share(bank, false);
    const Kept kept = keptof(bank);
    const std::string bytes = readfile(bank);
    const std::string out = run("vamcreate kb.cfg kb\nvam kb b\n", nullptr, true, groups);
    EXPECT_THAT(out, HasSubstr("vamcreate kb.cfg kb\nWarning:  kb.vam.jex-save stands beside kb.vam: a save of that "
                               "file was cut short while it was written over."));
    EXPECT_THAT(out, HasSubstr("or copy it over kb.vam and remove it.\nCould not open kb.vam: File exists.\n"));
    EXPECT_THAT(out, HasSubstr("Error:  the Vam bank kb.vam is not opened while kb.vam.jex-save stands beside it"));
    EXPECT_EQ(status, 1) << out;
    EXPECT_TRUE(readfile(bank) == bytes);
    EXPECT_TRUE(readfile(bank + ".jex-save") == bytes);
    EXPECT_EQ(keptof(bank), kept);
}

// A beside file a cut save left is named as jex opens the file: a workbook, an editor's
// file, the settings and the recent files at start-up, a series bank's index, a model
// dialog's file, a Vam bank (which is then not opened: nothing is written into it, and the
// run fails), an add file, groups.bin at start-up.
TEST_F(SharedFiles, ABesideFileLeftByACutSaveIsNamedAsTheFileIsOpened) {
    struct Opening {
        const char* file;
        const char* before;  // the file's text (nullptr: `made` makes it)
        const char* made;
        const char* typed;
        const char* answers;
        const char* also = nullptr;  // what else the run says
        int status = 0;
    };
    const Opening openings[] = {
        {"w.csv", "a,b\n", nullptr, "xl open \"w.csv\"\nxl exit\n", nullptr},
        {"calc.add", "f a = 1\n", nullptr, "editor calc.add\n", "Leave,No"},
        {"JexReg.ini", "[Misc]\nPanelTop=1\n", nullptr, "", nullptr},
        {"file_history.dat", "/nowhere/old.add\n", nullptr, "", nullptr},
        {"kb.ind", nullptr, "wsbank kb\ndata a 1990 1 ;\n", "bank kb b\n", nullptr},
        {"Build.cfg", "Name of workspace; old.bnk\n", nullptr, "::Model/Run OryBuild and compile model\n", "Cancel"},
        {"kb.vam", nullptr, "vamcreate kb.cfg kb\n", "vam kb b\nvf x = 5\nclose b\n", nullptr,
         "Cannot open kb.vam.\nError:  the Vam bank kb.vam is not opened while kb.vam.jex-save stands beside it: put "
         "one of the two in place first.\n",
         1},
        {"s.add", "text from s.add\n", nullptr, "add s.add\n", nullptr, "from s.add\n"},
        {"groups.bin", nullptr, "add g.add\n", "glist basics\n", nullptr, "glist basics\n   1    2    3    7 \n"},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.file);
        freshfolder();
        const std::string file = dir + "/" + o.file, beside = file + ".jex-save";
        exceltest::writeFile(dir + "/kb.cfg", "1990 1991\nx 3 1 0 rows.txt\n");
        exceltest::writeFile(dir + "/g.add", "group basics\n1-3 7\n");
        if (o.made) {
            run(o.made, nullptr, false);
        } else {
            exceltest::writeFile(file, o.before);
        }
        ASSERT_TRUE(fs::exists(file));
        const std::string bytes = readfile(file);
        exceltest::writeFile(beside, "the whole of a cut save\n");
        for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(::chown(e.path().c_str(), unprivileged, unprivileged), 0);
        const std::string out = run(o.typed, o.answers, true);
        // (named as the reader names the file: its path as given)
        EXPECT_THAT(out, ::testing::ContainsRegex("Warning:  (" + dir + "/)?" + o.file + ".jex-save stands beside (" + dir +
                                                  "/)?" + o.file + ": a save of that file was cut short"));
        EXPECT_EQ(readfile(beside), "the whole of a cut save\n");
        if (o.also) {
            EXPECT_THAT(out, HasSubstr(o.also));
        }
        EXPECT_EQ(status, o.status) << out;
        if (o.status != 0) {
            EXPECT_TRUE(readfile(file) == bytes) << "the file's bytes changed";
        }
    }
}

}  // namespace

}  // namespace unwritable_files_test
