// The optimisation of an expression by Powell's method of conjugate directions (nlp): each
// line search brackets the minimum along a direction and closes in on it by Brent's method.
// The objective is the equation of nl, evaluated as text for every trial point.
#include <cmath>
#include <vector>

#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/percent_functions.h"
#include "interp/state.h"
#include "platform/platform.h"
#include "regress/nlcommon.h"
#include "regress/nonlinear.h"
#include "regress/powell.h"
#include "regress/regress_state.h"
#include "regress/regression.h"

namespace {

constexpr int workLength = 2001;

// The equation's objective, evaluated as text (or by its plan) for every trial point.
class Objective {
public:
    Objective(const NlStatement& s, std::vector<float>& depvar, std::vector<float>& predic)
        : s_(s), depvar_(depvar), predic_(predic) {}
    double operator()(const float* p) { return nlevaluate(s_.text, p, s_.n, depvar_.data(), predic_.data()); }
    bool failed() const { return nlEvaluationError; }
    void progress(const float* p, double value) const { nlprogress(p, s_.n, value); }

private:
    const NlStatement& s_;
    std::vector<float>& depvar_;
    std::vector<float>& predic_;
};

}  // namespace

CommandStatus nlpcmd(std::FILE* in) {
    NlStatement s;
    const CommandStatus read = readnlstatement(in, "nlp", 21, s);
    if (read != 0) return read;
    // The command's lines go out together when it ends, a progress line with those before it.
    platform::ResultsHold hold;
    const int n = s.n;
    NlPlanScope plan(s.text, n, true);
    std::vector<float> tol(n);
    for (int j = 0; j < n; ++j) tol[j] = 0.1f * s.steps[j];
    if (s.verbose) {
        printout(" Eval    Objective   Parameters\n");
        printout(" Count    Function\n");
    }
    std::vector<float> depvar(workLength), predic(workLength);
    Objective F(s, depvar, predic);
    std::vector<float> p = s.start;
    double fret = 0.0;
    const powell::End end = powell::search(F, p, tol, s.verbose, fret);
    if (end == powell::End::EvaluationError) {
        printout("Error encountered. Escaping.\n");
        return statusError;
    }
    const CommandStatus status = end == powell::End::TooManyPasses ? statusError : statusDone;
    // The series of the point found, not of the point evaluated last.
    fret = F(p.data());
    if (nlEvaluationError) {
        printout("Error encountered. Escaping.\n");
        return statusError;
    }
    nlcomplete(depvar.data(), predic.data());

    const int nobs = dateindex(fitEnd) - dateindex(fitStart) + 1;
    double see = fret / nobs;
    see = see > 0.0 ? std::sqrt(see) : MISSING;
    regSee = static_cast<float>(see);
    printout("\n:");
    std::vector<float> rcoef;
    nlestimates(p.data(), n, rcoef);
    rcoef[2 * n + 1] = static_cast<float>(see);
    rcoef[2 * n + 2] = 1.0f;
    rcoef[2 * n + 3] = 1.0f;
    regressionResults["see"] = regSee;
    wssetfreq(datefit());
    wsaddser("depvar", depvar.data());
    wsaddser("predic", predic.data());
    wsaddser("rcoef", rcoef.data());
    if (saveOn == 'y' && saveFile) nlsave(rcoef.data(), s.text);
    std::vector<float> tvalues;
    if (varcov(n, fret, s.text, p.data(), tol.data(), tvalues) == 0 && 3 * n + 7 < 1999) {
        for (int i = 0; i < n; ++i) rcoef[2 * n + 7 + i] = tvalues[i];
        wsaddser("rcoef", rcoef.data());
    }
    return status;
}
