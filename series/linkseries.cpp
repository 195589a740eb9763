/*
 * Checks a link between series x and guide series y at workspace index L, then extends x from that
 * index using y. linkratio rejects an out-of-range L, missing values at L, and any frequency
 * mismatch among x, y, the link date and the second date. It then returns x[L]/y[L] through ratio.
 * linkextend uses that ratio, or scaled differences under flag i or a, to write x after L
 * (forward) or before L (backward). Its plain-ratio branch needs the ratio from a linkratio call
 * that returned statusDone.
 */
#include "series/linkseries.h"

#include <cfloat>
#include <cmath>

#include "core/missing.h"
#include "core/printout.h"
#include "interp/command.h"
#include "platform/platform.h"

namespace {

// The array length both functions assume; linkextend caps wsMaxObs to it, so its loops never index
// past 1998.
constexpr int seriesLength = 1999;

// Values within FLT_EPSILON of zero become 0, and values beyond the float range are held at
// ±FLT_MAX; for example 1e-9 gives 0 and 1e40 gives FLT_MAX.
float clampForward(double v) {
    if (std::fabs(v) < FLT_EPSILON) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

}  // namespace

CommandStatus linkratio(const float* x, float* y, const LinkSpec& spec, double& ratio) {
    const int L = spec.link;
    ratio = 0;
    if (L < 0) {
        printout("Error:  In ls command, linking aborted.\n");
        printout("\r\nThe link date %s is before the beginning of the workspace bank.\n",
                 spec.dateText);
        return statusError;
    }
    if (L >= seriesLength) {
        printout("Error:  In ls command, linking aborted.\n");
        printout("\r\nThe link date %s is after the end of the workspace bank.\n", spec.dateText);
        return statusError;
    }
    const char* aborted = "Error:  In ls command, linking aborted.\n";
    // y is tested before x, so when both are missing only y's message is printed.
    if (ismissing(y[L])) {
        printout("%s", aborted);
        printout("Error:  In ls command, data missing at link date %s for '%s'.\n", spec.dateText,
                 spec.yName);
        return statusError;
    }
    if (ismissing(x[L])) {
        printout("%s", aborted);
        printout("\nData missing at link date %s for '%s'.\n", spec.dateText, spec.xName);
        return statusError;
    }
    if (spec.fx != spec.fy) {
        printout("%s", aborted);
        printout("\nFrequency of '%s' (%d) does not match frequency of '%s' (%d).\n", spec.xName,
                 spec.fx, spec.yName, spec.fy);
        return statusError;
    }
    if (spec.linkFrequency != spec.fx) {
        printout("%s", aborted);
        printout("\nFrequency of '%s' (%d) does not match frequency of link date (%d).\n",
                 spec.xName, spec.fx, spec.linkFrequency);
        return statusError;
    }
    if (spec.secondFrequency != spec.fx) {
        printout("%s", aborted);
        printout("\nFrequency of '%s' (%d) does not match frequency of second date (%d).\n",
                 spec.xName, spec.fx, spec.secondFrequency);
        return statusError;
    }

    // Both near zero: y[L] is set to 1 in the caller's array, giving ratio 0/1 = 0. Only x near
    // zero: the ratio is 0 with a warning. Only y near zero: the ratio would be undefined, so the
    // link is refused.
    if (std::fabs(x[L]) <= 1e-7) {
        printout("\nWarning:  In LinkSeries routine, the value to be moved is zero.\n");
        if (std::fabs(y[L]) <= 1e-7) y[L] = 1.0f;
    } else if (std::fabs(y[L]) <= 1e-7) {
        printout("Error:  In ls command, the linking ratio is either zero or undefined.  "
                 "Linking aborted.\n");
        return statusError;
    }

    ratio = static_cast<double>(x[L]) / static_cast<double>(y[L]);
    // Only flag 0 asks; f, i and a all skip the question. Escape (27) at the box aborts, and any
    // other answer goes on with the negative ratio.
    if (ratio < 0 && spec.flag == 0) {
        printout("Warning:  In ls command, link ratio is %f.\n", ratio);
        printout("Results will be inversely correlated with the guide series.\n");
        printout("Options include\n\n");
        printout("   ls -f ...:  force calculation with the default algorithm\n");
        printout("   ls -i ...:  employ alternative algorithm to account for possible diffences "
                 "in signs\n");
        printout("   ls -a ...:  employ alternative algorithm to account for possible diffences "
                 "in signs\n");
        printout("               and to adjust the degree of scaling when y{base} is small.\n");
        printout("See the Help files for more details.\n");
        if (pausebox("Warning:  link ratio < 0", "Warning") == 27) return statusAbort;
    }
    return statusDone;
}

int linkextend(float* x, const float* y, const LinkSpec& spec, bool backward, double ratio,
               int wsMaxObs, int avgFirst, int avgLast, int addPrint) {
    const int L = spec.link;
    if (wsMaxObs > seriesLength) wsMaxObs = seriesLength;
    // Under i or a, x follows y's differences scaled by mult, and ratio is not used.
    const bool differences = spec.flag == 'i' || spec.flag == 'a';

    // The base of the scaled differences.
    double base = y[L];
    // Flag a scales from the mean of y[L] and the nonmissing y in a window. Backward the window is
    // avgFirst (at least 0) to L-1; forward it is L+1 to avgLast, capped at wsMaxObs-1. Example:
    // y[L]=10, y[L+1]=20, y[L+2] missing, avgLast=L+2 gives sum 30, n=2, base 15.
    if (spec.flag == 'a') {
        double sum = y[L];
        int n = 1;
        int from = backward ? (avgFirst > 0 ? avgFirst : 0) : L + 1;
        int to = backward ? L - 1 : avgLast;
        if (to > wsMaxObs - 1) to = wsMaxObs - 1;
        for (int t = from; t <= to; ++t) {
            if (ismissing(y[t])) continue;
            sum += y[t];
            ++n;
        }
        base = sum / n;
    }
    // mult is zeroed when base lies in [-9e-7, 1e-7]. off makes mult*y[L]+off equal x[L], so the
    // extension meets x at the link. Example: x[L]=50 and base 15 give mult 3.33; with y[L]=10,
    // off is 16.7, and y=12 gives 56.7.
    const double mult = (base >= -9e-7 && base <= 1e-7) ? 0.0 : std::fabs(x[L] / base);
    const double off = x[L] - mult * y[L];

    if (!backward) {
        int end = wsMaxObs;
        // Forward extension includes the second date when one is given, and otherwise runs to the
        // end of the workspace.
        if (spec.second >= 0 && spec.second + 1 < end) end = spec.second + 1;
        for (int t = L + 1; t < end; ++t) {
            // y is clamped before the missing test, so the test sees the clamped value.
            float yt = clampForward(y[t]);
            if (ismissing(yt)) continue;
            double v = differences ? mult * yt + off : yt * ratio;
            // The floating-point status is cleared before each store, so a flag raised by
            // computing v does not carry past this step.
            platform::clearFloatingPointStatus();
            x[t] = clampForward(v);
        }
        if (addPrint != 0)
            printout("\rSeries %s has been extended from %s forward by series %s.\n", spec.xName,
                     spec.dateText, spec.yName);
    } else {
        // Backward runs from the second date (or index 0) through L-1. Unlike forward, near-zero
        // results are not zeroed here.
        int start = spec.second >= 0 ? spec.second : 0;
        for (int t = start; t < L; ++t) {
            if (ismissing(y[t])) continue;
            double v = differences ? mult * y[t] + off : y[t] * ratio;
            // Beyond the float range the value is held at the largest float, never infinite.
            if (v > FLT_MAX) v = FLT_MAX;
            else if (v < -FLT_MAX) v = -FLT_MAX;
            x[t] = static_cast<float>(v);
        }
        if (addPrint != 0)
            printout("\rSeries %s has been extended from %s backwards by series %s.\n",
                     spec.xName, spec.dateText, spec.yName);
    }
    return 0;
}
