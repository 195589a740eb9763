// Gauss-Jordan elimination without pivoting in floats (core/gauss_jordan.h), in panels and
// register tiles: every version against the elimination written step by step, bit for bit,
// at sizes on both sides of the panels, tiles and vectors, on wide tables, with zero
// multipliers, singular pivots and the floating-point flags.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/gauss_jordan.h"
#include "core/lanewidth.h"

namespace gauss_jordan_test {

namespace {

// The elimination as the definition states it, one pivot step after the other.
int stepbystep(std::vector<float>& t, int n, int cols) {
    auto at = [&](int i, int j) -> float& { return t[static_cast<std::size_t>(i) * cols + j]; };
    for (int k = 0; k < n; ++k) {
        const double p = at(k, k);
        at(k, k) = 1.0f;
        if (std::fabs(p) < 1e-7) return k;
        for (int j = 0; j < cols; ++j) at(k, j) = static_cast<float>(at(k, j) / p);
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            const float f = at(i, k);
            at(i, k) = 0.0f;
            if (f == 0.0f) continue;
            for (int j = 0; j < n; ++j) at(i, j) = at(i, j) - f * at(k, j);
        }
    }
    return -1;
}

// I - A for coefficients A with columns summing to about 0.9 (well conditioned); a share of
// the coefficients 0 (input-output tables are sparse, and a zero multiplier skips its row);
// the columns beyond n any values, and a few -0.
std::vector<float> leontiefinput(int n, int cols, double zeroShare, std::mt19937_64& gen) {
    std::uniform_real_distribution<float> u(0.0f, 1.8f / static_cast<float>(n));
    std::uniform_real_distribution<double> z(0.0, 1.0);
    std::uniform_real_distribution<float> wide(-50.0f, 50.0f);
    std::vector<float> t(static_cast<std::size_t>(n) * cols);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < cols; ++j) {
            float& v = t[static_cast<std::size_t>(i) * cols + j];
            if (j >= n) v = wide(gen);
            else if (z(gen) >= zeroShare) v = (i == j ? 1.0f : 0.0f) - u(gen);
            else v = i == j ? 1.0f : z(gen) < 0.3 ? -0.0f : 0.0f;
        }
    return t;
}

template <class F>
void eachwidth(F f) {
    for (int w : {4, 8, 16}) {
        if (w > lanes::machineWidth) continue;
        SCOPED_TRACE(w);
        const lanes::ForcedWidth forced(w);
        f();
    }
}

int mismatches(const std::vector<float>& a, const std::vector<float>& b) {
    int bad = 0;
    for (std::size_t k = 0; k < a.size(); ++k) bad += std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k]);
    return bad;
}

// Sizes on both sides of the panels (48 steps), of the tiles (6 rows; 2 or 4 vectors of 4, 8
// or 16 floats) and of single vectors; square and wide tables; dense and sparse.
TEST(GaussJordan, EveryVersionGivesTheStepByStepEliminationBitForBit) {
    struct Case {
        int n, cols;
        double zeroShare;
    } cases[] = {{1, 1, 0},     {2, 5, 0},      {5, 5, 0.5},   {6, 6, 0},      {7, 9, 0},       {13, 13, 0.3},
                 {47, 47, 0},   {48, 48, 0},    {49, 52, 0.2}, {64, 64, 0.9},  {97, 97, 0},     {100, 131, 0.6},
                 {143, 143, 0}, {150, 150, 0.95}, {200, 203, 0}};
    std::mt19937_64 gen(1947);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.cols << ", zeros " << c.zeroShare);
        const std::vector<float> input = leontiefinput(c.n, c.cols, c.zeroShare, gen);
        std::vector<float> want = input;
        ASSERT_EQ(stepbystep(want, c.n, c.cols), -1);
        eachwidth([&] {
            std::vector<float> got = input;
            EXPECT_EQ(gaussjordan::invert(got.data(), c.n, c.cols), -1);
            EXPECT_EQ(mismatches(got, want), 0);
        });
    }
}

// A pivot that vanishes in a later panel is found at the same step as step by step would
// find it, in every version: rows s-1 and s of I - A are 0 but for the block
// [[0.5, 0.5], [0.5, 0.5]] on their diagonal, so no earlier step changes them, step s-1
// leaves 0.5 - 0.5 x 1 = 0 on the diagonal of row s.
TEST(GaussJordan, AVanishingPivotStopsAtItsStep) {
    std::mt19937_64 gen(5);
    for (int n : {3, 60, 110}) {
        const int s = n - 1;
        SCOPED_TRACE(n);
        std::vector<float> input = leontiefinput(n, n, 0.0, gen);
        for (int i : {s - 1, s})
            for (int j = 0; j < n; ++j)
                input[static_cast<std::size_t>(i) * n + j] = j == s - 1 || j == s ? 0.5f : 0.0f;
        std::vector<float> want = input;
        ASSERT_EQ(stepbystep(want, n, n), s);
        eachwidth([&] {
            std::vector<float> got = input;
            EXPECT_EQ(gaussjordan::invert(got.data(), n, n), s);
        });
    }
}

// The flags are part of the result: the elimination raises the flags the step-by-step one
// raises, no more and no fewer, and gives the same infinities and NaNs. Two tables: values
// that overflow the float range on the way; and an infinity in the first pivot row, in a
// column that the other rows take in tiles, while their multipliers of that step are all 0:
// a zero multiplier leaves its row alone (0 x inf would make the column NaN and raise the
// invalid flag), and the first row later takes NaNs of its own.
TEST(GaussJordan, FlagsAreTheStepByStepOnes) {
    std::mt19937_64 gen(11);
    const int n = 70;
    std::vector<float> overflow = leontiefinput(n, n, 0.3, gen);
    overflow[static_cast<std::size_t>(3) * n + 50] = 3e38f;
    overflow[static_cast<std::size_t>(50) * n + 3] = -3e38f;
    overflow[static_cast<std::size_t>(60) * n + 61] = 1e30f;
    std::vector<float> infinity = leontiefinput(n, n, 0.3, gen);
    for (int i = 1; i < n; ++i) infinity[static_cast<std::size_t>(i) * n] = 0.0f;
    infinity[60] = std::numeric_limits<float>::infinity();
    for (const std::vector<float>* input : {&overflow, &infinity}) {
        SCOPED_TRACE(input == &overflow ? "overflow" : "infinity");
        const int flags = FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO;
        std::feclearexcept(FE_ALL_EXCEPT);
        std::vector<float> want = *input;
        const int step = stepbystep(want, n, n);
        const int wantFlags = std::fetestexcept(flags);
        EXPECT_NE(wantFlags, 0);
        if (input == &infinity) {
            EXPECT_EQ(step, -1);
        }
        eachwidth([&] {
            std::vector<float> got = *input;
            std::feclearexcept(FE_ALL_EXCEPT);
            EXPECT_EQ(gaussjordan::invert(got.data(), n, n), step);
            EXPECT_EQ(std::fetestexcept(flags), wantFlags);
            if (step < 0) {
                EXPECT_EQ(mismatches(got, want), 0);
            }
        });
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}

}  // namespace

}  // namespace gauss_jordan_test
