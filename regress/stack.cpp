// Stacked and seemingly unrelated regressions: a block of equations and constraints read
// up to "do", each equation first fitted alone, the covariance of their residuals (its
// diagonal only for stack), and generalised least squares on the stacked system, swept or
// solved under the hard constraints, then each equation predicted and reported with the
// joint coefficients.
#include <cstring>
#include <string>
#include <vector>

#include "banks/commands.h"
#include "banks/lookup.h"
#include "core/printout.h"
#include "interp/addfile.h"
#include "interp/command.h"
#include "interp/echo_commands.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/platform.h"
#include "regress/constraints.h"
#include "regress/estimators.h"
#include "regress/qp.h"
#include "regress/regress_state.h"
#include "regress/regression.h"
#include "regress/sums.h"

namespace {

constexpr int maxEquations = 10;
constexpr int stackNameArea = 700;

struct Block {
    std::vector<Regression> eqs;
    int offsets[maxEquations + 1] = {};  // D(1) .. D(E + 1)
    int nameBytes = 0;
};

// Reads the block up to "do": 0 after "do", -1 after quit or a refused equation, 27 after
// Escape in an equation, 'e' when the input ends first.
int readstackblock(std::FILE* in, Block& b, int first, int last, int nfit, int ntot, const char* command) {
    char token[80];
    for (;;) {
        const int cls = blockword(in, token);
        if (cls == inputEnd || cls == abortToken) return cls == abortToken ? 27 : 'e';
        if (cls == quotedToken) {
            skipstatement(in);
            continue;
        }
        const std::string w = token;
        auto starts = [&](const char* prefix) { return w.rfind(prefix, 0) == 0; };
        const int E = static_cast<int>(b.eqs.size());
        setoffsetcount(E);
        if (w == "do") return 0;
        if (w == "add") {
            simpleadd(in);
        } else if (w == "con" || w == "qpcon" || w == "sma") {
            // A refused constraint (a parameter outside the equations read so far among
            // them) ends the block: the system would be estimated without it.
            const int status = w == "con"     ? concmd(in, b.offsets)
                               : w == "sma" ? smacmd(in, b.offsets)
                                            : qpconcmd(in, b.offsets);
            if (status != 0) return status == 27 ? 27 : -1;
        } else if (starts("pa")) {
            waitkey();
        } else if (starts("sav")) {
            savecmd(in);
        } else if (starts("q")) {
            return -1;
        } else if (starts("r")) {
            if (E >= maxEquations) {
                printout("\nError:  a stacked system holds at most %d equations.\n", maxEquations);
                skipstatement(in);
                return -1;
            }
            Regression r;
            r.first = first;
            r.nfit = nfit;
            r.ntot = ntot;
            const int status = xmatrix(r.eq, in, first, last, ntot, command);
            if (status != 0) return status;
            if (b.nameBytes + r.eq.nameBytes > stackNameArea) {
                printout("\nError:  the names of the stacked equations take more than %d "
                         "characters.\n",
                         stackNameArea);
                return -1;
            }
            if (r.eq.k < 1) {
                printout("\nError:  equation %d of the stacked system has no regressors.\n", E + 1);
                return -1;
            }
            b.nameBytes += r.eq.nameBytes;
            b.offsets[E + 1] = b.offsets[E] + r.eq.k + 1;
            b.eqs.push_back(std::move(r));
        } else if (starts("t")) {
            titlecmd(in);
        } else {
            printout("\n bad code ");
            skipstatement(in);
        }
    }
}

// The residuals (fitted minus actual) of a swept equation over the fit period.
std::vector<double> residuals(const Regression& r) {
    std::vector<double> e(r.nfit);
    std::vector<const float*> x(r.eq.k);
    std::vector<double> b(r.eq.k);
    for (int j = 1; j <= r.eq.k; ++j) {
        x[j - 1] = r.eq.columns[j].data();
        b[j - 1] = r.m(j, 0);
    }
    fittedless(x.data(), b.data(), r.eq.k, r.eq.columns[0].data(), r.nfit, e.data());
    return e;
}

void printblock(const Moments& a, int rows, const char* format) {
    for (int i = 0; i < rows; ++i) {
        printout("\r\n%2d", i);
        for (int j = 0; j < rows; ++j) printout(format, a(i + 1, j + 1));
        printout("\n");
    }
    pausebox("Hit a key", "");
}

// The sums over the fit of the products of the equations' columns (column c of equation e is
// number first[e] + c): every pair for sur, the pairs within each equation for stack. A column
// that holds the same floats over the fit as an earlier one of the same set (the intercept,
// a regressor shared by several equations) has the same sums, so each set of distinct
// columns is summed once.
class CrossSums {
public:
    CrossSums(const Block& b, char mode, int nfit) : nfit_(nfit) {
        const int E = static_cast<int>(b.eqs.size());
        first_.assign(E + 1, 0);
        for (int e = 0; e < E; ++e) first_[e + 1] = first_[e] + b.eqs[e].eq.k + 1;
        C_ = first_[E];
        distinct_.assign(C_, 0);
        std::vector<const float*> cols;
        for (const Regression& r : b.eqs)
            for (int c = 0; c <= r.eq.k; ++c) cols.push_back(r.eq.columns[c].data());
        if (mode == 'u') {
            sumset(cols, 0, C_);
        } else {
            for (int e = 0; e < E; ++e) sumset(cols, first_[e], first_[e + 1]);
        }
    }
    // Column a of equation i times column c of equation j.
    double operator()(int i, int a, int j, int c) const {
        const Set& s = sets_[set_[first_[i] + a]];
        return s.sums[static_cast<std::size_t>(distinct_[first_[i] + a]) * s.g + distinct_[first_[j] + c]];
    }

private:
    struct Set {
        int g = 0;
        std::vector<double> sums;
    };
    // The columns from .. to - 1 as one set: each numbered among the distinct ones.
    void sumset(const std::vector<const float*>& cols, int from, int to) {
        std::vector<const float*> unique;
        for (int c = from; c < to; ++c) {
            int u = 0;
            while (u < static_cast<int>(unique.size()) &&
                   std::memcmp(unique[u], cols[c], sizeof(float) * nfit_) != 0)
                ++u;
            if (u == static_cast<int>(unique.size())) unique.push_back(cols[c]);
            distinct_[c] = u;
        }
        set_.resize(C_);
        for (int c = from; c < to; ++c) set_[c] = static_cast<int>(sets_.size());
        Set s;
        s.g = static_cast<int>(unique.size());
        s.sums.assign(static_cast<std::size_t>(s.g) * s.g, 0.0);
        pairsums(unique.data(), s.g, nfit_, s.sums.data(), s.g);
        sets_.push_back(std::move(s));
    }

    int nfit_;
    std::vector<int> first_;
    int C_ = 0;
    std::vector<int> distinct_, set_;
    std::vector<Set> sets_;
};

int estimate(Block& b, char mode, int nfit) {
    // The reports go out together (a box shows what came before it first); the block was read
    // before, so no prompt waits behind them.
    platform::ResultsHold hold;
    const int E = static_cast<int>(b.eqs.size());
    // Constraints must name coefficients of the system.
    int K = 0;
    std::vector<int> counts, R(E), depColumns;
    for (int e = 0; e < E; ++e) {
        R[e] = K + 1;
        K += b.eqs[e].eq.k;
        counts.push_back(b.eqs[e].eq.k);
        depColumns.push_back(b.offsets[e]);
    }
    for (const ConstraintTable* t : {&softConstraints, &hardConstraints})
        for (int c = 0; c < t->count; ++c)
            for (int i = K + 1; i < constraintWidth; ++i)
                if (t->rows[c][i] != 0.0f) {
                    printout("\nError:  a constraint names coefficient %d; the stacked system "
                             "has %d.\n",
                             i, K);
                    return -1;
                }

    // Each equation alone, as an ordinary regression.
    const char savedSave = saveOn;
    saveOn = 'n';
    std::vector<std::vector<double>> res;
    for (Regression& r : b.eqs) {
        r.m = Moments(r.eq.k + 2);
        int status = xpx(r);
        if (status == 0) status = regsweep(r);
        if (status != 0) {
            saveOn = savedSave;
            return -1;
        }
        res.push_back(residuals(r));
    }
    saveOn = savedSave;

    // Sigma, the covariance of the residuals, and its inverse.
    Regression s;
    s.eq.k = E;
    s.eq.intercept = -1;
    s.nfit = nfit;
    s.m = Moments(E + 1);
    {
        std::vector<const double*> cols;
        for (const std::vector<double>& e : res) cols.push_back(e.data());
        std::vector<double> sums(static_cast<std::size_t>(E) * E, 0.0);
        pairsums(cols.data(), E, nfit, sums.data(), E);
        for (int i = 0; i < E; ++i)
            for (int j = 0; j < E; ++j)
                s.m(i + 1, j + 1) = i == j || mode == 'u' ? sums[static_cast<std::size_t>(i) * E + j] / nfit : 0.0;
    }
    printout("\r\nThe Sigma Matrix");
    printblock(s.m, E, " %10.5f");
    const char savedPredicts = sweepPredicts;
    sweepPredicts = 'n';
    int status = regsweep(s);
    sweepPredicts = savedPredicts;
    if (status != 0) return -1;
    printout("\r\nThe Sigma Inverse Matrix");
    printblock(s.m, E, " %7.4f");
    printout("\r\nCalculating ...");

    // The stacked moment matrix: the weighted dependent variables in 0, coefficients 1 .. K.
    Regression sys;
    sys.eq.k = K;
    sys.eq.intercept = 0;
    sys.nfit = nfit;
    sys.first = b.eqs[0].first;
    sys.ntot = b.eqs[0].ntot;
    sys.m = Moments(K + 1);
    // The columns of every equation in a row, for the quadratic program.
    if (hardConstraints.count > 0)
        for (const Regression& r : b.eqs)
            for (int c = 0; c <= r.eq.k; ++c) sys.eq.columns.push_back(r.eq.columns[c]);
    const CrossSums cross(b, mode, nfit);
    Moments& M = sys.m;
    for (int i = 0; i < E; ++i) {
        const Regression& ri = b.eqs[i];
        for (int j = 0; j < E; ++j) {
            if (mode == 't' && j != i) continue;
            const double w = s.m(i + 1, j + 1);
            const Regression& rj = b.eqs[j];
            M(0, 0) += w * cross(i, 0, j, 0);
            for (int a = 1; a <= ri.eq.k; ++a) M(R[i] + a - 1, 0) += w * cross(i, a, j, 0);
            if (j > i) continue;
            for (int a = 1; a <= ri.eq.k; ++a)
                for (int c = 1; c <= rj.eq.k; ++c) M(R[i] + a - 1, R[j] + c - 1) = w * cross(i, a, j, c);
        }
    }
    for (int i = 0; i <= K; ++i)
        for (int j = i + 1; j <= K; ++j) M(i, j) = M(j, i);
    if (softConstraints.count > 0) addsoftcons(nfit, K, M, 0);

    if (hardConstraints.count > 0) {
        status = qp(sys, true, K, counts, depColumns);
        if (status != 0) return status;
    } else {
        sweepPredicts = 'n';
        status = regsweep(sys);
        sweepPredicts = savedPredicts;
        if (status != 0) return -1;
    }

    // Each equation predicted and reported with the joint coefficients.
    for (int e = 0; e < E; ++e) {
        Regression& r = b.eqs[e];
        r.m = sys.m;
        r.ssrSteps = sys.ssrSteps;
        predictreg(r, r.eq.k, 0, R[e], E, K, e + 1);
    }
    return 0;
}

}  // namespace

int blockword(std::FILE* in, char* token) {
    if (!in) printout("\r\n:");
    int cls;
    do {
        cls = gettoken(token, in, 0, tokenSize);
    } while (cls != wordToken && cls != quotedToken && cls != inputEnd && cls != abortToken);
    return cls;
}

CommandStatus stackcmd(std::FILE* in, char mode) {
    clearcons();
    const int first = dateindex(fitStart);
    const int middle = dateindex(fitEnd);
    const int last = dateindex(testEnd);
    const char* command = mode == 'u' ? "sur" : "stack";
    int status = checklimits(command, first, middle, last);
    if (status == 0) {
        Block b;
        status = readstackblock(in, b, first, last, middle - first + 1, last - first + 1, command);
        setoffsetcount(1);
        if (status == 'e') {
            printout("\nError:  the input ended before \"do\"; nothing is estimated.\n");
            status = -1;
        }
        if (status == 0 && b.eqs.empty()) {
            printout("\nError:  no equation in the block.\n");
            status = -1;
        }
        if (status == 0) status = estimate(b, mode, middle - first + 1);
    }
    clearcons();
    return status == 27 ? statusAbort : (status == 0 ? statusDone : statusError);
}
