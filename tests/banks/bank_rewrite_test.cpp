// Whole rewrites of a series bank and the damage they must not spread: a header whose count
// of observations a crash zeroed, the cache's round trip of records of any frequency and of a
// bank whose record length was misread from its header, and random histories of stores,
// deletes, renames, appends cut short and round trips that must open and rewrite without a
// word, every record's bytes kept. The files are read back here by their layout alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "banks/other_commands.h"
#include "core/missing.h"
#include "tests/banks/command_test_util.h"

namespace bank_rewrite_test {

using banktest::readFile;
using banktest::writeFile;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

namespace {

unsigned u16at(const Bytes& b, std::size_t p) { return b.at(p) | (b.at(p + 1) << 8); }

// A bank as its two files hold it: the data file's bytes, the names of the index in order and
// the bytes of each name's record (its frequency byte and values), records taken to hold
// `maxObs` observations (-1: what the header says).
struct Files {
    Bytes data;
    unsigned maxObs = 0;
    std::vector<std::string> order;
    std::map<std::string, Bytes> records;
    std::size_t recordsEnd = 86;  // the end of the records the index names
};

Files readBank(const std::string& stem, int maxObs = -1) {
    Files f;
    f.data = readFile(stem + ".bnk");
    const Bytes ind = readFile(stem + ".ind");
    EXPECT_GE(f.data.size(), 86u);
    EXPECT_GE(ind.size(), 2u);
    if (f.data.size() < 86 || ind.size() < 2) return f;
    f.maxObs = maxObs < 0 ? u16at(f.data, 4) : static_cast<unsigned>(maxObs);
    const std::size_t record = 1 + 4 * static_cast<std::size_t>(f.maxObs);
    const unsigned n = u16at(ind, 0);
    const std::size_t names = 2 + 2 * (static_cast<std::size_t>(n) + 1);
    for (unsigned i = 0; i < n; ++i) {
        const unsigned a = u16at(ind, 2 + 2 * i), b = u16at(ind, 2 + 2 * (i + 1));
        const std::string name(reinterpret_cast<const char*>(&ind.at(names + a)), b - a - 1);
        const std::size_t at = 86 + i * record;
        EXPECT_LE(at + record, f.data.size()) << name;
        if (at + record > f.data.size()) return f;
        f.order.push_back(name);
        f.records[name] = Bytes(f.data.begin() + static_cast<std::ptrdiff_t>(at),
                                f.data.begin() + static_cast<std::ptrdiff_t>(at + record));
    }
    f.recordsEnd = 86 + n * record;
    return f;
}

// A record's bytes: the frequency byte, then the values.
Bytes recordBytes(std::uint8_t freq, const std::vector<float>& values) {
    Bytes r{freq};
    for (float v : values) {
        std::uint8_t b[4];
        bytes::putF32(b, v);
        r.insert(r.end(), b, b + 4);
    }
    return r;
}

// Values of any bit pattern (NaNs with payloads among them), and the missing value.
std::vector<float> randomValues(std::mt19937& rng, int n) {
    std::vector<float> v(n);
    for (float& x : v) {
        const std::uint32_t bits = static_cast<std::uint32_t>(rng());
        if (bits % 7 == 0) x = MISSING;
        else std::memcpy(&x, &bits, 4);
    }
    return v;
}

class BankRewrite : public banktest::BankCmdTest {
protected:
    // Opens a bank for writing as the workspace bank (the one the cache command acts on).
    bool openWorkspace(const std::string& stem) {
        delete workspaceBank;
        setWorkspaceBank(new JexBank(stem.c_str(), "ReadWrite", 1965, 200, 1));
        return workspaceBank->isOpen();
    }
    void closeWorkspace() {
        delete workspaceBank;
        setWorkspaceBank(nullptr);
    }
    // The cache's round trip, on and off, as the command does it; the command's results.
    std::pair<int, int> roundTrip() {
        const int on = typed(wscachecmd, "on");
        const int off = typed(wscachecmd, "off");
        return {on, off};
    }
};

}  // namespace

// A crash can leave a file's first block zeroed: a header that gives 0 observations per series
// beside an index that names series takes every record for its frequency byte alone. Such a
// bank is refused for writing, both files left as they are, and read with a warning; an empty
// bank of 0 observations and the other values a header may hold open as before, and no series
// is stored in a bank of 0 observations (which would be taken for such damage later).
TEST_F(BankRewrite, AHeaderOfNoObservationsBesideNamesIsRefusedForWritingAndReadWithAWarning) {
    banktest::makeNamedBank("kb", {{"s1", 1}, {"s2", 2}, {"s3", 3}}, 1990, 40);
    const Bytes good = readFile("kb.bnk"), ind = readFile("kb.ind");
    ASSERT_EQ(good.size(), 86u + 3 * 161);
    Bytes zeroed = good;
    std::fill(zeroed.begin(), zeroed.begin() + 86, 0);
    Bytes observationsZeroed = good;
    observationsZeroed[4] = observationsZeroed[5] = 0;
    for (const Bytes& bnk : {zeroed, observationsZeroed}) {
        writeFile("z.bnk", bnk);
        writeFile("z.ind", ind);
        const std::string what =
            "the data file z.bnk is damaged (its header gives 0 observations per series, yet its index z.ind "
            "names 3 series, and 483 bytes follow the header)";
        clearOutput();
        {
            JexBank bank("z", "ReadWrite", 1965, 200, 1);
            EXPECT_FALSE(bank.isOpen());
            EXPECT_EQ(output(), "\nError:  " + what + ".\nNo bank now assigned\n");
        }
        EXPECT_EQ(readFile("z.bnk"), bnk);
        EXPECT_EQ(readFile("z.ind"), ind);
        EXPECT_FALSE(std::filesystem::exists("z.inj"));
        clearOutput();
        JexBank reader("z", "Read", 1965, 200, 1);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_EQ(reader.seriesCount(), 3);
        EXPECT_EQ(output(), "Warning:  " + what + "; the values of its series cannot be read.\n");
    }

    // What a header may hold: an empty bank of 0 observations (with bytes after its header
    // too), a first month of 0 or 13, any frequency byte.
    struct Kept {
        const char* what;
        Bytes bnk, ind;
    };
    Bytes emptyNoObservations(86, 0);
    emptyNoObservations[0] = 0xc6, emptyNoObservations[1] = 0x07;  // 1990
    Bytes emptyWithBytesAfter = emptyNoObservations;
    emptyWithBytesAfter.insert(emptyWithBytesAfter.end(), {1, 2, 3, 4, 5});
    Bytes monthZero = good, monthThirteen = good, oddFrequency = good;
    monthZero[2] = 0;
    monthThirteen[2] = 13;
    oddFrequency[86] = 255;
    const std::vector<Kept> kept = {
        {"an empty bank of 0 observations", emptyNoObservations, {0, 0}},
        {"an empty bank of 0 observations with bytes after its header", emptyWithBytesAfter, {0, 0}},
        {"first month 0", monthZero, ind},
        {"first month 13", monthThirteen, ind},
        {"frequency 255", oddFrequency, ind},
    };
    for (const Kept& k : kept) {
        writeFile("k.bnk", k.bnk);
        writeFile("k.ind", k.ind);
        for (const char* mode : {"ReadWrite", "Read"}) {
            clearOutput();
            JexBank bank("k", mode, 1965, 200, 1);
            EXPECT_TRUE(bank.isOpen()) << k.what << " " << mode;
            EXPECT_EQ(output(), "") << k.what << " " << mode;
        }
        EXPECT_EQ(readFile("k.bnk"), k.bnk) << k.what;
    }

    // No series goes into a bank of 0 observations, in disk or cache mode.
    JexBank none("n", "New", 1990, 0, 1, 1);
    ASSERT_TRUE(none.isOpen());
    const Bytes before = readFile("n.bnk");
    std::vector<float> v(seriesArrayLength, 1.0f);
    for (bool cached : {false, true}) {
        none.setCache(cached);
        clearOutput();
        EXPECT_EQ(none.addser("x", v.data(), 'y'), -1);
        EXPECT_EQ(output(), "\nError:  n.bnk holds 0 observations per series; the series x is not stored.\n");
        EXPECT_EQ(none.seriesCount(), 0);
    }
    none.setCache(false);
    EXPECT_EQ(readFile("n.bnk"), before);
    EXPECT_EQ(readFile("n.ind"), (Bytes{0, 0}));
}

// The cache's round trip moves each record as it stands: its frequency byte (any value: 52
// and 6 are stored by the frequency command) and its values, bit for bit, never aligned to
// the workspace; the new data file keeps the bytes the old one held beyond its records.
TEST_F(BankRewrite, TheCachesRoundTripCarriesEveryRecordAsItStands) {
    std::mt19937 rng(4099);
    std::map<std::string, Bytes> stored;
    for (int f : {52, 6, 0, 1, 2, 4, 12, 13, 255, 3}) {
        const std::string name = "f" + std::to_string(f);
        const std::vector<float> v = randomValues(rng, 100);
        workspaceBank->setFreq(f);
        ASSERT_GE(workspaceBank->addser(name.c_str(), v.data(), 'y'), 0);
        stored[name] = recordBytes(static_cast<std::uint8_t>(f), v);
    }
    // Two deletes leave records after the ones the index names.
    ASSERT_EQ(workspaceBank->delser("f3"), 0);
    ASSERT_EQ(workspaceBank->delser("f1"), 0);
    stored.erase("f3");
    stored.erase("f1");
    closeWorkspace();
    const Files before = readBank("ws");
    ASSERT_EQ(before.records, stored);
    ASSERT_EQ(before.data.size(), 86u + 10 * 401);

    ASSERT_TRUE(openWorkspace("ws"));
    clearOutput();
    EXPECT_EQ(roundTrip(), std::make_pair(0, 0));
    EXPECT_EQ(output(), "");
    closeWorkspace();
    const Files after = readBank("ws");
    EXPECT_EQ(after.records, stored);
    std::vector<std::string> sorted = after.order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(after.order, sorted);
    ASSERT_EQ(after.data.size(), before.data.size());
    EXPECT_TRUE(std::equal(after.data.begin() + static_cast<std::ptrdiff_t>(after.recordsEnd), after.data.end(),
                           before.data.begin() + static_cast<std::ptrdiff_t>(after.recordsEnd)));
}

// A bit of the header's count of observations flipped (400 read as 272) makes every record
// read as a piece of 1,089 bytes of the real ones. The round trip moves those pieces whole
// and keeps the bytes after them, so nothing is lost: where the names' order is already
// sorted both files come back byte for byte and the header mended gives every value back;
// otherwise the pieces follow their names.
TEST_F(BankRewrite, ARecordLengthMisreadFromTheHeaderLosesNoByteInTheCachesRoundTrip) {
    for (const bool sortedNames : {true, false}) {
        std::vector<std::pair<std::string, float>> series;
        for (int i = 1; i <= 30; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, sortedNames ? "s%02d" : "s%d", i);
            series.emplace_back(name, static_cast<float>(i));
        }
        banktest::makeNamedBank("kb", series, 1980, 400);
        Bytes bnk = readFile("kb.bnk");
        ASSERT_EQ(bnk.size(), 48116u);
        ASSERT_EQ(u16at(bnk, 4), 400u);
        bnk[4] ^= 0x80;  // 400 becomes 272
        ASSERT_EQ(u16at(bnk, 4), 272u);
        writeFile("kb.bnk", bnk);
        const Bytes ind = readFile("kb.ind");
        const Files before = readBank("kb");

        clearOutput();
        ASSERT_TRUE(openWorkspace("kb"));
        EXPECT_EQ(roundTrip(), std::make_pair(0, 0));
        EXPECT_EQ(output(), "");
        closeWorkspace();
        const Files after = readBank("kb");
        EXPECT_EQ(after.records, before.records) << sortedNames;
        ASSERT_EQ(after.data.size(), 48116u);
        EXPECT_TRUE(std::equal(after.data.begin(), after.data.begin() + 86, bnk.begin()));
        EXPECT_TRUE(std::equal(after.data.begin() + 86 + 30 * 1089, after.data.end(),
                               bnk.begin() + 86 + 30 * 1089));
        if (!sortedNames) continue;
        EXPECT_EQ(after.data, bnk);
        EXPECT_EQ(readFile("kb.ind"), ind);
        // The header mended: every series reads its 400 values.
        Bytes mended = after.data;
        mended[4] ^= 0x80;
        writeFile("kb.bnk", mended);
        JexBank reader("kb", "Read", 1965, 200, 1);
        ASSERT_TRUE(reader.isOpen());
        for (const auto& [name, value] : series) {
            std::uint8_t freq = 0;
            std::vector<float> v;
            ASSERT_EQ(reader.getstored(name.c_str(), freq, v), 0);
            EXPECT_EQ(freq, 1);
            EXPECT_EQ(v, std::vector<float>(400, value)) << name;
        }
    }
}

// Histories of whole banks: new series and replacements of any frequency and of values of any
// bit pattern, deletes, renames, reopenings, appends cut short that no index names (a record
// written in part or whole before a kill), and the cache's round trip with changes made while
// it is on. Every opening and every rewrite is silent, every series holds the bytes last
// stored, the data file never becomes shorter, and a round trip keeps the bytes after its
// records.
TEST_F(BankRewrite, RandomHistoriesOpenAndRewriteWithoutAWord) {
    std::mt19937 rng(20261213);
    const int frequencies[] = {0, 1, 2, 4, 12, 13, 52, 6, 255, 7};
    const int observations[] = {1, 3, 12, 40};
    int stores = 0, deletes = 0, renames = 0, cuts = 0, trips = 0, reopenings = 0;
    for (int h = 0; h < 150; ++h) {
        const std::string stem = "h" + std::to_string(h);
        const int maxObs = observations[rng() % 4];
        const std::size_t record = 1 + 4 * static_cast<std::size_t>(maxObs);
        delete workspaceBank;
        setWorkspaceBank(new JexBank(stem.c_str(), "New", 1990, maxObs, 1, 1));
        ASSERT_TRUE(workspaceBank->isOpen());
        std::map<std::string, Bytes> model;
        std::size_t longest = 86;  // the data file's size never falls below it
        auto pick = [&]() {
            auto it = model.begin();
            std::advance(it, static_cast<long>(rng() % model.size()));
            return it->first;
        };
        auto fresh = [&]() {
            std::string name;
            do name = (rng() % 3 ? "v" : "series_") + std::to_string(rng() % 40);
            while (model.count(name));
            return name;
        };
        // The bank as it answers, and (closed) as its files hold it.
        auto agrees = [&](JexBank& bank) {
            std::vector<std::string> names;
            bank.collectser(names, "", 0);
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected;
            for (const auto& entry : model) expected.push_back(entry.first);
            EXPECT_EQ(names, expected) << stem;
            for (const auto& [name, bytes] : model) {
                std::uint8_t freq = 0;
                std::vector<float> v;
                ASSERT_EQ(bank.getstored(name.c_str(), freq, v), 0) << stem << " " << name;
                EXPECT_EQ(recordBytes(freq, v), bytes) << stem << " " << name;
            }
        };
        auto filesAgree = [&]() {
            const Files f = readBank(stem);
            EXPECT_EQ(f.records, model) << stem;
            EXPECT_GE(f.data.size(), longest) << stem;
            longest = std::max(longest, f.data.size());
            return f;
        };
        auto reopen = [&](const char* mode) {
            clearOutput();
            delete workspaceBank;
            setWorkspaceBank(nullptr);
            filesAgree();
            setWorkspaceBank(new JexBank(stem.c_str(), mode, 1965, 200, 1));
            ASSERT_TRUE(workspaceBank->isOpen()) << stem << ": " << output();
            EXPECT_EQ(output(), "") << stem;
        };
        const int steps = 5 + static_cast<int>(rng() % 60);
        for (int s = 0; s < steps && !HasFatalFailure(); ++s) {
            clearOutput();
            const unsigned r = rng() % 100;
            JexBank& bank = *workspaceBank;
            if (r < 40 || model.empty()) {
                const std::string name = model.empty() || rng() % 3 ? fresh() : pick();
                const int f = frequencies[rng() % 10];
                const std::vector<float> v = randomValues(rng, maxObs);
                bank.setFreq(f);
                ASSERT_GE(bank.addser(name.c_str(), v.data(), 'y'), 0) << stem << ": " << output();
                model[name] = recordBytes(static_cast<std::uint8_t>(f), v);
                ++stores;
            } else if (r < 55) {
                const std::string name = pick();
                ASSERT_EQ(bank.delser(name.c_str()), 0) << stem;
                model.erase(name);
                ++deletes;
            } else if (r < 65) {
                const std::string from = pick(), to = fresh();
                ASSERT_EQ(bank.renser(from.c_str(), to.c_str()), 0) << stem;
                model[to] = model[from];
                model.erase(from);
                ++renames;
            } else if (r < 75 && !bank.cacheOn()) {
                reopen("ReadWrite");
                ++reopenings;
            } else if (r < 82 && !bank.cacheOn()) {
                // A new record written in part (or whole) before a kill: its name in no index.
                delete workspaceBank;
                setWorkspaceBank(nullptr);
                Bytes data = readFile(stem + ".bnk");
                const std::size_t at = 86 + model.size() * record;
                const std::size_t length = 1 + rng() % record;
                if (data.size() < at + length) data.resize(at + length);
                for (std::size_t k = 0; k < length; ++k) data[at + k] = static_cast<std::uint8_t>(rng());
                writeFile(stem + ".bnk", data);
                clearOutput();
                setWorkspaceBank(new JexBank(stem.c_str(), "ReadWrite", 1965, 200, 1));
                ASSERT_TRUE(workspaceBank->isOpen()) << stem << ": " << output();
                ++cuts;
            } else if (r < 92) {
                if (!bank.cacheOn()) {
                    ASSERT_EQ(typed(wscachecmd, "on"), 0) << stem;
                } else {
                    const Bytes old = readFile(stem + ".bnk");
                    ASSERT_EQ(typed(wscachecmd, "off"), 0) << stem << ": " << output();
                    const Bytes now = readFile(stem + ".bnk");
                    const std::size_t end = 86 + model.size() * record;
                    ASSERT_GE(now.size(), old.size()) << stem;
                    if (end < old.size()) {
                        EXPECT_TRUE(std::equal(old.begin() + static_cast<std::ptrdiff_t>(end), old.end(),
                                               now.begin() + static_cast<std::ptrdiff_t>(end)))
                            << stem;
                    }
                    ++trips;
                }
            } else {
                agrees(bank);
            }
            EXPECT_EQ(output(), "") << stem << " step " << s;
            if (!workspaceBank->cacheOn()) {
                EXPECT_GE(std::filesystem::file_size(stem + ".bnk"), longest) << stem;
            }
        }
        if (HasFatalFailure()) return;
        clearOutput();
        if (workspaceBank->cacheOn()) {
            ASSERT_EQ(typed(wscachecmd, "off"), 0) << stem;
            ++trips;
        }
        agrees(*workspaceBank);
        reopen("Read");
        agrees(*workspaceBank);
        reopen("ReadWrite");
        agrees(*workspaceBank);
        EXPECT_EQ(output(), "") << stem;
    }
    // The histories did what they are for.
    EXPECT_GT(deletes, 300);
    EXPECT_GT(renames, 200);
    EXPECT_GT(cuts, 100);
    EXPECT_GT(trips, 150);
    EXPECT_GT(reopenings, 200);
    EXPECT_GT(stores, 1000);
}

}  // namespace bank_rewrite_test
