// Numbers written as printf writes them (core/fixedtext.h), against snprintf itself: values
// of every size and sign, exact halves at the last digit (k / 256 at seven decimals), the
// boundaries of rounding up to a new digit, negative zero, and what it leaves to printf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "core/fixedtext.h"

namespace fixedtext_test {

namespace {

std::string printed(double v, int width, int precision) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, v);
    return buffer;
}

std::string ours(double v, int width, int precision) {
    char buffer[400];
    const int n = fixedtext::fixed(buffer, v, width, precision);
    return n < 0 ? std::string("(printf)") : std::string(buffer, static_cast<std::size_t>(n));
}

TEST(FixedText, TheCharactersOfPrintf) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.005, 0.99999995, 0.999999949999, 9.99999995,
                                  -9.99999995, 123456789.123456789, 1e300, -1e300, 5e-324, -5e-324, 1e-8, 5e-8,
                                  std::numeric_limits<double>::max(), 0.1, 2.5e-7};
    for (int k = -600; k <= 600; ++k) values.push_back(k / 256.0);  // exact halves at the 8th decimal
    std::mt19937_64 gen(12);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-30, 40);
    for (int k = 0; k < 20000; ++k) values.push_back(std::ldexp(u(gen), e(gen)));
    int bad = 0;
    for (double v : values)
        for (int precision : {0, 2, 5, 7}) {
            const std::string want = printed(v, 12, precision), got = ours(v, 12, precision);
            if (got != want && ++bad <= 10) ADD_FAILURE() << v << ": " << got << " against " << want;
        }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(ours(HUGE_VAL, 12, 7), "(printf)");
    EXPECT_EQ(ours(std::nan(""), 12, 7), "(printf)");
    char buffer[12];
    for (int v : {0, 7, -7, 1234567, -2147483647 - 1, 2147483647}) {
        const int n = fixedtext::integer(buffer, v);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), std::to_string(v));
    }
}

}  // namespace

}  // namespace fixedtext_test
