// A store into a Vam bank is all or nothing: a writer killed at any moment leaves every
// element wholly as it was before the store or wholly as after, whatever view it stored
// (whole, a row, a column spread over the rows, a period) and whatever the kill cut short
// (the journal, the writes, the emptying of the journal, the putting back at the next
// opening). The journal beside the bank puts back what a cut-short change wrote; one left
// by another file, or cut short itself, changes nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "tests/jex_process.h"
#include "tests/vam/vam_fixture.h"
#include "vam/vamjournal.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vam_journal_test {

using namespace vamtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* undoneText = "was cut short; what it had written is put back.";

// Forty years of four elements, one for each way of storing: v whole (view x), m by column,
// w by row, y by period. A period record is 19,200 floats.
constexpr const char* killConfig =
    "1990 2029\nv 2000 1 0 r.txt\nm 60 60 0 r.txt c.txt\nw 60 60 0 r.txt c.txt\n"
    "y 100 100 0 r.txt c.txt\n";
constexpr int killPeriods = 40;

class VamJournal : public VamTest {
protected:
    // Runs `work` in a child process that ends without any clean-up of its own (as a killed
    // program would), and waits for it.
    template <class Work>
    void inchild(Work work) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            work();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    bool exists(const std::string& name) { return std::filesystem::exists(name); }
    // Whether the journal holds a change under way (its header is there).
    static bool changing() {
        char magic[4] = {};
        std::FILE* j = std::fopen("hist.vam-journal", "rb");
        if (!j) return false;
        const bool whole = std::fread(magic, 1, 4, j) == 4;
        std::fclose(j);
        return whole && std::memcmp(magic, "JXVJ", 4) == 0;
    }
    // Starts the program on `script`; once `begun` is in its results window, waits for a
    // change under way in the journal (half a second at most) and kills the program up to
    // `spread` microseconds later.
    void killwhilewriting(const std::string& binary, const std::string& script, const std::string& begun,
                          unsigned spread, std::mt19937& rng) {
        jextest::JexProcess jex(binary, dir);
        ASSERT_TRUE(jex.started());
        jex.send(script);
        ASSERT_TRUE(jex.readUntil(begun)) << jex.output;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < limit && !changing()) usleep(20);
        usleep(rng() % spread);
        jex.killNow();
    }
};

// The writer of the kill test: opens the bank (putting back what the last kill cut short),
// says so on `ready`, then stores each element again and again, every value of a store the
// store's own number, in its element's view.
[[noreturn]] void storeforever(int round, int ready) {
    VamFile bank("hist");
    if (!bank.isOpen()) _exit(3);
    if (write(ready, "r", 1) != 1) _exit(6);
    for (int count = 0;; ++count) {
        const float value = static_cast<float>(round * 100000 + count + 1);
        struct Store {
            const char* name;
            char view;
            float line;
        } stores[] = {{"v", 'x', 0},
                      {"m", 'c', static_cast<float>(count % 60 + 1)},
                      {"w", 'r', static_cast<float>(count % 60 + 1)},
                      {"y", 'y', static_cast<float>(1990 + count % killPeriods)}};
        for (const Store& s : stores) {
            if (bank.loadcmd(s.name, s.view, s.line) != 0) _exit(4);
            for (int k = 0; k < bank.loadedRows(); ++k)
                std::fill(bank.loadedRow(k), bank.loadedRow(k) + bank.loadedCount(), value);
            bank.setModified();
            if (bank.storecmd() != 0) _exit(5);
        }
    }
}

// Every store's unit holds one value throughout: v wholly, each column of m, each row of w,
// each period of y. Empty when so, else what is mixed.
std::string mixed(const VamFile& bank, const std::vector<std::uint8_t>& file) {
    auto at = [&](int element, int k, long n) {
        return f32at(file, static_cast<std::size_t>(bank.elementPos(element, k)) + 4 * n);
    };
    std::string out;
    auto expectsame = [&](const std::string& what, auto&& values) {
        float first = 0;
        bool any = false;
        for (float x : values) {
            if (any && x != first) {
                out += what + " holds " + std::to_string(first) + " and " + std::to_string(x) + "; ";
                return;
            }
            first = x;
            any = true;
        }
    };
    std::vector<float> cells;
    cells.clear();
    for (int k = 0; k < killPeriods; ++k)
        for (long n = 0; n < 2000; ++n) cells.push_back(at(0, k, n));
    expectsame("v", cells);
    for (int c = 0; c < 60; ++c) {
        cells.clear();
        for (int k = 0; k < killPeriods; ++k)
            for (int r = 0; r < 60; ++r) cells.push_back(at(1, k, r * 60L + c));
        expectsame("column " + std::to_string(c + 1) + " of m", cells);
    }
    for (int r = 0; r < 60; ++r) {
        cells.clear();
        for (int k = 0; k < killPeriods; ++k)
            for (int c = 0; c < 60; ++c) cells.push_back(at(2, k, r * 60L + c));
        expectsame("row " + std::to_string(r + 1) + " of w", cells);
    }
    for (int k = 0; k < killPeriods; ++k) {
        cells.clear();
        for (long n = 0; n < 10000; ++n) cells.push_back(at(3, k, n));
        expectsame("period " + std::to_string(k) + " of y", cells);
    }
    return out;
}

TEST_F(VamJournal, WritersKilledAtRandomMomentsLeaveEveryElementWhole) {
    create(killConfig);
    const unsigned seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 rng(seed);
    int undone = 0, rounds = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    // At least 16 kills, and more while the time allows, up to 60.
    for (int round = 1; round <= 60 && (round <= 16 || std::chrono::steady_clock::now() < until);
         ++round) {
        ++rounds;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            storeforever(round, ready[1]);
        }
        close(ready[1]);
        // A quarter of the kills come while the writer opens the bank (and puts back the
        // last change), a quarter at any moment of its stores, half while a change is under
        // way: once the journal is seen holding one, after a random few microseconds more.
        if (round % 4 == 0) {
            usleep(rng() % 4000);
        } else {
            char c;
            ASSERT_EQ(read(ready[0], &c, 1), 1) << "the writer could not open the bank";
            if (round % 2 == 1) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                while (std::chrono::steady_clock::now() < limit && !changing()) usleep(20);
                usleep(rng() % 300);
            } else {
                usleep(rng() % 40000);
            }
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(ready[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        clearOutput();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << output();
        if (output().find(undoneText) != std::string::npos) ++undone;
        const std::string bad = mixed(*v, readFile("hist.vam"));
        ASSERT_EQ(bad, "") << "after kill " << round << " (seed " << seed << ")";
        bank.reset();
        EXPECT_FALSE(exists("hist.vam-journal")) << "a journal left after the bank closed";
    }
    // The kills must have caught stores in the middle, or the test proves nothing.
    EXPECT_GE(undone, rounds / 8) << rounds << " kills, seed " << seed;
}

// A command of the Vam gateway is one change: vc killed while it writes a vector over forty
// periods leaves it wholly as before the command or wholly as after (every value of the
// vector, which each command raises by one, the same in every period).
TEST_F(VamJournal, ACommandKilledHalfWayIsUndoneWhole) {
    const std::string binary = jextest::jexbinary();
    if (binary.empty()) GTEST_SKIP() << "the jex program is not built beside the tests";
    create("1990 2029\nbig 20000 1 0 r.txt\n");
    writeText("jex.cfg", banktest::jexcfg(""));
    deleteallbanks();  // the programs started below use this folder's workspace
    std::string commands = "vam hist b\ndvam b\nfdates 1990 2029\n";
    for (int k = 0; k < 400; ++k) commands += "vc big = big + 1\n";
    const unsigned seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 rng(seed);
    int undone = 0;
    for (int round = 1; round <= 5; ++round) {
        // Once a few commands have begun: while one of them writes.
        std::string begun;
        for (int k = 0; k < 3; ++k) begun += "vc big = big + 1\n";
        ASSERT_NO_FATAL_FAILURE(killwhilewriting(binary, commands, begun, 400, rng));
        clearOutput();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << output();
        if (output().find(undoneText) != std::string::npos) ++undone;
        const auto file = readFile("hist.vam");
        const float first = f32at(file, static_cast<std::size_t>(v->elementPos(0, 0)));
        EXPECT_GE(first, 2.0f) << "round " << round;
        std::string bad;
        for (int k = 0; k < 40 && bad.empty(); ++k)
            for (long n = 0; n < 20000; ++n)
                if (f32at(file, static_cast<std::size_t>(v->elementPos(0, k)) + 4 * n) != first) {
                    bad = "period " + std::to_string(k) + " value " + std::to_string(n + 1);
                    break;
                }
        ASSERT_EQ(bad, "") << "after kill " << round << " (seed " << seed << ")";
        bank.reset();
    }
    EXPECT_GT(undone, 0) << "seed " << seed;
}

// ras, linv and minv store each period of a matrix from a table computed apart from the
// bank (on worker threads, or by ras on the program's thread), the bytes the store replaces
// taken from the command's own read of the period. Killed while one of them writes, on one
// thread or on four, the bank is wholly as it was before that command or after it: the
// journal saved every period's bytes as the file held them.
TEST_F(VamJournal, MatrixCommandsKilledHalfWayAreUndoneWholeOnEitherRoad) {
    const std::string binary = jextest::jexbinary();
    if (binary.empty()) GTEST_SKIP() << "the jex program is not built beside the tests";
    constexpr int n = 150, periods = 40;
    std::string config = "1990 2029\na 150 150 0 r.txt c.txt\nl 150 150 0 r.txt c.txt\n";
    for (int c = 1; c <= 3; ++c) config += "r" + std::to_string(c) + " 150 1 0 r.txt\nc" + std::to_string(c) + " 150 1 0 r.txt\n";
    create(config);
    {
        // Flows a, coefficients l (columns summing to about 0.8), and three pairs of controls,
        // each the sums of a biproportional rescaling of a (so that ras converges).
        VamFile* v = open();
        ASSERT_NE(v, nullptr);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> flow(0.5, 2.0), coef(0.0, 1.6 / n), factor(0.7, 1.3);
        auto data = readFile("hist.vam");
        auto put = [&](int element, int k, const std::vector<double>& values) {
            std::size_t at = static_cast<std::size_t>(v->elementPos(element, k));
            for (double x : values) {
                bytes::putF32(data.data() + at, static_cast<float>(x));
                at += 4;
            }
        };
        for (int k = 0; k < periods; ++k) {
            std::vector<double> a(n * n), l(n * n);
            for (double& x : a) x = flow(rng);
            for (double& x : l) x = coef(rng);
            put(v->findser("a"), k, a);
            put(v->findser("l"), k, l);
            for (int c = 1; c <= 3; ++c) {
                std::vector<double> x(n), y(n), rows(n, 0.0), cols(n, 0.0);
                for (double& f : x) f = factor(rng);
                for (double& f : y) f = factor(rng);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        const double f = x[i] * a[static_cast<std::size_t>(i) * n + j] * y[j];
                        rows[i] += f;
                        cols[j] += f;
                    }
                put(v->findser(("r" + std::to_string(c)).c_str()), k, rows);
                put(v->findser(("c" + std::to_string(c)).c_str()), k, cols);
            }
        }
        bank.reset();
        writeFile("hist.vam", data);
    }
    writeText("jex.cfg", banktest::jexcfg(""));
    deleteallbanks();  // the programs started below use this folder's workspace
    const std::string head = "vam hist b\ndvam b\naddprint n\nfdates 1990 2029\n";
    const std::vector<std::string> commands = {"ras a r1 c1", "linv l", "ras a r2 c2", "minv l",
                                               "ras a r3 c3"};
    // The bank before each command and after the last, each command run alone on one thread.
    std::vector<std::vector<std::uint8_t>> states{readFile("hist.vam")};
    for (const std::string& c : commands) {
        jextest::JexProcess jex(binary, dir);
        ASSERT_TRUE(jex.started());
        jex.send(head + c + "\n");
        jex.endInput();
        jex.readUntil("");
        jex.wait();
        states.push_back(readFile("hist.vam"));
        ASSERT_NE(states.back(), states[states.size() - 2]) << c << " changed nothing";
    }
    std::string script = head;
    for (const std::string& c : commands) script += c + "\n";
    const unsigned seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 rng(seed);
    int undone = 0;
    for (int round = 0; round < 10; ++round) {
        writeFile("hist.vam", states[0]);
        const std::string threads = round % 2 ? "4" : "1";
        // Once command `target` has begun: while it writes.
        const std::string& target = commands[static_cast<std::size_t>(round / 2) % commands.size()];
        setenv("JEX_THREADS", threads.c_str(), 1);
        killwhilewriting(binary, script, target, 3000, rng);
        unsetenv("JEX_THREADS");
        ASSERT_FALSE(HasFatalFailure());
        clearOutput();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << output();
        if (output().find(undoneText) != std::string::npos) ++undone;
        const auto file = readFile("hist.vam");
        bool whole = false;
        for (const auto& state : states) whole = whole || file == state;
        ASSERT_TRUE(whole) << "round " << round << " (" << threads << " threads, seed " << seed
                           << "): the bank is not as before or after a command";
        bank.reset();
    }
    EXPECT_GT(undone, 0) << "seed " << seed;
}

// A change cut short after some of its writes: the next opening puts them back, whatever the
// record after the last whole one holds; the journal is gone afterwards.
TEST_F(VamJournal, ACutShortChangeIsPutBackAtTheNextOpening) {
    create(modelConfig);
    const auto before = readFile("hist.vam");
    struct Case {
        const char* what;
        std::string tail;  // bytes after the last whole record of the journal
    } cases[] = {
        {"ended after a whole record", ""},
        {"a record cut inside its head", std::string("\x02\x30\x00", 3)},
        {"a record cut inside its bytes", std::string("\x02\x30\x00\x00\x00", 5) + std::string(20, '\x11')},
        {"a record whose check fails", std::string("\x02\x0a\x00\x00\x00", 5) + std::string(18, '\x55')},
    };
    for (const Case& c : cases) {
        writeFile("hist.vam", before);
        inchild([&] {
            VamFile b("hist");
            if (!b.isOpen()) _exit(3);
            VamChange change(b.journal());
            const std::vector<float> sevens(10, 7.0f);
            for (int k = 0; k < 3; ++k)
                if (!b.writeRecords(b.elementPos(0, k), sevens.data(), 10)) _exit(4);
            if (!c.tail.empty()) {
                std::FILE* j = std::fopen("hist.vam-journal", "ab");
                std::fwrite(c.tail.data(), 1, c.tail.size(), j);
                std::fclose(j);
            }
            _exit(0);  // no end of the change, no close: as if killed here
        });
        EXPECT_NE(readFile("hist.vam"), before) << c.what;  // the writes reached the file
        ASSERT_TRUE(exists("hist.vam-journal")) << c.what;
        clearOutput();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_THAT(output(), HasSubstr("Warning:  a store into hist.vam " + std::string(undoneText)))
            << c.what;
        EXPECT_EQ(readFile("hist.vam"), before) << c.what;
        EXPECT_FALSE(exists("hist.vam-journal")) << c.what;
        bank.reset();
    }
}

// Under JexBank::syncWrites a crash of the system may leave any block of the journal
// unwritten, so every saved byte is checked: a record whose bytes are damaged is not put
// back, nor any after it, while the whole records before it are.
TEST_F(VamJournal, UnderSyncWritesEverySavedByteIsChecked) {
    create(modelConfig);
    const auto before = readFile("hist.vam");
    inchild([] {
        JexBank::syncWrites = true;
        VamFile b("hist");
        VamChange change(b.journal());
        const std::vector<float> sevens(10, 7.0f);
        for (int k = 0; k < 2; ++k)
            if (!b.writeRecords(b.elementPos(0, k), sevens.data(), 10)) _exit(4);
        _exit(0);
    });
    auto journal = readFile("hist.vam-journal");
    ASSERT_GT(journal.size(), 24u + 8 + 40);
    journal[journal.size() - 8 - 20] ^= 0x01;  // a saved byte of the second record
    writeFile("hist.vam-journal", journal);
    VamFile* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(cell("hist.vam", *v, 0, 0, 3), 0.0f);  // the first record put back
    EXPECT_EQ(cell("hist.vam", *v, 0, 1, 3), 7.0f);  // the damaged one not
    auto now = readFile("hist.vam");
    for (int n = 0; n < 10; ++n) bytes::putF32(now.data() + v->elementPos(0, 1) + 4 * n, 0.0f);
    EXPECT_EQ(now, before);  // nothing else touched
}

// The same for stores of whole periods, whose saved bytes (40,000 here) the journal writes
// from the store's own copy of them rather than its own: the check still covers every byte.
TEST_F(VamJournal, UnderSyncWritesTheSavedBytesOfLargeStoresAreChecked) {
    create(killConfig);
    const auto before = readFile("hist.vam");
    inchild([] {
        JexBank::syncWrites = true;
        VamFile b("hist");
        VamChange change(b.journal());
        for (int k = 0; k < 2; ++k) {
            if (b.loadcmd("y", 'y', static_cast<float>(1990 + k)) != 0) _exit(3);
            float* t = b.loadedRow(0);
            for (int n = 0; n < 100 * 100; ++n) t[n] = 7.0f;
            if (b.storecmd() != 0) _exit(4);
        }
        _exit(0);
    });
    auto journal = readFile("hist.vam-journal");
    ASSERT_GT(journal.size(), 24u + 2 * 40000);
    journal[journal.size() - 8 - 20000] ^= 0x01;  // a saved byte of the second record
    writeFile("hist.vam-journal", journal);
    VamFile* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(cell("hist.vam", *v, 3, 0, 5000), 0.0f);  // the first record put back
    EXPECT_EQ(cell("hist.vam", *v, 3, 1, 5000), 7.0f);  // the damaged one not
    auto now = readFile("hist.vam");
    for (int n = 0; n < 100 * 100; ++n) bytes::putF32(now.data() + v->elementPos(3, 1) + 4 * n, 0.0f);
    EXPECT_EQ(now, before);  // nothing else touched
}

// A journal made byte by byte from its documented layout (the checks computed here with
// XXH3) is put back; a range reaching past the end of its file, or naming a file no record
// named, is left out, and the file never grows.
TEST_F(VamJournal, AJournalOfTheDocumentedLayoutIsPutBackInsideItsFile) {
    create(modelConfig);
    const auto before = readFile("hist.vam");
    struct stat st;
    ASSERT_EQ(::stat("hist.vam", &st), 0);
    const std::uint64_t salt = 0x1234567890abcdefull;
    std::vector<std::uint8_t> j = {'J', 'X', 'V', 'J', 0, 0, 0, 0};
    auto u64 = [](std::vector<std::uint8_t>& out, std::uint64_t v) {
        for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    u64(j, salt);
    u64(j, XXH3_64bits_withSeed(j.data(), 16, 0));
    // kind, body length, body, check of the head and body (of a saved range: without its bytes)
    auto record = [&](std::uint8_t kind, const std::vector<std::uint8_t>& body, std::size_t covered) {
        std::vector<std::uint8_t> r = {kind};
        for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(body.size() >> (8 * k)));
        r.insert(r.end(), body.begin(), body.end());
        u64(r, XXH3_64bits_withSeed(r.data(), 5 + covered, salt));
        j.insert(j.end(), r.begin(), r.end());
    };
    const std::string where = std::filesystem::absolute("hist.vam").string();
    std::vector<std::uint8_t> file = {0};
    u64(file, st.st_dev);
    u64(file, st.st_ino);
    u64(file, static_cast<std::uint64_t>(st.st_size));
    file.insert(file.end(), where.begin(), where.end());
    record(1, file, file.size());
    auto saved = [&](int number, std::uint64_t pos, float value) {
        std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(number)};
        u64(body, pos);
        for (int k = 0; k < 4; ++k) {
            std::uint8_t b[4];
            bytes::putF32(b, value);
            body.insert(body.end(), b, b + 4);
        }
        record(2, body, 9);
    };
    saved(0, 255, 1.5f);                                       // x1..x4 of 1990
    saved(0, static_cast<std::uint64_t>(st.st_size) - 16, 2.5f);  // the last four values
    saved(0, static_cast<std::uint64_t>(st.st_size) - 8, 9);   // past the end
    saved(3, 255 + 16, 9);                                     // a file not named
    writeFile("hist.vam-journal", j);
    clearOutput();
    VamFile* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_THAT(output(), HasSubstr(undoneText));
    auto expected = before;
    for (int k = 0; k < 4; ++k) {
        bytes::putF32(expected.data() + 255 + 4 * k, 1.5f);
        bytes::putF32(expected.data() + expected.size() - 16 + 4 * k, 2.5f);
    }
    EXPECT_EQ(readFile("hist.vam"), expected);
    EXPECT_FALSE(exists("hist.vam-journal"));
}

// Journals that must change nothing: one whose header was cut short (the change had written
// nothing yet), an empty one, one of other bytes altogether, and one left by the bank that
// vamcreate has since made anew (another file under the same name).
TEST_F(VamJournal, AJournalOfNothingOrOfAnotherFileChangesNothing) {
    create(modelConfig);
    poke("hist.vam", 256, {1.5f, 2.5f});
    const auto bank0 = readFile("hist.vam");
    // A genuine journal of a cut-short change of this bank, for the last case.
    inchild([] {
        VamFile b("hist");
        VamChange change(b.journal());
        const float nine = 9;
        b.writeRecords(b.elementPos(0, 1), &nine, 1);
        _exit(0);
    });
    const auto journal = readFile("hist.vam-journal");
    ASSERT_GT(journal.size(), 24u);
    writeFile("hist.vam", bank0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"header cut short", std::vector<std::uint8_t>(journal.begin(), journal.begin() + 20)},
        {"empty", {}},
        {"other bytes", std::vector<std::uint8_t>(200, 'x')},
        {"header damaged", patched(journal, 9, {0xAB})},
    };
    for (const Case& c : cases) {
        writeFile("hist.vam-journal", c.bytes);
        clearOutput();
        ASSERT_NE(open(), nullptr) << c.what;
        EXPECT_THAT(output(), Not(HasSubstr(undoneText))) << c.what;
        EXPECT_EQ(readFile("hist.vam"), bank0) << c.what;
        EXPECT_FALSE(exists("hist.vam-journal")) << c.what;
        bank.reset();
    }
    // vamcreate makes the bank anew (and removes the journal beside it); the old bank's
    // journal put back beside the new one is not the new one's.
    create(modelConfig);
    const auto made = readFile("hist.vam");
    writeFile("hist.vam-journal", journal);
    clearOutput();
    ASSERT_NE(open(), nullptr);
    EXPECT_THAT(output(), Not(HasSubstr(undoneText)));
    EXPECT_EQ(readFile("hist.vam"), made);
    EXPECT_FALSE(exists("hist.vam-journal"));
}

// A store whose write fails half-way puts back what it had written: a packed row stored over
// two periods whose second period was cut from the file after the load.
TEST_F(VamJournal, AStoreThatFailsHalfWayIsPutBack) {
    create(packedConfig);
    writeFile("pm.pmx", packedFixture());
    VamFile* v = open();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->setPackedFileName(0, "pm.pmx"), 0);
    ASSERT_EQ(v->loadcmd("pm", 'r', 1), 0);
    v->loadedRow(0)[1] = 40;  // 1990, column 2
    v->loadedRow(1)[1] = 41;  // 1991, column 2
    v->setModified();
    auto cut = packedFixture();
    cut.resize(cut.size() - 16);  // the values of 1991
    writeFile("pm.pmx", cut);
    clearOutput();
    EXPECT_EQ(v->storecmd(), -1);
    EXPECT_THAT(output(), HasSubstr("Error:  cannot store pm in hist.vam; it stays loaded."));
    EXPECT_EQ(readFile("pm.pmx"), cut);  // 1990's row as it was
    EXPECT_TRUE(v->isLoaded());
    EXPECT_TRUE(v->isModified());
}

// Where no journal can be made beside the bank (here a folder stands in its way), stores go
// on as before, unprotected, after one warning.
TEST_F(VamJournal, WithoutAJournalStoresGoOnAfterAWarning) {
    create(modelConfig);
    std::filesystem::create_directory("hist.vam-journal");
    VamFile* v = open();
    ASSERT_NE(v, nullptr);
    clearOutput();
    for (float value : {3.5f, 4.5f}) {
        ASSERT_EQ(v->loadcmd("x", 'x', 0), 0);
        v->loadedRow(1)[0] = value;
        v->setModified();
        ASSERT_EQ(v->storecmd(), 0) << output();
        EXPECT_EQ(cell("hist.vam", *v, 0, 1, 0), value);
    }
    const std::string warning = "Warning:  the journal ";
    EXPECT_THAT(output(), HasSubstr("hist.vam-journal cannot be made"));
    EXPECT_EQ(output().find(warning), output().rfind(warning));  // once
    bank.reset();
    EXPECT_TRUE(std::filesystem::is_directory("hist.vam-journal"));  // left as it was
}

// The journal costs a store nothing when nothing changed, and one journal file per bank
// otherwise: it stays beside the open bank holding no change, with the bank's permissions,
// and goes when the bank closes.
TEST_F(VamJournal, TheJournalFileOfAnOpenBank) {
    create(modelConfig);
    ::chmod("hist.vam", 0600);
    VamFile* v = open();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->loadcmd("x", 'x', 0), 0);
    v->setModified();
    ASSERT_EQ(v->storecmd(), 0);
    EXPECT_FALSE(exists("hist.vam-journal"));  // the same values: nothing saved, nothing written
    ASSERT_EQ(v->loadcmd("am", 'c', 3), 0);
    v->loadedRow(2)[4] = 12.5f;
    v->setModified();
    ASSERT_EQ(v->storecmd(), 0);
    EXPECT_EQ(cell("hist.vam", *v, 1, 2, 4 * 10 + 2), 12.5f);
    ASSERT_TRUE(exists("hist.vam-journal"));
    const auto journal = readFile("hist.vam-journal");
    ASSERT_GE(journal.size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(journal.begin(), journal.begin() + 24),
              std::vector<std::uint8_t>(24, 0));  // its header cleared: no change in it
    struct stat st;
    ASSERT_EQ(::stat("hist.vam-journal", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    bank.reset();
    EXPECT_FALSE(exists("hist.vam-journal"));
}

}  // namespace

}  // namespace vam_journal_test
