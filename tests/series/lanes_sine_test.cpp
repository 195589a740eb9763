#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/floatmath.h"
#include "series/functions_elementwise.h"
#include "series/lanes.h"
#include "series_fixture.h"

namespace lanes_sine_test {

namespace {

constexpr int allFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

float frombits(std::uint32_t b) { return std::bit_cast<float>(b); }

// The floats at the edges of the sine's paths: zeros, subnormals, the least normal, the tiny
// bound, an ordinary value, just below 2^24, 2^24 itself and the next, the largest float,
// infinities, NaNs quiet and signalling, with payloads, of both signs.
std::vector<float> edges() {
    std::vector<float> values;
    for (std::uint32_t b : {0x00000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u, 0x3F800000u, 0x39800000u,
                            0x4B7FFFFFu, 0x4B7FFFFEu, 0x4B800000u, 0x4B800001u, 0x4BFFFFFFu, 0x7F7FFFFFu,
                            0x7F7FFFFEu, 0x7F000000u, 0x7F800000u, 0x7F800001u, 0x7FA00000u, 0x7FC00000u,
                            0x7FFFFFFFu}) {
        values.push_back(frombits(b));
        values.push_back(frombits(b | 0x80000000u));
    }
    return values;
}

}  // namespace

// The whole sine kernel against floatmath::sin value by value, each vector of the version's
// width on its own so that the flags raised are compared vector by vector: vectors all of
// large arguments (which skip the ordinary reduction on eight lanes), large ones with one to
// three other lanes (tiny, subnormal, ordinary, just below 2^24, infinities, NaNs), and
// vectors of mostly ordinary values, in every version the machine runs. Each vector is taken
// first alone, then after a vector of quiet NaNs (which raise no flag), so that a vector with
// a large lane comes both first and within a run of such vectors.
TEST(LaneSine, KernelGivesTheScalarSineAndFlagsWithLargeLanes) {
    std::mt19937 random(7);
    const std::vector<float> special = edges();
    auto large = [&] { return frombits((151 + random() % 104) << 23 | (random() & 0x807FFFFFu)); };
    // Below 2^25 in magnitude, mostly below 2^24: the ordinary path's values.
    auto ordinary = [&] { return frombits(static_cast<std::uint32_t>(random()) & 0xCBFFFFFFu); };
    for (int width : {4, 8, 16}) {
        if (width > lanes::machineWidth) continue;
        seriestest::LaneWidth lanesUsed(width);
        for (int trial = 0; trial < 6000; ++trial) {
            std::vector<float> v(static_cast<std::size_t>(width));
            for (float& f : v) f = large();
            const int others = trial % 5;
            if (others == 4) {
                for (float& f : v) f = random() % 8 ? ordinary() : special[random() % special.size()];
            }
            for (int k = 0; k < others && others < 4; ++k) {
                float& f = v[random() % v.size()];
                f = random() % 3 ? special[random() % special.size()] : ordinary();
            }
            for (bool afterNans : {false, true}) {
                std::vector<float> x = v;
                if (afterNans) x.insert(x.begin(), v.size(), frombits(0x7FC00000u));
                std::vector<float> got = x;
                std::feclearexcept(FE_ALL_EXCEPT);
                sinkernel(got.data(), static_cast<int>(got.size()));
                const int kernelFlags = std::fetestexcept(allFlags);
                std::feclearexcept(FE_ALL_EXCEPT);
                std::vector<float> want(x.size());
                for (std::size_t i = 0; i < x.size(); ++i) want[i] = floatmath::sin(x[i]);
                const int scalarFlags = std::fetestexcept(allFlags);
                std::feclearexcept(FE_ALL_EXCEPT);
                ASSERT_EQ(kernelFlags, scalarFlags) << width << " lanes, trial " << trial << ", " << afterNans;
                for (std::size_t i = 0; i < x.size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                        << width << " lanes, trial " << trial << ", " << afterNans << ": " << std::hexfloat << x[i];
            }
        }
    }
}

// The kernel against floatmath::sin for every float from 2^24 in magnitude (with the
// infinities and NaNs), about 1.8e9 of them, in the widest version the machine runs: bits in
// runs of 8192 values, then bits and flags vector by vector (each vector of 16 values, alone).
// A minute and a half: run by hand with --gtest_also_run_disabled_tests.
TEST(LaneSine, DISABLED_KernelGivesTheScalarSineForEveryLargeFloat) {
    const int run = 8192, vector = 16;
    std::vector<float> x(run), got(run);
    std::uint64_t checked = 0;
    for (std::uint32_t sign : {0u, 0x80000000u}) {
        for (std::uint64_t b = floatmath::sinBoundBits; b < 0x80000000u; b += run) {
            for (int k = 0; k < run; ++k) x[k] = frombits(sign | static_cast<std::uint32_t>(b + k));
            got = x;
            sinkernel(got.data(), run);
            for (int k = 0; k < run; ++k) {
                if (std::bit_cast<std::uint32_t>(got[k]) != std::bit_cast<std::uint32_t>(floatmath::sin(x[k]))) {
                    FAIL() << "in a run: " << std::hexfloat << x[k];
                }
            }
            for (int k = 0; k < run; k += vector) {
                float v[vector], want[vector];
                std::memcpy(v, x.data() + k, sizeof v);
                std::feclearexcept(FE_ALL_EXCEPT);
                sinkernel(v, vector);
                const int kernelFlags = std::fetestexcept(allFlags);
                std::feclearexcept(FE_ALL_EXCEPT);
                for (int j = 0; j < vector; ++j) want[j] = floatmath::sin(x[k + j]);
                const int scalarFlags = std::fetestexcept(allFlags);
                if (kernelFlags != scalarFlags || std::memcmp(v, want, sizeof v) != 0) {
                    FAIL() << "alone: " << std::hexfloat << x[k] << " raises " << kernelFlags << ", not " << scalarFlags;
                }
            }
            checked += run;
        }
    }
    EXPECT_EQ(checked, 2 * (0x80000000u - std::uint64_t{floatmath::sinBoundBits}));
}

}  // namespace lanes_sine_test
