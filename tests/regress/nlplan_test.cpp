// The evaluations of nl and nlp replayed from a plan against the same evaluations made from
// the equation's text, bit for bit: for a table of equations (every operator, subscript and
// @function an equation may use) at trial points chosen to reach the rules' edges (missing
// parameters, divisors near zero, overflow, underflow), the objective, the dependent and fitted
// series (whole, once completed), the floating-point flags, the printed messages and the state
// an evaluation leaves. The equations the plan cannot follow must be made from the text every
// time. Then whole nl and nlp commands with and without plans.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "banks/jexbank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/random.h"
#include "interp/percent_functions.h"
#include "regress/nlcommon.h"
#include "regress/nonlinear.h"
#include "regress/regress_state.h"
#include "regress_fixture.h"
#include "series/exprplan.h"
#include "series/lanes.h"
#include "series/series_state.h"

namespace regresstest {
namespace nlplan_test {

using seriestest::LaneWidth;
using seriestest::M;

constexpr int workLength = 2001;

// What one evaluation gives and leaves behind.
struct Outcome {
    double value = 0.0;
    bool error = false;
    std::vector<float> depvar, predic;
    int flags = 0;
    std::string printed;
    int frequency = 0;
    DataBank* supplier = nullptr;
    int workspaceFrequency = 0;
};

std::uint32_t bitsof(float v) { return std::bit_cast<std::uint32_t>(v); }

// Bit for bit, the missing band and NaNs included.
void expectsame(const Outcome& plan, const Outcome& text, const std::string& what) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(plan.value), std::bit_cast<std::uint64_t>(text.value))
        << what << ": " << plan.value << " against " << text.value;
    EXPECT_EQ(plan.error, text.error) << what;
    for (int i = 0; i < workLength; ++i) {
        ASSERT_EQ(bitsof(plan.predic[i]), bitsof(text.predic[i]))
            << what << ": predic at " << i << ": " << plan.predic[i] << " against " << text.predic[i];
        ASSERT_EQ(bitsof(plan.depvar[i]), bitsof(text.depvar[i])) << what << ": depvar at " << i;
    }
    EXPECT_EQ(plan.flags, text.flags) << what;
    EXPECT_EQ(plan.printed, text.printed) << what;
    EXPECT_EQ(plan.frequency, text.frequency) << what;
    EXPECT_EQ(plan.supplier, text.supplier) << what;
    EXPECT_EQ(plan.workspaceFrequency, text.workspaceFrequency) << what;
}

class NlPlan : public RegressFixture {
protected:
    void SetUp() override {
        RegressFixture::SetUp();
        // x1, x2, y (12 years from 1990) from the fixture; the fit 1992 to 2001 leaves two
        // years with values before it and eight without after it.
        store("g", {3.5f, M, 2.0f, 4.25f, M, 1.5f, 0.0f, -2.0f, 6.0f, M, 2.5f, 8.0f, 1.0f});
        store("z", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        // Ordinary in the fit range; before it a value whose products overflow at trial
        // points that overflow nothing in the range, after it a tiny one whose products
        // underflow.
        store("edge", {1e30f, 2.0f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1e-30f, 1e-30f});
        // An infinity in the fit range (1992): the sine takes it in long double, which raises
        // invalid in the x87 status alone.
        store("inf", {1, 1, std::numeric_limits<float>::infinity(), 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        store("k", std::vector<float>(obs, 1.0f));
        store("pk", std::vector<float>(obs, 1.0f));
        store("o11", x1Data);
        store("o12", x2Data);
        store("o13", yData);
        for (const char* name : {"q1", "q2", "p1", "p2", "v1", "v2"}) {
            std::vector<float> v;
            for (int i = 0; i < obs; ++i) v.push_back(1.0f + 0.1f * static_cast<float>(i) + (name[0] == 'p' ? 0.5f : 0.0f));
            store(name, v);
        }
        store("xq", {1, 2, 3, 4, 5, 6, 7, 8}, 4);
        store("xs", {1, 2, 3, 4}, 2);
        store("xm", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12);
        store("a4", {1, 2, 3, 4, 5});
        limits(1992, 2001, 2001);
        nlPlanning = true;
    }
    void TearDown() override {
        nlPlanning = true;
        std::feclearexcept(FE_ALL_EXCEPT);
        RegressFixture::TearDown();
    }

    // One evaluation from a known state: the flags `before`, arrays filled with a pattern
    // (so that what an evaluation leaves alone is compared too), the frequencies and the
    // last supplier set.
    Outcome evaluate(const std::string& text, const std::vector<float>& params, int before, bool complete) {
        Outcome o;
        o.depvar.assign(workLength, 7.25f);
        o.predic.assign(workLength, -3.5f);
        output();
        nlEvaluationError = false;
        currentFrequency = 3;
        setLastSupplier(nullptr);
        workspaceBank->setFreq(2);
        std::feclearexcept(FE_ALL_EXCEPT);
        if (before) std::feraiseexcept(before);
        o.value = nlevaluate(text, params.data(), static_cast<int>(params.size()), o.depvar.data(), o.predic.data());
        o.flags = std::fetestexcept(FE_ALL_EXCEPT);
        o.error = nlEvaluationError;
        o.frequency = currentFrequency;
        o.supplier = lastSupplierBank;
        o.workspaceFrequency = workspaceBank->freq();
        if (complete) nlcomplete(o.depvar.data(), o.predic.data());
        std::feclearexcept(FE_ALL_EXCEPT);
        o.printed = output();
        return o;
    }

    // Every point from the text, then every point in one plan's scope (the first records
    // it); each evaluation of the scope against the text's. Returns the replays made.
    int compare(const std::string& text, const std::vector<std::vector<float>>& points, int before) {
        std::vector<Outcome> fromText;
        for (const auto& p : points) fromText.push_back(evaluate(text, p, before, false));
        NlPlanScope scope(text, static_cast<int>(points[0].size()));
        for (std::size_t k = 0; k < points.size(); ++k) {
            const Outcome o = evaluate(text, points[k], before, true);
            expectsame(o, fromText[k], text + " at point " + std::to_string(k));
        }
        return nlreplays();
    }
};

// Trial points of two parameters: ordinary, negative, zero, a parameter that is the missing
// value, products that overflow the floats and quotients that underflow them.
const std::vector<std::vector<float>> points = {
    {0.5f, 1.25f}, {2.0f, -0.75f}, {-3.0f, 0.001f}, {0.0f, 0.0f}, {M, 2.0f},
    {1.5f, M}, {1e20f, 3e20f}, {1e-30f, 7.0f}, {0.25f, 1e-25f}, {13.0f, -1e-7f}, {1e9f, 1e-9f},
    {0.5f, 1.25f},
};

struct Model {
    const char* text;
    bool planned;  // replayed after its first evaluation (at points that raise no exception)
};

// Every operator and subscript, and the @functions that take each observation on its own.
const Model models[] = {
    {"y = a0 + a1*x1", true},
    {"y = a0*(1-@exp(-a1*x1))", true},
    {"y = -a0 - a1*x1/x2 + x2", true},
    {"y = (a0 - x1)*(a1 + x2)/(x2 - a1) - (x1/(a0*a1))", true},
    {"y = a0*x1[1] + a1*x2[-2] + x1", true},
    {"y = a0*x1{1995} + a1*w.x2", true},
    {"y = a0*g + a1/g", true},
    {"y = a0*edge + a1*edge", true},
    {"y = a0*z*10000000000000000000000000 + a1*0.00000000000000000001*x1", true},
    {"y = @log(a0*x1) + @sqrt(a1*x2) + @exp(a0*a1)", true},
    {"y = @sq(a0 - x1) + @fabs(a1*x2) + @sign(x2 - a0)", true},
    {"y = a0*@sin(a1*x1) + @sin(a1*1000000000000000000000000000000)", true},
    {"y = @ifpos(x2 - a0) + @pos(a1*x2) + @zero(g*a0) + @miss(x2*a1 - 2.3)", true},
    {"y = @round(a0*x1, 2) + @round(a1*x2, -1) + @round(a0, 0)", true},
    {"y = @pow(x1, a0) + @pow(a1, x2) + @pow(a0, a1)", true},
    {"y = @if(x2 > a0, a1*x1, x2) + @if(x1 <= a1, 1, 2) + @if(x2 == 4.1, a0, a1) + @if(x1 >= 13, a0, x2) + "
     "@if(x2 < a1, x1, a0)",
     true},
    {"y = @exp(@log(@fabs(a0*x1)) * a1) + @sqrt(@sq(a1 - x2))", true},
    // Replayed, then at the trial points past a0 = 1 a fault that only the x87 status shows.
    {"y = a0*x1 + @sin(@if(a0 > 1, inf, a1))", true},
    {"zero = (a0-3)*(a0-3) + (a1+1)*(a1+1)", true},
    {"last = a0*x1 + a1", true},
    {"y = 2.5*x1 + 0.001", true},
    {"y = a1", true},
    {"y = a0*x1 a1", true},
    {"y = a0*x1 + a1, x2", true},
    // A part without parameters that overflows: the text reports it at every evaluation.
    {"y = a0*x1 + @if(x1 > 100, 10000000000000000000000000*100000000000000000000000, a1)", false},
};

TEST_F(NlPlan, ReplaysGiveTheBitsOfTheTextAtEveryLaneWidth) {
    for (int width : {4, 8, 16}) {
        if (width > lanes::machineWidth) continue;
        LaneWidth lanesUsed(width);
        for (const Model& m : models) {
            SCOPED_TRACE(std::string(m.text) + " at width " + std::to_string(width));
            const int replays = compare(m.text, points, FE_INEXACT | FE_UNDERFLOW);
            if (m.planned) EXPECT_GT(replays, 0);
            else EXPECT_EQ(replays, 0);

            // With no flag standing a replay may not raise what the text raises: the text.
            compare(m.text, {{0.5f, 1.25f}, {2.0f, -0.75f}}, 0);
        }
    }
}

// nlp's scope remembers its last replays: an evaluation at a point replayed lately takes that
// replay's fitted series, and must give all the text gives, flags included. Points come back
// after one to six others; each evaluation starts with inexact alone or with underflow too
// standing (the evaluations at the points whose replays raise underflow may take a
// remembered replay only while underflow stands).
TEST_F(NlPlan, RememberedReplaysGiveTheBitsOfTheText) {
    const std::vector<std::vector<float>> distinct = {
        {0.5f, 1.25f}, {2.0f, -0.75f}, {1e-20f, 1e-21f}, {M, 2.0f}, {1e-25f, 3.0f}, {13.0f, -1e-7f}, {0.25f, 4.0f}};
    std::vector<std::size_t> order;
    for (std::size_t gap = 0; gap < 6; ++gap)
        for (std::size_t k = 0; k < distinct.size(); ++k) {
            order.push_back(k);
            order.push_back((k + distinct.size() - gap % distinct.size()) % distinct.size());
        }
    for (const char* text : {"y = a0*(1-@exp(-a1*x1))", "y = a0*edge + a1*g", "y = @log(a0*x1) + @sqrt(a1*x2)",
                             "zero = (a0-3)*(a0-3) + (a1+1)*(a1+1)", "y = @sin(a0*x1) + a1"}) {
        SCOPED_TRACE(text);
        std::vector<Outcome> fromText;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const int before = i % 3 == 2 ? FE_INEXACT | FE_UNDERFLOW : FE_INEXACT;
            fromText.push_back(evaluate(text, distinct[order[i]], before, false));
        }
        NlPlanScope scope(text, 2, true);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const int before = i % 3 == 2 ? FE_INEXACT | FE_UNDERFLOW : FE_INEXACT;
            expectsame(evaluate(text, distinct[order[i]], before, true), fromText[i],
                       std::string(text) + " at evaluation " + std::to_string(i));
        }
        EXPECT_GT(nlrecalled(), 10);
        EXPECT_GT(nlreplays(), nlrecalled());
    }
}

// The @functions that read other observations, draw numbers, store series or change the
// frequency, a parameter with a subscript, leading statements, a series from another bank
// and a parameter as the dependent series: made from the text every time.
const char* const textOnly[] = {
    "y = a0*@agg(o1) + a1",
    "y = a0*@atoq(a4) + a1",
    "y = a0*@atoqe(a4) + a1",
    "y = a0*@atoqi(a4, xq) + a1",
    "y = a0*@bmk(x1, x2) + a1",
    "y = a0*@csum(o1, 1-3) + a1",
    "y = a0*@cum(k, a1*x1, 0.1)",
    "y = @d(a0*x1) + a1",
    "y = @diff(a0*x1) + a1",
    "y = @dlog(a0*x1) + a1",
    "y = @ggr(a0*x1, 1990, 2001) + a1",
    "y = @hpfilter(a0*x1, 100) + a1",
    "y = @prescott(a0*x1, 100) + a1",
    "y = @lint(a0*g) + a1",
    "y = @ma(a0*x1, 3) + a1",
    "y = @max(a0*x1) + a1",
    "y = @mean(a0*x1, 1992, 2001) + a1",
    "y = @min(a0*x1) + a1",
    "y = a0*@mtoa(xm) + a1",
    "y = a0*@mtoae(xm) + a1",
    "y = a0*@mtoamax(xm) + a1",
    "y = a0*@mtoamin(xm) + a1",
    "y = a0*@mtoas(xm) + a1",
    "y = a0*@mtoq(xm) + a1",
    "y = a0*@mtoqe(xm) + a1",
    "y = a0*@mtoqmax(xm) + a1",
    "y = a0*@mtoqmin(xm) + a1",
    "y = a0*@mtoqs(xm) + a1",
    "y = a0*@normal() + a1",
    "y = a0*@pchain(q1, q2, p1, p2, 1992) + a1",
    "y = a0*@pchwt(v1, v2, q1, q2, 1992) + a1",
    "y = @pcl(x1, a0) + a1",
    "y = @pct(a0*x1) + a1",
    "y = @gr(a0*x1) + a1",
    "y = @peak(pk, a0*x1, 0.1) + a1",
    "y = a0*@qchain(q1, q2, p1, p2, 1992) + a1",
    "y = a0*@qchwt(v1, v2, q1, q2, 1992) + a1",
    "y = a0*@qtoa(xq) + a1",
    "y = a0*@qtoae(xq) + a1",
    "y = a0*@qtoamax(xq) + a1",
    "y = a0*@qtoamin(xq) + a1",
    "y = a0*@qtoas(xq) + a1",
    "y = a0*@qtom(xq) + a1",
    "y = a0*@qtome(xq) + a1",
    "y = a0*@qtos(xq) + a1",
    "y = a0*@qtose(xq) + a1",
    "y = a0*@qtoss(xq) + a1",
    "y = a0*@qtosmax(xq) + a1",
    "y = a0*@qtosmin(xq) + a1",
    "y = a0*@rand() + a1",
    "y = @stdev(a0*x1, 1992, 2001) + a1",
    "y = a0*@stoq(xs) + a1",
    "y = @sum(a0*x1) + a1",
    "y = @yoy(a0*x1) + a1",
    "y = a0*@nosuch(x1) + a1",
    "y = a0[1]*x1 + a1",
    "f w2 = a0*x1 ; y = w2 + a1",
    "y = a0*a.gdp + a1",
    "a.gdp = a0*x1 + a1",
    "a1 = a0*x1",
};

TEST_F(NlPlan, EquationsThePlanCannotFollowAreMadeFromTheTextEveryTime) {
    {
        JexBank other((dir / "other").c_str(), "New", 1990, obs, 1);
        std::vector<float> gdp(2000, M);
        for (int i = 0; i < obs; ++i) gdp[i] = 100.0f + static_cast<float>(i);
        other.setFreq(1);
        ASSERT_GE(other.addser("gdp", gdp.data(), 'y', -1), 0);
    }
    bankSlots[0] = new JexBank((dir / "other").c_str(), "Read", 1990, obs, 1);
    bankTypes[0] = 'w';
    for (const char* text : textOnly) {
        SCOPED_TRACE(text);
        // (The draws go on from one evaluation to the next: each side starts the
        // generator alike.)
        std::vector<Outcome> fromText;
        const std::vector<std::vector<float>> trial = {{0.5f, 1.25f}, {2.0f, -0.75f}, {-3.0f, 0.001f}};
        randuniform(12345);
        for (const auto& p : trial) fromText.push_back(evaluate(text, p, FE_INEXACT | FE_UNDERFLOW, false));
        randuniform(12345);
        NlPlanScope scope(text, 2);
        for (std::size_t k = 0; k < trial.size(); ++k)
            expectsame(evaluate(text, trial[k], FE_INEXACT | FE_UNDERFLOW, true), fromText[k],
                       std::string(text) + " at point " + std::to_string(k));
        EXPECT_EQ(nlreplays(), 0);
        EXPECT_FALSE(nlplanned());
    }
}

TEST_F(NlPlan, AnEvaluationThatSaysSomethingIsNotReplayed) {
    // Longer than the reader takes: the text warns at every evaluation.
    std::string text = "y = a0*x1";
    while (text.size() < 3100) text += " + a1*x2";
    std::vector<Outcome> fromText;
    for (const auto& p : points) fromText.push_back(evaluate(text, p, FE_INEXACT | FE_UNDERFLOW, false));
    ASSERT_NE(fromText[0].printed.find("line length exceeds"), std::string::npos) << fromText[0].printed;
    NlPlanScope scope(text, 2);
    for (std::size_t k = 0; k < points.size(); ++k)
        expectsame(evaluate(text, points[k], FE_INEXACT | FE_UNDERFLOW, true), fromText[k], "point " + std::to_string(k));
    EXPECT_EQ(nlreplays(), 0);
}

// Random equations of the operators, subscripts and elementwise @functions, nested, at
// random trial points: every replay as the text.
class EquationMaker {
public:
    explicit EquationMaker(unsigned seed) : state_(seed) {}
    // At most 998 characters, as nl and nlp take them.
    std::string equation() {
        for (;;) {
            std::string e = "y = " + expression(0);
            if (e.size() <= 998) return e;
        }
    }
    float value() {
        static const float values[] = {0.5f, -2.0f, 0.0f, 3.75f, 1e-3f, 250.0f, M, 1e18f, -1e-20f, 7.0f};
        return values[next(10)];
    }

private:
    unsigned next(unsigned n) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % n;
    }
    std::string expression(int depth) {
        std::string e = next(5) == 0 ? "-" : "";
        e += term(depth);
        for (unsigned k = next(3); k > 0; --k) e += std::string(next(2) ? "+" : "-") + term(depth);
        return e;
    }
    std::string term(int depth) {
        std::string t = factor(depth);
        for (unsigned k = next(3); k > 0; --k) t += std::string(next(2) ? "*" : "/") + factor(depth);
        return t;
    }
    std::string factor(int depth) {
        static const char* const numbers[] = {"0.5", "3", "100000", "0.0000001", "2.25", "0"};
        static const char* const series[] = {"x1", "x2", "g", "edge", "z", "x1[1]", "x2[-1]", "g{1995}"};
        static const char* const unary[] = {"exp", "log", "sqrt", "sq", "fabs", "sign", "sin", "ifpos", "pos", "zero", "miss"};
        static const char* const comparisons[] = {"<", "<=", "==", ">", ">="};
        const unsigned kind = depth >= 3 ? next(3) : next(7);
        switch (kind) {
        case 0: return numbers[next(6)];
        case 1: return "a" + std::to_string(next(3));
        case 2: return series[next(8)];
        case 3: return "(" + expression(depth + 1) + ")";
        case 4: return std::string("@") + unary[next(11)] + "(" + expression(depth + 1) + ")";
        case 5:
            if (next(2)) return "@round(" + expression(depth + 1) + ", " + std::to_string(static_cast<int>(next(5)) - 2) + ")";
            return "@pow(" + expression(depth + 1) + ", " + expression(depth + 1) + ")";
        default:
            return "@if(" + expression(depth + 1) + " " + comparisons[next(5)] + " " + expression(depth + 1) + ", " +
                   expression(depth + 1) + ", " + expression(depth + 1) + ")";
        }
    }
    unsigned state_;
};

// NLPLAN_SEED and NLPLAN_COUNT choose other equations, or more of them, for a longer run.
TEST_F(NlPlan, RandomEquationsReplayAsTheText) {
    const char* seedText = std::getenv("NLPLAN_SEED");
    const char* countText = std::getenv("NLPLAN_COUNT");
    EquationMaker maker(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 2024u);
    int planned = 0;
    const int count = countText ? std::atoi(countText) : 150;
    for (int k = 0; k < count; ++k) {
        const std::string text = maker.equation();
        SCOPED_TRACE(text);
        std::vector<std::vector<float>> trial;
        for (int p = 0; p < 4; ++p) trial.push_back({maker.value(), maker.value(), maker.value()});
        if (compare(text, trial, FE_INEXACT | FE_UNDERFLOW) > 0) ++planned;
        if (HasFatalFailure()) return;
    }
    // Most are replayed (the others fail or overflow at their first point).
    EXPECT_GT(planned, count / 2);
}

TEST_F(NlPlan, ManyKindsOfObservationOutsideTheFitRangeAreAllComputed) {
    // A workspace of 60 years with a different value in each, fit over six of them: too
    // many kinds outside the range for representatives, so a replay computes them all.
    JexBank* fixtureBank = workspaceBank;
    setWorkspaceBank(new JexBank((dir / "long").c_str(), "New", 1990, 60, 1));
    delete fixtureBank;
    seriestest::WorkspaceLength length(60);
    std::vector<float> u(2000, M), w(2000, M), y(2000, M);
    for (int i = 0; i < 60; ++i) {
        u[i] = 1.0f + 0.25f * static_cast<float>(i);
        w[i] = i == 3 ? 1e30f : std::sin(static_cast<float>(i));
        y[i] = 2.0f + 0.5f * u[i];
    }
    workspaceBank->setFreq(1);
    for (auto [name, v] : {std::pair{"u", &u}, std::pair{"w", &w}, std::pair{"y", &y}})
        ASSERT_GE(workspaceBank->addser(name, v->data(), 'y', -1), 0);
    limits(2000, 2005, 2005);
    for (const char* text : {"y = a0 + a1*u", "y = a0*@exp(a1*w) - @log(u)*a1"}) {
        SCOPED_TRACE(text);
        EXPECT_GT(compare(text, points, FE_INEXACT | FE_UNDERFLOW), 0);
    }
}

// A whole command run twice, with and without plans: the same text, statistics, series
// (bit for bit) and saved equation.
struct Command {
    std::string printed, saved;
    std::map<std::string, float> results;
    std::vector<std::vector<float>> stored;
    int status;
};

TEST_F(NlPlan, CommandsGiveTheSameResultsWithAndWithoutPlans) {
    std::vector<float> ye;
    for (float v : x1Data) ye.push_back(30.0f * (1.0f - std::exp(-0.05f * v)) + 0.01f * v);
    store("ye", ye);
    struct Case {
        CommandStatus (*handler)(std::FILE*);
        std::vector<std::string> lines;
        int replays;  // with plans, at least this many evaluations replayed (-1: none)
    };
    // The simplex carries the flags from one replay to the next while its own arithmetic can
    // raise nothing but inexact: parameters and steps at the edges of that (2^120 and 2^-60 in
    // magnitude), beyond them (where its sums overflow and its means underflow, and fpcheck
    // reports what they raise) and replays that raise underflow or fault at some points.
    const Case cases[] = {
        {nlcmd, {"- ye = a0*(1-@exp(-a1*x1))", "2", "20 0.1", "1 0.01"}, 20},
        {nlpcmd, {"- ye = a0*(1-@exp(-a1*x1))", "2", "20 0.1", "1 0.01"}, 20},
        {nlcmd, {"y = a0 + a1*x1 + a2*@log(x2)", "3", "1 1 1", "0.5 0.5 0.5"}, 20},
        {nlpcmd, {"zero = (a0-3)*(a0-3) + @fabs(a1+1)", "2", "0 0", "0.5 0.5"}, 20},
        {nlcmd, {"y = a0*@diff(x1) + a1", "2", "1 1", "0.5 0.5"}, -1},
        {nlcmd, {"y = a0 + a1*x1", "2", "1e36 1e-18", "2e35 2e-19"}, 0},
        {nlcmd, {"zero = (a0-x1)*(a0-x1) + a1*a1", "2", "1e19 3e37", "3e37 1e37"}, 0},
        // (written out: the reader takes 1e-30 as 1, then -30)
        {nlcmd, {"y = a0*x1 + a1", "2", "0.000000000000000000000000000001 0.00000000000000000000000000000000000001", "0.0000000000000000000000000000001 0.000000000000000000000000000000000000001"}, 0},
        {nlcmd, {"ye = a0*edge + a1*x1", "2", "0.00000000001 0.5", "0.00000000001 0.1"}, 20},
        {nlcmd, {"ye = a0*x1/(a1 - 2)", "2", "1 1.5", "0.25 0.25"}, 0},
        {nlcmd, {"zero = a0*0.0000000000000000000001 + a1*a1*0.0000000000000000000001", "2", "3e38 1e38", "3e38 2e38"}, 0},
        {nlcmd, {"ye = a0*x1*10000000000000000000000000000000000 + a1", "2", "100 1", "1000 1"}, 0},
    };
    stochastic = 'y';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        Command runs[2];
        for (int planning = 0; planning < 2; ++planning) {
            nlPlanning = planning == 1;
            Command& run = runs[planning];
            for (const char* name : {"depvar", "predic", "rcoef", "resid"}) workspaceBank->delser(name);
            output();
            // (Both runs from the same flags: a status word that fpcheck prints shows them.)
            std::feclearexcept(FE_ALL_EXCEPT);
            run.status = runsaving(c.handler, c.lines, run.saved);
            run.printed = output();
            if (planning == 1 && c.replays >= 0) EXPECT_GE(nlreplays(), c.replays);
            else EXPECT_EQ(nlreplays(), 0);
            run.results = regressionResults;
            for (const char* name : {"depvar", "predic", "rcoef", "resid"}) {
                std::vector<float> v(2000, 0.0f);
                if (workspaceBank->getser(name, v.data(), -1) < 0) v.clear();
                run.stored.push_back(v);
                run.stored.push_back({static_cast<float>(workspaceBank->freq())});
            }
        }
        EXPECT_EQ(runs[1].status, runs[0].status);
        EXPECT_EQ(runs[1].printed, runs[0].printed);
        EXPECT_EQ(runs[1].saved, runs[0].saved);
        // (The commands of ordinary magnitudes end with their report.)
        if (c.replays >= 20) {
            EXPECT_NE(runs[1].saved.find("vc_matrix"), std::string::npos);
        }
        ASSERT_EQ(runs[1].results.size(), runs[0].results.size());
        for (const auto& [key, value] : runs[0].results)
            EXPECT_EQ(bitsof(runs[1].results[key]), bitsof(value)) << key;
        for (std::size_t k = 0; k < runs[0].stored.size(); ++k) {
            ASSERT_EQ(runs[1].stored[k].size(), runs[0].stored[k].size()) << k;
            for (std::size_t i = 0; i < runs[0].stored[k].size(); ++i)
                ASSERT_EQ(bitsof(runs[1].stored[k][i]), bitsof(runs[0].stored[k][i])) << k << " at " << i;
        }
    }
}

}  // namespace nlplan_test
}  // namespace regresstest
