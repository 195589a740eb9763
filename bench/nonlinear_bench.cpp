// The estimators that are not linear in their coefficients, with a quiet results window:
// - logit of three alternatives with four coefficients (an intercept and a price each) on
//   1999 annual observations of shares, rhoadj off (/0) and on (/1: a root finding for the
//   period errors of every observation);
// - nl on y = a0*@exp(a1*tt) in a workspace of 200 observations, fit over all of them, and
//   one evaluation of its equation against the same expression in an f statement;
// - nl and nlp on NIST's Misra1a (14 observations in a workspace of 1999), and one evaluation
//   of its equation from the text, by the plan that nl and nlp replay, and taken from a
//   remembered replay at the same point;
// - nlp's search alone on Misra1a, its objective written out by hand.
#include <benchmark/benchmark.h>

#include "bench_workspace.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/quiet_platform.h"
#include "regress/nlcommon.h"
#include "regress/nonlinear.h"
#include "regress/powell.h"
#include "regress/regress_state.h"
#include "series/lanes.h"
#include "series/series_commands.h"

namespace {

platform::QuietPlatform quiet;

void store(const char* name, const std::vector<float>& v) { workspaceBank->addser(name, v.data(), 'y', -1); }

// Runs a handler on replayed lines (a block, or a statement over several lines).
int replay(CommandStatus (*handler)(std::FILE*), const std::vector<std::string>& lines) {
    resetinterpstate();
    addPrint = 0;
    int status;
    {
        ReaderFromLines replayed(lines);
        status = handler(nullptr);
    }
    resetinterpstate();
    return status;
}

void BM_Logit(benchmark::State& state) {
    const int n = 1999, base = 1900;
    const std::filesystem::path dir = openbenchworkspace(quiet, base, n);
    workspaceBank->setFreq(1);
    std::vector<float> p2(2000), p3(2000), s1(2000), s2(2000), s3(2000);
    for (int t = 0; t < n; ++t) {
        p2[t] = static_cast<float>(1.0 + 0.5 * std::sin(0.13 * t));
        p3[t] = static_cast<float>(1.2 + 0.4 * std::cos(0.07 * t));
        const double u2 = 0.8 - 1.1 * p2[t] + 0.1 * std::sin(1.7 * t);
        const double u3 = 0.3 - 0.6 * p3[t] + 0.1 * std::cos(2.3 * t);
        const double S = 1.0 + std::exp(u2) + std::exp(u3);
        s1[t] = static_cast<float>(1.0 / S);
        s2[t] = static_cast<float>(std::exp(u2) / S);
        s3[t] = static_cast<float>(std::exp(u3) / S);
    }
    store("p2", p2);
    store("p3", p3);
    store("s1", s1);
    store("s2", s2);
    store("s3", s3);
    fitStart = base;
    fitEnd = testEnd = static_cast<float>(base + n - 1);
    rhoadjSwitch = static_cast<std::uint8_t>(state.range(0));
    const std::vector<std::string> block = {"r s1", "r s2 = p2", "r s3 = p3", "do"};
    for (auto _ : state)
        if (replay(logitcmd, block) != 0) state.SkipWithError("logit failed");
    closebenchworkspace(dir);
}
BENCHMARK(BM_Logit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The workspace of the exponential: tt = 1 .. 200 and y near 50 exp(0.0079 tt).
std::filesystem::path exponential() {
    const int n = 200, base = 1900;
    const std::filesystem::path dir = openbenchworkspace(quiet, base, n);
    workspaceBank->setFreq(1);
    std::vector<float> tt(2000), y(2000);
    for (int t = 0; t < n; ++t) {
        tt[t] = static_cast<float>(t + 1);
        y[t] = static_cast<float>(50.0 * std::exp(0.0079 * (t + 1)) + 0.7 * std::sin(1.3 * t));
    }
    store("tt", tt);
    store("y", y);
    fitStart = base;
    fitEnd = testEnd = static_cast<float>(base + n - 1);
    return dir;
}

void BM_Nl(benchmark::State& state) {
    const std::filesystem::path dir = exponential();
    const std::vector<std::string> statement = {"y = a0*@exp(a1*tt)", "2", "40 0.001", "0.1 0.0001"};
    long evaluations = 0;
    for (auto _ : state) {
        if (replay(nlcmd, statement) != 0) state.SkipWithError("nl failed");
        evaluations += nlEvaluations;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
    closebenchworkspace(dir);
}
BENCHMARK(BM_Nl)->Unit(benchmark::kMillisecond);

void BM_NlEvaluation(benchmark::State& state) {
    const std::filesystem::path dir = exponential();
    const std::string text = "y = a0*@exp(a1*tt)";
    const float params[2] = {50.0f, 0.0079f};
    std::vector<float> depvar(2001), predic(2001);
    for (auto _ : state) benchmark::DoNotOptimize(nlevaluate(text, params, 2, depvar.data(), predic.data()));
    closebenchworkspace(dir);
}
BENCHMARK(BM_NlEvaluation)->Unit(benchmark::kMicrosecond);

void BM_FStatement(benchmark::State& state) {
    const std::filesystem::path dir = exponential();
    for (auto _ : state) {
        settypedline("p = 50*@exp(0.0079*tt)");
        if (fcmd(nullptr) != 0) state.SkipWithError("f failed");
    }
    closebenchworkspace(dir);
}
BENCHMARK(BM_FStatement)->Unit(benchmark::kMicrosecond);

// NIST's Misra1a: 14 observations of y = b1 (1 - exp(-b2 x)).
constexpr float misraX[] = {77.6f,  114.9f, 141.1f, 190.8f, 239.9f, 289.0f, 332.8f,
                            378.4f, 434.8f, 477.3f, 536.8f, 593.1f, 689.1f, 760.0f};
constexpr float misraY[] = {10.07f, 14.73f, 17.94f, 23.93f, 29.61f, 35.18f, 40.02f,
                            44.82f, 50.76f, 55.05f, 61.01f, 66.40f, 75.47f, 81.78f};

// Misra1a at the start of an annual workspace of 1999 observations, fit over the 14; the
// rest of the workspace holds nothing.
std::filesystem::path misra1a() {
    const int n = 1999, base = 1900;
    const std::filesystem::path dir = openbenchworkspace(quiet, base, n);
    workspaceBank->setFreq(1);
    std::vector<float> x(2000, MISSING), y(2000, MISSING);
    std::copy(std::begin(misraX), std::end(misraX), x.begin());
    std::copy(std::begin(misraY), std::end(misraY), y.begin());
    store("x", x);
    store("y", y);
    fitStart = base;
    fitEnd = testEnd = static_cast<float>(base + 13);
    return dir;
}

// nl from the first of NIST's start points (500, 0.0001) with the steps 10 and 0.00001 (/0) and
// 1 and 0.000001 (/1, which reach the certified estimates to the floats' precision), and nlp
// on the same model with b2 scaled by 10^4 (its directions are unit steps), from (500, 1).
const std::vector<std::string> misraNl[2] = {{"y = a0*(1-@exp(-a1*x))", "2", "500 0.0001", "10 0.00001"},
                                             {"y = a0*(1-@exp(-a1*x))", "2", "500 0.0001", "1 0.000001"}};
const std::vector<std::string> misraNlp = {"y = a0*(1-@exp(-a1*x/10000))", "2", "500 1", "1 0.01"};

// The last argument: 1 with the plan that nl and nlp record and replay, 0 with every
// evaluation made from the text (as before the plans).
void misracommand(benchmark::State& state, CommandStatus (*handler)(std::FILE*), const std::vector<std::string>& statement,
                  bool planning) {
    const std::filesystem::path dir = misra1a();
    nlPlanning = planning;
    long evaluations = 0;
    for (auto _ : state) {
        if (replay(handler, statement) != 0) state.SkipWithError("the command failed");
        evaluations += nlEvaluations;
    }
    nlPlanning = true;
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
    closebenchworkspace(dir);
}
void BM_NlMisra1a(benchmark::State& state) {
    misracommand(state, nlcmd, misraNl[state.range(0)], state.range(1) == 1);
}
BENCHMARK(BM_NlMisra1a)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMicrosecond);
void BM_NlpMisra1a(benchmark::State& state) { misracommand(state, nlpcmd, misraNlp, state.range(0) == 1); }
BENCHMARK(BM_NlpMisra1a)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One evaluation of the Misra1a equation near the estimates: from its text (/0), by the plan
// that nl records at its first evaluation and replays afterwards (/1), both at sixteen points
// in turn, and at one point again and again in nlp's scope, which remembers its last replays
// (/2: each evaluation takes the fitted series of the one before).
void BM_NlMisra1aEvaluation(benchmark::State& state) {
    const std::filesystem::path dir = misra1a();
    const std::string text = misraNl[0][0];
    std::vector<std::array<float, 2>> points;
    for (int k = 0; k < 16; ++k) points.push_back({238.9f + 0.125f * static_cast<float>(k), 0.00055f});
    const std::size_t count = state.range(0) == 2 ? 1 : points.size();
    std::vector<float> depvar(2001), predic(2001);
    {
        std::optional<NlPlanScope> plan;
        if (state.range(0) >= 1) plan.emplace(text, 2, state.range(0) == 2);
        // (The first evaluation records the plan; the second replays it, and nlp's scope
        // remembers that replay.)
        for (int first = 0; first < 2; ++first) nlevaluate(text, points[0].data(), 2, depvar.data(), predic.data());
        std::size_t k = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(nlevaluate(text, points[k].data(), 2, depvar.data(), predic.data()));
            k = k + 1 == count ? 0 : k + 1;
        }
        if (state.range(0) >= 1 && nlreplays() == 0) state.SkipWithError("no replay");
        if (state.range(0) == 2 && nlrecalled() == 0) state.SkipWithError("no remembered replay");
    }
    closebenchworkspace(dir);
}
BENCHMARK(BM_NlMisra1aEvaluation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

// nlp's search alone: Powell's method on Misra1a's objective written out by hand, with the
// operations the equation's plan makes on each observation, in the same order and precision
// (checked against the equation at every point the search visits), and nothing else: what the
// search's own evaluations cost at the least, however the equation comes to be evaluated.
// /0 one observation at a time, /1 the sixteen places as vectors of the machine's widest lanes.
//
// The right-hand side at the sixteen places x[0..15], N lanes at a time.
template <int N>
[[gnu::always_inline]] inline void misralanes(const float* x, float a0, float a1, float* fitted) {
    typedef lanes::Lanes<N> L;
    const typename L::F va0 = typename L::F{} + a0, minusa1 = typename L::F{} - a1;
    for (int k = 0; k < 16; k += N) L::store(fitted + k, va0 * (1.0f - lanes::exp(minusa1 * L::load(x + k) / 10000.0f)));
}
LANES_VERSIONS(misrafitted, misralanes, (const float* x, float a0, float a1, float* fitted), (x, a0, a1, fitted))

struct MisraByHand {
    static constexpr int count = 14;
    alignas(64) float x[16] = {};  // Misra1a's x, then two places of 0
    const float* y = misraY;
    bool vectors = false;

    MisraByHand() { std::copy(std::begin(misraX), std::end(misraX), x); }
    long evaluations = 0;

    // y = a0*(1-@exp(-a1*x/10000))
    double operator()(const float* a) {
        ++evaluations;
        alignas(64) float fitted[16];
        if (vectors) {
            misrafitted(x, a[0], a[1], fitted);
        } else {
            for (int t = 0; t < count; ++t) fitted[t] = a[0] * (1.0f - floatmath::exp(-a[1] * x[t] / 10000.0f));
        }
        double sum = 0.0;
        for (int t = 0; t < count; ++t) {
            const float diff = fitted[t] - y[t];
            sum += static_cast<double>(diff) * diff;
        }
        return sum;
    }
    bool failed() const { return false; }
    void progress(const float*, double) const {}
};

// The hand's objective beside the equation's at every point of a search; false at the first
// that differs in a bit.
struct MisraChecked {
    MisraByHand& hand;
    const std::string& text;
    std::vector<float> depvar = std::vector<float>(2001), predic = std::vector<float>(2001);
    bool same = true;
    double operator()(const float* a) {
        const double byhand = hand(a), bytext = nlevaluate(text, a, 2, depvar.data(), predic.data());
        same = same && std::bit_cast<std::uint64_t>(byhand) == std::bit_cast<std::uint64_t>(bytext);
        return bytext;
    }
    bool failed() const { return nlEvaluationError; }
    void progress(const float*, double) const {}
};

void BM_NlpMisra1aSearchAlone(benchmark::State& state) {
    const std::vector<float> start = {500.0f, 1.0f}, tol = {0.1f, 0.001f};
    MisraByHand hand;
    hand.vectors = state.range(0) == 1;
    {
        const std::filesystem::path dir = misra1a();
        const std::string& text = misraNlp[0];
        NlPlanScope plan(text, 2, true);
        MisraChecked checked{hand, text};
        std::vector<float> p = start;
        double fret;
        powell::search(checked, p, tol, false, fret);
        closebenchworkspace(dir);
        if (!checked.same) {
            state.SkipWithError("the hand's objective differs from the equation's");
            return;
        }
    }
    hand.evaluations = 0;
    for (auto _ : state) {
        std::vector<float> p = start;
        double fret;
        powell::search(hand, p, tol, false, fret);
        benchmark::DoNotOptimize(fret);
    }
    state.counters["evaluations"] = static_cast<double>(hand.evaluations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NlpMisra1aSearchAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
