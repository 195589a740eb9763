// The regress command and the data assembly every estimator shares: the equation read into
// columns, the moment matrix with the intercept swept out, and the sweep that solves it.
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "banks/lookup.h"
#include "banks/slots.h"
#include "core/date.h"
#include "core/missing.h"
#include "core/printout.h"
#include "interp/command.h"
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
#include "series/rhs.h"
#include "series/series_state.h"

namespace {

constexpr int workLength = 2000;
constexpr int maxTermLength = 3000;

// Stores a name in the equation's name table, within the room of the name area.
bool addname(Equation& eq, std::string name) {
    const int need = static_cast<int>(name.size()) + 1;
    if (eq.nameBytes + need > nameAreaSize) {
        printout("\nError:  in r command, the names of the variables take more than %d characters.\n",
                 nameAreaSize);
        return false;
    }
    eq.nameBytes += need;
    eq.names.push_back(std::move(name));
    return true;
}

}  // namespace

int place(float* column, const float* series, int first, int last) {
    // On the bits: an exponent of all ones is an infinity or not a number, an exponent of
    // zeros with a non-zero fraction a number below the smallest normal float.
    for (int i = first; i <= last; ++i) {
        std::uint32_t u;
        std::memcpy(&u, series + i, sizeof u);
        const std::uint32_t exponent = u & 0x7f800000u;
        const bool outside = exponent == 0x7f800000u || (exponent == 0 && (u & 0x007fffffu) != 0);
        column[i - first] = outside ? 0.0f : series[i];
    }
    return 0;
}

CommandStatus xmatrix(Equation& eq, std::FILE* in, int first, int last, int ntot, const char* command) {
    std::vector<float> work(workLength);
    char text[maxTermLength];
    text[0] = 0;
    char* cursor = text;
    eq.columns.clear();
    eq.names.clear();
    eq.nameBytes = 0;
    // The columns hold the terms at the workspace positions of the limits' dates.
    const int fit = datefrequency(fitStart);
    int d = rhs(work.data(), in, cursor, sizeof text);
    if (d == -1 || d == 27) return asstatus(d);
    if (d != '=' && d != lineEnd) {
        printout("An = sign is expected in an r command.\n");
        return statusError;
    }
    if (!termfits(command, text, currentFrequency, fit)) return droprefused(in, d);
    if (!addname(eq, text)) return statusError;
    eq.columns.emplace_back(ntot + 1, 0.0f);
    place(eq.columns[0].data(), work.data(), first, last);
    if (d == lineEnd) {
        eq.k = 0;
        eq.intercept = -1;
        eq.columns.emplace_back(ntot + 1, 0.0f);  // the residuals
        datefit();
        return statusDone;
    }

    eq.intercept = 1;
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == abortToken) return statusAbort;
    if (cls == '!') {
        eq.intercept = 0;
    } else {
        ungettoken();
        eq.columns.emplace_back(ntot + 1, 0.0f);
        std::fill(eq.columns[1].begin(), eq.columns[1].begin() + ntot, 1.0f);
        if (!addname(eq, "intercept")) return statusError;
    }
    for (int col = eq.intercept + 1;; ++col) {
        // Column `col` and the spare column after it must fit the column table.
        if (col + 1 >= maxColumnSlots) {
            printout("\nError:  in r command, more than %d coefficients.\n", maxColumnSlots - 2);
            return statusError;
        }
        text[0] = 0;
        cursor = text;
        d = rhs(work.data(), in, cursor, sizeof text);
        if (d == -1 || d == 27) return asstatus(d);
        if (!termfits(command, text, currentFrequency, fit)) return droprefused(in, d);
        eq.columns.emplace_back(ntot + 1, 0.0f);
        place(eq.columns[col].data(), work.data(), first, last);
        const char* name = text;
        if (name[0] == 'a' && name[1] == '.') name += 2;
        if (!addname(eq, name)) return statusError;
        if (d != ',') break;
    }
    eq.k = static_cast<int>(eq.columns.size()) - 1;
    eq.columns.emplace_back(ntot + 1, 0.0f);  // the spare column: the fit residuals
    datefit();
    return statusDone;
}

namespace {

// The bits of the float nearest to the negative bound b on the side that lies inside the
// missing range (towards -0.000001): the range test of ismissing, made on floats. Evaluated
// when compiling: the conversion of b to float is inexact, and made at run time (on the
// first call, by a compiler that keeps the flags of constant operations, as Clang told that
// operations may trap does) it raised the inexact flag in that one call. A negative float's
// neighbour towards zero has the bit pattern one below its own, away from zero one above.
consteval std::uint32_t floatbits(double b, bool high) {
    const float f = static_cast<float>(b);
    std::uint32_t u = std::bit_cast<std::uint32_t>(f);
    if (high && static_cast<double>(f) > b) ++u;
    if (!high && static_cast<double>(f) < b) --u;
    return u;
}

// The sum over t < n of (x(t) - mx) * (y(t) - my) in double as four running sums, over t
// = 0, 4, 8, ..., over t = 1, 5, 9, ..., and so on (the t after the last group of four in the
// first), given as ((0 + the first) + the second) + ... .
double fourfold(const float* x, double mx, const float* y, double my, int n) {
    double s[4] = {};
    int t = 0;
    for (; t + 4 <= n; t += 4)
        for (int p = 0; p < 4; ++p) s[p] += (x[t + p] - mx) * (y[t + p] - my);
    for (; t < n; ++t) s[0] += (x[t] - mx) * (y[t] - my);
    double sum = 0.0;
    for (int p = 0; p < 4; ++p) sum += s[p];
    return sum;
}

}  // namespace

void missingvalue(const Equation& eq, int c, int at) {
    printout("Missing value in variable %d.", c);
    printout(" Type a key to continue\n");
    waitkey();
    const double number = dateno(at);
    char text[JexDate::textSize];
    const std::string date =
        number > 0 ? JexDate(static_cast<float>(number)).print(text) : "observation " + std::to_string(at + 1);
    const std::string name = c < static_cast<int>(eq.names.size()) ? eq.names[c] : std::string();
    printout("Variable %d%s%s; its first missing value in the fit period is at %s.\n", c,
             name.empty() ? "" : " is ", name.c_str(), date.c_str());
}

CommandStatus xpx(Regression& r) {
    const Equation& eq = r.eq;
    const int k = eq.k;
    const int n = r.nfit;
    Moments& m = r.m;
    r.means.assign(k + 1, 0.0);
    r.sd.assign(k + 1, 0.0f);
    // The sums of the columns side by side, each in eight interleaved partial sums (the chains
    // of additions run side by side; the result differs from a single running sum only in the
    // last bits). A column with a missing value (the test of ismissing, on the floats' bits:
    // the negative floats from missingHigh, nearest 0, to missingLow) or a value that is not
    // finite stops the regression; the flags are then those of the sums up to that column,
    // as when the columns were summed one by one until it.
    constexpr std::uint32_t missingHigh = floatbits(-0.0000009, true);
    constexpr std::uint32_t missingLow = floatbits(-0.0000011, false);
    std::vector<const float*> columns(k + 1);
    for (int c = 0; c <= k; ++c) columns[c] = eq.columns[c].data();
    std::vector<double> columnSums(k + 1);
    std::unique_ptr<bool[]> ok(new bool[k + 1]);
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    columnsums(columns.data(), k + 1, n, missingHigh, missingLow - missingHigh, columnSums.data(), ok.get());
    for (int c = 0; c <= k; ++c) {
        if (!ok[c]) {
            std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
            columnsums(columns.data(), c + 1, n, missingHigh, missingLow - missingHigh, columnSums.data(), ok.get());
            int t = 0;
            while (t + 1 < n && !ismissing(columns[c][t]) && std::isfinite(columns[c][t])) ++t;
            missingvalue(eq, c, r.first + t);
            return statusError;
        }
        r.means[c] = columnSums[c] / n;
    }
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k; ++j) m(i, j) = 0.0;

    // The cross products of every pair of columns in double (as deviations from their means
    // with an intercept), each pair's sum made as the even and the odd observations' running
    // sums; a pair whose partner comes alone at the end of its row's groups of four takes four
    // (the order of the sums as they were first written, one row at a time).
    const bool intercept = eq.intercept == 1;
    std::vector<int> use;
    std::vector<const float*> cols;
    std::vector<double> centre;
    for (int c = 0; c <= k; ++c) {
        if (intercept && c == 1) continue;
        use.push_back(c);
        cols.push_back(eq.columns[c].data());
        centre.push_back(intercept ? r.means[c] : 0.0);
    }
    const int u = static_cast<int>(use.size());
    std::vector<double> sums(static_cast<std::size_t>(u) * u);
    deviationsums(cols.data(), centre.data(), u, n, sums.data(), u);
    for (int a = 0; a < u; ++a)
        for (int b = a; b < u; ++b) {
            const double v = (u - a) % 4 == 1 && b == u - 1
                                 ? fourfold(cols[a], centre[a], cols[b], centre[b], n)
                                 : sums[static_cast<std::size_t>(a) * u + b];
            m(use[a], use[b]) = v;
            m(use[b], use[a]) = v;
        }

    if (intercept) {
        for (int c = 0; c <= k; ++c) r.sd[c] = static_cast<float>(safesqrt(m(c, c) / n));
        if (showRelations == 1) {
            printout("StdDev and Cross Correlation Matrix\n");
            for (int c = 0; c <= k; ++c) {
                if (c == 1) continue;
                printout("%2d %8.2f :", c, r.sd[c]);
                for (int j = 0; j <= k; ++j) {
                    if (j == 1) continue;
                    const float denominator = static_cast<float>(n) * r.sd[c] * r.sd[j];
                    printout(" %6.3f", static_cast<float>(m(c, j)) / denominator);
                }
                printout("\n");
            }
        }
        for (int j = 0; j <= k; ++j) {
            m(1, j) = r.means[j];
            m(j, 1) = -r.means[j];
        }
        m(1, 1) = 1.0 / n;
    } else {
        for (int i = 0; i <= k; ++i)
            r.sd[i] = static_cast<float>(safesqrt((m(i, i) - n * r.means[i] * r.means[i]) / n));
    }
    return statusDone;
}

int sweepregressors(Moments& m, int k, int intercept, std::vector<double>* steps) {
    // Without regressors there is nothing to sweep (the dependent variable stays). With an
    // intercept the matrix is already swept on it (xpx's row and column 1).
    const int start = intercept + 1 > 1 ? intercept + 1 : 1;
    // A pivot that falls to a tiny fraction of its diagonal before the sweep is what is left
    // of a variable nearly explained by the ones swept before it: the division by it
    // magnifies rounding, so the coefficients may be far from least squares. Said once.
    constexpr double collinearFraction = 1e-10;
    std::vector<double> before(static_cast<std::size_t>(k) + 1);
    for (int p = start; p <= k; ++p) before[p] = m(p, p);
    bool warned = false;
    for (int p = start; p <= k; ++p) {
        const double pivot = m(p, p);
        if (pivot <= 0.0) {
            printout("Error: Variable %d is a combination of preceeding variables\r\n", p);
            return -1;
        }
        if (!warned && pivot < collinearFraction * before[p]) {
            warned = true;
            printout("Warning:  variables nearly collinear; coefficients may be inaccurate.\n");
        }
        double* rowp = m.row(p);
        rowp[p] = 1.0;
        for (int j = 0; j <= k; ++j) rowp[j] /= pivot;
        for (int i = 0; i <= k; ++i) {
            if (i == p) continue;
            double* row = m.row(i);
            const double t = row[p];
            if (t == 0.0) continue;
            row[p] = 0.0;
            for (int j = 0; j <= k; ++j) row[j] -= t * rowp[j];
        }
        if (steps) (*steps)[p] = m(0, 0);
    }
    return 0;
}

CommandStatus regsweep(Regression& r) {
    const int k = r.eq.k;
    const int flag = r.eq.intercept;
    Moments& m = r.m;
    r.ssrSteps.assign(k + 1, 0.0);
    if (flag >= 0) r.ssrSteps[flag] = m(0, 0);
    else r.ssrSteps[0] = m(0, 0);
    if (sweepregressors(m, k, flag, &r.ssrSteps) != 0) return statusError;
    if (sweepPredicts != 'y') return statusDone;
    return predictreg(r, k, 0, 1, 1, k, 0);
}

int checklimits(const char* command, int first, int middle, int last) {
    const char* which = first == -1 ? "first" : middle == -1 ? "middle" : last == -1 ? "last" : nullptr;
    if (which) {
        printout("\nError:  in %s command, %s date is before workspace begins.\n", command, which);
        return -1;
    }
    // Indexes at two frequencies are not comparable.
    if (fitfrequency(command, true) < 0) return -1;
    // The columns hold the fit and test periods: the limits must be in order and inside
    // the workspace.
    if (first > middle || middle > last) {
        printout("\nError:  in %s command, the limits %.3f %.3f %.3f are out of order.\n",
                 command, fitStart, fitEnd, testEnd);
        return -1;
    }
    if (last >= wsMaxObs) {
        printout("\nError:  in %s command, last date is after workspace ends.\n", command);
        return -1;
    }
    return 0;
}

namespace {

// "frequency 4 (quarterly)", or "frequency 52" for a frequency without a name.
std::string frequencytext(int frequency) {
    const std::string name = frequencyname(frequency);
    return "frequency " + std::to_string(frequency) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

int fitfrequency(const char* command, bool withTest) {
    // A number that is no date (beyond any workspace) is left to the range checks.
    const float dates[3] = {fitStart, fitEnd, testEnd};
    int start = 0, other = 0;
    for (int i = 0; i < (withTest ? 3 : 2); ++i) {
        const int f = datefrequency(dates[i]);
        if (f == 0) continue;
        if (start == 0) start = f;
        else if (f != start && other == 0) other = f;
    }
    if (other == 0) return start;
    char limits[160];
    if (withTest) std::snprintf(limits, sizeof limits, "%.3f %.3f %.3f", fitStart, fitEnd, testEnd);
    else std::snprintf(limits, sizeof limits, "%.3f %.3f", fitStart, fitEnd);
    printout("\nError:  in %s command, the limits %s mix %s and %s: the dates of the limits must have "
             "one frequency.\n",
             command, limits, frequencytext(start).c_str(), frequencytext(other).c_str());
    return -1;
}

int datefit() {
    const int fit = datefrequency(fitStart);
    if (fit != 0) currentFrequency = static_cast<std::int16_t>(fit);
    return currentFrequency;
}

CommandStatus droprefused(std::FILE* in, int delimiter) {
    if (delimiter != lineEnd && delimiter != inputEnd) skipstatement(in);
    return statusError;
}

bool termfits(const char* command, const char* term, int termFrequency, int fit) {
    // Only the frequencies that the limits' date numbers can have are another calendar.
    const bool limitsCanHaveIt = termFrequency == 1 || termFrequency == 2 || termFrequency == 4 || termFrequency == 12;
    if (!limitsCanHaveIt || termFrequency == fit) return true;
    printout("\nError:  in %s command, %s has %s and the limits %.3f %.3f have %s.\n", command, term,
             frequencytext(termFrequency).c_str(), fitStart, fitEnd, frequencytext(fit).c_str());
    printout("A term is read at the dates of the limits, so it must have their frequency: convert it "
             "(@qtoa, @atoq, @mtoq, ...) or set limits of its frequency.\n");
    return false;
}

CommandStatus rcmd(std::FILE* in) {
    // The report's lines go out together when the command ends, not one write each.
    platform::ResultsHold hold;
    const int first = dateindex(fitStart);
    const int middle = dateindex(fitEnd);
    const int last = dateindex(testEnd);
    if (checklimits("r", first, middle, last) != 0) {
        clearcons();
        return statusError;
    }

    Regression r;
    r.first = first;
    r.nfit = middle - first + 1;
    r.ntot = last - first + 1;
    if (annSaveOn == 'y') {
        echoline(0, 'a', '%');
        annSaveEcho = 'y';
    }
    CommandStatus status = xmatrix(r.eq, in, first, last, r.ntot, "r");
    annSaveEcho = 'n';
    if (status == 0 && r.nfit < r.eq.k) {
        printout("\nError:  in r command, the fit period has %d observations, fewer than the %d "
                 "coefficients.\n",
                 r.nfit, r.eq.k);
        status = statusError;
    }
    if (status == 0) {
        const int k = r.eq.k;
        r.m = Moments(k + 2);
        status = xpx(r);
        if (status == 0) {
            if (hardConstraints.count > 0) {
                status = qp(r, false);
            } else {
                if (softConstraints.count > 0) addsoftcons(r.nfit, k, r.m, r.eq.intercept);
                status = regsweep(r);
            }
        }
    }
    clearcons();
    return status;
}
