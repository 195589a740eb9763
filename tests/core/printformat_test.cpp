// formatf against the C library's snprintf: the same text, the same length and the same
// truncation for every conversion, flag, width and precision the formatter makes itself, and
// for the ones it hands over.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "core/printformat.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace printformat_test {

int failures = 0;
int calls = 0;

// The formatter's text and length against snprintf's, in a buffer that holds the whole text
// and in buffers that cut it; reports the first few differences.
template <class... A>
void same(const char* format, A... args) {
    char ours[1400], theirs[1400];
    const int n = formatf(ours, sizeof ours, format, args...);
    const int m = std::snprintf(theirs, sizeof theirs, format, args...);
    bool ok = n == m && std::strcmp(ours, theirs) == 0;
    // The cut texts on every eighth call.
    if (calls++ % 8 == 0)
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{11}}) {
        char a[16], b[16];
        std::memset(a, '#', sizeof a);
        std::memset(b, '#', sizeof b);
        const int na = formatf(a, size, format, args...);
        const int nb = std::snprintf(b, size, format, args...);
        ok = ok && na == nb && std::memcmp(a, b, sizeof a) == 0;
    }
    if (!ok && ++failures <= 20)
        ADD_FAILURE() << "format \"" << format << "\": ours [" << ours << "] (" << n << "), the C library's ["
                      << theirs << "] (" << m << ")";
}

double frombits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Every flag set, a few widths and every precision from none to 20 (and a few beyond).
std::vector<std::string> specs() {
    std::vector<std::string> out;
    const char* widths[] = {"", "1", "9", "26"};
    const char* precisions[] = {"",   ".",   ".0",  ".1",  ".2",  ".3",  ".4",  ".5",  ".6",  ".7",
                                ".8", ".9",  ".10", ".11", ".12", ".13", ".14", ".15", ".16", ".17",
                                ".18", ".19", ".20", ".25", ".40"};
    for (int flags = 0; flags < 32; ++flags) {
        std::string f = "%";
        for (int b = 0; b < 5; ++b)
            if (flags & (1 << b)) f += "-+ #0"[b];
        for (const char* w : widths)
            for (const char* p : precisions) out.push_back(f + w + p);
    }
    return out;
}

// The values where rounding is decided: zeros, the ends of the range, exact ties at every
// precision (an odd multiple of 2^-(p+1) lies halfway between two numbers of p decimals) and
// their neighbours, carries into a new digit, and the bounds where %g changes style.
std::vector<double> edgevalues() {
    std::vector<double> v = {0.0,       -0.0,      frombits(1),  frombits(0x000fffffffffffffull),
                             DBL_MIN,   DBL_MAX,   -DBL_MAX,     1.0,
                             -1.0,      0.5,       1.5,          2.5,
                             -2.5,      0.125,     0.375,        9.5,
                             99.5,      999.5,     9.96,         0.05,
                             0.15,      0.25,      0.35,         1e-5,
                             1e-4,      9.9999e-5, 123456.5,     999999.5,
                             9999995.0, 1e15,      1e16,         1e17,
                             9007199254740992.0, 9007199254740994.0, 4503599627370495.5, 1e21,
                             1e22,      1e23,      5e-324,       2.2250738585072014e-308,
                             1.0 / 3,   2.0 / 3,   3.14159265358979, 1e100,
                             1e-100,    0.1,       0.2,          0.3};
    std::mt19937_64 g(20240601);
    for (int p = 0; p <= 20; ++p) {
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t odd = (g() >> (11 + g() % 40)) | 1;
            const double tie = std::ldexp(static_cast<double>(odd), -(p + 1));
            v.push_back(tie);
            v.push_back(-tie);
            v.push_back(std::nextafter(tie, 0.0));
            v.push_back(std::nextafter(tie, INFINITY));
        }
    }
    return v;
}

TEST(PrintFormat, FloatingConversionsOnTheRoundingEdges) {
    failures = 0;
    const std::vector<std::string> all = specs();
    const std::vector<double> values = edgevalues();
    for (const char* conv : {"f", "F", "e", "E", "g", "G"}) {
        for (std::size_t s = 0; s < all.size(); ++s) {
            const std::string format = all[s] + conv;
            // Every spec on a share of the values, every value on a share of the specs.
            for (std::size_t i = s % 23; i < values.size(); i += 23) same(format.c_str(), values[i]);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(PrintFormat, FloatingConversionsOnRandomValues) {
    failures = 0;
    const std::vector<std::string> all = specs();
    std::mt19937_64 g(47);
    const char* convs = "fFeEgG";
    for (int i = 0; i < 120000; ++i) {
        double x;
        switch (i % 4) {
        case 0:  // any finite double
            do x = frombits(g());
            while (!std::isfinite(x));
            break;
        case 1:  // a binary fraction: many ties
            x = std::ldexp(static_cast<double>(g() % 2000001) - 1000000.0, -static_cast<int>(g() % 24));
            break;
        case 2:  // a decimal of any size
            x = static_cast<double>(g() % 100000000) * std::pow(10.0, static_cast<int>(g() % 50) - 30);
            break;
        default:  // what reports print: a few digits each side of the point
            x = (static_cast<double>(g() % 20000000) - 10000000.0) / 1024.0;
            break;
        }
        const std::string format = all[g() % all.size()] + convs[g() % 6];
        same(format.c_str(), x);
    }
    EXPECT_EQ(failures, 0);
}

TEST(PrintFormat, IntegersWithEveryLengthAndFlag) {
    failures = 0;
    const std::vector<std::string> all = specs();
    const long long values[] = {0, 1, -1, 7, -8, 255, 256, -129, 32767, -32769, 65535, INT_MAX, INT_MIN,
                                UINT_MAX, LLONG_MAX, LLONG_MIN, 1234567890123LL, -99999999999LL};
    std::mt19937_64 g(5);
    for (std::size_t s = 0; s < all.size(); ++s) {
        for (const char* conv : {"d", "i", "u", "o", "x", "X"}) {
            const long long v = s % 3 == 0 ? values[(s / 3) % std::size(values)] : static_cast<long long>(g()) >> (g() % 64);
            const std::string f = all[s];
            same((f + conv).c_str(), static_cast<int>(v));
            same((f + "hh" + conv).c_str(), static_cast<int>(v));
            same((f + "h" + conv).c_str(), static_cast<int>(v));
            same((f + "l" + conv).c_str(), static_cast<long>(v));
            same((f + "ll" + conv).c_str(), v);
            same((f + "q" + conv).c_str(), v);
            same((f + "L" + conv).c_str(), v);
            same((f + "j" + conv).c_str(), static_cast<std::intmax_t>(v));
            same((f + "z" + conv).c_str(), static_cast<std::size_t>(v));
            same((f + "Z" + conv).c_str(), static_cast<std::size_t>(v));
            same((f + "t" + conv).c_str(), static_cast<std::ptrdiff_t>(v));
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(PrintFormat, TextsCharactersAndArgumentWidths) {
    failures = 0;
    const std::vector<std::string> all = specs();
    const char* texts[] = {"", "a", "intercept", "a longer text of thirty chars", "tab\there", "\xe9t\xe9"};
    for (std::size_t s = 0; s < all.size(); ++s) {
        same((all[s] + "s").c_str(), texts[s % std::size(texts)]);
        same((all[s] + "c").c_str(), static_cast<int>(s % 300) - 20);
    }
    // A text with no end within its precision is read only as far as the precision.
    const char unterminated[3] = {'a', 'b', 'c'};
    same("%.3s|%.2s", unterminated, unterminated);
    for (int w = -12; w <= 12; w += 3)
        for (int p = -3; p <= 8; ++p) {
            same("%*.*f|%-*d|%.*s|%*c", w, p, -3.25, w, 1999, p, "intercept", w, 'x');
            same("%0*.*e %*.*g", w, p, 0.000123456, -w, p, 1234.5678);
        }
    same("%% %5d%% 100%%", 42);
    same("plain text with no conversion");
    same("");
    EXPECT_EQ(failures, 0);
}

TEST(PrintFormat, ConversionsLeftToTheCLibrary) {
    failures = 0;
    int count = 0;
    same("%a %A %.3a", 0.1, -1.5, 2.0);
    same("%p %p", static_cast<void*>(&count), static_cast<void*>(nullptr));
    same("ab%ncd", &count);
    same("%ls|%lc|%5ls", L"wide", static_cast<std::wint_t>(L'x'), L"w");
    same("%Lf %Le %Lg", 1.5L, -2.25L, 1e300L);
    same("%2$d %1$s", "one", 2);
    same("%s|%10s|%.3s", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr),
         static_cast<const char*>(nullptr));
    for (double x : {INFINITY, -INFINITY, NAN, -NAN})
        for (const char* f : {"%f", "%F", "%e", "%E", "%g", "%G", "%+08.3f", "% -9e", "%#010G"}) same(f, x);
    same("%'d %Id %'.2f", 1234567, 89, 1234567.891);
    same("%5%|%-3%");
    same("%m");
    same("trailing %");
    same("%y %k", 1, 2);
    same("%100000d|%-100000.3f", 5, 2.5);
    same("%.500f %.330e", 1e-300, 1.0 / 7);
    // Another rounding mode than to nearest: the C library rounds in it.
    const int mode = std::fegetround();
    for (int m : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(m);
        same("%.2f %.0f %.3e %g %.1f", 0.125, 2.5, -1.00005, 0.1, -0.05);
    }
    std::fesetround(mode);
    EXPECT_EQ(failures, 0);
}

}  // namespace printformat_test
