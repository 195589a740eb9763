// A store into a Vam bank is all or nothing: a writer killed at any moment leaves every
// element wholly as it was before the store or wholly as after, whatever view it stored
// (whole, a row, a column spread over the rows, a period) and whatever the kill cut short
// (the journal, the writes, the emptying of the journal, the putting back at the next
// opening). The journal beside the bank puts back what a cut-short change wrote; one left
// by another file, or cut short itself, changes nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>

#include "tests/jex_process.h"
#include "tests/vam/vam_fixture.h"
#include "vam/listing.h"
#include "vam/vamjournal.h"
#include "vam/vector_formulas.h"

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

// When a round of the kill tests kills the writer: while it opens the bank (and puts back the
// last change), at any moment of its stores, or while a change is under way (once the
// journal is seen holding one, after a random few microseconds more).
enum class KillAt { opening, anyStore, inChange };

// What the rounds of a kill test saw: the kills, those whose opening put a change back, and
// those that left a change followed by an earlier change's bytes on the journal's pages.
struct Kills {
    int rounds = 0, undone = 0, overKept = 0;
};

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
    // One round of the kill tests (below).
    void killwriter(int round, bool largeFirst, KillAt at, std::mt19937& rng, unsigned seed, Kills& kills);
    // Whether the journal holds a change under way (a first record after its header, kind 3).
    static bool changing() {
        std::uint8_t head[34] = {};
        std::FILE* j = std::fopen("hist.vam-journal", "rb");
        if (!j) return false;
        bool begun = false;
        if (std::fread(head, 1, sizeof head, j) == sizeof head && std::memcmp(head, "JXVJ", 4) == 0) {
            std::uint8_t kind = 0;
            begun = std::fseek(j, 42 + bytes::getU16(head + 32), SEEK_SET) == 0 && std::fread(&kind, 1, 1, j) == 1 &&
                    kind == 3;
        }
        std::fclose(j);
        return begun;
    }
    // A store cut short in the bank `stem`: ten sevens into x over its first `periods`
    // periods, each a save of the journal and a write, the change not ended (as if the writer
    // were killed); `sync` under JexBank::syncWrites.
    void cutstore(const std::string& stem, int periods, bool sync = false) {
        inchild([&] {
            JexBank::syncWrites = sync;
            VamFile b(stem.c_str());
            if (!b.isOpen()) _exit(3);
            VamChange change(b.journal());
            const std::vector<float> sevens(10, 7.0f);
            for (int k = 0; k < periods; ++k)
                if (!b.writeRecords(b.elementPos(0, k), sevens.data(), 10)) _exit(4);
            _exit(0);
        });
    }
    // The bytes of the journal of a store cut short after three periods of hist; the bank is
    // left as the writer left it (`after`).
    std::vector<std::uint8_t> cutshortjournal(bool sync, std::vector<std::uint8_t>& after) {
        cutstore("hist", 3, sync);
        after = readFile("hist.vam");
        return readFile("hist.vam-journal");
    }
    // What the opening of `bank` says of a journal kept aside under `suffix`, nothing of it put
    // back, `element` named as perhaps incomplete.
    void expectkeptaside(const std::string& bank, const char* suffix, const std::string& element) {
        EXPECT_THAT(output(), Not(HasSubstr(undoneText)));
        EXPECT_THAT(output(), HasSubstr("It is kept as " + bank + "-journal" + suffix + "; nothing is put back."));
        EXPECT_THAT(output(), HasSubstr("Warning:  " + element + " of " + bank + " may be incomplete"));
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
// store's own number, in its element's view. With `largeFirst`, before it says so it stores
// every period of y in one change, whose records (1.6 MB) the journal's pages keep after the
// records of every later store.
[[noreturn]] void storeforever(int round, int ready, bool largeFirst = false) {
    VamFile bank("hist");
    if (!bank.isOpen()) _exit(3);
    if (largeFirst) {
        VamChange change(bank.journal());
        for (int k = 0; k < killPeriods; ++k) {
            if (bank.loadcmd("y", 'y', static_cast<float>(1990 + k)) != 0) _exit(4);
            std::fill(bank.loadedRow(0), bank.loadedRow(0) + 100 * 100, static_cast<float>(round * 100000));
            bank.setModified();
            if (bank.storecmd() != 0) _exit(5);
        }
        if (!change.finish()) _exit(7);
    }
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

// The length of the change a journal holds and the size of the file: the bytes after the
// change are an earlier change's, on the pages the journal keeps.
std::pair<std::size_t, std::size_t> changeandfile(const std::vector<std::uint8_t>& journal) {
    if (journal.size() < 34 || journal[4] != 3) return {0, journal.size()};
    const std::size_t begin = 42 + bytes::getU16(journal.data() + 32);
    if (journal.size() < begin + 33 || journal[begin] != 3) return {0, journal.size()};
    return {begin + 33 + bytes::getU64(journal.data() + begin + 17), journal.size()};
}

// One round of the kill tests: the writer started (storeforever), killed at `at`, the bank
// opened and every element checked whole.
void VamJournal::killwriter(int round, bool largeFirst, KillAt at, std::mt19937& rng, unsigned seed,
                            Kills& kills) {
    ++kills.rounds;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        storeforever(round, ready[1], largeFirst);
    }
    close(ready[1]);
    if (at == KillAt::opening) {
        usleep(rng() % 4000);
    } else {
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the writer could not open the bank";
        if (at == KillAt::inChange) {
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
    const auto [change, size] = changeandfile(readFile("hist.vam-journal"));
    if (change > 0 && size > change) ++kills.overKept;

    clearOutput();
    VamFile* v = open();
    ASSERT_NE(v, nullptr) << output();
    EXPECT_THAT(output(), Not(HasSubstr("may be incomplete"))) << "after kill " << round << " (seed " << seed << ")";
    if (output().find(undoneText) != std::string::npos) ++kills.undone;
    const std::string bad = mixed(*v, readFile("hist.vam"));
    ASSERT_EQ(bad, "") << "after kill " << round << " (seed " << seed << ")";
    bank.reset();
    EXPECT_FALSE(exists("hist.vam-journal")) << "a journal left after the bank closed";
}

TEST_F(VamJournal, WritersKilledAtRandomMomentsLeaveEveryElementWhole) {
    create(killConfig);
    const unsigned seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 rng(seed);
    Kills kills;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    // At least 16 kills, and more while the time allows, up to 60: a quarter while the
    // writer opens the bank, a quarter at any moment of its stores, half in a change.
    for (int round = 1; round <= 60 && (round <= 16 || std::chrono::steady_clock::now() < until);
         ++round) {
        const KillAt at = round % 4 == 0 ? KillAt::opening : round % 2 == 1 ? KillAt::inChange : KillAt::anyStore;
        ASSERT_NO_FATAL_FAILURE(killwriter(round, false, at, rng, seed, kills));
    }
    // The kills must have caught stores in the middle, or the test proves nothing.
    EXPECT_GE(kills.undone, kills.rounds / 8) << kills.rounds << " kills, seed " << seed;
}

// The kills of the test above, over a journal whose pages hold a larger change: the writer's
// first change stores y in every period, then it stores as before, each store's records
// written over the first change's. Killed at any moment of a later store, the journal holds
// that store's records followed by what is left of the larger change's (of another salt, or
// of the same store's records not yet counted in): the opening puts back exactly the cut-short
// store, and every element stays whole.
TEST_F(VamJournal, WritersKilledOverTheJournalsKeptPagesLeaveEveryElementWhole) {
    create(killConfig);
    const unsigned seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 rng(seed);
    Kills kills;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    // Three kills in four while a store's change is under way, the others at any moment.
    for (int round = 1; round <= 40 && (round <= 16 || std::chrono::steady_clock::now() < until); ++round)
        ASSERT_NO_FATAL_FAILURE(
            killwriter(round, true, round % 4 != 0 ? KillAt::inChange : KillAt::anyStore, rng, seed, kills));
    // The kills must have caught stores in the middle, over the larger change's pages.
    EXPECT_GE(kills.undone, kills.rounds / 4) << kills.rounds << " kills, seed " << seed;
    EXPECT_GE(kills.overKept, kills.rounds / 4) << kills.rounds << " kills, seed " << seed;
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

// A change cut short after some of its writes: the next opening puts them back, whatever a
// kill left after the records its first record counts (a record's head, a save's record
// written but not yet counted in, an earlier change's record); the journal is gone
// afterwards, and the bank carries no stamp. (A journal that ends before the records its first
// record counts is no kill's: the test after this one.)
TEST_F(VamJournal, ACutShortChangeIsPutBackAtTheNextOpening) {
    create(modelConfig);
    const auto before = readFile("hist.vam");
    // A record of an earlier change: the last of a journal written with another salt.
    std::vector<std::uint8_t> unused;
    const auto other = cutshortjournal(false, unused);
    const std::string otherRecord(other.end() - 66, other.end());
    std::filesystem::remove("hist.vam-journal");
    struct Case {
        const char* what;
        std::string tail;  // bytes after the last whole record of the journal
        bool cutLast;      // a last record saved (its writes not begun)
        bool uncounted = false;  // and the change's length before it
    } cases[] = {
        {"ended after a whole record", "", false},
        {"a record cut inside its head", std::string("\x02\x30\x00", 3), false},
        {"a record of an earlier change after the last", otherRecord, false},
        {"a save's record written, not yet counted in", "", true, true},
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
            if (c.cutLast && !b.journal()->save(b.file(), "hist.vam", {{b.elementPos(0, 3), 40, nullptr}}))
                _exit(5);
            _exit(0);  // no end of the change, no close: as if killed here
        });
        EXPECT_NE(readFile("hist.vam"), before) << c.what;  // the writes reached the file
        ASSERT_TRUE(exists("hist.vam-journal")) << c.what;
        auto journal = readFile("hist.vam-journal");
        if (c.uncounted) {
            // The first record (at byte 50, checked under the header's check) gives the
            // length without the last record (66 bytes), as between the record's write and
            // the first record's.
            bytes::putU64(journal.data() + 50 + 17, bytes::getU64(journal.data() + 50 + 17) - 66);
            bytes::putU64(journal.data() + 50 + 25,
                          XXH3_64bits_withSeed(journal.data() + 50, 25, bytes::getU64(journal.data() + 42)));
        }
        journal.insert(journal.end(), c.tail.begin(), c.tail.end());
        writeFile("hist.vam-journal", journal);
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

// A journal that ends before the end of the records its first record counts lost bytes that
// no kill takes away (the count is written after the records it counts): a crash of the system
// that kept the bank's writes, or damage. The records left cannot say what the lost ones
// protected, so none is put back, where putting back those left would leave the element part
// old, part new under a message that says it is whole: the opening says so as an error, keeps
// the journal aside as damaged and names the element its whole records name. Cut anywhere
// from the first saved record to the last byte: inside a record's bytes or its head, on a
// record's boundary, inside the last record alone. Each store's period stays as the writer
// left it, none put back. The run of jex that opens such a bank fails, and its later openings
// say that the damaged journal lies beside the bank.
TEST_F(VamJournal, AJournalShorterThanItsFirstRecordCountsIsDamageAndNothingIsPutBack) {
    create(modelConfig);
    const auto made = readFile("hist.vam");
    std::vector<std::uint8_t> left;
    cutstore("hist", 6);
    left = readFile("hist.vam");
    const auto journal = readFile("hist.vam-journal");
    // A 50-byte header, the change's first record (33 bytes), the bank's file record (42),
    // then one saved record of 66 bytes for each of the six periods.
    ASSERT_EQ(journal.size(), 50u + 33 + 42 + 6 * 66);
    const std::size_t counted = journal.size();
    const std::size_t cuts[] = {125 + 66 + 10, 125 + 3 * 66, 125 + 3 * 66 + 4, counted - 10, counted - 1};
    for (std::size_t cut : cuts) {
        const std::string what = "cut at " + std::to_string(cut);
        writeFile("hist.vam", left);
        const std::vector<std::uint8_t> bytes(journal.begin(), journal.begin() + static_cast<long>(cut));
        writeFile("hist.vam-journal", bytes);
        clearOutput();
        const unsigned long errors = errorsShown();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << what;
        EXPECT_THAT(output(), HasSubstr("Error:  the journal hist.vam-journal is not put back into hist.vam: it "
                                        "holds " + std::to_string(cut) + " bytes, but its first record counts "
                                        "records up to byte " + std::to_string(counted) + ".\nIt is kept as "
                                        "hist.vam-journal.damaged; nothing is put back.\nWarning:  x (and perhaps "
                                        "others) of hist.vam may be incomplete: a store into it was cut short.\n"))
            << what << output();
        EXPECT_THAT(output(), Not(HasSubstr(undoneText))) << what;
        EXPECT_EQ(errorsShown(), errors + 1) << what;
        // Nothing put back: every period holds the store's sevens, the bank as the writer left
        // it but for its stamp (cleared).
        for (int k = 0; k < 6; ++k) EXPECT_EQ(cell("hist.vam", *v, 0, k, 9), 7.0f) << what << " period " << k;
        auto now = readFile("hist.vam");
        auto expected = left;
        for (std::size_t k = 239; k < 255; ++k) now[k] = expected[k] = 0;
        EXPECT_EQ(now, expected) << what;
        EXPECT_NE(now, made) << what;
        EXPECT_FALSE(exists("hist.vam-journal")) << what;
        EXPECT_EQ(readFile("hist.vam-journal.damaged"), bytes) << what;
        bank.reset();
        std::filesystem::remove("hist.vam-journal.damaged");
    }

    const std::string binary = jextest::jexbinary();
    if (binary.empty()) GTEST_SKIP() << "the jex program is not built beside the tests";
    writeFile("hist.vam", left);
    writeFile("hist.vam-journal", std::vector<std::uint8_t>(journal.begin(), journal.begin() + 400));
    writeText("jex.cfg", banktest::jexcfg(""));
    writeText("run.add", "vam hist b\nclose b\nvam hist b\nclose b\n");
    deleteallbanks();  // the program started below uses this folder's workspace
    int status = 0;
    const std::string out = jextest::commandoutput("cd '" + dir + "' && '" + binary + "' run.add </dev/null", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << out;
    EXPECT_THAT(out, HasSubstr("Error:  the journal hist.vam-journal is not put back into hist.vam: it holds 400 "
                               "bytes, but its first record counts records up to byte 521."));
    EXPECT_THAT(out, HasSubstr("close b\nvam hist b\nWarning:  the damaged journal hist.vam-journal.damaged lies "
                               "beside hist.vam: nothing of it was put back, and an element of hist.vam may be "
                               "incomplete (remove it once the bank is checked).\nFound 0 static groups."))
        << out;
    EXPECT_EQ(readFile("hist.vam-journal.damaged"),
              std::vector<std::uint8_t>(journal.begin(), journal.begin() + 400));
}

// A journal changed anywhere (a byte of its header, of a record's head, of a file record, of
// a saved position, of the saved bytes, of a check, of the change's length; a record of
// another change in the place of the last) is damage: nothing is put back, the journal is kept
// as hist.vam-journal.damaged, and the element its records name is said to be perhaps
// incomplete, the opening giving an error. The byte places follow the documented layout: a
// 50-byte header for hist.vam,
// the change's first record (33 bytes), the bank's file record (42 bytes), then one saved
// record of 66 bytes for each period.
TEST_F(VamJournal, AJournalChangedAnywhereIsKeptAsideAndNothingPutBack) {
    create(modelConfig);
    const auto made = readFile("hist.vam");
    std::vector<std::uint8_t> after;
    const auto journal = cutshortjournal(false, after);
    ASSERT_EQ(journal.size(), 50u + 33 + 42 + 3 * 66);
    // A record of another change: the last record of a journal written with another salt.
    writeFile("hist.vam", made);
    std::filesystem::remove("hist.vam-journal");
    std::vector<std::uint8_t> unused;
    const auto other = cutshortjournal(false, unused);
    const std::vector<std::uint8_t> otherRecord(other.end() - 66, other.end());
    struct Case {
        const char* what;
        std::size_t at;  // the byte changed (ignored with `append`)
        bool named;      // the records before the damage name x
        bool sync = false;
        bool replace = false;  // the last record replaced by another change's
    } cases[] = {
        {"the header's magic", 0, false},
        {"the header's version", 4, false},
        {"the stamp", 9, false},
        {"the stamp's place", 24, false},
        {"the bank's name", 35, false},
        {"the header's check", 43, false},
        {"the change's salt", 50 + 9 + 2, false},
        {"the change's length", 50 + 9 + 8 + 1, false},
        {"the kind of the file record", 83, false},
        {"the length of the file record", 84, false},
        {"the head check of the file record", 83 + 5, false},
        {"the size in the file record", 83 + 9 + 2, false},
        {"the position of a saved record", 125 + 66 + 9 + 1, true},
        {"a saved byte", 125 + 66 + 18 + 5, true},
        {"a saved byte under syncWrites", 125 + 66 + 18 + 5, true, true},
        {"the check of the last record", 50 + 33 + 42 + 3 * 66 - 3, true},
        {"a record of another change in the place of the last", 0, true, false, true},
    };
    for (const Case& c : cases) {
        writeFile("hist.vam", made);
        std::vector<std::uint8_t> left;
        auto bytes = cutshortjournal(c.sync, left);
        if (c.replace)
            std::copy(otherRecord.begin(), otherRecord.end(), bytes.end() - 66);
        else
            bytes[c.at] ^= 0x04;
        writeFile("hist.vam-journal", bytes);
        clearOutput();
        const unsigned long errors = errorsShown();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_THAT(output(), HasSubstr("Error:  the journal hist.vam-journal is not put back into hist.vam"))
            << c.what;
        EXPECT_EQ(errorsShown(), errors + 1) << c.what;
        EXPECT_THAT(output(), HasSubstr("It is kept as hist.vam-journal.damaged; nothing is put back.")) << c.what;
        EXPECT_THAT(output(), HasSubstr(c.named ? "Warning:  x (and perhaps others) of hist.vam may be incomplete"
                                                : "Warning:  an element of hist.vam may be incomplete"))
            << c.what;
        EXPECT_THAT(output(), Not(HasSubstr(undoneText))) << c.what;
        // Nothing put back: the sevens stand in all three periods (the stamp's 16 bytes
        // aside, which the first change of this bank clears when the header cannot be read).
        auto now = readFile("hist.vam");
        for (std::size_t k = 239; k < 255; ++k) now[k] = left[k] = 0;
        EXPECT_EQ(now, left) << c.what;
        EXPECT_EQ(cell("hist.vam", *v, 0, 2, 9), 7.0f) << c.what;
        EXPECT_FALSE(exists("hist.vam-journal")) << c.what;
        EXPECT_EQ(readFile("hist.vam-journal.damaged"), bytes) << c.what;
        bank.reset();
        std::filesystem::remove("hist.vam-journal.damaged");
    }
}

// While a journal kept aside lies beside a bank (damaged, or not this bank's, under any of the
// names the keeping aside gives), every opening of the bank says so with a warning naming it,
// but for the opening that kept it aside, whose own message names it. Removed, nothing is said.
TEST_F(VamJournal, EachOpeningSaysThatAJournalKeptAsideLiesBesideTheBank) {
    create(modelConfig);
    const auto made = readFile("hist.vam");
    const std::string damagedSaid =
        "Warning:  the damaged journal hist.vam-journal.damaged%s lies beside hist.vam: nothing of it was put "
        "back, and an element of hist.vam may be incomplete (remove it once the bank is checked).\n";
    auto damagedline = [&](const char* more) {
        char line[400];
        std::snprintf(line, sizeof line, damagedSaid.c_str(), more);
        return std::string(line);
    };
    const std::string otherSaid =
        "Warning:  the journal hist.vam-journal.not-this-bank, not this bank's, lies beside hist.vam: nothing of "
        "it was put back (remove it once it is not needed).\n";
    // Opens the bank and gives what it said, checking that it said no error.
    auto reopen = [&](const char* what) {
        clearOutput();
        const unsigned long errors = errorsShown();
        EXPECT_NE(open(), nullptr) << what;
        EXPECT_EQ(errorsShown(), errors) << what;
        bank.reset();
        return output();
    };
    // Two damaged journals (a byte of a saved record changed), each kept aside by its opening.
    for (const char* more : {"", ".2"}) {
        writeFile("hist.vam", made);
        std::vector<std::uint8_t> unused;
        auto bytes = cutshortjournal(false, unused);
        bytes[125 + 66 + 18 + 5] ^= 0x04;
        writeFile("hist.vam-journal", bytes);
        clearOutput();
        ASSERT_NE(open(), nullptr);
        bank.reset();
        EXPECT_THAT(output(), HasSubstr("It is kept as hist.vam-journal.damaged" + std::string(more) + ";"));
        EXPECT_THAT(output(), Not(HasSubstr(damagedline(more))));
        if (*more) {
            EXPECT_THAT(output(), HasSubstr(damagedline("")));  // the one kept before
        }
    }
    EXPECT_EQ(reopen("two damaged"), damagedline("") + damagedline(".2") + "Found 0 static groups.\n");
    // A journal of another bank of the name (this one does not carry its stamp).
    std::vector<std::uint8_t> unused;
    cutshortjournal(false, unused);
    writeFile("hist.vam", made);
    clearOutput();
    ASSERT_NE(open(), nullptr);
    bank.reset();
    EXPECT_THAT(output(), HasSubstr("It is kept as hist.vam-journal.not-this-bank;"));
    EXPECT_THAT(output(), Not(HasSubstr(otherSaid)));
    EXPECT_THAT(output(), HasSubstr(damagedline("") + damagedline(".2")));
    EXPECT_EQ(reopen("all three"), damagedline("") + damagedline(".2") + otherSaid + "Found 0 static groups.\n");
    EXPECT_EQ(reopen("again"), damagedline("") + damagedline(".2") + otherSaid + "Found 0 static groups.\n");
    for (const char* name : {"hist.vam-journal.damaged", "hist.vam-journal.damaged.2", "hist.vam-journal.not-this-bank"})
        std::filesystem::remove(name);
    // Names that are no journal kept aside are passed by.
    writeText("hist.vam-journal.damaged.x", "");
    writeText("hist.vam-journal.damagedx", "");
    EXPECT_EQ(reopen("none"), "Found 0 static groups.\n");
}

// The check covers the saved bytes of large stores too, which the journal writes from the
// store's own copy of them (40,000 here): a journal whose bytes are whole is put back, one
// with a damaged byte is kept aside and nothing of it is put back.
TEST_F(VamJournal, TheSavedBytesOfLargeStoresAreChecked) {
    create(killConfig);
    const auto before = readFile("hist.vam");
    for (bool damaged : {false, true}) {
        writeFile("hist.vam", before);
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
        ASSERT_GT(journal.size(), 2u * 40000);
        if (damaged) journal[journal.size() - 8 - 20000] ^= 0x01;  // a saved byte of the second record
        writeFile("hist.vam-journal", journal);
        clearOutput();
        VamFile* v = open();
        ASSERT_NE(v, nullptr);
        if (!damaged) {
            EXPECT_THAT(output(), HasSubstr(undoneText));
            EXPECT_EQ(readFile("hist.vam"), before);
        } else {
            EXPECT_THAT(output(), HasSubstr("Warning:  y (and perhaps others) of hist.vam may be incomplete"));
            EXPECT_EQ(cell("hist.vam", *v, 3, 0, 5000), 7.0f);  // nothing put back
            EXPECT_EQ(cell("hist.vam", *v, 3, 1, 5000), 7.0f);
            EXPECT_TRUE(exists("hist.vam-journal.damaged"));
        }
        bank.reset();
    }
}

// A journal made byte by byte from its documented layout (the checks computed here with
// XXH3) is put back into the bank that carries its stamp, newest record first, and the stamp
// is cleared; the file never grows. Version 3: the change's first record gives the length of
// its records, and the bytes after them (an earlier change's) are not read; version 2 (the
// journal cut back after each change): its records run to the end of the file.
TEST_F(VamJournal, AJournalOfTheDocumentedLayoutIsPutBackIntoItsBank) {
    create(modelConfig);  // x (10) and am (10 x 10): its tables end at byte 255
    const auto before = readFile("hist.vam");
    for (const std::uint8_t version : {3, 2}) {
        auto u64 = [](std::vector<std::uint8_t>& out, std::uint64_t v) {
            for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        };
        auto u32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        };
        // The stamp: 8 bytes and XXH3 of them under the documented seed. The bank carries it in
        // the last 16 bytes of am's column-title file name (bytes 239-254).
        std::vector<std::uint8_t> stamp;
        u64(stamp, 0x0123456789abcdefull);
        u64(stamp, XXH3_64bits_withSeed(stamp.data(), 8, 0x504d415453565a4aull));
        auto bank = before;
        std::copy(stamp.begin(), stamp.end(), bank.begin() + 239);
        writeFile("hist.vam", bank);
        std::vector<std::uint8_t> j = {'J', 'X', 'V', 'J', version, 0, 0, 0};
        j.insert(j.end(), stamp.begin(), stamp.end());
        u64(j, 239);
        j.push_back(8);
        j.push_back(0);
        for (char c : std::string("hist.vam")) j.push_back(static_cast<std::uint8_t>(c));
        const std::uint64_t headerCheck = XXH3_64bits_withSeed(j.data(), j.size(), 0);
        u64(j, headerCheck);
        // kind, body length, head check, body, check of them all
        auto record = [&](std::uint8_t kind, const std::vector<std::uint8_t>& body, std::uint64_t seed) {
            std::vector<std::uint8_t> r = {kind};
            u32(r, static_cast<std::uint32_t>(body.size()));
            u32(r, static_cast<std::uint32_t>(XXH3_64bits_withSeed(r.data(), 5, seed)));
            r.insert(r.end(), body.begin(), body.end());
            u64(r, XXH3_64bits_withSeed(r.data(), r.size(), seed));
            j.insert(j.end(), r.begin(), r.end());
        };
        const std::uint64_t salt = 0x1234567890abcdefull;
        std::vector<std::uint8_t> begin;
        u64(begin, salt);
        const std::size_t beginAt = j.size();
        if (version == 3) u64(begin, 0);  // the length, once the records are made
        record(3, begin, headerCheck);
        std::vector<std::uint8_t> file = {0};
        u64(file, before.size());
        u64(file, 239);
        for (char c : std::string("hist.vam")) file.push_back(static_cast<std::uint8_t>(c));
        record(1, file, salt);
        auto saved = [&](std::uint64_t pos, float value) {
            std::vector<std::uint8_t> body = {0};
            u64(body, pos);
            for (int k = 0; k < 4; ++k) {
                std::uint8_t b[4];
                bytes::putF32(b, value);
                body.insert(body.end(), b, b + 4);
            }
            record(2, body, salt);
        };
        saved(255, 1.5f);      // x1..x4 of 1990
        saved(255 + 8, 9.0f);  // x3..x6, saved later: put back first
        saved(before.size() - 16, 2.5f);  // the last four values
        if (version == 3) {
            std::vector<std::uint8_t> length;
            u64(length, j.size() - beginAt - 33);
            std::copy(length.begin(), length.end(), j.begin() + static_cast<long>(beginAt) + 17);
            std::vector<std::uint8_t> check;
            u64(check, XXH3_64bits_withSeed(j.data() + beginAt, 25, headerCheck));
            std::copy(check.begin(), check.end(), j.begin() + static_cast<long>(beginAt) + 25);
            // A whole record after them that the length does not count (a save whose first
            // record was not yet written again): not read, so x7 and x8 stay as they were.
            saved(255 + 16, 4.0f);
        }
        writeFile("hist.vam-journal", j);
        clearOutput();
        ASSERT_NE(open(), nullptr);
        EXPECT_THAT(output(), HasSubstr(undoneText)) << "version " << int(version);
        auto expected = before;
        for (int k = 0; k < 4; ++k) {
            bytes::putF32(expected.data() + 255 + 8 + 4 * k, 9.0f);
            bytes::putF32(expected.data() + expected.size() - 16 + 4 * k, 2.5f);
        }
        for (int k = 0; k < 4; ++k) bytes::putF32(expected.data() + 255 + 4 * k, 1.5f);
        EXPECT_EQ(readFile("hist.vam"), expected) << "version " << int(version);  // the stamp cleared, nothing grown
        EXPECT_FALSE(exists("hist.vam-journal"));
        VamTest::bank.reset();
        writeFile("hist.vam", before);
    }
}

// A journal of the earlier layout (its files named by absolute path, device and inode; the
// checks of a saved record over its head only) left by a program before this one: put back
// when the file it names is this very bank, kept aside when the bank is another file (here a
// copy put in its place).
TEST_F(VamJournal, AJournalOfTheEarlierLayoutIsPutBackOnlyIntoTheFileItNames) {
    create(modelConfig);
    const auto before = readFile("hist.vam");
    auto earlierjournal = [&] {
        struct stat st;
        EXPECT_EQ(::stat("hist.vam", &st), 0);
        const std::uint64_t salt = 0x1234567890abcdefull;
        std::vector<std::uint8_t> j = {'J', 'X', 'V', 'J', 0, 0, 0, 0};
        auto u64 = [](std::vector<std::uint8_t>& out, std::uint64_t v) {
            for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        };
        u64(j, salt);
        u64(j, XXH3_64bits_withSeed(j.data(), 16, 0));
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
        std::vector<std::uint8_t> body = {0};
        u64(body, 255);
        for (int k = 0; k < 4; ++k) body.insert(body.end(), {0, 0, 0xc0, 0x3f});  // 1.5
        record(2, body, 9);
        return j;
    };
    auto expected = before;
    for (int k = 0; k < 4; ++k) bytes::putF32(expected.data() + 255 + 4 * k, 1.5f);

    writeFile("hist.vam-journal", earlierjournal());
    clearOutput();
    ASSERT_NE(open(), nullptr);
    EXPECT_THAT(output(), HasSubstr(undoneText));
    bank.reset();
    EXPECT_EQ(readFile("hist.vam"), expected);
    EXPECT_FALSE(exists("hist.vam-journal"));

    writeFile("hist.vam", before);
    const auto journal = earlierjournal();
    std::filesystem::copy_file("hist.vam", "copy.vam");
    std::filesystem::rename("copy.vam", "hist.vam");  // another file under the name
    writeFile("hist.vam-journal", journal);
    clearOutput();
    ASSERT_NE(open(), nullptr);
    expectkeptaside("hist.vam", ".not-this-bank", "x");
    bank.reset();
    EXPECT_EQ(readFile("hist.vam"), before);
}

// Journals that put nothing back: without a change (its header cut short, empty, or one
// whose change ended) they go without a word; one of other bytes altogether, or left by the
// bank that vamcreate has since made anew (another file under the same name, without the
// journal's stamp), is kept aside with a warning that names what may be incomplete.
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
    ASSERT_GT(journal.size(), 50u);
    writeFile("hist.vam", bank0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* kept;  // the name it is kept under, or null: removed
    } cases[] = {
        {"header cut short", std::vector<std::uint8_t>(journal.begin(), journal.begin() + 20), nullptr},
        {"empty", {}, nullptr},
        {"its header only", std::vector<std::uint8_t>(journal.begin(), journal.begin() + 50), nullptr},
        {"other bytes", std::vector<std::uint8_t>(200, 'x'), "hist.vam-journal.damaged"},
        // A byte of the stamp, which is drawn anew each run: changed, never set to a value it
        // may already hold.
        {"header damaged", patched(journal, 9, {static_cast<std::uint8_t>(journal[9] ^ 0xAB)}),
         "hist.vam-journal.damaged"},
    };
    for (const Case& c : cases) {
        writeFile("hist.vam-journal", c.bytes);
        clearOutput();
        ASSERT_NE(open(), nullptr) << c.what;
        EXPECT_THAT(output(), Not(HasSubstr(undoneText))) << c.what;
        EXPECT_EQ(output().find("Warning:") != std::string::npos, c.kept != nullptr) << c.what << output();
        EXPECT_EQ(readFile("hist.vam"), bank0) << c.what;
        EXPECT_FALSE(exists("hist.vam-journal")) << c.what;
        if (c.kept) {
            EXPECT_EQ(readFile(c.kept), c.bytes) << c.what;
        }
        bank.reset();
        std::filesystem::remove("hist.vam-journal.damaged");
    }
    // vamcreate makes the bank anew (and sets the journal beside it aside); the old bank's
    // journal put back beside the new one is not the new one's.
    create(modelConfig);
    const auto made = readFile("hist.vam");
    writeFile("hist.vam-journal", journal);
    clearOutput();
    ASSERT_NE(open(), nullptr);
    EXPECT_THAT(output(), HasSubstr("hist.vam does not carry its stamp"));
    expectkeptaside("hist.vam", ".not-this-bank", "x");
    EXPECT_THAT(output(), HasSubstr("Warning:  x of hist.vam may be incomplete: a store into it was cut short."));
    EXPECT_EQ(readFile("hist.vam"), made);
    EXPECT_FALSE(exists("hist.vam-journal"));
    EXPECT_EQ(readFile("hist.vam-journal.not-this-bank"), journal);
}

// A store cut short in folder p; the folder then copied to q, copied and renamed to t. Each
// folder's journal names its bank by its file name and carries the stamp its bank carries:
// p puts back its own store and takes a later one (999999 into x1), and neither q's nor t's
// journal ever touches p's bank: each puts back its own. The cut-short journal copied beside
// p's bank afterwards is not p's any more (its stamp is gone from the bank): kept aside, and
// the later store stays.
TEST_F(VamJournal, ACopiedOrRenamedFolderRecoversItsOwnBankAndNoOther) {
    namespace fs = std::filesystem;
    create(modelConfig);
    fs::create_directory("p");
    fs::rename("hist.vam", "p/hist.vam");
    const auto before = readFile("p/hist.vam");
    cutstore("p/hist", 6);
    const auto cutJournal = readFile("p/hist.vam-journal");
    fs::copy("p", "q", fs::copy_options::recursive);
    fs::copy("p", "s", fs::copy_options::recursive);
    fs::rename("s", "t");

    clearOutput();
    VamFile* v = open("p/hist");
    ASSERT_NE(v, nullptr);
    EXPECT_THAT(output(), HasSubstr("Warning:  a store into p/hist.vam " + std::string(undoneText)));
    ASSERT_EQ(v->loadcmd("x", 'x', 0), 0);
    for (int k = 0; k < v->loadedRows(); ++k) v->loadedRow(k)[0] = 999999;
    v->setModified();
    ASSERT_EQ(v->storecmd(), 0);
    auto later = before;
    for (int k = 0; k < 6; ++k) bytes::putF32(later.data() + v->elementPos(0, k), 999999);
    bank.reset();
    EXPECT_EQ(readFile("p/hist.vam"), later);

    for (const char* folder : {"q", "t"}) {
        clearOutput();
        ASSERT_NE(open(std::string(folder) + "/hist"), nullptr) << folder;
        EXPECT_THAT(output(), HasSubstr(undoneText)) << folder;
        bank.reset();
        EXPECT_EQ(readFile(std::string(folder) + "/hist.vam"), before) << folder;
        EXPECT_FALSE(exists(std::string(folder) + "/hist.vam-journal")) << folder;
        EXPECT_EQ(readFile("p/hist.vam"), later) << folder;
    }

    writeFile("p/hist.vam-journal", cutJournal);
    clearOutput();
    ASSERT_NE(open("p/hist"), nullptr);
    expectkeptaside("p/hist.vam", ".not-this-bank", "x");
    bank.reset();
    EXPECT_EQ(readFile("p/hist.vam"), later);
}

// The bank under a second name (a hard link): its journal lies beside the first name only.
// Opened under the second name, the bank says that it holds the stamp of a store cut short
// whose journal is not beside it; a store made then clears that stamp, so the journal beside
// the first name is never put back over it: it is kept aside and the later store stays.
TEST_F(VamJournal, ABankUnderAnotherNameIsNeverWrittenOverByTheOtherNamesJournal) {
    create(modelConfig);
    cutstore("hist", 6);
    ASSERT_EQ(::link("hist.vam", "other.vam"), 0);
    clearOutput();
    VamFile* v = open("other");
    ASSERT_NE(v, nullptr);
    EXPECT_THAT(output(), HasSubstr("Warning:  other.vam holds the stamp of a store that was cut short, but no "
                                    "journal of it lies beside it as other.vam-journal"));
    ASSERT_EQ(v->loadcmd("x", 'x', 0), 0);
    for (int k = 0; k < v->loadedRows(); ++k)
        for (int n = 0; n < 10; ++n) v->loadedRow(k)[n] = 5;
    v->setModified();
    ASSERT_EQ(v->storecmd(), 0);
    bank.reset();
    clearOutput();
    v = open("hist");
    ASSERT_NE(v, nullptr);
    EXPECT_THAT(output(), HasSubstr("hist.vam does not carry its stamp"));
    expectkeptaside("hist.vam", ".not-this-bank", "x");
    for (int k = 0; k < 6; ++k) EXPECT_EQ(cell("hist.vam", *v, 0, k, 9), 5.0f) << k;
    EXPECT_TRUE(exists("hist.vam-journal.not-this-bank"));
}

// A torn bank renamed with its journal (jkb.vam beside the jkb.vam-journal written for
// hist.vam): the journal is not this bank's and is kept aside, nothing put back, and the
// element it names said to be perhaps incomplete. That fails the run, as the other journals
// kept aside do (a damaged one, one cut short beside its stamped bank); a later opening only
// warns of the journal lying there.
TEST_F(VamJournal, ATornBankRenamedWithItsJournalFailsTheRunThatOpensIt) {
    create(modelConfig);
    cutstore("hist", 6);
    const auto torn = readFile("hist.vam");
    const auto journal = readFile("hist.vam-journal");
    auto renamed = [&] {
        std::filesystem::remove("jkb.vam-journal.not-this-bank");
        writeFile("jkb.vam", torn);
        writeFile("jkb.vam-journal", journal);
    };
    renamed();
    clearOutput();
    const unsigned long errors = errorsShown();
    ASSERT_NE(open("jkb"), nullptr);
    EXPECT_THAT(output(), HasSubstr("Warning:  the journal jkb.vam-journal is not put back into jkb.vam: it was "
                                    "written for hist.vam, not for jkb.vam.\n"));
    expectkeptaside("jkb.vam", ".not-this-bank", "x");
    EXPECT_EQ(errorsShown(), errors + 1);
    bank.reset();
    EXPECT_EQ(readFile("jkb.vam-journal.not-this-bank"), journal);

    const std::string binary = jextest::jexbinary();
    if (binary.empty()) GTEST_SKIP() << "the jex program is not built beside the tests";
    renamed();
    writeText("jex.cfg", banktest::jexcfg(""));
    writeText("run.add", "vam jkb b\nclose b\n");
    deleteallbanks();  // the program started below uses this folder's workspace
    int status = 0;
    std::string out = jextest::commandoutput("cd '" + dir + "' && '" + binary + "' run.add </dev/null", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << out;
    EXPECT_THAT(out, HasSubstr("It is kept as jkb.vam-journal.not-this-bank; nothing is put back.\nWarning:  x of "
                               "jkb.vam may be incomplete: a store into it was cut short.\n"));
    // Opened again, the journal lying aside is said, and the run ends well.
    out = jextest::commandoutput("cd '" + dir + "' && '" + binary + "' run.add </dev/null", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << out;
    EXPECT_THAT(out, HasSubstr("Warning:  the journal jkb.vam-journal.not-this-bank, not this bank's, lies beside "
                               "jkb.vam"));
}

// A packed-matrix file carries the journal's stamp (in its matrix name's last 16 bytes)
// while a change writes into it, and the journal names it by its path from the journal's
// folder: a store into it cut short is put back there and the stamp cleared; a packed file
// written by another session since (its stamp gone) is not the journal's: kept aside.
TEST_F(VamJournal, APackedFileIsPutBackOnlyWhileItCarriesTheStamp) {
    create(packedConfig);
    writeFile("pm.pmx", packedFixture());
    {
        VamFile* v = open();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->setPackedFileName(0, "pm.pmx"), 0);
        bank.reset();
    }
    const auto bank0 = readFile("hist.vam");
    const auto packed0 = readFile("pm.pmx");
    for (bool writtenSince : {false, true}) {
        writeFile("hist.vam", bank0);
        writeFile("pm.pmx", packed0);
        inchild([] {
            VamFile b("hist");
            if (!b.isOpen()) _exit(3);
            VamChange change(b.journal());
            if (b.loadcmd("pm", 'r', 1) != 0) _exit(4);
            b.loadedRow(0)[1] = 40;
            b.loadedRow(1)[1] = 41;
            b.setModified();
            if (b.storecmd() != 0) _exit(5);
            _exit(0);  // the command's change not ended
        });
        auto cut = readFile("pm.pmx");
        ASSERT_NE(cut, packed0);
        ASSERT_TRUE(isvamstamp(cut.data() + packedStampAt));
        if (writtenSince) {
            for (std::size_t k = 0; k < vamStampSize; ++k) cut[packedStampAt + k] = 0;
            writeFile("pm.pmx", cut);  // as another session's store leaves it
        }
        clearOutput();
        ASSERT_NE(open(), nullptr);
        if (!writtenSince) {
            EXPECT_THAT(output(), HasSubstr(undoneText));
            EXPECT_EQ(readFile("pm.pmx"), packed0);
        } else {
            EXPECT_THAT(output(), HasSubstr("pm.pmx does not carry its stamp"));
            EXPECT_THAT(output(), HasSubstr("Warning:  pm of hist.vam may be incomplete"));
            EXPECT_EQ(readFile("pm.pmx"), cut);
        }
        bank.reset();
        std::filesystem::remove("hist.vam-journal.not-this-bank");
    }
}

// A journal that holds no whole record of a store while the bank carries that store's stamp
// (cut inside its header or its first record, as a crash of the system that kept the bank's
// writes but lost the journal's bytes leaves it) cannot say what the store wrote: the opening
// says so as an error, keeps the journal aside as damaged, puts nothing back and clears
// nothing of the bank's values. Cut back to its header alone (a change that ended, or one
// killed before its first write), it still goes without a word.
TEST_F(VamJournal, AJournalWithNoWholeRecordBesideItsStampedBankIsKeptAsideAsDamaged) {
    create(modelConfig);
    std::vector<std::uint8_t> stamped;
    const auto journal = cutshortjournal(false, stamped);
    // A 50-byte header, the change's first record (33 bytes), the bank's file record (42),
    // then the saved records.
    ASSERT_GT(journal.size(), 125u + 66u);
    struct Case {
        const char* what;
        std::size_t size;
        const char* said;  // where the journal ends, or null: removed without a word
    } cases[] = {
        {"empty", 0, "it is empty"},
        {"cut inside its header", 25, "it ends at byte 25, inside its header"},
        {"cut inside the change's first record", 60, "it ends at byte 60, inside its first record"},
        {"cut inside the first saved bytes", 150, "it ends at byte 150, inside its first record"},
        {"its header alone", 50, nullptr},
    };
    for (const Case& c : cases) {
        writeFile("hist.vam", stamped);
        const std::vector<std::uint8_t> cut(journal.begin(), journal.begin() + static_cast<long>(c.size));
        writeFile("hist.vam-journal", cut);
        clearOutput();
        const unsigned long errors = errorsShown();
        VamFile* v = open();
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_THAT(output(), Not(HasSubstr(undoneText))) << c.what;
        EXPECT_FALSE(exists("hist.vam-journal")) << c.what;
        if (c.said) {
            EXPECT_THAT(output(), HasSubstr("Error:  hist.vam holds the stamp of a store that was cut short, but its "
                                            "journal hist.vam-journal holds no whole record of it (" +
                                            std::string(c.said) +
                                            "): an element of hist.vam may be incomplete.\nIt is kept as "
                                            "hist.vam-journal.damaged; nothing is put back.\n"))
                << c.what;
            EXPECT_EQ(errorsShown(), errors + 1) << c.what;
            EXPECT_EQ(readFile("hist.vam-journal.damaged"), cut) << c.what;
        } else {
            EXPECT_THAT(output(), Not(HasSubstr("Error"))) << c.what;
            EXPECT_THAT(output(), Not(HasSubstr("Warning"))) << c.what;
            EXPECT_EQ(errorsShown(), errors) << c.what;
        }
        // The store's writes stand as the writer left them.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(cell("hist.vam", *v, 0, k, 0), 7.0f) << c.what;
        bank.reset();
        std::filesystem::remove("hist.vam-journal.damaged");
    }
}

// A journal cut inside its first record beside another bank of the same name (one that does
// not carry its stamp) is not that bank's: kept aside with a warning, never removed, and the
// bank left as it is.
TEST_F(VamJournal, ACutJournalBesideAnotherBankOfTheSameNameIsKeptAside) {
    create(modelConfig);
    const auto other = readFile("hist.vam");
    std::vector<std::uint8_t> stamped;
    const auto journal = cutshortjournal(false, stamped);
    writeFile("hist.vam", other);
    const std::vector<std::uint8_t> cut(journal.begin(), journal.begin() + 150);
    writeFile("hist.vam-journal", cut);
    clearOutput();
    const unsigned long errors = errorsShown();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(errorsShown(), errors);  // nothing of this bank is in doubt
    EXPECT_THAT(output(), HasSubstr("Warning:  the journal hist.vam-journal is not put back into hist.vam: it ends "
                                    "at byte 150, inside its first record, and hist.vam does not carry its stamp."
                                    "\nIt is kept as hist.vam-journal.not-this-bank; nothing is put back.\n"));
    EXPECT_THAT(output(), Not(HasSubstr("may be incomplete")));
    bank.reset();
    EXPECT_EQ(readFile("hist.vam"), other);
    EXPECT_EQ(readFile("hist.vam-journal.not-this-bank"), cut);
}

// vamcreate making a bank anew beside a journal that a session left: one that holds a change
// is kept aside (the bank it belongs to is gone), one that holds nothing is removed; both
// are said.
TEST_F(VamJournal, VamcreateSaysWhatBecomesOfAJournalLeftBesideTheBankItReplaces) {
    create(modelConfig);
    std::vector<std::uint8_t> stamped;
    const auto journal = cutshortjournal(false, stamped);
    clearOutput();
    create(modelConfig);
    EXPECT_THAT(output(), HasSubstr("Warning:  the journal hist.vam-journal of the bank replaced is kept as "
                                    "hist.vam-journal.not-this-bank; nothing of it goes into the new bank.\n"));
    EXPECT_FALSE(exists("hist.vam-journal"));
    EXPECT_EQ(readFile("hist.vam-journal.not-this-bank"), journal);

    writeFile("hist.vam-journal", std::vector<std::uint8_t>(journal.begin(), journal.begin() + 50));
    clearOutput();
    create(modelConfig);
    EXPECT_THAT(output(), HasSubstr("The journal hist.vam-journal of the bank replaced held no store; it is "
                                    "removed.\n"));
    EXPECT_FALSE(exists("hist.vam-journal"));
}

// Something that is no file where the journal goes (a folder) is reported when the bank
// opens, and left as it is.
TEST_F(VamJournal, AFolderWhereTheJournalGoesIsReported) {
    create(modelConfig);
    std::filesystem::create_directory("hist.vam-journal");
    clearOutput();
    ASSERT_NE(open(), nullptr);
    EXPECT_THAT(output(), HasSubstr("Warning:  hist.vam-journal stands where the journal of hist.vam goes and is "
                                    "no file; it is left as it is."));
    bank.reset();
    EXPECT_TRUE(std::filesystem::is_directory("hist.vam-journal"));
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

// A store whose writes fail half-way (the disk full; here a limit on where a file may be
// written, which the later periods lie beyond) says so, names the system's cause, and leaves
// the bank as it was.
TEST_F(VamJournal, AStoreThatCannotBeWrittenNamesTheCause) {
    create(modelConfig);
    const auto before = readFile("hist.vam");
    inchild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};  // periods 1990 and 1991 of x lie before it
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        VamFile b("hist");
        if (!b.isOpen() || b.loadcmd("x", 'x', 0) != 0) _exit(4);
        for (int k = 0; k < b.loadedRows(); ++k) b.loadedRow(k)[0] = 12345;
        b.setModified();
        const bool failed = b.storecmd() != 0 && b.isLoaded() && b.isModified();
        writeText("out.txt", (failed ? "failed\n" : "stored\n") + output());
        _exit(0);
    });
    const auto text = readFile("out.txt");
    const std::string out(text.begin(), text.end());
    EXPECT_THAT(out, HasSubstr("failed\n"));
    EXPECT_THAT(out, HasSubstr("Error:  cannot store x in hist.vam; it stays loaded.\n"
                               "Error:  cannot write hist.vam: File too large.\n"));
    EXPECT_EQ(readFile("hist.vam"), before);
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
// otherwise: it stays beside the open bank with the bank's permissions, holding no change (a
// kind-0 byte after its header) and the pages of the last change for the next to write over,
// and goes when the bank closes. Between stores the bank carries no stamp.
TEST_F(VamJournal, TheJournalFileOfAnOpenBank) {
    create(modelConfig);
    ::chmod("hist.vam", 0600);
    const auto made = readFile("hist.vam");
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
    ASSERT_GT(journal.size(), 34u + 8 + 8 + 33);  // its header, then the pages of the change
    EXPECT_EQ(std::string(journal.begin(), journal.begin() + 4), "JXVJ");
    EXPECT_EQ(journal[50], 0) << "no change in it";
    // The next change writes over the same pages: the file does not grow.
    ASSERT_EQ(v->loadcmd("am", 'c', 3), 0);
    v->loadedRow(2)[4] = 13.5f;
    v->setModified();
    ASSERT_EQ(v->storecmd(), 0);
    EXPECT_EQ(readFile("hist.vam-journal").size(), journal.size());
    EXPECT_EQ(cell("hist.vam", *v, 1, 2, 4 * 10 + 2), 13.5f);
    auto expected = made;
    bytes::putF32(expected.data() + v->elementPos(1, 2) + 4 * (4 * 10 + 2), 13.5f);
    EXPECT_EQ(readFile("hist.vam"), expected);  // no stamp left
    struct stat st;
    ASSERT_EQ(::stat("hist.vam-journal", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    bank.reset();
    EXPECT_FALSE(exists("hist.vam-journal"));
}

}  // namespace

}  // namespace vam_journal_test

namespace vam_journal_test {

namespace {

// Banks in slots b (the one whose file loses its name) and c, made here and deleted here.
class ClosedWithNoName : public VamTest {
protected:
    void TearDown() override {
        for (int s : {1, 2}) {
            delete bankSlots[s];
            bankSlots[s] = nullptr;
            bankTypes[s] = ' ';
        }
        assignedBankCount = 0;
        defaultVamBank = -1;
        VamTest::TearDown();
    }
    VamFile* assign(int slot, const char* stem) {
        auto* v = new VamFile(stem, true);
        bankSlots[slot] = v;
        bankTypes[slot] = 'v';
        ++assignedBankCount;
        return v->isOpen() ? v : nullptr;
    }
};

// A bank whose file has no name left cannot store its changed element: its close is refused,
// the bank staying in its slot with the element loaded and changed, and the copy the refusal
// names, run into the bank opened where its files are now, keeps every change; whatever the
// element's view. The end of the session then says the changes are discarded.
TEST_F(ClosedWithNoName, TheCopyTheRefusalNamesKeepsTheChanges) {
    struct Case {
        const char* name;
        char view;
        int line;
        const char* copy;
        // The position in the element, and the period, of cell j of table row k.
        std::pair<int, int> (*at)(int k, int j);
    };
    const Case cases[] = {
        {"x", 'x', 0, "vmake x b.x", [](int k, int j) { return std::pair{j, k}; }},
        {"am", 'r', 3, "vmake am (r 3) b.am (r 3)", [](int k, int j) { return std::pair{20 + j, k}; }},
        {"am", 'c', 4, "vmake am (c 4) b.am (c 4)", [](int k, int j) { return std::pair{10 * j + 3, k}; }},
        {"am", 'y', 1993, "mcopy am = b.am 1993", [](int k, int j) { return std::pair{10 * k + j, 3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        TearDown();
        SetUp();
        create(modelConfig);
        VamFile* b = assign(1, "hist");
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->loadcmd(c.name, c.view, static_cast<float>(c.line)), 0);
        for (int k = 0; k < b->loadedRows(); ++k)
            for (int j = 0; j < b->loadedCount(); ++j) b->loadedRow(k)[j] = static_cast<float>(1000 + 100 * k + j);
        b->setModified();
        std::filesystem::copy_file("hist.vam", "moved.vam");
        std::filesystem::remove("hist.vam");
        clearOutput();
        EXPECT_FALSE(closebankslot(1));
        EXPECT_THAT(output(), HasSubstr("Error:  cannot store " + std::string(c.name) +
                                        " in hist.vam; it stays loaded.\nError:  hist.vam has no name left"));
        EXPECT_THAT(output(), HasSubstr("Error:  bank b stays assigned with " + std::string(c.name) + " loaded"));
        EXPECT_THAT(output(), HasSubstr(" (" + std::string(c.copy) + "): the end of the session discards them.\n"));
        ASSERT_EQ(bankSlots[1], b);
        EXPECT_EQ(bankTypes[1], 'v');
        EXPECT_TRUE(b->isLoaded() && b->isModified());
        // The copy, as the refusal names it, into the bank where the files are now.
        VamFile* moved = assign(2, "moved");
        ASSERT_NE(moved, nullptr);
        defaultVamBank = 2;
        const std::string copy = c.copy, rest = copy.substr(copy.find(' ') + 1);
        clearOutput();
        if (copy.starts_with("vmake")) {
            ASSERT_EQ(typed([moved](std::FILE* in) { return vmakecmd(moved, in, 0); }, rest), 0) << output();
        } else {
            ASSERT_EQ(typed(mcopycmd, rest), 0) << output();
        }
        const int i = moved->findser(c.name);
        for (int k = 0; k < b->loadedRows(); ++k)
            for (int j = 0; j < b->loadedCount(); ++j) {
                const auto [n, period] = c.at(k, j);
                ASSERT_EQ(cell("moved.vam", *moved, i, period, n), static_cast<float>(1000 + 100 * k + j)) << k << " " << j;
            }
        // Still refused; the end of the session lets the bank go and says what goes with it.
        clearOutput();
        EXPECT_FALSE(closebankslot(1));
        bankSlots[1] = nullptr;
        bankTypes[1] = ' ';
        delete b;
        EXPECT_THAT(output(), HasSubstr("Error:  cannot store " + std::string(c.name) +
                                        " in hist.vam as the bank closes: the changes to " + c.name +
                                        " are discarded.\nError:  hist.vam has no name left"));
    }
}

}  // namespace

}  // namespace vam_journal_test
