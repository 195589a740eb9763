// Commands of many periods run with their periods side by side on worker threads and one
// after the other on the program's thread: the same status, the same results-window text and
// boxes, the same floating-point flags, the same loaded element and the same bytes in the
// bank, for periods that succeed, fail, ask the user and overflow; and the values of the
// periods against a computation of the test's own.
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include <sys/wait.h>

#include "core/workers.h"
#include "matrix/inverse.h"
#include "matrix/iocoef.h"
#include "matrix/pmras.h"
#include "matrix/ras.h"
#include "matrix/rs_command.h"
#include "matrix/vc.h"
#include "platform/scripted_platform.h"
#include "tests/jex_process.h"
#include "tests/vam/vam_fixture.h"
#include "vam/packed_text.h"
#include "vam/vamjournal.h"

namespace periods_test {

namespace {

using namespace vamtest;
using Dense = std::vector<std::vector<double>>;

const char* config =
    "1995 1998\n"
    "m 3 3 0 s.txt s.txt\nq 3 3 0 s.txt s.txt\nx 3 1 0 s.txt\nu 3 1 0 s.txt\ny 3 1 0 s.txt\n"
    "ag 2 1 0 t.txt\nsp 2 1 0 t.txt\nao 2 2 0 t.txt t.txt\npm 3 3 p s.txt s.txt\n";

const Dense coefA = {{0.15, 0.25, 0.05}, {0.2, 0.05, 0.4}, {0.3, 0.25, 0.05}};

// What a command left: its status, text, boxes, flags, loaded element and bank bytes.
struct Road {
    int status = 0;
    std::string text;
    std::vector<std::string> boxes;
    int flags = 0;
    bool loaded = false;
    std::vector<std::uint8_t> bytes;
    std::string log;  // ras.log, when the command wrote one
};

class Periods : public VamTest {
protected:
    void SetUp() override {
        VamTest::SetUp();
        writeText("s.txt", "agr\nman\nsrv\n");
        writeText("t.txt", "goods\nservices\n");
        create(config, "b", "b.cfg");
        ASSERT_TRUE(open("b"));
        bankSlots[1] = bank.get();
        bankTypes[1] = 'v';
        defaultVamBank = 1;
        fdate1 = 1995;
        fdate2 = 1998;
        fdate1Date = JexDate(1995.0f);
        fdate2Date = JexDate(1998.0f);
        // Every period different: A scaled by 1 + k / 10, totals and vectors growing.
        for (int k = 0; k < 4; ++k) {
            setm("m", k, scaled(coefA, 1 + 0.1 * k));
            setm("q", k, {{4.0 + k, 1, 2}, {1, 3.0 + k, 0}, {2, 0, 5}});
            setv("x", k, {1000.0 + k, 2000.0 - 10 * k, 1000.0 + 7 * k});
            setv("u", k, {1.0 + k, 2.0, 3.0 - 0.5 * k});
            setv("sp", k, {1, 1});
        }
    }
    void TearDown() override {
        workers::setcount(0);
        bankSlots[1] = nullptr;
        bankTypes[1] = ' ';
        defaultVamBank = -1;
        VamTest::TearDown();
    }
    static Dense scaled(const Dense& a, double f) {
        Dense out = a;
        for (auto& row : out)
            for (double& v : row) v *= f;
        return out;
    }
    void setm(const char* name, int k, const Dense& m) {
        const int i = bank->findser(name);
        std::vector<float> flat;
        for (const auto& row : m)
            for (double v : row) flat.push_back(static_cast<float>(v));
        poke("b.vam", static_cast<std::size_t>(bank->elementPos(i, k)), flat);
    }
    void setv(const char* name, int k, const std::vector<double>& v) {
        Dense m;
        for (double x : v) m.push_back({x});
        setm(name, k, m);
    }
    Dense getm(const std::vector<std::uint8_t>& bytes, const char* name, int k) {
        const int i = bank->findser(name);
        Dense m(static_cast<std::size_t>(bank->rowsOf(i)));
        for (int r = 0; r < bank->rowsOf(i); ++r)
            for (int c = 0; c < bank->columnsOf(i); ++c)
                m[static_cast<std::size_t>(r)].push_back(f32at(
                    bytes, static_cast<std::size_t>(bank->elementPos(i, k)) + 4 * (r * bank->columnsOf(i) + c)));
        return m;
    }

    // The command on the bank as it is now, with `threads` workers; the bank is put back
    // afterwards.
    Road road(int threads, const std::function<int()>& command) {
        const auto before = readFile("b.vam");
        clearOutput();
        screen.platform.boxes.clear();
        std::feclearexcept(FE_ALL_EXCEPT);
        workers::setcount(threads);
        Road r;
        r.status = command();
        r.flags = std::fetestexcept(FE_ALL_EXCEPT);
        workers::setcount(0);
        r.text = output();
        r.boxes = screen.platform.boxes;
        r.loaded = bank->isLoaded();
        if (bank->isLoaded()) bank->releaseLoaded();
        r.bytes = readFile("b.vam");
        if (std::filesystem::exists("ras.log")) {
            const auto log = readFile("ras.log");
            r.log.assign(log.begin(), log.end());
            std::filesystem::remove("ras.log");
        }
        writeFile("b.vam", before);
        clearPendingLine();
        return r;
    }
    // The command on one thread and on four: everything the same. The road of one thread.
    // ras also with its periods loaded as the bank's element, one after another.
    Road sameroads(const std::function<int()>& command) {
        const Road one = road(1, command);
        auto expectsame = [&](const Road& other, const char* what) {
            EXPECT_EQ(one.status, other.status) << what;
            EXPECT_EQ(one.text, other.text) << what;
            EXPECT_EQ(one.boxes, other.boxes) << what;
            EXPECT_EQ(one.flags, other.flags) << what;
            EXPECT_EQ(one.loaded, other.loaded) << what;
            EXPECT_TRUE(one.bytes == other.bytes) << what << ": the bank's bytes differ";
            EXPECT_EQ(one.log, other.log) << what;
        };
        expectsame(road(4, command), "four threads");
        rasReadsByPosition = false;
        expectsame(road(1, command), "periods loaded");
        rasReadsByPosition = true;
        return one;
    }
    std::function<int()> command(CommandStatus (*handler)(DataBank*, std::FILE*), const std::string& line) {
        return [this, handler, line] { return typed([&](std::FILE* in) { return handler(bank.get(), in); }, line); };
    }
};

// (I - A)^-1 by Gauss-Jordan elimination in double, no pivoting.
Dense leontief(const Dense& a) {
    const std::size_t n = a.size();
    Dense m(n, std::vector<double>(2 * n, 0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) m[i][j] = (i == j) - a[i][j];
        m[i][n + i] = 1;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const double p = m[k][k];
        for (double& v : m[k]) v /= p;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == k) continue;
            const double f = m[i][k];
            for (std::size_t j = 0; j < 2 * n; ++j) m[i][j] -= f * m[k][j];
        }
    }
    Dense out(n);
    for (std::size_t i = 0; i < n; ++i) out[i].assign(m[i].begin() + static_cast<long>(n), m[i].end());
    return out;
}

void expectnear(const Dense& got, const Dense& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t j = 0; j < want[i].size(); ++j)
            EXPECT_NEAR(got[i][j], want[i][j], tolerance * std::max(1.0, std::fabs(want[i][j])))
                << "cell " << i + 1 << "." << j + 1;
}

TEST_F(Periods, LinvOfEveryPeriodIsTheLeontiefInverseOnEitherRoad) {
    const Road r = sameroads(command(linvcmd, "m"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "\n");
    for (int k = 0; k < 4; ++k) expectnear(getm(r.bytes, "m", k), leontief(scaled(coefA, 1 + 0.1 * k)), 1e-5);
}

TEST_F(Periods, LinvStopsAtTheSingularPeriodOnEitherRoad) {
    // 1997: the first pivot of I - A is 0.
    setm("m", 2, {{1, 0.2, 0.1}, {0.1, 0.2, 0.3}, {0.2, 0.1, 0.4}});
    const auto before = readFile("b.vam");
    const Road r = sameroads(command(linvcmd, "m"));
    EXPECT_EQ(r.status, -1);
    EXPECT_THAT(r.text, ::testing::HasSubstr("Singular matrix in 1997.\nUsage: linv <matrix>  [yr]\n"));
    for (int k = 0; k < 2; ++k) expectnear(getm(r.bytes, "m", k), leontief(scaled(coefA, 1 + 0.1 * k)), 1e-5);
    for (int k = 2; k < 4; ++k) EXPECT_EQ(getm(r.bytes, "m", k), getm(before, "m", k)) << "period " << k;
}

TEST_F(Periods, AnOverflowInAWorkerIsRaisedOnTheProgramsThread) {
    // 1996: I - A is [1 1e30 0; -1e30 1 0; 0 0 1], whose elimination overflows.
    setm("m", 1, {{0, -1e30, 0}, {1e30, 0, 0}, {0, 0, 0}});
    const Road r = sameroads(command(linvcmd, "m"));
    EXPECT_NE(r.flags & FE_OVERFLOW, 0);
}

TEST_F(Periods, MinvAsksTheUserOnTheProgramsThreadAndStops) {
    // 1996: a row of zeros, which the decomposition refuses with a box.
    setm("q", 1, {{5, 1, 2}, {0, 0, 0}, {2, 0, 5}});
    const auto before = readFile("b.vam");
    const Road r = sameroads(command(minvcmd, "q"));
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_THAT(r.text, ::testing::HasSubstr("singular matrix in routine ludcmp"));
    EXPECT_EQ(getm(r.bytes, "q", 2), getm(before, "q", 2));
    // 1995 is the inverse: q times it is the identity
    const Dense q0 = getm(before, "q", 0), inv = getm(r.bytes, "q", 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += q0[i][k] * inv[k][j];
            EXPECT_NEAR(s, i == j, 1e-6);
        }
}

TEST_F(Periods, MinvWarningsArePrintedInThePeriodsOrder) {
    // A determinant of 1e-27 in 1996 and 1998: the warning of each, and every period inverted.
    setm("q", 1, {{1e-9, 0, 0}, {0, 1e-9, 0}, {0, 0, 1e-9}});
    setm("q", 3, {{0, 0, 2e-9}, {0, 1e-9, 0}, {1e-9, 0, 0}});
    const Road r = sameroads(command(minvcmd, "q"));
    EXPECT_EQ(r.status, 0);
    const std::string warning = "\nWarning:  matrix is singular or nearly singular in invert().\n";
    EXPECT_EQ(r.text, warning + warning + "\n");
    EXPECT_NEAR(getm(r.bytes, "q", 1)[0][0], 1e9, 1e3);
    EXPECT_NEAR(getm(r.bytes, "q", 3)[2][0], 5e8, 1e3);
}

TEST_F(Periods, CoefOfEveryPeriodDividesByItsTotals) {
    setv("x", 2, {0, 2000, 1e-9});  // a zero total and one at 1e-9
    const Road r = sameroads(command(coefcmd, "-c m x"));
    EXPECT_EQ(r.status, 0);
    for (int k = 0; k < 4; ++k) {
        const Dense a = scaled(coefA, 1 + 0.1 * k);
        const std::vector<double> x = k == 2 ? std::vector<double>{0, 2000, 1e-9}
                                             : std::vector<double>{1000.0 + k, 2000.0 - 10 * k, 1000.0 + 7 * k};
        Dense want(3, std::vector<double>(3));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double f = static_cast<float>(a[i][j]);
                want[i][j] = std::fabs(x[j]) > 1e-7 ? f / static_cast<float>(x[j]) : (x[j] > 0 && f > 0 ? FLT_MAX : 0);
            }
        expectnear(getm(r.bytes, "m", k), want, 1e-6);
    }
}

TEST_F(Periods, RsAggregatesEveryPeriodOnEitherRoad) {
    writeText("key.txt", "3 2\n1 1\n2 1\n3 2\n");
    settypedline("create key.txt 2");
    ASSERT_EQ(rscmd(nullptr), 0);
    settypedline("formagg 3 2");
    ASSERT_EQ(rscmd(nullptr), 0);
    addPrint = 1;
    const Road v = sameroads([] {
        settypedline("aggvector 3 2 x ag sp");
        return rscmd(nullptr);
    });
    EXPECT_EQ(v.status, 0);
    EXPECT_THAT(v.text, ::testing::HasSubstr("Calculating 1998."));
    for (int k = 0; k < 4; ++k) {
        const Dense ag = getm(v.bytes, "ag", k);
        EXPECT_NEAR(ag[0][0], 1000.0 + k + 2000.0 - 10 * k, 1e-3);
        EXPECT_NEAR(ag[1][0], 1000.0 + 7 * k, 1e-3);
    }
    const Road m = sameroads([] {
        settypedline("aggmatrix 3 2 3 2 m ao");
        return rscmd(nullptr);
    });
    EXPECT_EQ(m.status, 0);
    for (int k = 0; k < 4; ++k) {
        const Dense a = scaled(coefA, 1 + 0.1 * k), ao = getm(m.bytes, "ao", k);
        const int group[3] = {0, 0, 1};
        Dense want(2, std::vector<double>(2, 0));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) want[group[i]][group[j]] += static_cast<float>(a[i][j]);
        expectnear(ao, want, 1e-6);
    }
    // An output of other dimensions: the first period's read fails, nothing is written.
    const Road bad = sameroads([] {
        settypedline("aggvector 3 2 x y sp");
        return rscmd(nullptr);
    });
    EXPECT_EQ(bad.status, -1);
    EXPECT_THAT(bad.text, ::testing::HasSubstr("trouble loading data in period 1995"));
}

TEST_F(Periods, VcProductsOfEveryPeriodOnEitherRoad) {
    for (const char* op : {"*", "/"}) {
        const Road r = sameroads([this, op] {
            return typed([&](std::FILE* in) { return vccmd(bank.get(), in); }, std::string("y = m ") + op + " u");
        });
        EXPECT_EQ(r.status, 0);
        for (int k = 0; k < 4; ++k) {
            const Dense a = scaled(coefA, 1 + 0.1 * k);
            const double u[3] = {1.0 + k, 2.0, 3.0 - 0.5 * k};
            const Dense y = getm(r.bytes, "y", k);
            for (int h = 0; h < 3; ++h) {
                double s = 0;
                for (int c = 0; c < 3; ++c)
                    s += (*op == '*' ? static_cast<float>(a[h][c]) * static_cast<float>(u[c])
                                     : static_cast<float>(a[c][h]) * static_cast<float>(u[c]));
                EXPECT_NEAR(y[static_cast<std::size_t>(h)][0], s, 1e-5) << op << " period " << k;
            }
        }
    }
}


std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(Periods, RasBalancesEveryPeriodOnEitherRoadWithTheSameLog) {
    for (int k = 0; k < 4; ++k) {
        setv("x", k, {1.0 * (1 + k), 2.0 * (1 + k), 3.0 * (1 + k)});  // row controls
        setv("u", k, {2.0 * (1 + k), 2.0 * (1 + k), 2.0 * (1 + k)});  // column controls
    }
    auto ras = [this](const std::string& line) {
        return [this, line] { return typed([&](std::FILE* in) { return rascmd(bank.get(), in, 0); }, line); };
    };
    const Road r = sameroads(ras("m x u"));
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.text, ::testing::HasSubstr("For the period 1998"));
    EXPECT_THAT(r.log, ::testing::HasSubstr("cscale"));
    for (int k = 0; k < 4; ++k) {
        const Dense a = getm(r.bytes, "m", k);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i][0] + a[i][1] + a[i][2], (i + 1.0) * (1 + k), 1e-4) << "row " << i << " period " << k;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[0][j] + a[1][j] + a[2][j], 2.0 * (1 + k), 1e-4) << "column " << j << " period " << k;
    }
    // A tolerance of 0: the first period runs every iteration, is stored unconverged, and ends
    // the command; rdras the same with its own scaling.
    EXPECT_EQ(sameroads(ras("m x u - 7 - 0")).status, -1);
    EXPECT_EQ(sameroads([this] {
                  return typed([&](std::FILE* in) { return rascmd(bank.get(), in, 1); }, "m x u");
              }).status,
              0);
    // 1997's controls disagree and no side is named: the message, and the periods before stay.
    setv("u", 2, {1, 1, 1});
    const Road stop = sameroads(ras("m x u"));
    EXPECT_EQ(stop.status, -1);
    EXPECT_THAT(stop.text, ::testing::HasSubstr("The sum of the row totals does not equal the sum of"));
    // The row controls from a column of a matrix (q's third column), the column controls
    // scaled to them.
    EXPECT_EQ(sameroads(ras("m q 3 u r")).status, 0);
}

// ras of a packed matrix (its periods balanced side by side): on one thread and on four the
// same text, flags, bank and packed-matrix file; every period balanced to its controls.
TEST_F(Periods, PackedRasBalancesEveryPeriodOnEitherRoad) {
    std::string text = "pmatin pm pm.pmx\n";
    for (int k = 0; k < 4; ++k) {
        setv("x", k, {1.0 * (1 + k), 2.0 * (1 + k), 3.0 * (1 + k)});  // row controls
        setv("u", k, {2.0 * (1 + k), 2.0 * (1 + k), 2.0 * (1 + k)});  // column controls
        char block[200];
        std::snprintf(block, sizeof block, "%d\n 1 2\n 1 0.%d 2 0.2\n 2 2\n 2 0.3 3 0.%d\n 3 2\n 1 0.25 3 0.1\n",
                      1995 + k, 1 + k, 5 + k);
        text += block;
    }
    std::FILE* in = openscript(text);
    char word[80];
    gettoken(word, in, 0, tokenSize);
    ASSERT_EQ(pmatincmd(bank.get(), in), 0) << output();
    const auto made = readFile("pm.pmx");
    std::vector<std::uint8_t> files[2];
    Road roads[2];
    for (int t = 0; t < 2; ++t) {
        writeFile("pm.pmx", made);
        roads[t] = road(t == 0 ? 1 : 4, [this] { return typed([&](std::FILE* in) { return rascmd(bank.get(), in, 0); }, "pm x u"); });
        files[t] = readFile("pm.pmx");
    }
    EXPECT_EQ(roads[0].status, 0) << roads[0].text;
    EXPECT_EQ(roads[0].status, roads[1].status);
    EXPECT_EQ(roads[0].text, roads[1].text);
    EXPECT_EQ(roads[0].flags, roads[1].flags);
    EXPECT_TRUE(roads[0].bytes == roads[1].bytes);
    EXPECT_TRUE(files[0] == files[1]) << "the packed files differ";
    EXPECT_THAT(roads[0].text, ::testing::HasSubstr("Processing Period 1998"));
    // Stored as coefficients: times their column controls, the rows meet their controls.
    const int rows[6] = {1, 1, 2, 2, 3, 3};  // the cells' rows, in file order
    for (int k = 0; k < 4; ++k) {
        double sums[3] = {0, 0, 0};
        for (int c = 0; c < 6; ++c)
            sums[rows[c] - 1] += f32at(files[0], 119 + 2 * (3 + 6) + 4 * (6 * k + c)) * 2.0 * (1 + k);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sums[i], (i + 1.0) * (1 + k), 2e-3) << "row " << i + 1 << " period " << k;
    }
}

TEST_F(Periods, RasStopsWhereTheKeyIsSeenOnEitherRoad) {
    for (int k = 0; k < 4; ++k) {
        setv("x", k, {1, 2, 3});
        setv("u", k, {2, 2, 2});
    }
    // Escape held before the command: the first poll (the first period's second iteration)
    // ends the balancing there; the period is stored unconverged and the command ends.
    const Road r = sameroads([this] {
        platform::pressEscape();
        return typed([&](std::FILE* in) { return rascmd(bank.get(), in, 0); }, "m x u - 100 - 0");
    });
    platform::clearEscape();
    EXPECT_EQ(r.status, -1);
    EXPECT_THAT(r.text, ::testing::HasSubstr("Did not converge"));
    EXPECT_THAT(r.text, ::testing::Not(::testing::HasSubstr("For the period 1996")));
}

// ras of a packed matrix on two, four and eight threads: the bytes of one thread. On four,
// the command's change cut short once every period is written (the folder copied as a killed
// program leaves it): the journal holds each period's bytes exactly as the file held them
// before the command, though the program's thread never read them (the workers' copies of
// what they read are saved), and the copy's next opening puts them back. Periods of 6 cells
// (their bytes kept in the journal's record) and of 4,500 (written from the worker's copy
// where it is).
class PackedRasJournal : public AssignedVamTest {
protected:
    void TearDown() override {
        workers::setcount(0);
        AssignedVamTest::TearDown();
    }
};

TEST_F(PackedRasJournal, HoldsTheBytesEveryPeriodReplacedAndPutsThemBack) {
    namespace fs = std::filesystem;
    constexpr int periods = 8;
    for (const int perRow : {2, 50}) {
        SCOPED_TRACE(perRow);
        const int n = perRow == 2 ? 3 : 90;
        fs::remove_all("cut");
        std::string titles;
        for (int i = 1; i <= n; ++i) titles += "s" + std::to_string(i) + "\n";
        writeText("s.txt", titles);
        create("1995 2002\npk " + std::to_string(n) + " " + std::to_string(n) + " p s.txt s.txt\nr " +
                   std::to_string(n) + " 1 0 s.txt\nc " + std::to_string(n) + " 1 0 s.txt\n",
               "big", "big.cfg");
        VamFile* v = assign("big");
        ASSERT_NE(v, nullptr) << output();
        fdate1 = 1995;
        fdate2 = 2002;
        // Every period its own cells' values; controls of equal totals.
        std::mt19937 rng(58);
        std::uniform_real_distribution<double> value(0.5, 2.0);
        std::string text = "pmatin pk pk.pmx\n";
        for (int k = 0; k < periods; ++k) {
            text += std::to_string(1995 + k) + "\n";
            for (int i = 0; i < n; ++i) {
                text += " " + std::to_string(i + 1) + " " + std::to_string(perRow) + "\n";
                std::vector<int> columns;
                for (int c = 0; c < perRow; ++c) columns.push_back((i + c) % n + 1);
                std::sort(columns.begin(), columns.end());
                for (int col : columns) {
                    char pair[40];
                    std::snprintf(pair, sizeof pair, " %d %.3f", col, value(rng));
                    text += pair;
                }
                text += "\n";
            }
            std::vector<float> rows(static_cast<std::size_t>(n)), cols(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                rows[i] = static_cast<float>(perRow * (1.0 + 0.1 * (i % 3)));
                cols[i] = static_cast<float>(perRow * (1.1 - 0.1 * (i % 3)));
            }
            poke("big.vam", static_cast<std::size_t>(v->elementPos(v->findser("r"), k)), rows);
            poke("big.vam", static_cast<std::size_t>(v->elementPos(v->findser("c"), k)), cols);
        }
        ASSERT_EQ(runcommand(pmatincmd, text), 0) << output();
        const auto made = readFile("pk.pmx");
        const auto bankBefore = readFile("big.vam");
        PackedPattern pattern;
        {
            std::FILE* f = std::fopen("pk.pmx", "rb");
            ASSERT_TRUE(f && readpackedpattern(f, n, n, periods, pattern));
            std::fclose(f);
        }
        ASSERT_EQ(pattern.header.cells, n * perRow);
        // The same ras on one thread, for the bytes it leaves, then on two and eight.
        workers::setcount(1);
        ASSERT_EQ(pmras(v, v->findser("pk"), "r", "c", 0, 'c', 100), 0) << output();
        const auto oneThread = readFile("pk.pmx");
        ASSERT_NE(oneThread, made);
        for (const int threads : {2, 8}) {
            writeFile("pk.pmx", made);
            workers::setcount(threads);
            ASSERT_EQ(pmras(v, v->findser("pk"), "r", "c", 0, 'c', 100), 0) << output();
            EXPECT_TRUE(readFile("pk.pmx") == oneThread) << threads << " threads and one differ";
        }
        writeFile("pk.pmx", made);

        workers::setcount(4);
        std::vector<std::uint8_t> journal;
        {
            VamChange change(v->journal());
            ASSERT_EQ(pmras(v, v->findser("pk"), "r", "c", 0, 'c', 100), 0) << output();
            fs::create_directory("cut");
            for (const fs::directory_entry& e : fs::directory_iterator("."))
                if (e.is_regular_file()) fs::copy_file(e.path(), "cut" / e.path().filename());
            journal = readFile("big.vam-journal");
            ASSERT_TRUE(change.finish());
        }
        EXPECT_TRUE(readFile("pk.pmx") == oneThread) << "four threads and one differ";
        const VamJournalContents c = journalcontents(journal);
        ASSERT_EQ(c.state, VamJournalContents::State::whole) << c.why;
        std::vector<int> saved(periods, 0);
        for (const VamJournalContents::Saved& s : c.saved) {
            if (c.files[static_cast<std::size_t>(s.number)].name != "pk.pmx") continue;
            ASSERT_LE(static_cast<std::size_t>(s.pos) + s.n, made.size());
            EXPECT_TRUE(std::equal(journal.begin() + s.at, journal.begin() + s.at + static_cast<std::ptrdiff_t>(s.n),
                                   made.begin() + s.pos))
                << "the bytes saved at " << s.pos << " are not those the file held";
            for (int k = 0; k < periods; ++k)
                if (s.pos == pattern.valuesAt(k) && s.n == 4 * static_cast<std::size_t>(pattern.header.cells)) ++saved[k];
        }
        EXPECT_EQ(saved, std::vector<int>(periods, 1)) << "each period saved once, whole";

        clearOutput();
        ASSERT_NE(open("cut/big"), nullptr) << output();
        EXPECT_THAT(output(), ::testing::HasSubstr("was cut short; what it had written is put back."));
        bank.reset();
        EXPECT_TRUE(readFile("cut/pk.pmx") == made) << "the packed file is not put back as it was";
        EXPECT_TRUE(readFile("cut/big.vam") == bankBefore);
        bankSlots[1] = nullptr;
        fs::remove("big.vam");
        fs::remove("pk.pmx");
    }
}

// The whole program with one worker thread and with four, and with the kernels' widths forced,
// from the same files: the same results window, the same boxes (standard error), the same bank
// and the same log.
TEST(PeriodsThroughJex, ThreadsAndLaneWidthsGiveTheSameTextBoxesAndFiles) {
    const std::string jex = jextest::jexbinary();
    if (jex.empty()) GTEST_SKIP() << "no jex beside the tests";
    std::string script =
        "vamcreate b.cfg b\nvam b a\ndvam a\naddprint y\n";
    const char* years[4] = {"1995", "1996", "1997", "1998"};
    for (int k = 0; k < 4; ++k) {
        char lines[400];
        std::snprintf(lines, sizeof lines,
                      "matin m %s 1 3 1 3 0\n0.15 0.25 0.05\n0.2 0.%d5 0.4\n0.3 0.25 0.05\n"
                      "matin q %s 1 3 1 3 0\n%d 1 2\n1 3 0\n2 0 5\n"
                      "matin z %s 1 3 1 3 0\n5 1 2\n%s\n2 0 5\n"
                      "fvread x %s\n1000 %d 1500\nfvread u %s\n1 2 %d\nfvread sp %s\n1 1\n",
                      years[k], k, years[k], 4 + k, years[k], k == 2 ? "0 0 0" : "0 3 1", years[k],
                      2000 + 10 * k, years[k], 3 + k, years[k]);
        script += lines;
    }
    script +=
        "fdates 1995 1998\nlinv m\ncoef -c q x\nrs create key.txt 2\nrs formagg 3 2\n"
        "rs aggvector 3 2 x ag sp\nrs aggmatrix 3 2 3 2 q ao\nvc y = m * u\n"
        "mmult p = m * q 1996\ntype a.ag1 1995 1998\ntype a.ao1.1\ntype a.y2\ntype a.m2.2\nminv z\n";
    const std::string jexcfg =
        "Name of workspace; ws.bnk\nName of workspace index; ws.ind\nName of default bank; \n"
        "Name of default bank index; \nPath to help files; x\nReserved for future use; x\n"
        "Default regression limits; 1990 2000 2009\nDefault base year of workspace file; 1990\n"
        "First month covered; 1\nDefault maximum number of observations per series in workspace; 100\n"
        "Add file to run at startup; \n";
    // One thread and four at each kernel's own width, four threads at the narrowest width and
    // one at eight lanes (JEX_LANES).
    const char* roads[4][2] = {{"1", nullptr}, {"4", nullptr}, {"4", "4"}, {"1", "8"}};
    std::string results[4][4];
    int statuses[4] = {-1, -1, -1, -1};
    for (int road = 0; road < 4; ++road) {
        char pattern[] = "/tmp/jexperiodsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string dir = pattern;
        auto put = [&](const std::string& name, const std::string& text) {
            std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        };
        put("jex.cfg", jexcfg);
        put("b.cfg", "1995 1998\nm 3 3 0 s.txt s.txt\nq 3 3 0 s.txt s.txt\nz 3 3 0 s.txt s.txt\n"
                     "x 3 1 0 s.txt\nu 3 1 0 s.txt\ny 3 1 0 s.txt\nag 2 1 0 t.txt\nsp 2 1 0 t.txt\n"
                     "ao 2 2 0 t.txt t.txt\np 3 3 0 s.txt s.txt\n");
        put("s.txt", "agr\nman\nsrv\n");
        put("t.txt", "goods\nservices\n");
        put("key.txt", "3 2\n1 1\n2 1\n3 2\n");
        put("run.add", script);
        const std::string command = "cd " + dir + " && JEX_HOME=" + dir + " JEX_THREADS=" + roads[road][0] +
                                    (roads[road][1] ? std::string(" JEX_LANES=") + roads[road][1] : std::string()) +
                                    " " + jex + " run.add </dev/null >out.txt 2>err.txt";
        // The script's singular period ends a line in an error, so the program's exit status
        // says so; both roads must end alike (and not by a signal).
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        statuses[road] = WEXITSTATUS(status);
        std::string out = text(banktest::readFile(dir + "/out.txt"));
        for (std::size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "{dir}");
        results[road][0] = out;
        results[road][1] = text(banktest::readFile(dir + "/err.txt"));
        const auto bank = banktest::readFile(dir + "/b.vam");
        results[road][2].assign(bank.begin(), bank.end());
        results[road][3] = std::to_string(bank.size());
        if (!std::getenv("JEX_KEEP_PERIODS")) std::filesystem::remove_all(dir);
    }
    EXPECT_EQ(statuses[0], 1);
    for (int road = 1; road < 4; ++road) {
        SCOPED_TRACE(road);
        EXPECT_EQ(statuses[0], statuses[road]);
        EXPECT_EQ(results[0][0], results[road][0]);
        EXPECT_EQ(results[0][1], results[road][1]);
        EXPECT_TRUE(results[0][2] == results[road][2]) << "the banks differ";
    }
    // The script ran to its end: the box of the zero row, after every period before it.
    EXPECT_THAT(results[0][0], ::testing::HasSubstr("Calculating 1998."));
    EXPECT_THAT(results[0][0], ::testing::HasSubstr("singular matrix in routine ludcmp"));
    EXPECT_THAT(results[0][1], ::testing::HasSubstr("ludcmp"));
}

}  // namespace

}  // namespace periods_test
