// Banks shared, killed and reached through links. Two jex programs in one folder or aimed at
// one bank (the second is refused and nothing changes), kills in the middle of a loop of
// deletes and of a long run of new series (the bank always opens, every name reading its own
// values), the index journal read back from files made by hand, and output files that keep
// their links and permissions. Runs the jex binary built beside the tests (build/app/jex).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "banks/jexbank.h"
#include "core/missing.h"
#include "platform/files.h"
#include "tests/banks/bank_test_util.h"
#include "tests/banks/command_test_util.h"
#include "tests/jex_process.h"
#include "vam/vamfile.h"

namespace bank_safety_test {

using ::testing::HasSubstr;

namespace {

using jextest::JexProcess;
using jextest::jexbinary;

namespace fs = std::filesystem;

// findmode's last line: every command before it has returned once it is printed.
const char* endMarker = "provided to access any other data bank.";

std::string datacommand(int i) {
    return "data s" + std::to_string(i) + " 1990 " + std::to_string(i) + " " +
           std::to_string(i + 1) + " ;\n";
}

// A bank of `count` annual series s<first>.. holding i and i + 1 from 1990, made in process.
void makeseries(const std::string& stem, int count, int first = 0, int maxObs = 100) {
    JexBank bank(stem.c_str(), "New", 1990, maxObs, 1, 1);
    ASSERT_TRUE(bank.isOpen());
    bank.setFreq(1);
    std::vector<float> v(seriesArrayLength, MISSING);
    for (int i = first; i < first + count; ++i) {
        v[0] = static_cast<float>(i);
        v[1] = static_cast<float>(i + 1);
        ASSERT_GE(bank.addser(("s" + std::to_string(i)).c_str(), v.data(), 'y'), 0);
    }
}

// Every name of the bank is s<i> and reads i and i + 1; returns the names' numbers in index
// order (empty when the bank does not open).
std::vector<int> checkseries(const std::string& stem) {
    JexBank bank(stem.c_str(), "Read", 1965, 200, 1, 1);
    EXPECT_TRUE(bank.isOpen()) << stem;
    std::vector<int> numbers;
    if (!bank.isOpen()) return numbers;
    std::vector<float> v(seriesArrayLength);
    for (int k = 0; k < bank.seriesCount(); ++k) {
        const std::string name = bank.nameAt(k);
        const int i = std::atoi(name.c_str() + 1);
        numbers.push_back(i);
        EXPECT_EQ(bank.getser(name.c_str(), v.data(), -1), 0) << name;
        EXPECT_EQ(v[0], static_cast<float>(i)) << name;
        EXPECT_EQ(v[1], static_cast<float>(i + 1)) << name;
    }
    return numbers;
}

// FNV-1a, computed here from the description of the journal, not from the bank's code.
std::uint64_t fnv64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::uint32_t fnv32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 16777619u;
    return h;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// A journal extending the index file as it stands, with entries (type, ordinal, name).
std::vector<std::uint8_t> journalfor(const std::vector<std::uint8_t>& index,
                                     const std::vector<std::tuple<char, int, std::string>>& entries) {
    std::vector<std::uint8_t> j{'J', 'X', 'J', '1'};
    put16(j, index[0] | (index[1] << 8));
    put16(j, 0);
    const std::uint64_t d = fnv64(index);
    for (int k = 0; k < 8; ++k) j.push_back(static_cast<std::uint8_t>(d >> (8 * k)));
    for (const auto& [type, ordinal, name] : entries) {
        const std::size_t start = j.size();
        j.push_back(static_cast<std::uint8_t>(type));
        put16(j, static_cast<unsigned>(ordinal));
        put16(j, static_cast<unsigned>(name.size()));
        j.insert(j.end(), name.begin(), name.end());
        const std::uint32_t c = fnv32(&j[start], j.size() - start);
        for (int k = 0; k < 4; ++k) j.push_back(static_cast<std::uint8_t>(c >> (8 * k)));
    }
    return j;
}

// The names of an index file, parsed from its layout.
std::vector<std::string> indexnames(const std::vector<std::uint8_t>& index) {
    std::vector<std::string> names;
    if (index.size() < 2) return names;
    const int count = index[0] | (index[1] << 8);
    const std::size_t block = 2 + 2 * (static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        const int at = index[2 + 2 * i] | (index[3 + 2 * i] << 8);
        names.emplace_back(reinterpret_cast<const char*>(&index[block + at]));
    }
    return names;
}

// The names in a folder, in order.
std::vector<std::string> folderentries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BankSafety : public banktest::BankDirTest {
protected:
    void SetUp() override {
        BankDirTest::SetUp();
        binary = jexbinary();
    }
    void needjex() {
        if (binary.empty()) GTEST_SKIP() << "the jex program is not built beside the tests";
    }
    // A folder with a jex.cfg whose workspace holds `obs` observations from `base`.
    std::string folder(const std::string& name, const std::string& obs = "100",
                       const std::string& base = "1990") {
        fs::create_directories(path(name));
        banktest::writeText(path(name + "/jex.cfg"),
                            banktest::jexcfg("", "1990 2000 2009", base, "1", obs));
        return path(name);
    }
    // Starts jex in `here` with the commands, waits until its results hold `marker` (every
    // command before the one echoed has returned), lets it run up to 0.4 ms more, at random,
    // and kills it.
    void runandkill(const std::string& here, const std::string& commands,
                    const std::string& marker, std::mt19937& rng) {
        JexProcess jex(binary, here);
        ASSERT_TRUE(jex.started());
        jex.send(commands);
        ASSERT_TRUE(jex.readUntil(marker)) << marker;
        usleep(static_cast<useconds_t>(rng() % 400));
        jex.killNow();
    }
    std::string binary;
};

// ---------------------------------------------------------------------------------------
// Two programs

TEST_F(BankSafety, ASecondSessionInTheSameFolderEndsAtOnce) {
    needjex();
    const std::string here = folder("s");
    JexProcess first(binary, here);
    ASSERT_TRUE(first.started());
    first.send("data a 1990 1 2 ;\nfindmode\n");
    ASSERT_TRUE(first.readUntil(endMarker)) << first.output;

    // The second one's input stays open: it must end by itself.
    JexProcess second(binary, here);
    ASSERT_TRUE(second.started());
    const int status = second.waitWithin(20);
    ASSERT_NE(status, -1) << "the second session did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    second.readUntil("", 5);
    EXPECT_THAT(second.output, HasSubstr("is in use by another"));

    // The first session's workspace is untouched and still written.
    first.send("data b 1990 7 ;\nprint a 1990 1991\nprint b 1990 1990\n");
    EXPECT_TRUE(first.readUntil("7.000000")) << first.output;
    EXPECT_THAT(first.output, HasSubstr(" 1990   1.0000000   2.000000"));
}

TEST_F(BankSafety, WsbankOfABankInUseIsRefusedAndTheBankKeepsEverySeries) {
    needjex();
    const std::string shared = path("shared");
    JexProcess first(binary, folder("a"));
    ASSERT_TRUE(first.started());
    std::string commands = "wsbank \"" + shared + "\"\n";
    for (int i = 0; i < 20; ++i) commands += datacommand(i);
    first.send(commands + "findmode\n");
    ASSERT_TRUE(first.readUntil(endMarker)) << first.output;

    JexProcess second(binary, folder("b"));
    ASSERT_TRUE(second.started());
    second.send("wsbank \"" + shared + "\"\ndata y 1990 5 ;\nfindmode\n");
    ASSERT_TRUE(second.readUntil(endMarker)) << second.output;
    EXPECT_THAT(second.output, HasSubstr("shared.bnk is in use by another program"));
    EXPECT_THAT(second.output, HasSubstr("The workspace bank is unchanged."));

    commands.clear();
    for (int i = 20; i < 40; ++i) commands += datacommand(i);
    first.send(commands);
    first.endInput();
    first.readUntil("");
    first.wait();
    second.endInput();
    second.readUntil("");
    second.wait();

    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ(checkseries(shared), expected);
}

TEST_F(BankSafety, WritersShareTheLockWithinOneProgramAndReadersTakeNone) {
    makeseries(path("w"), 3);
    {
        JexBank writer(path("w").c_str(), "ReadWrite", 1965, 200, 1, 1);
        ASSERT_TRUE(writer.isOpen());
        // The workspace replaced by a bank of the same files (wsbank, zap) opens.
        JexBank again(path("w").c_str(), "ReadWrite", 1965, 200, 1, 1);
        EXPECT_TRUE(again.isOpen());
        EXPECT_FALSE(again.inUse());
        JexBank reader(path("w").c_str(), "Read", 1965, 200, 1, 1);
        EXPECT_TRUE(reader.isOpen());
    }
    // Every lock went with its banks: the files open for writing again.
    JexBank writer(path("w").c_str(), "ReadWrite", 1965, 200, 1, 1);
    EXPECT_TRUE(writer.isOpen());
}

// ---------------------------------------------------------------------------------------
// Kills

// Under the sanitizers every delete of the loop costs several times as much; the ordinary build
// kills the loop at thirty points, the sanitizers watch the first eight of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int deleteKillRounds = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int deleteKillRounds = 8;
#else
constexpr int deleteKillRounds = 30;
#endif
#else
constexpr int deleteKillRounds = 30;
#endif

TEST_F(BankSafety, AKillDuringALoopOfDeletesLeavesEveryNameWithItsOwnValues) {
    needjex();
    const int count = 3000;
    std::mt19937 rng(1313);
    for (int round = 0; round < deleteKillRounds; ++round) {
        fs::remove_all(path("d"));
        const std::string here = folder("d");
        makeseries(here + "/bank", count, 1);
        // Deleting from s1 on, most deletes move a record.
        const int seen = 1 + static_cast<int>(rng() % (count - 1));
        runandkill(here, "wsbank bank\ndo { del s%1 } (1-" + std::to_string(count) + ")\n",
                   " del s" + std::to_string(seen) + " ", rng);
        if (HasFatalFailure()) return;
        // The names left are the last ones, each reading its own values (checkseries), and
        // the deletes of s1 to s<seen - 1> have all been done.
        auto check = [&](const char* when) {
            const std::vector<int> numbers = checkseries(here + "/bank");
            std::vector<int> sorted = numbers;
            std::sort(sorted.begin(), sorted.end());
            const int left = static_cast<int>(sorted.size());
            EXPECT_LE(left, count - seen + 1) << round << when;
            for (int k = 0; k < left; ++k)
                ASSERT_EQ(sorted[k], count - left + 1 + k)
                    << round << when << ": " << left << " names left, the first in index order s"
                    << numbers[0];
        };
        check(" after the kill");
        // A writer opening it finishes what the kill interrupted; the bank reads the same.
        { JexBank writer((here + "/bank").c_str(), "ReadWrite", 1965, 200, 1, 1); }
        EXPECT_FALSE(fs::exists(here + "/bank.inj")) << round;
        check(" after a writer opened it");
    }
}

TEST_F(BankSafety, AKillDuringALongRunOfNewSeriesKeepsEverySeriesCompleted) {
    needjex();
    const int count = 10000;
    std::mt19937 rng(1414);
    for (int round = 0; round < 30; ++round) {
        fs::remove_all(path("n"));
        const std::string here = folder("n", "1999", "1980");
        const int seen = 2 + static_cast<int>(rng() % (count - 2));
        const std::string n = std::to_string(seen);
        runandkill(here, "do { f s%1 = %1 } (1-" + std::to_string(count) + ")\n",
                   " f s" + n + " = " + n + " ", rng);
        if (HasFatalFailure()) return;
        JexBank bank((here + "/ws").c_str(), "Read", 1965, 200, 1, 1);
        ASSERT_TRUE(bank.isOpen()) << round;
        // s1 .. s<seen - 1> had completed; each name holds its own number.
        ASSERT_GE(bank.seriesCount(), seen - 1) << round;
        std::vector<float> v(seriesArrayLength);
        for (int k = 0; k < bank.seriesCount(); ++k) {
            const std::string name = "s" + std::to_string(k + 1);
            ASSERT_STREQ(bank.nameAt(k), name.c_str()) << round;
            if (k % 97 != 0 && k < bank.seriesCount() - 20) continue;
            ASSERT_EQ(bank.getser(name.c_str(), v.data(), -1), 0) << name;
            int held = 0;
            for (int i = 0; i < bank.maxObs(); ++i) {
                if (ismissing(v[i])) continue;
                EXPECT_EQ(v[i], static_cast<float>(k + 1)) << name << " " << i;
                ++held;
            }
            EXPECT_GT(held, 0) << name;
        }
    }
}

// Series stored again are written through the mapping of the workspace's data file: a kill
// keeps every replacement that completed, leaves the series not yet reached as they were,
// and the bank opens with every name; only the one series being written at the kill may
// hold part of each.
TEST_F(BankSafety, AKillDuringALoopOfReplacementsKeepsEveryReplacementCompleted) {
    needjex();
    const int count = 400;
    std::mt19937 rng(1515);
    for (int round = 0; round < 20; ++round) {
        fs::remove_all(path("r"));
        const std::string here = folder("r", "1999", "1980");
        const int seen = 2 + static_cast<int>(rng() % (count - 2));
        const std::string n = std::to_string(seen);
        const std::string loops = "do { f s%1 = %1 } (1-" + std::to_string(count) + ")\n" +
                                  "do { f s%1 = %1 + 1000 } (1-" + std::to_string(count) + ")\n";
        runandkill(here, loops, " f s" + n + " = " + n + " + 1000", rng);
        if (HasFatalFailure()) return;
        // No record was added or cut: the file holds the 400 records.
        EXPECT_EQ(fs::file_size(here + "/ws.bnk"), 86u + count * (1u + 4u * 1999u)) << round;
        JexBank bank((here + "/ws").c_str(), "Read", 1965, 200, 1, 1);
        ASSERT_TRUE(bank.isOpen()) << round;
        ASSERT_EQ(bank.seriesCount(), count) << round;
        std::vector<float> v(seriesArrayLength);
        // Each series is new (all its values k + 1000), old (all k) or, once, neither.
        std::string states;
        for (int k = 1; k <= count; ++k) {
            const std::string name = "s" + std::to_string(k);
            ASSERT_STREQ(bank.nameAt(k - 1), name.c_str()) << round;
            ASSERT_EQ(bank.getser(name.c_str(), v.data(), -1), 0) << name;
            // (Read as aligned to this process's workspace: values outside it are missing.)
            int fresh = 0, old = 0, held = 0;
            for (int i = 0; i < bank.maxObs(); ++i) {
                if (ismissing(v[i])) continue;
                ++held;
                fresh += v[i] == static_cast<float>(k + 1000);
                old += v[i] == static_cast<float>(k);
            }
            ASSERT_GT(held, 0) << name;
            states += fresh == held ? 'n' : old == held ? 'o' : 'x';
        }
        // New ones first (at least those completed before the marker), then at most one
        // other, then old ones.
        const std::size_t newOnes = states.find_first_not_of('n');
        EXPECT_GE(newOnes == std::string::npos ? count : static_cast<int>(newOnes), seen - 1) << round;
        if (newOnes != std::string::npos) {
            const std::size_t rest = states[newOnes] == 'x' ? newOnes + 1 : newOnes;
            EXPECT_EQ(states.find_first_not_of('o', rest), std::string::npos) << round << " " << states;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The index journal

TEST_F(BankSafety, NewNamesGoToTheJournalAndTheIndexTakesThemWhenTheBankCloses) {
    const std::string stem = path("j");
    {
        JexBank writer(stem.c_str(), "New", 1990, 100, 1, 1);
        writer.setFreq(1);
        std::vector<float> v(seriesArrayLength, MISSING);
        for (int i = 0; i < 200; ++i) {
            v[0] = static_cast<float>(i);
            v[1] = static_cast<float>(i + 1);
            ASSERT_GE(writer.addser(("s" + std::to_string(i)).c_str(), v.data(), 'y'), 0);
        }
        EXPECT_GT(writer.journaledNames(), 0);
        EXPECT_TRUE(fs::exists(stem + ".inj"));
        // The index file lags behind; a reader opening now reads it and the journal.
        EXPECT_LT(indexnames(banktest::readFile(stem + ".ind")).size(), 200u);
        EXPECT_EQ(checkseries(stem).size(), 200u);
    }
    EXPECT_FALSE(fs::exists(stem + ".inj"));
    const auto names = indexnames(banktest::readFile(stem + ".ind"));
    ASSERT_EQ(names.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(names[i], "s" + std::to_string(i));
    EXPECT_EQ(checkseries(stem).size(), 200u);
}

TEST_F(BankSafety, AJournalMadeByHandIsReadAsTheBanksOwn) {
    // s0 s1 s2 s3 in the index; the journal deletes s1 (s3 takes its place) and adds s4,
    // whose record is written at ordinal 3, where s3's record was.
    struct Case {
        const char* what;
        bool moveDone;       // s3's record copied over record 1 already
        bool cutShort;       // the last entry lost its last byte
        bool otherIndex;     // the journal was written against another index
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"delete interrupted before its move", false, false, false, {0, 3, 2}},
        {"delete interrupted after its move", true, false, false, {0, 3, 2}},
        {"a delete, then an addition", true, true, false, {0, 3, 2, 4}},
        {"written against another index", false, false, true, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = path("h");
        makeseries(stem, 4);
        auto index = banktest::readFile(stem + ".ind");
        auto data = banktest::readFile(stem + ".bnk");
        const std::size_t record = 4 * 100 + 1;
        if (c.moveDone)
            std::copy(data.begin() + 86 + 3 * record, data.begin() + 86 + 4 * record,
                      data.begin() + 86 + record);
        std::vector<std::tuple<char, int, std::string>> entries = {{'d', 1, "s1"}};
        if (c.cutShort) {
            // After the move, s4 was written over the old last record and named; a cut
            // second addition follows.
            std::vector<std::uint8_t> s4(record, 0);
            s4[0] = 1;
            bytes::putF32(&s4[1], 4.0f);
            bytes::putF32(&s4[5], 5.0f);
            for (int k = 2; k < 100; ++k) bytes::putF32(&s4[1 + 4 * k], MISSING);
            std::copy(s4.begin(), s4.end(), data.begin() + 86 + 3 * record);
            data.insert(data.end(), s4.begin(), s4.end());  // room for s5's record
            entries.emplace_back('a', 3, "s4");
            entries.emplace_back('a', 4, "s5");
        }
        std::vector<std::uint8_t> against = index;
        if (c.otherIndex) against.back() ^= 1;
        auto journal = journalfor(against, entries);
        if (c.cutShort) journal.pop_back();
        banktest::writeFile(stem + ".bnk", data);
        banktest::writeFile(stem + ".inj", journal);

        EXPECT_EQ(checkseries(stem), c.expected);
        // A writer redoes what is left and folds the journal into the index.
        { JexBank writer(stem.c_str(), "ReadWrite", 1965, 200, 1, 1); }
        EXPECT_FALSE(fs::exists(stem + ".inj"));
        EXPECT_EQ(checkseries(stem), c.expected);
        std::vector<std::string> names;
        for (int i : c.expected) names.push_back("s" + std::to_string(i));
        EXPECT_EQ(indexnames(banktest::readFile(stem + ".ind")), names);
        fs::remove(stem + ".bnk");
        fs::remove(stem + ".ind");
    }
}

TEST_F(BankSafety, ANewWorkspaceOnTheSameFilesIsNotOverwrittenByTheOldOne) {
    // zap and wsbank open the new workspace before the old one goes; the old one's journal
    // must not be folded over the new files when it closes.
    const std::string stem = path("ws");
    std::vector<float> v(seriesArrayLength, 1.0f);
    // At least 40 new series, the last ones standing in the journal; returns the count.
    auto fill = [&](JexBank& bank) {
        bank.setFreq(1);
        int i = 0;
        while (i < 40 || bank.journaledNames() == 0) {
            EXPECT_GE(bank.addser(("s" + std::to_string(i)).c_str(), v.data(), 'y'), 0);
            if (++i > 1000) break;
        }
        return i;
    };
    auto* old = new JexBank(stem.c_str(), "New", 1990, 100, 1, 1);
    fill(*old);
    ASSERT_GT(old->journaledNames(), 0);
    auto* fresh = new JexBank(stem.c_str(), "New", 1990, 100, 1, 1);
    ASSERT_TRUE(fresh->isOpen());
    delete old;
    EXPECT_TRUE(indexnames(banktest::readFile(stem + ".ind")).empty());
    fresh->setFreq(1);
    ASSERT_GE(fresh->addser("y", v.data(), 'y'), 0);
    delete fresh;
    EXPECT_EQ(indexnames(banktest::readFile(stem + ".ind")), std::vector<std::string>{"y"});

    // wsbank of the workspace's own files takes in the old one's journal.
    old = new JexBank(stem.c_str(), "ReadWrite", 1965, 200, 1, 1);
    const int added = fill(*old);
    ASSERT_GT(old->journaledNames(), 0);
    fresh = new JexBank(stem.c_str(), "ReadWrite", 1965, 200, 1, 1);
    ASSERT_TRUE(fresh->isOpen());
    EXPECT_EQ(fresh->seriesCount(), added + 1);
    delete old;
    fresh->setFreq(1);
    ASSERT_GE(fresh->addser("z", v.data(), 'y'), 0);
    delete fresh;
    const auto names = indexnames(banktest::readFile(stem + ".ind"));
    ASSERT_EQ(names.size(), static_cast<std::size_t>(added + 2));
    EXPECT_EQ(names.front(), "y");
    EXPECT_EQ(names.back(), "z");
}

// A store that cannot be written (the disk full; here a limit on the size of the files the
// program may write) says so with the system's cause and fails the run; every series stored
// before it reads back as stored, and the one refused is in no index.
TEST_F(BankSafety, AStoreThatCannotBeWrittenNamesTheCause) {
    needjex();
    const std::string here = folder("full");
    std::string commands;
    for (int i = 0; i < 40; ++i) commands += datacommand(i);
    banktest::writeText(here + "/typed.txt", commands);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8000, 8000};  // about 20 series of 100 observations
        const int in = ::open((here + "/typed.txt").c_str(), O_RDONLY);
        const int out = ::open((here + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || in < 0 || out < 0 || ::chdir(here.c_str()) != 0) _exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto bytes = banktest::readFile(here + "/out.txt");
    const std::string out(bytes.begin(), bytes.end());
    EXPECT_THAT(out, HasSubstr("\nError:  cannot write series s"));
    EXPECT_THAT(out, HasSubstr(" to ws.bnk: File too large.\n"));
    const std::vector<int> stored = checkseries(here + "/ws");
    ASSERT_GT(stored.size(), 5u);
    ASSERT_LT(stored.size(), 40u);
    for (std::size_t k = 0; k < stored.size(); ++k) EXPECT_EQ(stored[k], static_cast<int>(k));
}

// The process held to a limit while this lives: a number of descriptors beyond those open
// now (the files a change would make), or a size of the files it may write (a write beyond
// fails, as on a full disk, instead of raising SIGXFSZ).
class Limited {
public:
    static Limited descriptors(int spare) {
        const int lowest = ::dup(0);
        EXPECT_GE(lowest, 0);
        ::close(lowest);
        return Limited(RLIMIT_NOFILE, static_cast<rlim_t>(lowest + spare));
    }
    static Limited fileSize(rlim_t bytes) { return Limited(RLIMIT_FSIZE, bytes); }
    Limited(const Limited&) = delete;
    Limited(Limited&& other) noexcept : resource_(other.resource_), before_(other.before_), signal_(other.signal_) {
        other.resource_ = -1;
    }
    ~Limited() {
        if (resource_ < 0) return;
        ::setrlimit(resource_, &before_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    Limited(int resource, rlim_t value) : resource_(resource) {
        EXPECT_EQ(::getrlimit(resource, &before_), 0);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit now{value, before_.rlim_max};
        EXPECT_EQ(::setrlimit(resource, &now), 0);
    }
    int resource_;
    rlimit before_{};
    void (*signal_)(int) = SIG_DFL;
};

// A change whose index (or journal) cannot be written leaves the bank as it was, in memory
// (its names in order, each reading its values) and on disk (the data file and the index byte
// for byte, nothing beside them): a delete of a series not the last, of the last, a rename and
// a new series (its name written with the whole index, or into the journal), wherever the
// descriptors for the files the change makes run out (none left, or a few: the new index made
// and the journal not, say), where the new index cannot be written whole once begun (the
// files the program may write held below the index's size), and where the new record itself
// cannot be written (held to the data file's size), the journal made for its name taken away.
// A change that goes through is whole, and reads so when the bank is opened again. A bank
// refused at its opening for want of descriptors gives the system's reason.
TEST_F(BankSafety, AChangeWhoseIndexCannotBeWrittenLeavesTheBankAsItWas) {
    // Names of 75 characters in a bank of one observation per series: an index of two names
    // (161 bytes) is larger than the data file with a record added (106) and the journal of a
    // delete (100), so a limit of 130 bytes fails the index alone.
    const auto name = [](const std::string& head) { return head + std::string(75 - head.size(), 'x'); };
    using Contents = std::vector<std::pair<std::string, float>>;
    const std::string a = name("a"), b = name("b"), c = name("c"), renamed = name("renamed"), added = name("added");
    const Contents before{{a, 1}, {b, 2}, {c, 3}};
    // Beside it a bank of eight names, where a ninth goes to the journal (not the whole index).
    Contents eight;
    for (char head = 'a'; head < 'i'; ++head) eight.emplace_back(name(std::string(1, head)), head - 'a' + 1.0f);
    Contents eightAndAdded = eight;
    eightAndAdded.emplace_back(added, 9);
    for (const auto& [stem, series] : {std::pair{"pristine", before}, std::pair{"eight", eight}}) {
        JexBank pristine(path(stem).c_str(), "New", 1990, 1, 1, 1);
        ASSERT_TRUE(pristine.isOpen());
        pristine.setFreq(1);
        for (const auto& [n, value] : series) {
            std::vector<float> v(seriesArrayLength, value);
            ASSERT_GE(pristine.addser(n.c_str(), v.data(), 'y'), 0);
        }
    }
    const auto contents = [](JexBank& bank) {
        Contents out;
        std::vector<float> v(seriesArrayLength);
        for (int k = 0; k < bank.seriesCount(); ++k) {
            EXPECT_EQ(bank.getser(bank.nameAt(k), v.data(), -1), 0);
            out.emplace_back(bank.nameAt(k), v[0]);
        }
        return out;
    };
    // (The undefined-behaviour sanitizer checks the first virtual call of each kind by reading
    // the object through a pipe, which it cannot make while no descriptor is left: the results
    // window is written once before any limit.)
    printout("\n");
    const auto entries = [this] { return folderentries(dir); };
    const auto add = [&](JexBank& k) {
        std::vector<float> v(seriesArrayLength, 9);
        k.setFreq(1);
        return k.addser(added.c_str(), v.data(), 'y');
    };
    struct Change {
        const char* what;
        const char* bank;  // the bank it is made in
        std::function<int(JexBank&)> run;
        const Contents& before;
        Contents after;
        bool grows;  // the data file grows (a new record)
    };
    const Change changes[] = {
        {"a delete of a series not the last", "pristine", [&](JexBank& k) { return k.delser(b.c_str()); }, before,
         {{a, 1}, {c, 3}}, false},
        {"a delete of the last series", "pristine", [&](JexBank& k) { return k.delser(c.c_str()); }, before,
         {{a, 1}, {b, 2}}, false},
        {"a rename", "pristine", [&](JexBank& k) { return k.renser(b.c_str(), renamed.c_str()); }, before,
         {{a, 1}, {renamed, 2}, {c, 3}}, false},
        {"a new series (the index written whole)", "pristine", add, before, {{a, 1}, {b, 2}, {c, 3}, {added, 9}},
         true},
        {"a new series (its name in the journal)", "eight", add, eight, eightAndAdded, true},
    };
    struct Failure {
        const char* what;
        std::function<Limited()> limit;
        bool (*fails)(const Change&);  // the change cannot go through
    };
    const auto always = [](const Change&) { return true; };
    const auto maybe = [](const Change&) { return false; };
    const Failure failures[] = {
        {"no descriptor left", [] { return Limited::descriptors(0); }, always},
        {"one descriptor left", [] { return Limited::descriptors(1); }, maybe},
        {"two descriptors left", [] { return Limited::descriptors(2); }, maybe},
        {"three descriptors left", [] { return Limited::descriptors(3); }, maybe},
        {"the index cannot be written whole", [] { return Limited::fileSize(130); }, always},
        // (The journal of a new name is made before the record is written.)
        {"the record cannot be written",
         [this] { return Limited::fileSize(static_cast<rlim_t>(fs::file_size(path("kb.bnk")))); },
         [](const Change& c) { return c.grows; }},
    };
    for (const Change& change : changes) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(std::string(change.what) + ", " + failure.what);
            const std::string made = change.bank;
            fs::remove(path("kb.inj"));  // (what a row before left would hide what this one leaves)
            fs::copy_file(path(made + ".bnk"), path("kb.bnk"), fs::copy_options::overwrite_existing);
            fs::copy_file(path(made + ".ind"), path("kb.ind"), fs::copy_options::overwrite_existing);
            const auto data = banktest::readFile(path("kb.bnk")), index = banktest::readFile(path("kb.ind"));
            const std::vector<std::string> folder = entries();
            int rc = 0;
            {
                JexBank bank(path("kb").c_str(), "ReadWrite", 1965, 200, 1, 1);
                ASSERT_TRUE(bank.isOpen());
                clearOutput();
                {
                    const Limited limited = failure.limit();
                    rc = change.run(bank);
                }
                if (failure.fails(change)) {
                    EXPECT_LT(rc, 0);
                }
                // Refused with the cause, or done without a word.
                if (rc < 0) {
                    EXPECT_THAT(output(), HasSubstr("Error:  cannot write "));
                } else {
                    EXPECT_EQ(output(), "");
                }
                EXPECT_EQ(contents(bank), rc < 0 ? change.before : change.after);
            }
            if (rc < 0) {
                EXPECT_TRUE(banktest::readFile(path("kb.bnk")) == data) << "the data file changed";
                EXPECT_TRUE(banktest::readFile(path("kb.ind")) == index) << "the index changed";
                EXPECT_EQ(entries(), folder);
            } else {
                JexBank reopened(path("kb").c_str(), "Read", 1965, 200, 1, 1);
                ASSERT_TRUE(reopened.isOpen());
                EXPECT_EQ(contents(reopened), change.after);
            }
        }
    }
    // A bank that cannot be opened for want of descriptors says so, the system's reason given.
    clearOutput();
    {
        const Limited limited = Limited::descriptors(0);
        JexBank refused(path("pristine").c_str(), "ReadWrite", 1965, 200, 1);
        EXPECT_FALSE(refused.isOpen());
    }
    EXPECT_THAT(output(), HasSubstr("Cannot open " + path("pristine.bnk") + "\r\nError:  cannot open " +
                                    path("pristine.bnk") + ": Too many open files.\nNo bank now assigned\n"));
}

// A delete refused after it made the journal for its entry (the record it reads is cut from
// the data file by another program) takes that journal away: the folder holds what it held.
// A journal that was there before, holding a new name, stays as it was.
TEST_F(BankSafety, ADeleteRefusedAfterMakingItsJournalTakesItAway) {
    const bool mapped = JexBank::mapRecords;
    JexBank::mapRecords = false;  // the records are read from the file as it now is
    const auto entries = [this] { return folderentries(dir); };
    for (const bool journalBefore : {false, true}) {
        SCOPED_TRACE(journalBefore ? "a journal there before" : "no journal before");
        fs::remove(path("kb.bnk"));
        fs::remove(path("kb.ind"));
        makeseries(path("kb"), 20);  // (enough names for a new one to go to the journal)
        {
            JexBank bank(path("kb").c_str(), "ReadWrite", 1965, 200, 1, 1);
            ASSERT_TRUE(bank.isOpen());
            if (journalBefore) {
                std::vector<float> v(seriesArrayLength, MISSING);
                v[0] = 20;
                v[1] = 21;
                bank.setFreq(1);
                ASSERT_GE(bank.addser("s20", v.data(), 'y'), 0);
                ASSERT_TRUE(fs::exists(path("kb.inj")));
            }
            const std::vector<std::string> folder = entries();
            const auto data = banktest::readFile(path("kb.bnk"));
            const auto journal = journalBefore ? banktest::readFile(path("kb.inj")) : std::vector<std::uint8_t>{};
            // The data file cut inside the record of s1 (the one deleted, whose bytes are kept
            // first): records of 100 observations after the header.
            const std::size_t record = 4 * 100 + 1, header = data.size() - bank.seriesCount() * record;
            fs::resize_file(path("kb.bnk"), header + record + 3);
            clearOutput();
            EXPECT_LT(bank.delser("s1"), 0);
            EXPECT_THAT(output(), HasSubstr("Error:  cannot read "));
            banktest::writeFile(path("kb.bnk"), data);
            EXPECT_EQ(entries(), folder);
            if (journalBefore) {
                EXPECT_TRUE(banktest::readFile(path("kb.inj")) == journal) << "the journal changed";
            }
        }
        EXPECT_EQ(checkseries(path("kb")).size(), journalBefore ? 21u : 20u);
    }
    JexBank::mapRecords = mapped;
}

// Whether another program finds the file locked, as a bank opened for writing locks it (a
// second jex opening it to write would be told it is in use).
bool lockedelsewhere(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A bank opened for writing at the descriptor limit (none left, or a few: its data file opened
// and its lock's own descriptor not, the lock taken and a Vam bank's journal not, the journal
// had and the one a store cut short left not read...) is either whole, locked (another program
// finds it in use while it is open) and with a store cut short put back, or not opened, the
// system's reason given; never opened to be written unlocked, or over a store cut short. A
// series bank opened to be written and one made anew, a Vam bank, and one beside the journal
// of a store cut short; each opened first with descriptors to spare.
TEST_F(BankSafety, ABankOpenedForWritingAtTheDescriptorLimitIsLockedOrRefused) {
    makeseries(path("kb"), 3);
    // A Vam bank of one vector of 3 over 1990 and 1991, its records zero.
    VamTables t;
    t.header.firstDate = 1990;
    t.header.endDate = 1991;
    t.header.recordFloats = 3;
    t.header.elementTotal = 1;
    t.header.poolSize = 2;
    t.header.dataStart = 104 + 73 + 2;
    t.names = {"x"};
    t.sizes = {3};
    t.rows = {3};
    t.columns = {1};
    t.lags = {0};
    t.types = {'v'};
    t.rowStubs = t.columnStubs = {""};
    std::vector<std::uint8_t> vam = encodevamtables(t);
    ASSERT_EQ(vam.size(), static_cast<std::size_t>(t.header.dataStart));
    vam.resize(vam.size() + 2 * 3 * 4, 0);
    const std::vector<std::uint8_t> records(vam.begin() + t.header.dataStart, vam.end());
    const auto recordsOf = [&](const std::string& file) {
        const auto bytes = banktest::readFile(file);
        return std::vector<std::uint8_t>(bytes.begin() + std::min<std::size_t>(bytes.size(), t.header.dataStart),
                                         bytes.end());
    };
    banktest::writeFile(path("hist.vam"), vam);
    // The same bank, a program killed while it stored x's first period (1, 2, 3): the values
    // written, the journal that puts them back beside it.
    banktest::writeFile(path("cut.vam"), vam);
    const pid_t child = ::fork();
    if (child == 0) {
        VamFile bank(path("cut").c_str());
        VamChange change(bank.journal());
        const float values[3] = {1, 2, 3};
        ::_exit(bank.isOpen() && bank.writeRecords(bank.elementPos(0, 0), values, 3) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto cutBank = banktest::readFile(path("cut.vam")), cutJournal = banktest::readFile(path("cut.vam-journal"));
    ASSERT_NE(recordsOf(path("cut.vam")), records);

    struct Kind {
        const char* what;
        std::string file;
        std::function<std::unique_ptr<DataBank>()> open;
        std::function<void()> prepare;  // before each opening, or null
    };
    const Kind kinds[] = {
        {"a series bank opened to be written", path("kb.bnk"),
         [&] { return std::make_unique<JexBank>(path("kb").c_str(), "ReadWrite", 1965, 200, 1); }, nullptr},
        {"a series bank made anew", path("fresh.bnk"),
         [&] { return std::make_unique<JexBank>(path("fresh").c_str(), "New", 1990, 100, 1); }, nullptr},
        {"a Vam bank", path("hist.vam"), [&] { return std::make_unique<VamFile>(path("hist").c_str()); }, nullptr},
        {"a Vam bank beside the journal of a store cut short", path("cut.vam"),
         [&] { return std::make_unique<VamFile>(path("cut").c_str()); },
         [&] {
             banktest::writeFile(path("cut.vam"), cutBank);
             banktest::writeFile(path("cut.vam-journal"), cutJournal);
         }},
    };
    for (const Kind& kind : kinds) {
        for (const int spare : {-1, 0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(std::string(kind.what) + ", " +
                         (spare < 0 ? std::string("no limit") : std::to_string(spare) + " descriptors to spare"));
            if (kind.prepare) kind.prepare();
            clearOutput();
            std::optional<Limited> limited;
            if (spare >= 0) limited.emplace(Limited::descriptors(spare));
            std::unique_ptr<DataBank> bank = kind.open();
            limited.reset();
            if (spare < 0) {
                ASSERT_TRUE(bank->isOpen()) << output();
            }
            if (bank->isOpen()) {
                EXPECT_TRUE(lockedelsewhere(kind.file)) << "opened to be written, and not locked";
                if (kind.prepare) {
                    EXPECT_EQ(recordsOf(kind.file), records) << "the store cut short is not put back";
                }
            } else {
                EXPECT_THAT(output(), HasSubstr("Too many open files"));
            }
        }
    }
    EXPECT_EQ(checkseries(path("kb")), (std::vector<int>{0, 1, 2}));
}

// ---------------------------------------------------------------------------------------
// Links and permissions

TEST_F(BankSafety, ABankReachedThroughLinksStaysOneBank) {
    fs::create_directory(path("real"));
    makeseries(path("real/b"), 5);
    fs::create_symlink(path("real/b.bnk"), path("ws.bnk"));
    fs::create_symlink("real/b.ind", path("ws.ind"));  // a relative link
    {
        JexBank writer(path("ws").c_str(), "ReadWrite", 1965, 200, 1, 1);
        ASSERT_TRUE(writer.isOpen());
        writer.setFreq(1);
        std::vector<float> v(seriesArrayLength, MISSING);
        for (int i = 5; i < 60; ++i) {
            v[0] = static_cast<float>(i);
            v[1] = static_cast<float>(i + 1);
            ASSERT_GE(writer.addser(("s" + std::to_string(i)).c_str(), v.data(), 'y'), 0);
        }
        ASSERT_EQ(writer.delser("s2"), 0);
        // The journal stands beside the index it extends.
        EXPECT_FALSE(fs::exists(path("ws.inj")));
    }
    EXPECT_TRUE(fs::is_symlink(path("ws.bnk")));
    EXPECT_TRUE(fs::is_symlink(path("ws.ind")));
    const std::vector<int> direct = checkseries(path("real/b"));
    EXPECT_EQ(direct.size(), 59u);
    EXPECT_EQ(checkseries(path("ws")), direct);
    for (const auto& entry : fs::directory_iterator(path("real")))
        EXPECT_THAT(entry.path().filename().string(), ::testing::StartsWith("b."));
}

// A bank writes its index and journal by name only where its folder still holds the data file
// it has open. Where the data file was moved away to another name, or where its folder could
// not be held (no descriptor was left when the bank opened) and was renamed, a new folder made
// under the old name, a new name and a delete are refused with a message and nothing is
// written by name, there or anywhere; a series replaced still goes into the data file held
// open.
TEST_F(BankSafety, WhereTheFolderNoLongerHoldsTheDataFileNothingIsWrittenByName) {
    struct Case {
        const char* what;
        bool heldFolder;
    };
    for (const Case& c : {Case{"the data file moved to another name", true},
                          Case{"the folder renamed, no descriptor held", false}}) {
        SCOPED_TRACE(c.what);
        const std::string here = path(c.heldFolder ? "held" : "unheld");
        fs::create_directories(here);
        makeseries(here + "/b", 3);
        platform::Folder folder;
        std::string name;
        if (c.heldFolder) {
            folder = platform::Folder::of(here + "/b", name);
        } else {
            // The lowest free descriptor made the limit: the folder cannot be opened.
            rlimit before{};
            ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
            const int lowest = ::dup(0);
            ASSERT_GE(lowest, 0);
            ::close(lowest);
            const rlimit none{static_cast<rlim_t>(lowest), before.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
            folder = platform::Folder::of(here + "/b", name);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        }
        ASSERT_EQ(folder.held(), c.heldFolder);
        const auto index = banktest::readFile(here + "/b.ind");
        std::string moved = here;
        {
            JexBank bank(folder, name, "ReadWrite", 1965, 200, 1, 1);
            ASSERT_TRUE(bank.isOpen());
            if (c.heldFolder) {
                fs::rename(here + "/b.bnk", here + "/kept.bnk");
            } else {
                moved = here + "2";
                fs::rename(here, moved);
                fs::create_directory(here);
            }
            clearOutput();
            bank.setFreq(1);
            std::vector<float> v(seriesArrayLength, MISSING);
            v[0] = 7;
            EXPECT_LT(bank.addser("s9", v.data(), 'y'), 0);
            EXPECT_THAT(output(), HasSubstr("\nError:  the data file of the bank " + here + "/b.bnk is no longer " +
                                            here + "/b.bnk: " + here + "/b.ind is not written, so that no part of "
                                            "the bank goes elsewhere."));
            EXPECT_EQ(bank.delser("s0"), -1);
            v[0] = 1;
            v[1] = 2;
            EXPECT_GE(bank.addser("s1", v.data(), 'y'), 0);
        }
        // The index as it was, the journal never made; nothing in the folder of the old name.
        EXPECT_EQ(banktest::readFile(moved + "/b.ind"), index);
        EXPECT_FALSE(fs::exists(moved + "/b.inj"));
        if (!c.heldFolder) {
            EXPECT_TRUE(fs::is_empty(here));
        }
        if (c.heldFolder) fs::rename(here + "/kept.bnk", here + "/b.bnk");
        EXPECT_EQ(checkseries(moved + "/b"), (std::vector<int>{0, 1, 2}));
    }
}

TEST_F(BankSafety, OutputFilesKeepTheirPermissionsAndLinks) {
    needjex();
    const std::string here = folder("o");
    for (const char* name : {"dump.txt", "vars.add", "real.txt"}) {
        banktest::writeText(here + "/" + name, "old\n");
        ASSERT_EQ(chmod((here + "/" + name).c_str(), 0600), 0);
    }
    fs::create_symlink("real.txt", here + "/link.txt");
    fs::create_symlink("/dev/full", here + "/full.wk1");
    JexProcess jex(binary, here);
    ASSERT_TRUE(jex.started());
    jex.send("data x 1990 1 2 ;\nwsdump dump.txt\nwsdump link.txt\nstr v = \"a\"\n"
             "str save vars.add\np123 full 1990 1991 x ;\n");
    jex.endInput();
    jex.readUntil("");
    jex.wait();
    for (const char* name : {"dump.txt", "vars.add", "real.txt"}) {
        struct stat st;
        ASSERT_EQ(stat((here + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    EXPECT_THAT(banktest::readFile(here + "/dump.txt").size(), ::testing::Gt(4u));
    EXPECT_TRUE(fs::is_symlink(here + "/link.txt"));
    const auto dumped = banktest::readFile(here + "/real.txt");
    EXPECT_THAT(std::string(dumped.begin(), dumped.end()), HasSubstr("data x"));
    // The worksheet's link leads to a full device: written in place, the failure is said.
    EXPECT_TRUE(fs::is_symlink(here + "/full.wk1"));
    EXPECT_THAT(jex.output, HasSubstr("Error:  cannot write full.wk1."));
}

}  // namespace

}  // namespace bank_safety_test
