#include "core/numfuncs.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/missing.h"
#include "core/printout.h"

float textfloat(const char* text) {
    static constexpr float tens[10] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
    const char* c = text;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    std::int32_t digits = 0, decimals = -1, m = 0;
    for (;; ++c) {
        if (*c >= '0' && *c <= '9') {
            if (++digits > 9) return std::strtof(text, nullptr);
            m = m * 10 + (*c - '0');
            if (decimals >= 0) ++decimals;
        } else if (*c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    // Anything after the number (an exponent, a second point) or no digit at all: strtof.
    if (*c != '\0' || digits == 0 || m >= (1 << 24)) return std::strtof(text, nullptr);
    // m and the power of ten are exact floats, so the one rounding of the division is the
    // correctly rounded value, and it is inexact exactly when strtof's is.
    const float x = negative ? -static_cast<float>(m) : static_cast<float>(m);
    return decimals > 0 ? x / tens[decimals] : x;
}

double textvalue(const char* text, char** end) {
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const double v = std::strtod(text, end);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    return v;
}

bool nearzero(float x) { return std::fabs(x) <= 0.0000001f; }

int fillgap(float* values, int start, int count, int mode) {
    auto gap = [&](int i) { return mode != 0 ? ismissing(values[i]) : nearzero(values[i]); };
    if (start < 0) start = 0;
    if (start >= count) return count;
    int i = start;
    while (i < count && !gap(i)) ++i;
    if (i >= count) return count;
    int g = i - 1;  // the last good value before the gap; below start when the gap leads
    while (i < count && gap(i)) ++i;
    if (i >= count) return count;
    int e = i;
    if (g < start) return e;  // a leading gap has no left side: left unfilled
    float step = (values[e] - values[g]) / static_cast<float>(e - g);
    for (int m = g + 1; m < e; ++m) values[m] = values[m - 1] + step;
    return e;
}

long long wholeoftext(const char* text) {
    const char* c = text;
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\v' || *c == '\f') ++c;
    const char* start = c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    const char* digits = c;
    while (*c >= '0' && *c <= '9') ++c;
    const char* integerEnd = c;
    bool any = c != digits;
    if (*c == '.') {
        ++c;
        while (*c >= '0' && *c <= '9') {
            ++c;
            any = true;
        }
    }
    if (!any) return 0;
    // An exponent only with a digit after its letter (and its sign).
    const char* e = c;
    if (*e == 'e' || *e == 'E') {
        ++e;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            const std::string number(start, e);
            const double v = std::trunc(textvalue(number.c_str()));
            constexpr double top = 9223372036854775807.0;  // rounds to 2^63
            if (v >= top) return std::numeric_limits<long long>::max();
            if (v <= -top) return std::numeric_limits<long long>::min();
            return static_cast<long long>(v);
        }
    }
    // Without an exponent the integer digits alone, exactly.
    long long v = 0;
    for (const char* d = digits; d < integerEnd; ++d) {
        if (v > (std::numeric_limits<long long>::max() - (*d - '0')) / 10)
            return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        v = v * 10 + (*d - '0');
    }
    return negative ? -v : v;
}

bool intoftext(const char* text, int& out) {
    const long long v = wholeoftext(text);
    if (v > std::numeric_limits<int>::max()) {
        out = std::numeric_limits<int>::max();
        return false;
    }
    if (v < std::numeric_limits<int>::min()) {
        out = std::numeric_limits<int>::min();
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool readintoftext(const char* text, int& out) {
    if (intoftext(text, out)) return true;
    printout("\nError:  the number %s lies outside the integer range %d to %d.\n", text,
             std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return false;
}

int tokenint(const char* text) {
    int v = 0;
    readintoftext(text, v);
    return v;
}

int typedint(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int lagrangeweights(float x, float w[4], const float a[4]) {
    for (int i = 0; i < 4; ++i) {
        float product = 1.0f;
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            float d = a[i] - a[j];
            if (d == 0.0f) return 0;
            product *= (x - a[j]) / d;
        }
        w[i] = product;
    }
    return 1;
}

int subperiodvalues(const float* source, const float (*table)[4], float* out, int count, int si,
                    int oi, int row, char mode) {
    if (count < 1 || count > 4) return -1;
    float knots[4];
    if (mode == 'y') {
        for (int k = 0; k < 4; ++k) knots[k] = source[si + k];
    } else {
        knots[0] = 0.0f;
        knots[1] = source[si];
        knots[2] = knots[1] + source[si + 1];
        knots[3] = knots[2] + source[si + 2];
    }
    float value[5];
    for (int r = 0; r <= count; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += table[row + r][k] * knots[k];
        value[r] = sum;
    }
    for (int r = 0; r < count; ++r) {
        out[oi + r] = mode == 'y' ? value[r] : (value[r + 1] - value[r]) * static_cast<float>(count);
    }
    return 0;
}

double lagrangeat(float x, const float* a, const float* b, int n) {
    if (n < 1) return MISSING;
    int i = 0;
    while (i < n && !(x <= a[i])) ++i;
    if (i == 0) return b[0];
    if (i == n) return b[n - 1];
    int points = std::min(n, 4);
    int first = std::max(i - 2, 0);
    first = std::min(first, n - points);
    double sum = 0.0;
    for (int j = first; j < first + points; ++j) {
        double term = b[j];
        for (int k = first; k < first + points; ++k) {
            if (k == j) continue;
            double d = static_cast<double>(a[j]) - a[k];
            if (d == 0.0) return b[i];
            term *= (static_cast<double>(x) - a[k]) / d;
        }
        sum += term;
    }
    return sum;
}
