// The work of one logit run, shared by the estimation (logit.cpp) and the prediction of each
// alternative (logit_predict.cpp). Alternatives are numbered 1 .. J in their final order, the
// normalized one (utility 0, no coefficients) first; coefficients 0 .. K-1 follow the
// equations in order, within an equation the order of its regressors.
#pragma once

#include <vector>

#include "core/matrix.h"
#include "core/minimise.h"
#include "core/vector.h"
#include "regress/regression.h"

// The most alternatives of a logit block.
constexpr int logitMaxAlternatives = 60;

struct LogitRun : SolverContext {
    int J = 0;                    // alternatives
    int K = 0;                    // coefficients
    int n = 0;                    // fit observations
    int N = 0;                    // fit and test observations
    int first = 0;                // workspace index of the fit start
    std::vector<Equation> eqs;    // 1 .. J in eqs[0 .. J-1]
    std::vector<int> start;       // start[e]: the first coefficient of alternative e (e >= 2)
    std::vector<int> count;       // count[e]: its number of coefficients (0 for e = 1)
    std::vector<double> X;        // N x K, row t the regressors of every coefficient
    // The fit observations whose regressors are the same bits share a pattern: their
    // utilities, exponentials and logarithms are the same numbers, taken once per pattern.
    int patterns = 0;             // distinct rows of regressors over the fit observations
    std::vector<int> pattern;     // n: the pattern of each fit observation
    std::vector<double> XT;       // K x patterns, row k regressor k of each pattern
    std::vector<double> U;        // (J-1) x patterns, row e-2 the utilities of e at Ubeta
    std::vector<double> Ubeta;    // K: the coefficients of U (empty: none yet)
    std::vector<double> M;        // patterns: the largest of 0 and each pattern's utilities
    std::vector<double> S;        // patterns: scratch sums
    std::vector<float> P;         // J x patterns: the probabilities of the last gradient
    std::vector<double> Pbeta;    // K: the coefficients of P (empty: none yet)
    std::vector<double> weight;   // n: the sum of each observation's shares not missing
    std::vector<double> Yz;       // n x J: the shares of the fit observations, 0 where missing
    bool missingShares = false;   // a share of a fit observation is missing
    std::vector<double> D;        // (J-1) x n: scratch terms of the gradient
    std::vector<int> alternative; // K: the alternative of each coefficient
    std::vector<float> Y;         // N x J, row t the dependent series of every alternative
    std::vector<const std::string*> names;  // K: the regressor name of each coefficient
    Vector<double> beta;          // 1 .. K
    Matrix<double> H;             // the information matrix, then its inverse V
    bool wantH = false;           // the gradient also accumulates H
    Matrix<double> R;             // n x (J-1) period errors
    std::vector<double> rho, mu;  // J-1
};

// Utilities of the alternatives at observation row x (K values): u[1] = 0, u[e] for e >= 2;
// returns the largest of 0 and the u[e].
double logitutilities(const LogitRun& run, const double* x, const Vector<double>& beta,
                      std::vector<double>& u);

// The five series of alternative a (1 .. J): resid, predic, predp1, bpred and depvar followed
// by a; the fit residuals go to residuals (n entries).
void predictlogit(const LogitRun& run, int a, std::vector<float>& residuals);
