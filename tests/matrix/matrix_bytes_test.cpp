// The bytes the dense matrix commands (mmult, madd, mtrans, minv, linv) leave in a bank, on
// fixed data large enough to take every road of their kernels: products whose sums run past
// one chunk of terms, tiles cut at the edges, a result larger than the product, a result that
// is one of its own operands, an operand in another bank, an operand holding an infinity, and
// inverses of several strips. Each case starts from the same bank; every cell the command
// computes must be, bit for bit, the float its definition gives, computed here (a product's
// double sum in the order of its terms, the inverse of Matrix<double>::invert on the widened
// table, the float sum of madd), and every other byte of the file must be as it was.
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "banks/slots.h"
#include "matrix/arith.h"
#include "core/matrix.h"
#include "matrix/inverse.h"
#include "tests/vam/vam_fixture.h"

namespace matrix_bytes_test {

namespace {

using namespace vamtest;

// Two periods of: a (45 x 1100) * b (1100 x 53) into r (47 x 55, larger than the product);
// c (1100 x 45) for the transposed product; bn, b with an infinity; s, s2 (50 x 60) and t
// (50 x 60), u (60 x 50) for the cell-by-cell commands and the transpose; q (70 x 70) and
// w (70 x 75, its leading block inverted) for minv, l (70 x 70) for linv, sq (60 x 60) for a
// product into one of its operands; g (600 x 600) for a store of more than a piece.
const char* bigConfig =
    "1995 1996\n"
    "a 45 1100 0 s.txt s.txt\nb 1100 53 0 s.txt s.txt\nr 47 55 0 s.txt s.txt\n"
    "c 1100 45 0 s.txt s.txt\nbn 1100 53 0 s.txt s.txt\n"
    "s 50 60 0 s.txt s.txt\ns2 50 60 0 s.txt s.txt\nt 50 60 0 s.txt s.txt\nu 60 50 0 s.txt s.txt\n"
    "q 70 70 0 s.txt s.txt\nw 70 75 0 s.txt s.txt\nl 70 70 0 s.txt s.txt\nsq 60 60 0 s.txt s.txt\n"
    "g 600 600 0 s.txt s.txt\n";
const char* otherConfig = "1995 1996\na 45 1100 0 s.txt s.txt\n";

// A fixed sequence of floats in [lo, hi).
struct Numbers {
    std::uint64_t state;
    float next(float lo, float hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        return static_cast<float>(lo + (hi - lo) * u);
    }
};

class MatrixBytes : public VamTest {
protected:
    void SetUp() override {
        VamTest::SetUp();
        std::string titles;
        for (int k = 1; k <= 1100; ++k) titles += "x" + std::to_string(k) + "\n";
        writeText("s.txt", titles);
        create(bigConfig, "big", "big.cfg");
        create(otherConfig, "other", "other.cfg");
        Numbers n{2024};
        for (int k = 0; k < 2; ++k) {
            for (const char* name : {"a", "b", "c", "s", "s2", "t", "u", "r", "sq", "g"})
                fill("big", name, k, [&](int, int) { return n.next(-1, 1); });
            fill("other", "a", k, [&](int, int) { return n.next(0, 2); });
            // q with a strong diagonal, w without (its rows exchanged), I - l without pivoting.
            fill("big", "q", k, [&](int i, int j) { return n.next(-1, 1) + (i == j ? 8.0f : 0.0f); });
            fill("big", "w", k, [&](int, int) { return n.next(-1, 1); });
            fill("big", "l", k, [&](int, int) { return n.next(0, 1.8f / 70); });
            fill("big", "bn", k, [&](int i, int j) {
                const float v = n.next(-1, 1);
                return i == 700 && j == 9 ? std::numeric_limits<float>::infinity() : v;
            });
        }
        made = readFile("big.vam");
        madeOther = readFile("other.vam");
    }
    void TearDown() override {
        bankSlots[2] = nullptr;
        other.reset();
        VamTest::TearDown();
    }
    template <class F>
    void fill(const char* stem, const char* name, int k, F value) {
        VamFile probe(stem);
        const int e = probe.findser(name);
        std::vector<float> v;
        for (int i = 0; i < probe.rowsOf(e); ++i)
            for (int j = 0; j < probe.columnsOf(e); ++j) v.push_back(value(i, j));
        const auto pos = static_cast<std::size_t>(probe.elementPos(e, k));
        probe.releaseLoaded();
        poke(std::string(stem) + ".vam", pos, v);
    }
    // Both banks as made, the big one the default and in slot b, the other in slot c.
    void fresh() {
        bankSlots[2] = nullptr;
        other.reset();
        bank.reset();
        writeFile("big.vam", made);
        writeFile("other.vam", madeOther);
        ASSERT_TRUE(open("big"));
        other.reset(new VamFile("other"));
        ASSERT_TRUE(other->isOpen());
        bankSlots[2] = other.get();
        fdate1 = 1995;
        fdate2 = 1996;
    }
    // The element's values of period k as the file holds them now, or as the bank was made.
    std::vector<float> values(const char* name, int k, bool asMade = false) {
        const auto data = asMade ? made : readFile("big.vam");
        const int e = bank->findser(name);
        const auto pos = static_cast<std::size_t>(bank->elementPos(e, k));
        std::vector<float> v(static_cast<std::size_t>(bank->rowsOf(e)) * bank->columnsOf(e));
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = f32at(data, pos + 4 * i);
        return v;
    }
    std::unique_ptr<VamFile> other;
    std::vector<std::uint8_t> made, madeOther;
};

// A table of rows x cols floats.
struct Table {
    int rows, cols;
    std::vector<float> v;
    float at(int i, int j) const { return v[static_cast<std::size_t>(i) * cols + j]; }
};

// What one command must leave: the element it writes and, for each period it computes (0 or
// 1), the block and the values the definition gives from the bank as made.
struct Case {
    CommandStatus (*handler)(DataBank*, std::FILE*);
    const char* line;
    const char* result;
    std::vector<int> periods;
    std::function<Table(const std::function<Table(const char*)>& made)> expect;
};

// A . B or A' . B with each cell's sum in double in the order of the terms.
Table product(const Table& a, bool transposed, const Table& b) {
    const int m = transposed ? a.cols : a.rows, K = transposed ? a.rows : a.cols;
    Table c{m, b.cols, std::vector<float>(static_cast<std::size_t>(m) * b.cols)};
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < b.cols; ++j) {
            double sum = 0;
            for (int k = 0; k < K; ++k)
                sum += static_cast<double>(transposed ? a.at(k, i) : a.at(i, k)) * static_cast<double>(b.at(k, j));
            c.v[static_cast<std::size_t>(i) * b.cols + j] = static_cast<float>(sum);
        }
    return c;
}

Table filled(int rows, int cols, float x) { return {rows, cols, std::vector<float>(static_cast<std::size_t>(rows) * cols, x)}; }

Table cellwise(const Table& a, const Table& b, float (*op)(float, float)) {
    Table c = a;
    for (std::size_t k = 0; k < c.v.size(); ++k) c.v[k] = op(a.v[k], b.v[k]);
    return c;
}

// The leading n x n block's inverse as minv's Matrix<double>::invert gives it, as floats.
Table inverse(const Table& a) {
    const int n = std::min(a.rows, a.cols);
    Matrix<double> w(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) w(i + 1, j + 1) = a.at(i, j);
    bool singular = false;
    w.invert(&singular);
    Table out{n, n, {}};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out.v.push_back(static_cast<float>(w(i + 1, j + 1)));
    return out;
}

TEST_F(MatrixBytes, EveryCommandLeavesItsDefinitionsBytesAndNothingElse) {
    using Made = std::function<Table(const char*)>;
    const Case cases[] = {
        {mmultcmd, "r = a * b 1995", "r", {0}, [](const Made& t) { return product(t("a"), false, t("b")); }},
        {mmultcmd, "r = a * b", "r", {0, 1}, [](const Made& t) { return product(t("a"), false, t("b")); }},
        {mmultcmd, "r = c ' b", "r", {0, 1}, [](const Made& t) { return product(t("c"), true, t("b")); }},
        {mmultcmd, "r = c.a * b 1996", "r", {1}, [](const Made& t) { return product(t("c.a"), false, t("b")); }},
        {mmultcmd, "r = a * bn 1995", "r", {0}, [](const Made& t) { return product(t("a"), false, t("bn")); }},
        {mmultcmd, "sq = sq * sq", "sq", {0, 1}, [](const Made& t) { return product(t("sq"), false, t("sq")); }},
        {mmultcmd, "sq = sq ' sq 1995", "sq", {0}, [](const Made& t) { return product(t("sq"), true, t("sq")); }},
        {mmultcmd, "r = 2 * b 1995", "r", {0}, [](const Made& t) { return product(filled(47, 1100, 2), false, t("b")); }},
        {mmultcmd, "r = a * 0.5 1996", "r", {1}, [](const Made& t) { return product(t("a"), false, filled(1100, 55, 0.5f)); }},
        {mmultcmd, "t = s & s2", "t", {0, 1},
         [](const Made& t) { return cellwise(t("s"), t("s2"), [](float x, float y) { return x * y; }); }},
        {mmultcmd, "t = s / s2 1995", "t", {0},
         [](const Made& t) {
             return cellwise(t("s"), t("s2"), [](float x, float y) { return std::fabs(y) > 1e-7f ? x / y : x; });
         }},
        {mmultcmd, "t = s < s2 1995", "t", {0},
         [](const Made& t) { return cellwise(t("s"), t("s2"), [](float x, float y) { return x < y ? x : y; }); }},
        {mmultcmd, "t = s > 0.25 1996", "t", {1},
         [](const Made& t) {
             return cellwise(t("s"), filled(50, 60, 0.25f), [](float x, float y) { return x > y ? x : y; });
         }},
        {maddcmd, "t = s + s2", "t", {0, 1},
         [](const Made& t) { return cellwise(t("s"), t("s2"), [](float x, float y) { return x + y; }); }},
        {maddcmd, "s = s - s2 1996", "s", {1},
         [](const Made& t) { return cellwise(t("s"), t("s2"), [](float x, float y) { return x - y; }); }},
        {mtranscmd, "u s", "u", {0, 1},
         [](const Made& t) {
             const Table s = t("s");
             Table u{s.cols, s.rows, {}};
             for (int i = 0; i < s.cols; ++i)
                 for (int j = 0; j < s.rows; ++j) u.v.push_back(s.at(j, i));
             return u;
         }},
        {minvcmd, "q", "q", {0, 1}, [](const Made& t) { return inverse(t("q")); }},
        {minvcmd, "w 1996", "w", {1}, [](const Made& t) { return inverse(t("w")); }},
        {linvcmd, "l", "l", {0, 1},
         [](const Made& t) {
             Table l = t("l");
             EXPECT_LT(leontief(l.v.data(), l.rows, l.cols), 0);
             return l;
         }},
    };
    for (const Case& c : cases) {
        fresh();
        SCOPED_TRACE(c.line);
        ASSERT_EQ(typed([&](std::FILE* in) { return c.handler(bank.get(), in); }, c.line), 0);
        auto after = readFile("big.vam");
        const int e = bank->findser(c.result);
        const int C = bank->columnsOf(e);
        for (int k : c.periods) {
            // The terms as the bank was made, of the period computed (c.a: the other bank's).
            const Table want = c.expect([&](const char* name) {
                if (name[0] == 'c' && name[1] == '.') {
                    const auto data = madeOther;
                    const int i = other->findser(name + 2);
                    const auto pos = static_cast<std::size_t>(other->elementPos(i, k));
                    Table t{other->rowsOf(i), other->columnsOf(i), {}};
                    for (int n = 0; n < t.rows * t.cols; ++n) t.v.push_back(f32at(data, pos + 4 * static_cast<std::size_t>(n)));
                    return t;
                }
                const int i = bank->findser(name);
                return Table{bank->rowsOf(i), bank->columnsOf(i), values(name, k, true)};
            });
            const auto pos = static_cast<std::size_t>(bank->elementPos(e, k));
            for (int i = 0; i < want.rows; ++i)
                for (int j = 0; j < want.cols; ++j) {
                    const std::size_t at = pos + 4 * (static_cast<std::size_t>(i) * C + j);
                    const float got = f32at(after, at), expected = want.at(i, j);
                    ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << "period " << k << ", cell " << i + 1 << "." << j + 1
                                                                  << ": " << got << " against " << expected;
                    // Written as made, so that what is left is compared with the bank as made.
                    for (int b = 0; b < 4; ++b) after[at + b] = made[at + b];
                }
        }
        EXPECT_TRUE(after == made) << "bytes outside the computed cells changed";
    }
}

// A store of more than a piece (1.44 MB) is saved, read and written a piece at a time: a copy
// of the folder taken while the command's change is open (as a killed program leaves it) holds
// a journal whose records are the bytes the file held, and its opening puts every one back.
TEST_F(MatrixBytes, ALargeStoreCutShortIsPutBackWhole) {
    namespace fs = std::filesystem;
    fresh();
    std::vector<std::uint8_t> journal;
    {
        VamChange change(bank->journal());
        ASSERT_EQ(typed([&](std::FILE* in) { return mmultcmd(bank.get(), in); }, "g = g * g 1995"), 0) << output();
        fs::create_directory("cut");
        for (const char* name : {"big.vam", "big.vam-journal", "s.txt"}) fs::copy_file(name, fs::path("cut") / name);
        journal = readFile("big.vam-journal");
        ASSERT_TRUE(change.finish());
    }
    EXPECT_FALSE(readFile("big.vam") == made);
    const VamJournalContents c = journalcontents(journal);
    ASSERT_EQ(c.state, VamJournalContents::State::whole) << c.why;
    ASSERT_GT(c.saved.size(), 1u) << "saved in pieces";
    std::size_t covered = 0;
    for (const VamJournalContents::Saved& s : c.saved) {
        EXPECT_TRUE(std::equal(journal.begin() + s.at, journal.begin() + s.at + static_cast<std::ptrdiff_t>(s.n),
                               made.begin() + s.pos))
            << "the bytes saved at " << s.pos << " are not those the file held";
        covered += s.n;
    }
    EXPECT_LE(covered, 600u * 600 * 4);
    bank.reset();
    bankSlots[2] = nullptr;
    other.reset();
    clearOutput();
    {
        VamFile copy("cut/big");
        ASSERT_TRUE(copy.isOpen()) << output();
    }
    EXPECT_THAT(output(), ::testing::HasSubstr("was cut short; what it had written is put back."));
    EXPECT_TRUE(readFile("cut/big.vam") == made);
}

}  // namespace

}  // namespace matrix_bytes_test
