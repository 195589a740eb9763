// Non-linear least squares by the simplex method (nl), the evaluation of an equation kept as
// text for a trial vector of parameters (shared with nlp), the report of the estimates with
// their variance-covariance matrix (varcov) and the saved equation (nlsave).
#include <algorithm>
#include <bit>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "banks/jexbank.h"
#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "core/workarrays.h"
#include "interp/command.h"
#include "interp/percent_functions.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/switches.h"
#include "platform/platform.h"
#include "regress/constraints.h"
#include "regress/estimators.h"
#include "regress/nlcommon.h"
#include "regress/nonlinear.h"
#include "regress/regress_state.h"
#include "regress/regression.h"
#include "series/exprplan.h"
#include "series/lanes.h"
#include "series/rhs.h"
#include "series/series_commands.h"

int nlEvaluations = 0;
bool nlEvaluationError = false;

namespace {

// The command whose equation is evaluated (nl or nlp), named in the messages of an evaluation.
const char* nlCommand = "nl";

constexpr int workLength = 2001;
constexpr int maxEquationLength = 998;
constexpr int maxSimplexEvaluations = 100000;

// Reads count numbers, each the next number token (a '-' before it negates it), over as many
// lines as needed. statusDone, or statusError when the input ends first, statusAbort on Escape.
CommandStatus readparams(std::vector<float>& out, int count, std::FILE* in) {
    char token[80];
    out.clear();
    bool negative = false;
    while (static_cast<int>(out.size()) < count) {
        const int cls = gettoken(token, in, 0, tokenSize);
        if (cls == inputEnd) return statusError;
        if (cls == abortToken) return statusAbort;
        if (cls == '-') {
            negative = true;
        } else if (cls == numberToken) {
            const float v = static_cast<float>(std::strtod(token, nullptr));
            out.push_back(negative ? -v : v);
            negative = false;
        }
    }
    return statusDone;
}

bool continuesline(int c) { return c != 0 && std::strchr("+-*/_;=,", c) != nullptr; }

// Puts the reader to the equation text for one evaluation and everything back afterwards.
class EvaluationScope {
public:
    EvaluationScope(const std::string& text, const float* params, int n)
        : line_(text), mode_(nlParamMode), params_(nlParams), count_(nlParamCount) {
        percentMode = 0;  // the text was expanded when it was read
        nlParamMode = 'y';
        nlParams = params;
        nlParamCount = n;
    }
    ~EvaluationScope() {
        nlParamMode = mode_;
        nlParams = params_;
        nlParamCount = count_;
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

private:
    ReaderFromText line_;
    char mode_;
    const float* params_;
    int count_;
};

double failed() {
    nlEvaluationError = true;
    return -1.0;
}

// An array of workLength floats, set to 0, taken from those kept for reuse: varcov takes
// five for every report, and fresh ones would come as fresh pages from the system (a fault
// each, which costs more than the whole search of a small equation).
class WorkArray {
public:
    WorkArray() {
        if (kept().empty()) {
            a_.reset(new float[workLength]);
        } else {
            a_ = std::move(kept().back());
            kept().pop_back();
        }
        std::fill_n(a_.get(), workLength, 0.0f);
    }
    ~WorkArray() { kept().push_back(std::move(a_)); }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    float* data() { return a_.get(); }

private:
    static std::vector<std::unique_ptr<float[]>>& kept() {
        static std::vector<std::unique_ptr<float[]>> arrays;
        return arrays;
    }
    std::unique_ptr<float[]> a_;
};

// The plan of the equation of the running command (NlPlanScope).
// (Its fields but the expression's plan, set anew for each scope.)
struct NlPlanFields {
    NlPlanFields() = default;
    NlPlanFields(const std::string& t, int count)
        : text(&t), copy(t), n(count), params(static_cast<std::size_t>(count), 0.0f) {}
    const std::string* text = nullptr;  // the caller's equation, and a copy of it
    std::string copy;
    int n = 0;
    bool recorded = false;  // the first evaluation came (and was recorded if it could be)
    bool usable = false;
    char mode = 's';            // 's' a dependent series, 'z' zero, 'l' last
    std::vector<float> depvar;  // the dependent series as fetched
    int first = 0, last = -1;   // the fit range's observations
    float fitFirst = 0.0f, fitLast = 0.0f;
    JexBank* workspace = nullptr;
    int observations = 0;
    // What an evaluation leaves behind besides its arrays: the frequency of the right-hand
    // side, the bank that supplied the last series and the frequency the workspace bank took
    // from the last series it gave.
    std::int16_t frequency = 0;
    DataBank* supplier = nullptr;
    std::uint16_t workspaceFrequency = 0;
    std::int16_t rangeFrequency = 0;  // currentFrequency after the objective's look-ups
    // The inexact and underflow flags that stood after the last evaluation of the text: the
    // reading of the text and the look-ups may raise them, which a replay does not do, so a
    // replay runs only while they stand.
    int required = 0;
    std::vector<float> params;  // those of the last evaluation
    bool partial = false;       // the last evaluation was a replay
    int replays = 0;

    bool matches(const std::string& t, int count) const { return count == n && (&t == text || t == copy); }

    // The last replays when the scope asked to remember them (a ring): the parameters' bits,
    // the fitted series over the fit range and the flags that stood after the replay.
    static constexpr int remembered = 4;
    bool remembering = false;
    int seenCount = 0, seenNext = 0;
    int recalled = 0;
    int seenFlags[remembered] = {};
};
// One object serves every scope in turn, so that the expression's plan keeps its arrays from
// one command to the next.
struct NlPlan : NlPlanFields {
    ExprPlan expr;
    std::vector<std::uint32_t> seenParams;  // remembered x n
    std::vector<float> seenFitted;          // remembered x the fit range's observations

    void reset(const std::string& t, int count, bool remember) {
        static_cast<NlPlanFields&>(*this) = NlPlanFields(t, count);
        remembering = remember;
        expr.forget();
    }
    std::size_t rangecount() const { return static_cast<std::size_t>(last - first + 1); }
    // The remembered replay at x whose flags all stand among flags, or -1.
    int recall(const float* x, int flags) const {
        const std::size_t un = static_cast<std::size_t>(n);
        for (int k = 0; k < seenCount; ++k) {
            if ((flags & seenFlags[k]) != seenFlags[k]) continue;
            const std::uint32_t* bits = seenParams.data() + static_cast<std::size_t>(k) * un;
            std::size_t j = 0;
            while (j < un && std::bit_cast<std::uint32_t>(x[j]) == bits[j]) ++j;
            if (j == un) return k;
        }
        return -1;
    }
    void remember(const float* x, const float* fitted, int flags) {
        const std::size_t un = static_cast<std::size_t>(n), count = rangecount();
        seenParams.resize(remembered * un);
        seenFitted.resize(remembered * count);
        const int k = seenNext;
        seenNext = seenNext + 1 == remembered ? 0 : seenNext + 1;
        if (seenCount < remembered) ++seenCount;
        std::uint32_t* bits = seenParams.data() + static_cast<std::size_t>(k) * un;
        for (std::size_t j = 0; j < un; ++j) bits[j] = std::bit_cast<std::uint32_t>(x[j]);
        lanes::copyfloats(seenFitted.data() + static_cast<std::size_t>(k) * count, fitted, count);
        seenFlags[k] = flags;
    }
    const float* fitted(int k) const { return seenFitted.data() + static_cast<std::size_t>(k) * rangecount(); }
};
NlPlan* activePlan = nullptr;
int endedRecalled = 0;  // those of the last scope, once it ended
NlPlan& theplan() {
    static NlPlan plan;
    return plan;
}
int endedReplays = 0;  // those of the last scope, once it ended

constexpr int faultFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
constexpr int stickyFlags = FE_INEXACT | FE_UNDERFLOW;

// The objective over the fit range from depvar and predic, once the right-hand side is in
// predic (the last steps of an evaluation, whichever way it was made). Not inlined: in its own
// frame the running sum stays in a register. When it is finite it raised no flag but inexact:
// a difference of two floats that is below the normal floats is exact, the square of a float
// in double is far from double's limits, and an overflow or an invalid operation would have
// made the sum infinite or NaN.
// depvar and predic: the series at the fit range's first observation; count: the range's.
[[gnu::noinline]] double objective(char mode, const float* depvar, const float* predic, int count, bool& finite) {
    double sum = 0.0;
    if (mode == 'l') {
        sum = predic[count - 1];
    } else {
        for (int t = 0; t < count; ++t) {
            if (mode == 'z') {
                sum += predic[t];
            } else {
                const float diff = predic[t] - depvar[t];
                sum += static_cast<double>(diff) * diff;
            }
        }
    }
    finite = std::isfinite(sum);
    if (!finite) {
        printout("\nError:  the objective is not a finite number.\n");
        return failed();
    }
    return sum;
}

// One evaluation by the plan; false when it must be made from the text instead (the flags
// the text would raise do not stand, the fit range moved, or the replay raised an exception,
// whose flags are then taken back).
// flags: the floating-point flags that stand before it, exactly. known: set to the flags that
// stand after it when they are known exactly without another read (see evaluate).
bool replay(NlPlan& p, const float* params, int flags, float* depvar, float* predic, double& value, int& known) {
    if ((flags & p.required) != p.required) return false;
    if (fitStart != p.fitFirst || fitEnd != p.fitLast || workspaceBank != p.workspace || wsMaxObs != p.observations)
        return false;
    const int seen = p.remembering ? p.recall(params, flags) : -1;
    int after = flags;
    const float* fitted;
    if (seen >= 0) {
        ++p.recalled;
        fitted = p.fitted(seen);
        lanes::copyfloats(predic + p.first, fitted, p.rangecount());
    } else {
        p.expr.evaluate(params, predic);
        fitted = p.expr.result();
        // No fault flag stood before it. A replay in float and double can change the x87
        // flags only by the inexact that @exp and @log may raise there: the flags after it
        // are those before and the vector unit's, exactly when inexact stands among them.
        after = p.expr.vectoronly() ? flags | platform::vectorFloatingPointStatus() : platform::floatingPointStatus();
        if ((after & faultFlags) != 0) {
            // Back to the flags that stood before (a replay only adds flags).
            std::feclearexcept(FE_ALL_EXCEPT & ~flags);
            return false;
        }
        if (p.remembering && (after & FE_INEXACT) != 0) p.remember(params, fitted, after);
    }
    const int s = p.first, e = p.last;
    const std::size_t count = static_cast<std::size_t>(e - s + 1);
    if (p.mode == 's') lanes::copyfloats(depvar + s, p.depvar.data() + s, count);
    else std::fill_n(depvar + s, count, 0.0f);
    setLastSupplier(p.supplier);
    p.workspace->setFreq(p.workspaceFrequency);
    lanes::copyfloats(p.params.data(), params, static_cast<std::size_t>(p.n));
    p.partial = true;
    ++p.replays;
    // The look-ups of the fit range that the text's evaluation makes leave currentFrequency
    // as they left it when the plan was recorded.
    currentFrequency = p.rangeFrequency;
    bool finite;
    // (From the plan's own copies of the same values: the stores into depvar and predic are
    // not waited for.)
    value = objective(p.mode, p.mode == 's' ? p.depvar.data() + s : nullptr, fitted, e - s + 1, finite);
    // A finite objective raised inexact at most (see objective).
    if (finite && (after & FE_INEXACT) != 0) known = after;
    return true;
}

// nlevaluate, with the flags carried from one evaluation to the next: a read of the flags
// waits for every operation before it, which costs about a fifth of a replayed evaluation of
// a dozen observations. On entry known is -1, or the flags exactly as they stand with no
// fault among them (the caller vouches that since the evaluation that gave them nothing ran
// that could raise any flag but inexact, nor clear one); on return the flags as they stand
// after a replay that could tell them exactly, else -1.
double evaluate(const std::string& text, const float* params, int n, float* depvar, float* predic, int& known);

// Ends the recording of a plan on every way out of an evaluation.
struct Recording {
    ExprPlan* plan = nullptr;
    bool evaluated = false;
    ~Recording() {
        if (plan) plan->stop(evaluated);
    }
};

}  // namespace

bool nlPlanning = true;

NlPlanScope::NlPlanScope(const std::string& text, int n, bool remember) {
    activePlan = nullptr;
    endedReplays = endedRecalled = 0;
    if (!nlPlanning) return;
    activePlan = &theplan();
    activePlan->reset(text, n, remember);
}

NlPlanScope::~NlPlanScope() {
    endedReplays = activePlan ? activePlan->replays : 0;
    endedRecalled = activePlan ? activePlan->recalled : 0;
    activePlan = nullptr;
}

void nlcomplete(float* depvar, float* predic) {
    if (activePlan == nullptr || !activePlan->partial) return;
    NlPlan& p = *activePlan;
    // The same operations as the last replay made, now at every observation: they raise no
    // flag that replay did not (its representatives stood for the other observations), and
    // the flags are put back all the same.
    std::fexcept_t saved;
    std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
    p.expr.evaluatewhole(p.params.data(), predic);
    std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
    if (p.mode == 's') std::copy(p.depvar.begin(), p.depvar.end(), depvar);
    else std::fill(depvar, depvar + workLength, 0.0f);
    p.partial = false;
}

int nlreplays() { return activePlan ? activePlan->replays : endedReplays; }
int nlrecalled() { return activePlan ? activePlan->recalled : endedRecalled; }

bool nlplanned() { return activePlan && activePlan->usable; }

CommandStatus readnlstatement(std::FILE* in, const char* command, int maxParams, NlStatement& s) {
    nlCommand = command;
    int c;
    do {
        c = chop(in);
        if (c == '-') s.verbose = true;
    } while (c == ' ' || c == '\t' || c == '-');
    bool ended = c < 0 || c == 27 || c == 18 || c == 0;
    if (!ended) unchop(c);
    int last = 0;
    while (!ended) {
        c = chop(in);
        if (c < 0 || c == 27 || c == 18 || c == 0 || platform::escapePressed()) break;
        if (c == '\n') {
            if (!continuesline(last)) break;
            c = ' ';
        }
        s.text += static_cast<char>(c);
        last = c;
    }
    if (c == 27) return statusAbort;
    while (!s.text.empty() && (s.text.back() == ' ' || s.text.back() == '\t')) s.text.pop_back();
    if (s.text.empty()) {
        printout("\nError:  in %s command, no equation.\n", command);
        return statusError;
    }
    if (static_cast<int>(s.text.size()) > maxEquationLength) {
        printout("\nError:  in %s command, the equation is longer than %d characters.\n", command,
                 maxEquationLength);
        return statusError;
    }
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    s.n = 0;
    if (cls == numberToken && !readintoftext(token, s.n)) return statusError;
    if (cls != numberToken || s.n < 1) {
        printout("\nError:  in %s command, number of parameters not read correctly.\n", command);
        return cls == abortToken ? statusAbort : statusError;
    }
    if (s.n > maxParams) {
        printout("\nError:  in %s command, %d parameters; at most %d are allowed.\n", command, s.n,
                 maxParams);
        return statusError;
    }
    CommandStatus status = readparams(s.start, s.n, in);
    if (status == 0) status = readparams(s.steps, s.n, in);
    if (status == -1)
        printout("\nError:  in %s command, the input ended before the %d start values and %d steps "
                 "were read.\n",
                 command, s.n, s.n);
    // A step of 0 gives the search nothing to move by and the report a derivative step of 0; a
    // negative one gives a negative tolerance, which no simplex ever meets.
    for (int k = 0; status == 0 && k < s.n; ++k) {
        const float step = s.steps[static_cast<std::size_t>(k)];
        if (!(step > 0.0f)) {
            printout("\nError:  in %s command, the step of parameter %d is %g; every parameter needs a "
                     "step above 0.\n",
                     command, k + 1, static_cast<double>(step));
            status = statusError;
        }
    }
    nlEvaluations = 0;
    nlEvaluationError = false;
    return status;
}

double nlevaluate(const std::string& text, const float* params, int n, float* depvar, float* predic) {
    int known = -1;
    return evaluate(text, params, n, depvar, predic, known);
}

namespace {

double evaluate(const std::string& text, const float* params, int n, float* depvar, float* predic, int& known) {
    // After a failed evaluation the command ends: a search that asks again (nlp's first
    // line search evaluates its start twice) is not told the failure a second time.
    if (nlEvaluationError) return -1.0;
    // (fpcheck's own test, made here once for the replay's test too, unless the caller knows
    // the flags.)
    int flags = known;
    known = -1;
    if (flags < 0) {
        flags = platform::floatingPointStatus();
        if ((flags & faultFlags) != 0) {
            fpcheck("before evaluate", -1);
            flags = platform::floatingPointStatus();
        }
    }
    ++nlEvaluations;
    NlPlan* plan = activePlan != nullptr && activePlan->matches(text, n) ? activePlan : nullptr;
    if (plan && plan->usable) {
        double value;
        if (replay(*plan, params, flags, depvar, predic, value, known)) return value;
    }
    if (plan) plan->partial = false;
    // The first evaluation of the scope's equation is recorded, when it has no leading
    // statements; one that says anything (a warning) is not replayed, since the text would
    // say it every time.
    const bool record = plan && !plan->recorded;
    if (plan) plan->recorded = true;
    const unsigned long said = outputCount();
    bool leading = false;
    EvaluationScope scope(text, params, n);
    char token[80];
    int cls;
    int offsets[1] = {0};
    for (;;) {
        cls = gettoken(token, nullptr, 0, tokenSize);
        // (Escape is left to the search that called, which polls it between its steps.)
        if (cls != wordToken) break;
        int status;
        if (std::strcmp(token, "f") == 0) status = fcmd(nullptr);
        else if (std::strcmp(token, "r") == 0) status = rcmd(nullptr);
        else if (std::strcmp(token, "con") == 0) status = concmd(nullptr, offsets);
        else break;
        leading = true;
        if (status == -1 || status == 27) return failed();
    }
    if (cls != wordToken) {
        printout("\nError:  the equation must begin with its dependent series.\n");
        return failed();
    }
    char mode = 's';
    char buffer[3000] = {};
    char* cursor = buffer;
    int depvarFrequency = 0;
    if (std::strcmp(token, "zero") == 0 || std::strcmp(token, "last") == 0) {
        mode = token[0];
        std::fill(depvar, depvar + workLength, 0.0f);
    } else if (fetchseries(token, depvar, cursor, nullptr, 1) != 0) {
        return failed();
    } else {
        depvarFrequency = currentFrequency;
    }
    // The dependent series as written (a subscript read after its name is in the buffer).
    const std::string dependent = std::string(token) + buffer;
    const bool workspaceDepvar = mode != 's' || (workspaceBank != nullptr && lastSupplierBank == workspaceBank);
    if (gettoken(token, nullptr, 0, tokenSize) != '=') {
        printout("= sign expected\n");
        return failed();
    }
    buffer[0] = 0;
    cursor = buffer;
    Recording recording;
    if (record && !leading && workspaceDepvar) {
        recording.plan = &plan->expr;
        plan->expr.start(predic, wsMaxObs, nlparamindex, params, n);
    }
    const int d = rhs(predic, nullptr, cursor, sizeof buffer);
    recording.evaluated = d != -1 && d != 27;
    if (recording.plan) {
        recording.plan->stop(recording.evaluated);
        recording.plan = nullptr;
    }
    if (d == -1 || d == 27) return failed();
    // Both sides are taken at the workspace positions of the limits' dates.
    const int fit = fitfrequency(nlCommand, false);
    if (fit < 0 || !termfits(nlCommand, dependent.c_str(), depvarFrequency, fit) ||
        !termfits(nlCommand, buffer, currentFrequency, fit))
        return failed();
    if (record) {
        // What a replay must leave as this evaluation leaves it.
        plan->frequency = currentFrequency;
        plan->supplier = lastSupplierBank;
        plan->workspaceFrequency = workspaceBank ? workspaceBank->freq() : 0;
    }
    const int s = dateindex(fitStart), e = dateindex(fitEnd);
    bool finite;
    const double sum = objective(mode, depvar + s, predic + s, e - s + 1, finite);
    if (!finite) return sum;
    if (record && plan->expr.replayable() && outputCount() == said) {
        plan->mode = mode;
        if (mode == 's') plan->depvar.assign(depvar, depvar + seriesArrayLength);
        plan->first = s;
        plan->last = e;
        plan->rangeFrequency = currentFrequency;
        plan->fitFirst = fitStart;
        plan->fitLast = fitEnd;
        plan->workspace = workspaceBank;
        plan->observations = wsMaxObs;
        plan->usable = workspaceBank != nullptr && plan->expr.prepare(plan->first, plan->last);
    }
    if (plan && plan->usable) plan->required = std::fetestexcept(stickyFlags);
    return sum;
}

}  // namespace

void nlestimates(const float* estimates, int n, std::vector<float>& rcoef) {
    rcoef.assign(workLength, 0.0f);
    rcoef[0] = static_cast<float>(n);
    regressionResults.clear();
    for (int i = 0; i < n; ++i) {
        rcoef[i + 1] = estimates[i];
        regressionResults["beta" + std::to_string(i + 1)] = estimates[i];
    }
    regressionResults["ncoef"] = static_cast<float>(n);
}

void nlprogress(const float* point, int n, double value) {
    printout(" %5d", nlEvaluations);
    printout(" %11.5f ", value);
    for (int i = 0; i < n; ++i) {
        if (i % 6 == 5) printout("\n%16s", "");
        printout(" %10.4f", point[i]);
    }
    printout("\n");
    platform::sendHeldResults();
}

int varcov(int n, double objective, const std::string& text, const float* estimates, const float* steps,
           std::vector<float>& tvalues) {
    fpcheck("before varcov", -1);
    const int s = dateindex(fitStart), e = dateindex(fitEnd);
    const int nobs = e - s + 1;
    WorkArray p2, p1, m1, m2, spare;
    float *P2 = p2.data(), *P1 = p1.data(), *M1 = m1.data(), *M2 = m2.data();
    // The derivatives of the fitted series by the five-point formula, one row per parameter.
    std::vector<std::vector<float>> J(n, std::vector<float>(nobs + 1, 0.0f));
    for (int i = 0; i < n; ++i) {
        const float h = 0.1f * steps[i];
        std::vector<float> copy(n);
        const float moves[4] = {2 * h, h, -h, -2 * h};
        float* fitted[4] = {P2, P1, M1, M2};
        for (int m = 0; m < 4; ++m) {
            place(copy.data(), estimates, 0, n - 1);
            copy[i] += moves[m];
            nlevaluate(text, copy.data(), n, spare.data(), fitted[m]);
        }
        for (int t = s; t <= e; ++t)
            J[i][t - s] = static_cast<float>(
                (8.0 * P1[t] - P2[t] - 8.0 * M1[t] + static_cast<double>(M2[t])) / (12.0 * h));
    }
    // The cross products of the derivative rows in rows and columns 1 .. n, swept whole.
    Regression r;
    r.eq.k = n;
    r.eq.intercept = 0;
    r.m = Moments(n + 1);
    r.m(0, 0) = 1.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int t = 0; t < nobs; ++t) {
                if (ismissing(J[i][t])) {
                    printout("Missing value in variable %d.", i);
                    printout(" Type a key to continue\n");
                    waitkey();
                    return -1;
                }
                sum += static_cast<double>(J[i][t]) * J[j][t];
            }
            r.m(i + 1, j + 1) = sum;
        }
    const char saved = sweepPredicts;
    sweepPredicts = 'n';
    regsweep(r);
    sweepPredicts = saved;
    auto M = [&](int i, int j) { return r.m(i + 1, j + 1); };

    printout(":");
    printout("%s\n", currentTitle);
    printout("SEE = %f\n", regSee);
    double s2 = nobs > n ? objective / (nobs - n) : 1.0;
    double m00 = M(0, 0);
    if (nobs <= n)
        printout("Warning:  %d observations for %d parameters: no degrees of freedom; s2 is taken "
                 "as 1.\n",
                 nobs, n);
    else if (m00 <= 0.0 || s2 <= 0.0) {
        r.m(1, 1) = m00 = 1.0;
        s2 = 1.0;
        printout("Perfect Fit.\n");
    }
    printout("Param         Coef     T-value      StdDev\n");
    tvalues.assign(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        printout("    a%d    %12.6f", i, estimates[i]);
        const double v = M(i, i) * s2;
        const double sd = v > 0.0 ? std::sqrt(v) : MISSING;
        const double t = estimates[i] / sd;
        tvalues[i] = static_cast<float>(t);
        printout(" %7.2f %12.6f\n", t, sd);
    }
    printout("\n");
    printout("The Variance-Covariance Matrix\n");
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) printout(" %11.4e ", s2 * M(i, j));
        printout("\n");
    }
    if (saveOn == 'y' && stochastic == 'y' && saveFile) {
        std::fprintf(saveFile, "vc_matrix = ");
        for (int i = 0; i < n; ++i) {
            std::fprintf(saveFile, "\n    ");
            for (int j = 0; j < n; ++j) std::fprintf(saveFile, "%13.9f ", s2 * M(i, j));
        }
        std::fprintf(saveFile, "\n");
    }
    return 0;
}

int nlsave(const float* rcoef, const std::string& text) {
    fpcheck("before nlsave", -1);
    if (!saveFile) return 0;
    ReaderFromText line(text);
    std::fprintf(saveFile, "r ");
    char token[80];
    for (;;) {
        const int cls = gettoken(token, nullptr, 0, tokenSize);
        if (cls == 27 || cls == 18 || cls == abortToken) return cls;
        if (cls == lineEnd || cls == inputEnd || platform::escapePressed()) break;
        const int k = token[0] == 'a' && std::isdigit(static_cast<unsigned char>(token[1]))
                          ? std::atoi(token + 1)
                          : -1;
        if (k >= 0 && k + 1 < workLength)
            std::fprintf(saveFile, "%7.5f", rcoef[k + 1]);
        else
            std::fprintf(saveFile, "%s", token);
    }
    std::fprintf(saveFile, stochastic == 'y' ? "\ns\n" : "\nd\n");
    return 0;
}

namespace {

// The simplex of nl: n + 1 vertices with their objective values. The vertices lie in one
// block, a row each, and the points of a pass in rows kept beside them.
class Simplex {
public:
    explicit Simplex(const NlStatement& s)
        : s_(s), n_(s.n), v_(static_cast<std::size_t>((s.n + 1) * s.n)), f_(static_cast<std::size_t>(s.n + 1), 0.0),
          points_(static_cast<std::size_t>(5 * s.n)) {
        for (int i = 0; i <= n_; ++i) std::copy_n(s.start.data(), n_, vertex(i));
        for (float step : s.steps) tol_.push_back(0.1f * step);
    }

    // The flags stay known after an evaluation only while the values the simplex computes
    // with are vouched for (vouch).
    double F(const float* x) {
        const double value = evaluate(s_.text, x, n_, depvar_.data(), predic_.data(), known_);
        if (!tame_) known_ = -1;
        return value;
    }
    // The flags are no longer known (other code ran).
    void forget() { known_ = -1; }

    int best() const {
        int b = 0;
        for (int i = 1; i <= n_; ++i)
            if (f_[i] < f_[b]) b = i;
        return b;
    }
    int worst() const {
        int w = 0;
        for (int i = 1; i <= n_; ++i)
            if (f_[i] > f_[w]) w = i;
        return w;
    }
    bool converged(int b, int w) const {
        const float *vb = vertex(b), *vw = vertex(w);
        for (int j = 0; j < n_; ++j)
            if (std::fabs(vb[j] - vw[j]) > tol_[j]) return false;
        return true;
    }

    // Builds the simplex around vertex b: 1 when no vertex is better than b (which is then
    // vertex 0 and was evaluated last), 0 after a fresh start, -1 after an evaluation error.
    int restart(int b) {
        tame_ = true;
        vouch(vertex(b), n_);
        vouch(s_.steps.data(), n_);
        float* base = point(4);
        std::copy_n(vertex(b), n_, base);
        for (int i = 0; i <= n_; ++i) std::copy_n(base, n_, vertex(i));
        f_[0] = F(vertex(0));
        if (nlEvaluationError) return -1;
        for (int d = 0; d < n_; ++d) {
            float* x = vertex(d + 1);
            x[d] = base[d] + s_.steps[d];
            const double plus = F(x);
            x[d] = base[d] - s_.steps[d];
            const double minus = nlEvaluationError ? plus : F(x);
            if (nlEvaluationError) return -1;
            if (plus < minus) {
                x[d] = base[d] + s_.steps[d];
                f_[d + 1] = plus;
            } else {
                f_[d + 1] = minus;
            }
        }
        if (best() != 0) {
            printout("Fresh start.\n");
            forget();
            return 0;
        }
        f_[0] = F(vertex(0));
        return nlEvaluationError ? -1 : 1;
    }

    void replace(int i, const float* x, double value) {
        lanes::copyfloats(vertex(i), x, static_cast<std::size_t>(n_));
        f_[i] = value;
    }

    // One pass of the search; false when it is done (normally: vertex 0 is the best).
    bool pass(int& lo) {
        tame_ = true;
        vouch(v_.data(), (n_ + 1) * n_);
        lo = best();
        const int hi = worst();
        const double flo = f_[lo], fhi = f_[hi];
        if (converged(lo, hi)) {
            const int r = restart(lo);
            if (r == 1) {
                lo = 0;
                return false;
            }
            // (The pass goes on with the vertices of the fresh start.)
            tame_ = true;
            vouch(v_.data(), (n_ + 1) * n_);
        }
        check("before reflect");
        float *c = point(0), *xr = point(1);
        const float* worstVertex = vertex(hi);
        // The centroid of the other vertices, each sum from 0 in the vertices' order.
        for (int j = 0; j < n_; ++j) {
            float sum = 0.0f;
            for (int i = 0; i <= n_; ++i)
                if (i != hi) sum += v_[static_cast<std::size_t>(i * n_ + j)];
            c[j] = sum / static_cast<float>(n_);
            xr[j] = 2.0f * c[j] - worstVertex[j];
        }
        const double fr = F(xr);
        if (fr < flo) {
            check("before expand");
            float* xe = point(2);
            for (int j = 0; j < n_; ++j) xe[j] = 2.0f * xr[j] - c[j];
            const double fe = F(xe);
            if (fe < fr) {
                replace(hi, xe, fe);
                if (due() || s_.verbose) progress(xe, fe);
            } else {
                replace(hi, xr, fr);
                if (due()) progress(xr, fr);
            }
        } else if (fr < fhi) {
            replace(hi, xr, fr);
        } else {
            check("before contract");
            float* xc = point(3);
            for (int j = 0; j < n_; ++j) xc[j] = (worstVertex[j] + c[j]) / 2.0f;
            const double fc = F(xc);
            if (fc < fhi) {
                replace(hi, xc, fc);
                if (fc < flo && due()) progress(xc, fc);
            } else {
                check("before shrink");
                const float* best = vertex(lo);
                for (int i = 0; i <= n_; ++i) {
                    if (i == lo) continue;
                    float* x = vertex(i);
                    for (int j = 0; j < n_; ++j) x[j] = (best[j] + x[j]) / 2.0f;
                }
                for (int i = 0; i <= n_; ++i) f_[i] = F(vertex(i));
            }
        }
        return true;
    }

    float* vertex(int i) { return v_.data() + static_cast<std::size_t>(i * n_); }
    const float* vertex(int i) const { return v_.data() + static_cast<std::size_t>(i * n_); }
    double value(int i) const { return f_[i]; }
    float* depvar() { return depvar_.data(); }
    float* predic() { return predic_.data(); }

private:
    // (Asked at most once an evaluation: the clock of the system's tick is enough for it.)
    bool due() const { return platform::coarseSecondsNow() - lastProgress_ >= 2.0; }
    void progress(const float* x, double value) {
        nlprogress(x, n_, value);
        forget();
        lastProgress_ = platform::coarseSecondsNow();
    }
    // fpcheck, which finds nothing when the flags are known (no fault among them).
    void check(const char* stage) {
        if (known_ < 0) fpcheck(stage, -1);
    }
    // The flags stay known through the simplex's own arithmetic on the values it starts a
    // pass or a fresh start from when each is 0 or lies between 2^-60 and 2^120 in magnitude:
    // the sums, means, doubles and halves made from them neither overflow nor underflow
    // (every result is 0 or a normal float at least 2^-112, every difference below the normal
    // floats exact) and raise inexact at most. Else the flags are read before every step.
    void vouch(const float* x, int count) {
        for (int k = 0; k < count; ++k) {
            const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(x[k]) & 0x7fffffffu;
            if (magnitude != 0 && (magnitude < 0x21800000u || magnitude > 0x7b800000u)) tame_ = false;
        }
        if (!tame_) known_ = -1;
    }
    // The points of a pass (0 the centroid, 1 the reflection, 2 the expansion, 3 the
    // contraction) and the base of a restart (4).
    float* point(int k) { return points_.data() + static_cast<std::size_t>(k * n_); }

    const NlStatement& s_;
    int n_;
    std::vector<float> v_;
    std::vector<double> f_;
    std::vector<float> points_;
    std::vector<float> tol_;
    WorkArray depvar_, predic_;
    double lastProgress_ = platform::coarseSecondsNow();
    // The floating-point flags as they stand, when known without reading them (evaluate), or -1.
    int known_ = -1;
    bool tame_ = false;  // the values of this pass or fresh start are vouched for
};

}  // namespace

CommandStatus nlcmd(std::FILE* in) {
    NlStatement s;
    const CommandStatus read = readnlstatement(in, "nl", 20, s);
    if (read != 0) return read;
    // The command's lines go out together when it ends, a progress line with those before it
    // (a write of its own for each line cost more than a dozen evaluations).
    platform::ResultsHold hold;
    const int n = s.n;
    NlPlanScope plan(s.text, n);
    Simplex simplex(s);
    if (s.verbose) {
        printout("Eval   Objective  Parameters\n");
        printout("Count  Function\n");
    }
    simplex.restart(0);
    int lo = simplex.best();
    CommandStatus status = statusDone;
    bool normal = false;
    for (;;) {
        if (platform::escapePolled()) simplex.forget();
        if (platform::escapePressed()) break;
        if (nlEvaluationError) {
            printout("Error encountered. Escaping\n");
            return statusError;
        }
        if (nlEvaluations >= maxSimplexEvaluations) {
            printout("\nError:  in nl command, no convergence after %d evaluations; the best point is "
                     "kept.\n",
                     maxSimplexEvaluations);
            status = statusError;
            break;
        }
        if (!simplex.pass(lo)) {
            normal = !nlEvaluationError;
            break;
        }
    }
    if (nlEvaluationError) {
        printout("Error encountered. Escaping\n");
        return statusError;
    }
    // After Escape or the cap: the best vertex found so far (a vertex may have been replaced
    // since the last pass began), evaluated again so that the series are its own and not
    // those of the point evaluated last.
    simplex.forget();
    if (!normal) lo = simplex.best();
    const std::vector<float> b(simplex.vertex(lo), simplex.vertex(lo) + n);
    double Fb = simplex.value(lo);
    if (!normal) Fb = simplex.F(b.data());
    if (nlEvaluationError) {
        printout("Error encountered. Escaping\n");
        return statusError;
    }
    nlcomplete(simplex.depvar(), simplex.predic());
    const float* depvar = simplex.depvar();
    const float* predic = simplex.predic();

    const int first = dateindex(fitStart), last = dateindex(fitEnd);
    const int nobs = last - first + 1;
    std::vector<float> rcoef;
    WorkArray residArray;
    float* resid = residArray.data();
    nlestimates(b.data(), n, rcoef);
    const double see = safesqrt(Fb / nobs);
    regSee = static_cast<float>(see);
    regressionResults["see"] = regSee;
    double ss = 0.0, ds = 0.0;
    for (int t = first; t <= last; ++t) {
        resid[t] = predic[t] - depvar[t];
        ss += static_cast<double>(resid[t]) * resid[t];
        if (t > first) {
            const double d = static_cast<double>(resid[t]) - resid[t - 1];
            ds += d * d;
        }
    }
    const double dw = ss > 0.0 ? ds / ss : 2.0;
    const double rho = 1.0 - dw / 2.0;
    regressionResults["dw"] = static_cast<float>(dw);
    regressionResults["rho"] = static_cast<float>(rho);
    rcoef[2 * n + 1] = static_cast<float>(see);
    rcoef[2 * n + 2] = 1.0f;
    rcoef[2 * n + 3] = static_cast<float>(rho);
    wssetfreq(datefit());
    wsaddser("depvar", depvar);
    wsaddser("predic", predic);
    wsaddser("rcoef", rcoef.data());
    wsaddser("resid", resid);
    if (saveOn == 'y' && saveFile) {
        nlsave(rcoef.data(), s.text);
        if (stochastic == 'y') {
            std::fprintf(saveFile, "rho %12.6f\n", rho);
            std::fprintf(saveFile, "see %12.6f\n", see);
        }
    }
    std::vector<float> tvalues;
    varcov(n, Fb, s.text, b.data(), s.steps.data(), tvalues);
    return status;
}
