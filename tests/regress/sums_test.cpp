// The sums made several at a time against the plain loops they stand for (one running sum
// for pairsums, the even and the odd observations' for deviationsums, eight for the column
// sums): every result the
// same bits, at every vector width the machine has, for lengths around the vector and block
// sizes, sets of columns around the table's widths, values of mixed signs and magnitudes
// (floats from 1e-30 to 1e30 and their negatives, zeros of both signs), and output strides
// wider than the set.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "regress/sums.h"
#include "series/lanes.h"
#include "../series/series_fixture.h"

namespace regresstest {
namespace sums_test {

using seriestest::LaneWidth;

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Floats of many magnitudes: mostly moderate, some tiny or huge, some zeros of either sign.
std::vector<float> column(std::mt19937& g, int n) {
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::uniform_int_distribution<int> kind(0, 19);
    std::vector<float> c(static_cast<std::size_t>(n));
    for (float& x : c) {
        const int k = kind(g);
        x = u(g);
        if (k == 0) x *= 1e-30f;
        if (k == 1) x *= 1e30f;
        if (k == 2) x = 0.0f;
        if (k == 3) x = -0.0f;
    }
    return c;
}

const int lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 1999};
const int setSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 25};

TEST(PairSums, EveryPairIsTheRunningSumOfItsProducts) {
    std::mt19937 g(45);
    std::normal_distribution<double> normal(0.0, 1e3);
    for (int width : {4, 8, 16}) {
        if (width > lanes::machineWidth) continue;
        LaneWidth lanesUsed(width);
        for (int n : lengths)
            for (int size : setSizes) {
                std::vector<std::vector<float>> f;
                std::vector<std::vector<double>> d;
                std::vector<const float*> fp;
                std::vector<const double*> dp;
                for (int c = 0; c < size; ++c) {
                    f.push_back(column(g, n));
                    d.emplace_back();
                    for (int t = 0; t < n; ++t) d.back().push_back(normal(g) * f.back()[t]);
                }
                for (int c = 0; c < size; ++c) {
                    fp.push_back(f[c].data());
                    dp.push_back(d[c].data());
                }
                std::vector<double> means;
                for (int c = 0; c < size; ++c) means.push_back(c % 3 == 0 ? 0.0 : normal(g));
                const int stride = size + 3;
                std::vector<double> fs(static_cast<std::size_t>(size) * stride, -7.0), ds = fs, vs = fs;
                pairsums(fp.data(), size, n, fs.data(), stride);
                pairsums(dp.data(), size, n, ds.data(), stride);
                deviationsums(fp.data(), means.data(), size, n, vs.data(), stride);
                for (int a = 0; a < size; ++a)
                    for (int c = 0; c < stride; ++c) {
                        double sf = 0.0, sd = 0.0, even = 0.0, odd = 0.0;
                        for (int t = 0; t < n && c < size; ++t) {
                            sf += static_cast<double>(f[a][t]) * f[c][t];
                            sd += d[a][t] * d[c][t];
                            const double v = (f[a][t] - means[a]) * (f[c][t] - means[c]);
                            if (t % 2 == 0) even += v;
                            else odd += v;
                        }
                        double sv = (0.0 + even) + odd;
                        // Entries beyond the set stay as they were.
                        if (c >= size) sf = sd = sv = -7.0;
                        const std::size_t at = static_cast<std::size_t>(a) * stride + c;
                        ASSERT_EQ(bits(fs[at]), bits(sf)) << width << " " << n << " " << size << " " << a << " " << c;
                        ASSERT_EQ(bits(ds[at]), bits(sd)) << width << " " << n << " " << size << " " << a << " " << c;
                        ASSERT_EQ(bits(vs[at]), bits(sv)) << width << " " << n << " " << size << " " << a << " " << c;
                    }
            }
    }
}

TEST(ObservationSums, LeveragesAndFittedValuesAreThoseOfOneObservationAtATime) {
    std::mt19937 g(47);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int width : {4, 8, 16}) {
        if (width > lanes::machineWidth) continue;
        LaneWidth lanesUsed(width);
        for (int n : lengths)
            for (int k : {1, 2, 3, 5, 8, 13}) {
                std::vector<std::vector<float>> x;
                std::vector<const float*> xp;
                for (int j = 0; j < k; ++j) x.push_back(column(g, n + 1));
                for (const auto& c : x) xp.push_back(c.data());
                const std::vector<float> y = column(g, n + 1);
                std::vector<float> f(static_cast<std::size_t>(k) * k);
                for (float& v : f) v = static_cast<float>(u(g) * 1e-3);
                std::vector<double> b(static_cast<std::size_t>(k));
                for (double& v : b) v = u(g);
                std::vector<float> bf(static_cast<std::size_t>(k));
                for (float& v : bf) v = static_cast<float>(u(g));
                std::vector<float> lever(static_cast<std::size_t>(n) + 1, 5.0f), fittedf = lever;
                std::vector<double> fitted(static_cast<std::size_t>(n) + 1, 5.0);
                leveragesums(xp.data(), f.data(), k, n, lever.data());
                fittedless(xp.data(), b.data(), k, y.data(), n, fitted.data());
                fittedfloat(xp.data(), bf.data(), k, n, fittedf.data());
                for (int t = 0; t < n; ++t) {
                    double sum = 0.0, fit = 0.0;
                    float fitf = 0.0f;
                    for (int i = 0; i < k; ++i)
                        for (int j = 0; j < k; ++j) sum += x[i][t] * f[i * k + j] * x[j][t];
                    for (int j = 0; j < k; ++j) fit += b[j] * x[j][t];
                    for (int j = 0; j < k; ++j) fitf += bf[j] * x[j][t];
                    ASSERT_EQ(bits(lever[t]), bits(static_cast<float>(sum))) << width << " " << n << " " << k << " " << t;
                    ASSERT_EQ(bits(fitted[t]), bits(fit - y[t])) << width << " " << n << " " << k << " " << t;
                    ASSERT_EQ(bits(fittedf[t]), bits(fitf)) << width << " " << n << " " << k << " " << t;
                }
                // Nothing is written beyond the n observations.
                EXPECT_EQ(lever[n], 5.0f);
                EXPECT_EQ(fitted[n], 5.0);
                EXPECT_EQ(fittedf[n], 5.0f);
            }
    }
}

// Column sums side by side against one column at a time in eight running sums: the same bits,
// the same verdict on missing and non-finite values wherever they stand (in a block of eight
// or in the tail), and the same floating-point flags (inf - inf raises invalid only where
// the column that holds both is summed).
TEST(ColumnSums, EachColumnIsItsOwnEightRunningSums) {
    std::mt19937 g(48);
    // A band of negative floats (larger bit patterns are further from 0).
    const std::uint32_t high = bits(-0.0000009f), span = bits(-0.0000011f) - high;
    const float bad[] = {-0.000001f, std::bit_cast<float>(high), std::bit_cast<float>(high + span), INFINITY,
                         -INFINITY, NAN};
    const float good[] = {std::bit_cast<float>(high - 1), std::bit_cast<float>(high + span + 1), 0.0f, -0.0f};
    for (int width : {4, 8, 16}) {
        if (width > lanes::machineWidth) continue;
        LaneWidth lanesUsed(width);
        for (int n : lengths)
            for (int size : {1, 2, 3, 4, 5, 6, 9}) {
                std::vector<std::vector<float>> f;
                std::vector<const float*> fp;
                for (int c = 0; c < size; ++c) {
                    f.push_back(column(g, n));
                    if (n > 0 && g() % 3 == 0) f.back()[g() % n] = bad[g() % std::size(bad)];
                    if (n > 0 && g() % 3 == 0) f.back()[g() % n] = good[g() % std::size(good)];
                    if (n > 1 && c == 1 && g() % 2 == 0) {
                        f.back()[0] = INFINITY;
                        f.back()[n - 1] = -INFINITY;
                    }
                }
                for (const auto& c : f) fp.push_back(c.data());
                std::vector<double> sums(static_cast<std::size_t>(size) + 1, -7.0);
                std::unique_ptr<bool[]> ok(new bool[size + 1]);
                ok[size] = true;
                std::feclearexcept(FE_ALL_EXCEPT);
                columnsums(fp.data(), size, n, high, span, sums.data(), ok.get());
                const int flags = std::fetestexcept(FE_ALL_EXCEPT);
                std::feclearexcept(FE_ALL_EXCEPT);
                for (int c = 0; c < size; ++c) {
                    double s[8] = {};
                    bool clean = true;
                    for (int t = 0; t < n; ++t) {
                        s[t < n - n % 8 ? t % 8 : 0] += f[c][t];
                        const std::uint32_t b = bits(f[c][t]);
                        if (b - high <= span || !std::isfinite(f[c][t])) clean = false;
                    }
                    const double sum = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
                    ASSERT_EQ(bits(sums[c]), bits(sum)) << width << " " << n << " " << size << " " << c;
                    ASSERT_EQ(ok[c], clean) << width << " " << n << " " << size << " " << c;
                }
                EXPECT_EQ(flags, std::fetestexcept(FE_ALL_EXCEPT)) << width << " " << n << " " << size;
                EXPECT_EQ(sums[size], -7.0);
                EXPECT_TRUE(ok[size]);
            }
    }
}

}  // namespace sums_test
}  // namespace regresstest
