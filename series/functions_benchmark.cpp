/*
 * Benchmarks a mover series M to a bench series B that has values at some observations and MISSING
 * elsewhere. The result equals B at each benchmark and follows M between benchmarks. bmksegment
 * fills from one anchor benchmark up to the next and returns that benchmark as the new anchor,
 * while written records how far out is filled. bmkkernel and atbmk call it until it returns n,
 * then set everything after the last benchmark to MISSING. Method 'd', the default, spreads the
 * gap additively; 'g' works through relative growth.
 */
#include "series/functions_benchmark.h"

#include <cmath>

#include "banks/slots.h"
#include "core/missing.h"
#include "core/printout.h"
#include "core/workarrays.h"
#include "series/functions.h"
#include "series/functions_common.h"
#include "series/rhs.h"

namespace {

// A mover value that a ratio or a growth rate can be taken from.
bool usable(float m) { return !ismissing(m) && !belowtiny(m); }

}  // namespace

int bmksegment(float* out, const float* B, const float* M, int a, int n, char method, int* written) {
    // An anchor of 0 means the start, whose search includes observation 0. Otherwise the search
    // starts after the anchor.
    int i = a == 0 ? 0 : a + 1;
    while (i < n && ismissing(B[i])) ++i;
    // With no benchmark left, the caller's loop ends and the tail stays unwritten.
    if (i >= n) return n;

    // Before the first benchmark, the mover is scaled by r = B[i]/M[i]. For example, B = 10 and M
    // = 5 give r = 2, so M[3] = 6 yields 12. A benchmark at observation 0 moves the scaling target
    // to the next benchmark, and out[0] is then put back to B[0].
    if (a == 0) {
        const bool scaled = usable(M[i]);
        const float r = scaled ? B[i] / M[i] : 0.0f;
        if (i == 0) {
            i = 1;
            while (i < n && ismissing(B[i])) ++i;
        }
        for (int j = 0; j < i; ++j) out[j] = !scaled || ismissing(M[j]) ? MISSING : M[j] * r;
        if (!ismissing(B[0])) out[0] = B[0];  // a benchmark at the start stands as it is
        int j = i;
        // A run of adjacent benchmarks is copied as it stands. The last one in the run becomes the
        // anchor returned.
        while (j < n && !ismissing(B[j])) {
            out[j] = B[j];
            ++j;
        }
        if (written != nullptr) *written = j;
        return i >= n ? n : j - 1;
    }

    // For example, with anchor 5 and next benchmark 10, span is 5.
    const float span = static_cast<float>(i - a);
    if (method == 'g') {
        const bool grounded = usable(M[a]) && !ismissing(M[i]) && !belowtiny(B[a]);
        if (grounded) {
            const bool flat = std::fabs(M[i] - M[a]) < 0.0000001f;
            const float benchGrowth = (B[i] - B[a]) / B[a];
            // e is benchmark growth over mover growth, so the result reaches B[i] at j = i. For
            // example, B 100→110 and M 50→55 give e = 1, and M[j] = 52 gives 104. A flat mover
            // spreads the growth linearly in time.
            const float e = flat ? benchGrowth : benchGrowth / ((M[i] - M[a]) / M[a]);
            for (int j = a + 1; j <= i; ++j) {
                if (ismissing(M[j])) {
                    out[j] = MISSING;
                } else if (!flat) {
                    out[j] = B[a] * (1.0f + e * (M[j] - M[a]) / M[a]);
                } else {
                    out[j] = B[a] * (1.0f + e * static_cast<float>(j - a) / span);
                }
            }
        } else {
            // Without usable anchor values, only the two benchmarks are kept and the gap between
            // them is missing.
            for (int j = a + 1; j < i; ++j) out[j] = MISSING;
        }
        out[i] = B[i];
        if (written != nullptr) *written = i + 1;
        return i;
    }

    // Method d.
    if (usable(M[a]) && !ismissing(M[i])) {
        // Method 'd' follows the mover scaled by c = B[a]/M[a]. The shortfall g at the next
        // benchmark is added in linear steps of (j − a)/span, so at j = i the value is c·M[i] + g
        // = B[i].
        const float c = B[a] / M[a];
        const float g = B[i] - c * M[i];
        for (int j = a + 1; j <= i; ++j) {
            out[j] = ismissing(M[j]) ? MISSING : c * M[j] + static_cast<float>(j - a) / span * g;
        }
    } else {
        for (int j = a + 1; j < i; ++j) out[j] = MISSING;
    }
    out[i] = B[i];
    if (written != nullptr) *written = i + 1;
    return i;
}

void bmkkernel(float* out, const float* B, const float* M, int n, char method) {
    int a = 0;
    int written = 0;
    while (a < n) a = bmksegment(out, B, M, a, n, method, &written);
    for (int j = written; j < n; ++j) out[j] = MISSING;
}

// ---- handler ----

int atbmk(float* out, std::FILE* in, char*& text) {
    auto usage = []() {
        printout("syntax error in @bmk(bench,mover)\r\n");
        return -1;
    };
    char token[tokenSize];
    if (atread(token, in, text) != '(') return usage();
    WorkSeries bench;
    WorkSeries mover;
    if (!atargument(bench.data(), in, text, commaToken)) return usage();
    // The token that ended the mover decides the form. A comma means a method argument follows, of
    // which only the first character, 'd' or 'g', is looked at.
    const ArgumentEnd end = atargumentend(rhs(mover.data(), in, text), text);
    if (end == ArgumentEnd::bad) return usage();
    char method = 'd';
    if (end == ArgumentEnd::more) {
        atread(token, in, text);
        if (token[0] != 'd' && token[0] != 'g') return usage();
        method = token[0];
        if (atread(token, in, text) != closingParenToken) return usage();
    }
    const int n = atobs();
    int a = 0;
    int written = 0;
    while (a < n) {
        // A 27 from fpcheck ends the function through usage, returning -1.
        if (fpcheck("in benchmark", -1) == 27) return usage();
        a = bmksegment(out, bench.data(), mover.data(), a, n, method, &written);
    }
    // After the last benchmark, written is that benchmark's index plus 1, so only the
    // unbenchmarked tail is set to MISSING.
    for (int j = written; j < n; ++j) out[j] = MISSING;
    return 0;
}
