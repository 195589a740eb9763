// Regression under hard constraints against independent least squares on the float-rounded
// data: an active constraint is substituted into the equation by hand, an inactive one
// leaves the plain fit (negative coefficients included: the coefficients are free).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "regress/regress_state.h"
#include "regress_fixture.h"


namespace regresstest {
namespace qp_test {

class HardConstraints : public RegressFixture {
protected:
    void qpcon(const std::string& line) { ASSERT_EQ(run(qpconcmd, line), 0) << line << output(); }
};

TEST_F(HardConstraints, AnActiveBoundDropsTheRegressor) {
    qpcon("0 < a3");
    ASSERT_EQ(r("y = x1, x2"), 0) << output();
    std::vector<Column> X, X2;
    Column y;
    exampledata(X, y);
    for (const Column& row : X) X2.push_back({row[0], row[1]});
    const std::vector<double> b = leastsquares(X2, y);
    EXPECT_TRUE(closeto(beta(1), b[0]));
    EXPECT_TRUE(closeto(beta(2), b[1]));
    EXPECT_NEAR(beta(3), 0.0, 1e-6);
    EXPECT_NEAR(b[0], -3.13893, 1e-5);
    EXPECT_NEAR(b[1], 1.91438, 1e-5);
    EXPECT_EQ(stat("mexval2"), 0.0);
    EXPECT_EQ(hardConstraints.count, 0);
}

TEST_F(HardConstraints, AnEqualityIsSubstituted) {
    qpcon("1 = a2 + a3");
    ASSERT_EQ(r("y = x1, x2"), 0) << output();
    // y - x2 = a1 + a2 (x1 - x2)
    std::vector<Column> X, Xs;
    Column y, ys;
    exampledata(X, y);
    for (std::size_t t = 0; t < X.size(); ++t) {
        Xs.push_back({1.0, X[t][1] - X[t][2]});
        ys.push_back(y[t] - X[t][2]);
    }
    const std::vector<double> b = leastsquares(Xs, ys);
    EXPECT_TRUE(closeto(beta(1), b[0]));
    EXPECT_TRUE(closeto(beta(2), b[1]));
    EXPECT_TRUE(closeto(beta(3), 1.0 - b[1]));
    EXPECT_NEAR(b[0], 1.86050, 1e-5);
    EXPECT_NEAR(1.0 - b[1], -0.79812, 1e-5);
    double ssr = 0.0;
    for (std::size_t t = 0; t < X.size(); ++t) {
        const double d = y[t] - b[0] - b[1] * X[t][1] - (1.0 - b[1]) * X[t][2];
        ssr += d * d;
    }
    EXPECT_NEAR(ssr, 9.0561, 1e-4);
    EXPECT_TRUE(closeto(regressionResults.at("see") * regressionResults.at("see") * 10, ssr, 1e-4));
}

TEST_F(HardConstraints, AnInactiveBoundLeavesTheFreeFitWithItsNegativeCoefficient) {
    qpcon("5 > a2");
    ASSERT_EQ(r("y = x1, x2"), 0) << output();
    std::vector<Column> X;
    Column y;
    exampledata(X, y);
    const std::vector<double> b = leastsquares(X, y);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(closeto(beta(i + 1), b[i])) << i;
    EXPECT_LT(beta(3), 0.0);
}

TEST_F(HardConstraints, ASoftConstraintActsThroughTheObjective) {
    ASSERT_EQ(run(concmd, "100 1 = a2 + a3"), 0) << output();
    qpcon("0 < a3");
    ASSERT_EQ(r("y = x1, x2"), 0) << output();
    std::vector<Column> X, X2;
    Column y;
    exampledata(X, y);
    for (const Column& row : X) X2.push_back({row[0], row[1]});
    const double s = std::sqrt(static_cast<double>(10.0f * 100.0f));
    X2.push_back({0.0, s});
    y.push_back(s);
    const std::vector<double> b = leastsquares(X2, y);
    EXPECT_TRUE(closeto(beta(1), b[0]));
    EXPECT_TRUE(closeto(beta(2), b[1]));
    EXPECT_NEAR(beta(3), 0.0, 1e-6);
    EXPECT_NEAR(b[0], 9.63710, 1e-5);
    EXPECT_NEAR(b[1], 1.23117, 1e-5);
}

TEST_F(HardConstraints, ASingleFreeCoefficientIsSolved) {
    // y = a1 x1 alone gives about 1.8: the bound a1 < 1.5 holds it at 1.5.
    qpcon("1.5 > a1");
    ASSERT_EQ(r("y = ! x1"), 0) << output();
    EXPECT_NEAR(beta(1), 1.5, 1e-6);
    std::vector<Column> X;
    Column y;
    exampledata(X, y);
    std::vector<Column> X1;
    for (const Column& row : X) X1.push_back({row[1]});
    EXPECT_GT(leastsquares(X1, y)[0], 1.5);
}

// The t-values under hard constraints: each coefficient over the root of s2 times its diagonal
// entry of the inverse of the regressors' moment matrix (X'X, intercept included), s2 the
// constrained fit's residual sum of squares over the degrees of freedom. An inactive bound
// gives the free fit's t-values; an active one the constrained coefficients over the same
// inverse; the same without an intercept.
class HardConstraintTValues : public HardConstraints {
protected:
    void SetUp() override {
        HardConstraints::SetUp();
        showT = 1;
    }
    void TearDown() override {
        showT = 0;
        HardConstraints::TearDown();
    }
    // The t-value column of the printed report, in coefficient order.
    static std::vector<double> tvalues(const std::string& report, int k) {
        std::vector<double> t;
        std::istringstream lines(report);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            if (w.size() < 7 || w[0] != std::to_string(t.size() + 1)) continue;
            // The first row has no Beta and no F-Stat: its t-value ends the line.
            t.push_back(std::stod(t.empty() ? w.back() : w[w.size() - 2]));
            if (static_cast<int>(t.size()) == k) break;
        }
        return t;
    }
    // The expected t-values of coefficients b on the rows X (y the dependent).
    static std::vector<double> expected(const std::vector<Column>& X, const Column& y,
                                        const std::vector<double>& b) {
        const std::vector<Column> inv = inversemoments(X);
        double ssr = 0.0;
        for (std::size_t t = 0; t < X.size(); ++t) {
            double e = y[t];
            for (std::size_t i = 0; i < b.size(); ++i) e -= b[i] * X[t][i];
            ssr += e * e;
        }
        const double s2 = ssr / static_cast<double>(X.size() - b.size());
        std::vector<double> tv;
        for (std::size_t i = 0; i < b.size(); ++i) tv.push_back(b[i] / std::sqrt(s2 * inv[i][i]));
        return tv;
    }
    void check(const std::string& equation, const std::vector<Column>& X, const Column& y,
               const std::vector<double>& b) {
        output();
        ASSERT_EQ(r(equation), 0) << output();
        const std::string report = output();
        const std::vector<double> printed = tvalues(report, static_cast<int>(b.size()));
        const std::vector<double> want = expected(X, y, b);
        ASSERT_EQ(printed.size(), want.size()) << report;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(printed[i], want[i], 0.0015) << equation << " coefficient " << i + 1 << "\n" << report;
    }
};

TEST_F(HardConstraintTValues, AnInactiveOrActiveBoundUsesTheInverseOfTheRegressorsMoments) {
    std::vector<Column> X;
    Column y;
    exampledata(X, y);

    // Inactive: the free fit, and its t-values.
    const std::vector<double> free = leastsquares(X, y);
    qpcon("5 > a2");
    check("y = x1, x2", X, y, free);

    // Active: a3 held at 0, the others refitted; the inverse is still that of all three.
    std::vector<Column> X2;
    for (const Column& row : X) X2.push_back({row[0], row[1]});
    const std::vector<double> b2 = leastsquares(X2, y);
    qpcon("0 < a3");
    check("y = x1, x2", X, y, {b2[0], b2[1], 0.0});

    // Without an intercept: the plain sums of products, a2 held at 0.
    std::vector<Column> Xn, Xn1;
    for (const Column& row : X) {
        Xn.push_back({row[1], row[2]});
        Xn1.push_back({row[1]});
    }
    const std::vector<double> bn = leastsquares(Xn, y);
    ASSERT_LT(bn[1], 0.0);
    qpcon("0 < a2");
    check("y = ! x1, x2", Xn, y, {leastsquares(Xn1, y)[0], 0.0});
}

TEST_F(HardConstraints, ContradictoryEqualitiesEndWithAStatusAndNoReport) {
    qpcon("1 = a2");
    qpcon("2 = a2");
    output();
    EXPECT_EQ(r("y = x1, x2"), -1);
    const std::string text = output();
    EXPECT_NE(text.find("after qprog.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("SEE"), std::string::npos) << text;
    EXPECT_TRUE(regressionResults.empty());
    EXPECT_EQ(hardConstraints.count, 0);
}

}  // namespace
}  // namespace regresstest

