// Nearly collinear regressors: the sweep warns once when a pivot falls below 1e-10 of its
// diagonal before the sweep, and keeps its result. Checked on the Filip data of the NIST
// statistical reference data sets (a polynomial of degree ten whose certified values the
// fixture reproduces) and on pairs and triples of regressors whose collinearity is set, with
// each pivot's fraction computed independently by Householder reflections in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "regress/regression.h"
#include "regress_fixture.h"

namespace regresstest {
namespace collinear_test {

using Long = long double;
using LongColumn = std::vector<Long>;

const std::string warning = "Warning:  variables nearly collinear; coefficients may be inaccurate.\n";

// Filip: y and x of the 82 observations, as published.
const std::vector<double> filipY = {
    0.8116, 0.9072, 0.9052, 0.9039, 0.8053, 0.8377, 0.8667, 0.8809, 0.7975, 0.8162, 0.8515,
    0.8766, 0.8885, 0.8859, 0.8959, 0.8913, 0.8959, 0.8971, 0.9021, 0.909, 0.9139, 0.9199,
    0.8692, 0.8872, 0.89, 0.891, 0.8977, 0.9035, 0.9078, 0.7675, 0.7705, 0.7713, 0.7736,
    0.7775, 0.7841, 0.7971, 0.8329, 0.8641, 0.8804, 0.7668, 0.7633, 0.7678, 0.7697, 0.77,
    0.7749, 0.7796, 0.7897, 0.8131, 0.8498, 0.8741, 0.8061, 0.846, 0.8751, 0.8856, 0.8919,
    0.8934, 0.894, 0.8957, 0.9047, 0.9129, 0.9209, 0.9219, 0.7739, 0.7681, 0.7665, 0.7703,
    0.7702, 0.7761, 0.7809, 0.7961, 0.8253, 0.8602, 0.8809, 0.8301, 0.8664, 0.8834, 0.8898,
    0.8964, 0.8963, 0.9074, 0.9119, 0.9228};
const std::vector<double> filipX = {
    -6.860120914, -4.324130045, -4.358625055, -4.358426747, -6.955852379, -6.661145254,
    -6.355462942, -6.118102026, -7.115148017, -6.815308569, -6.519993057, -6.204119983,
    -5.853871964, -6.109523091, -5.79832982, -5.482672118, -5.171791386, -4.851705903,
    -4.517126416, -4.143573228, -3.709075441, -3.499489089, -6.300769497, -5.953504836,
    -5.642065153, -5.031376979, -4.680685696, -4.329846955, -3.928486195, -8.56735134,
    -8.363211311, -8.107682739, -7.823908741, -7.522878745, -7.218819279, -6.920818754,
    -6.628932138, -6.323946875, -5.991399828, -8.781464495, -8.663140179, -8.473531488,
    -8.247337057, -7.971428747, -7.676129393, -7.352812702, -7.072065318, -6.774174009,
    -6.478861916, -6.159517513, -6.835647144, -6.53165267, -6.224098421, -5.910094889,
    -5.598599459, -5.290645224, -4.974284616, -4.64454848, -4.290560426, -3.885055584,
    -3.408378962, -3.13200249, -8.726767166, -8.66695597, -8.511026475, -8.165388579,
    -7.886056648, -7.588043762, -7.283412422, -6.995678626, -6.691862621, -6.392544977,
    -6.067374056, -6.684029655, -6.378719832, -6.065855188, -5.752272167, -5.132414673,
    -4.811352704, -4.098269308, -3.66174277, -3.2644011};
// The certified coefficients of y = b0 + b1 x + ... + b10 x^10, the residual standard
// deviation and R-squared.
const std::vector<double> filipCertified = {
    -1467.48961422980,     -2772.17959193342,     -2316.37108160893,     -1127.97394098372,
    -354.478233703349,     -75.1242017393757,     -10.8753180355343,     -1.06221498588947,
    -0.670191154593408e-01, -0.246781078275479e-02, -0.402962525080404e-04};
const double filipResidualSd = 0.334801051324544e-02;
const double filipRsq = 0.996727416185620;

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Householder reflections of the columns in order: R's diagonal (the norm of each column's
// part not explained by the columns before it), the least-squares coefficients of y on the
// columns and the residual sum of squares.
struct Reflected {
    LongColumn diagonal, b;
    Long ssr = 0;
};

Reflected householder(std::vector<LongColumn> cols, LongColumn y) {
    const std::size_t k = cols.size(), n = y.size();
    Reflected out;
    for (std::size_t c = 0; c < k; ++c) {
        Long norm = 0;
        for (std::size_t i = c; i < n; ++i) norm += cols[c][i] * cols[c][i];
        norm = std::sqrt(norm);
        const Long alpha = cols[c][c] > 0 ? -norm : norm;
        LongColumn v(n, 0);
        for (std::size_t i = c; i < n; ++i) v[i] = cols[c][i];
        v[c] -= alpha;
        Long vv = 0;
        for (std::size_t i = c; i < n; ++i) vv += v[i] * v[i];
        const auto reflect = [&](LongColumn& a) {
            Long s = 0;
            for (std::size_t i = c; i < n; ++i) s += v[i] * a[i];
            for (std::size_t i = c; i < n; ++i) a[i] -= 2 * s / vv * v[i];
        };
        if (vv > 0) {
            for (std::size_t j = c; j < k; ++j) reflect(cols[j]);
            reflect(y);
        }
        out.diagonal.push_back(std::fabs(cols[c][c]));
    }
    out.b.assign(k, 0);
    for (std::size_t c = k; c-- > 0;) {
        Long s = y[c];
        for (std::size_t j = c + 1; j < k; ++j) s -= cols[j][c] * out.b[j];
        out.b[c] = s / cols[c][c];
    }
    for (std::size_t i = k; i < n; ++i) out.ssr += y[i] * y[i];
    return out;
}

// For each regressor in order, its pivot's fraction of its diagonal as the sweep starts:
// the squared norm of its part not explained by the regressors before it (and by the
// intercept, taken out by centring) over its own squared norm.
LongColumn pivotfractions(std::vector<LongColumn> cols, bool intercept) {
    if (intercept)
        for (LongColumn& c : cols) {
            Long mean = 0;
            for (Long v : c) mean += v;
            mean /= static_cast<Long>(c.size());
            for (Long& v : c) v -= mean;
        }
    const Reflected r = householder(cols, LongColumn(cols[0].size(), 0));
    LongColumn fractions;
    for (std::size_t c = 0; c < cols.size(); ++c) {
        Long ss = 0;
        for (Long v : cols[c]) ss += v * v;
        fractions.push_back(r.diagonal[c] * r.diagonal[c] / ss);
    }
    return fractions;
}

Long smallest(const LongColumn& v) {
    Long m = v[0];
    for (Long x : v) m = std::fmin(m, x);
    return m;
}

TEST(FilipData, HouseholderFitReproducesTheCertifiedValues) {
    std::vector<LongColumn> cols(11);
    LongColumn y;
    for (std::size_t t = 0; t < filipX.size(); ++t) {
        Long p = 1;
        for (int j = 0; j <= 10; ++j) {
            cols[j].push_back(p);
            p *= filipX[t];
        }
        y.push_back(filipY[t]);
    }
    const Reflected fit = householder(cols, y);
    for (int j = 0; j <= 10; ++j)
        EXPECT_NEAR(static_cast<double>(fit.b[j] / filipCertified[j]), 1.0, 1e-8) << j;
    Long mean = 0, sst = 0;
    for (Long v : y) mean += v;
    mean /= static_cast<Long>(y.size());
    for (Long v : y) sst += (v - mean) * (v - mean);
    EXPECT_NEAR(static_cast<double>(std::sqrt(fit.ssr / (82 - 11))), filipResidualSd, 1e-14);
    EXPECT_NEAR(static_cast<double>(1 - fit.ssr / sst), filipRsq, 1e-12);
}

class Collinear : public RegressFixture {};

// The columns a user makes with f x1 = x, f x2 = x1*x, ... (each product rounded to float).
TEST_F(Collinear, FilipPolynomialWarnsOnceAndKeepsTheSweepsResult) {
    widen(1959, 100);
    std::vector<float> y, x;
    for (std::size_t t = 0; t < filipX.size(); ++t) {
        y.push_back(static_cast<float>(filipY[t]));
        x.push_back(static_cast<float>(filipX[t]));
    }
    std::vector<std::vector<float>> powers = {x};
    for (int j = 2; j <= 10; ++j) {
        std::vector<float> p;
        for (std::size_t t = 0; t < x.size(); ++t) p.push_back(powers.back()[t] * x[t]);
        powers.push_back(p);
    }
    store("y", y);
    std::string equation = "y = ";
    for (int j = 1; j <= 10; ++j) {
        const std::string name = "x" + std::to_string(j);
        store(name.c_str(), powers[j - 1]);
        equation += (j > 1 ? ", " : "") + name;
    }
    limits(1959, 2040, 2040);
    ASSERT_EQ(r(equation), 0);
    const std::string text = output();
    EXPECT_EQ(occurrences(text, warning), 1) << text;
    EXPECT_LT(text.find(warning), text.find("SEE   =")) << text;
    EXPECT_NE(text.find(" 11 x10 "), std::string::npos) << text;

    // The pivots that fall below the bound, and the least-squares fit of these columns.
    std::vector<LongColumn> cols;
    for (const auto& p : powers) cols.emplace_back(p.begin(), p.end());
    EXPECT_LT(smallest(pivotfractions(cols, true)), 1e-10L);
    cols.insert(cols.begin(), LongColumn(x.size(), 1));
    const LongColumn ly(y.begin(), y.end());
    const Reflected fit = householder(cols, ly);
    Long mean = 0, sst = 0;
    for (Long v : ly) mean += v;
    mean /= static_cast<Long>(ly.size());
    for (Long v : ly) sst += (v - mean) * (v - mean);
    const double lsRsq = static_cast<double>(1 - fit.ssr / sst);
    EXPECT_NEAR(lsRsq, 0.99577, 1e-5);
    // The sweep's result is kept: reported, and no better than least squares.
    EXPECT_LE(stat("rsq"), lsRsq + 1e-6);
    EXPECT_EQ(stat("ncoef"), 11.0);
    EXPECT_EQ(series("rcoef", 100)[0], 11.0f);
}

// x3 = x1 + d z (two regressors) or x1 + 2 x2 + d w (three), with and without an intercept:
// the warning exactly when the last pivot's fraction is below 1e-10.
TEST_F(Collinear, WarningOnlyBelowTheBound) {
    struct Case {
        bool triple;
        double d;
        bool intercept;
    };
    const Case cases[] = {
        {false, 1e-5, true}, {false, 1e-3, true},  {true, 3e-5, true},
        {true, 1e-3, true},  {true, 1e-4, false},  {true, 1e-2, false},
    };
    std::vector<float> w;
    for (int t = 0; t < 12; ++t) w.push_back(static_cast<float>((t * 7) % 10) / 10.0f);
    int warned = 0;
    for (const Case& c : cases) {
        std::vector<float> x3;
        for (int t = 0; t < 12; ++t)
            x3.push_back(c.triple ? static_cast<float>(x1Data[t] + 2.0 * x2Data[t] + c.d * w[t])
                                  : static_cast<float>(x1Data[t] + c.d * x2Data[t]));
        store("x3", x3);
        std::vector<LongColumn> cols = {LongColumn(x1Data.begin(), x1Data.begin() + 10)};
        if (c.triple) cols.emplace_back(x2Data.begin(), x2Data.begin() + 10);
        cols.emplace_back(x3.begin(), x3.begin() + 10);
        const Long fraction = smallest(pivotfractions(cols, c.intercept));
        // Each case lies well to one side of the bound.
        ASSERT_TRUE(fraction < 1e-11L || fraction > 1e-9L) << c.d;
        const std::string equation = std::string("y = ") + (c.intercept ? "" : "! ") + "x1, " +
                                     (c.triple ? "x2, " : "") + "x3";
        ASSERT_EQ(r(equation), 0) << equation;
        const std::string text = output();
        EXPECT_EQ(occurrences(text, warning), fraction < 1e-10L ? 1 : 0) << equation << " d " << c.d;
        warned += fraction < 1e-10L;
    }
    EXPECT_EQ(warned, 3);
    // An ordinary regression says nothing new.
    ASSERT_EQ(r("y = x1, x2"), 0);
    EXPECT_EQ(output().find("Warning"), std::string::npos);
}

}  // namespace collinear_test
}  // namespace regresstest
