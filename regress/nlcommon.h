// What nl and nlp share: the statement they read (options, the equation kept as text, the
// parameter count, start values and steps), the evaluation of the equation for a trial vector
// of parameters, the progress line, the report of the estimates (varcov) and the equation
// saved with the estimates in place of the parameters (nlsave).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "interp/command.h"

struct NlStatement {
    std::string text;          // the equation, continuation lines joined by blanks
    bool verbose = false;      // a '-' followed the command word
    int n = 0;                 // parameters a0 .. a(n-1)
    std::vector<float> start;  // n start values
    std::vector<float> steps;  // n steps
};

// Reads the statement of `command` (nl or nlp) allowing at most maxParams parameters.
// 0, or -1 / 27 after a refusal that it reported. A statement read whole sets the evaluation
// counter and error flag back to 0.
CommandStatus readnlstatement(std::FILE* in, const char* command, int maxParams, NlStatement& s);

// The estimates in rcoef (made 2001 long: [0] n, [1 .. n] the estimates, the rest 0) and,
// after the results map is emptied, under beta1 .. beta<n>, with ncoef.
void nlestimates(const float* estimates, int n, std::vector<float>& rcoef);

// Evaluations since the command started and whether one of them failed.
extern int nlEvaluations;
extern bool nlEvaluationError;

// The objective of the equation at params (n values): the sum of squared differences of the
// right-hand side from the dependent series over the fit range, the sum of the right-hand
// side ("zero") or its value at the end of the fit range ("last"). depvar and predic (2001
// floats each) receive the series. -1 with nlEvaluationError set when it cannot be evaluated.
// The reader's whole state is put back on every way out.
double nlevaluate(const std::string& text, const float* params, int n, float* depvar, float* predic);

// While a scope lives (nl and nlp hold one for their command), the first evaluation of its
// equation is recorded as a plan (series/exprplan.h): the parameters as slots, the series
// fetched once, the fit range and a representative of each kind of observation outside it.
// Every later evaluation replays the plan: the same passes and kernels on the same values,
// so the same bits and floating-point flags, but only over those observations. An equation
// the plan cannot follow (leading f, r or con statements, a series from another bank than
// the workspace, an @function that is not elementwise) is evaluated as text every time, and
// so is a trial point whose replay raises a floating-point exception (the text then reports
// it where it always did).
//
// remember: a replay at parameters with the same bits as one of the last few replays takes
// that replay's fitted series instead of running the plan again (the same operations on the
// same values give the same bits), while the flags that stood after that replay all stand
// (then it would raise no flag that does not). nlp's line searches come back to points they
// have evaluated: the start of a line search is its bracket's first point, and Brent's
// method starts at the bracket's middle.
class NlPlanScope {
public:
    NlPlanScope(const std::string& text, int n, bool remember = false);
    ~NlPlanScope();
    NlPlanScope(const NlPlanScope&) = delete;
    NlPlanScope& operator=(const NlPlanScope&) = delete;
};
// Whether a scope makes a plan (true; a test or a benchmark turns it off to have every
// evaluation made from the text).
extern bool nlPlanning;
// Makes depvar and predic of the last evaluation whole: a replay writes them over the fit
// range only. Call before the series are used outside it.
void nlcomplete(float* depvar, float* predic);
// Evaluations made by replaying the plan of the open scope, or of the last one once it ended;
// of those, the ones that took a remembered replay's fitted series.
int nlreplays();
int nlrecalled();
// Whether the scope's equation has a plan that replays (after its first evaluation).
bool nlplanned();

// " %5d %11.5f " and the parameters, six to a line.
void nlprogress(const float* point, int n, double value);

// Prints the estimates with their standard deviations, t-values and covariance matrix from
// numerical derivatives of the fitted series (each with the step 0.1 x steps[i]); t-values go
// to tvalues. 0, or -1 when it could not be computed.
int varcov(int n, double objective, const std::string& text, const float* estimates,
           const float* steps, std::vector<float>& tvalues);

// Writes the equation to the save file as "r <equation>" with the estimates (rcoef[k + 1]
// for a<k>) in place of the parameters, then "s" or "d". 0, or the status of an interrupted
// read.
int nlsave(const float* rcoef, const std::string& text);
