#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <immintrin.h>
#include <random>
#include <string>
#include <vector>

#include "core/floatmath.h"
#include "series/functions_elementwise.h"
#include "series/lanes.h"
#include "series_fixture.h"

namespace lanes_sine_test {

namespace {

constexpr int allFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

float frombits(std::uint32_t b) { return std::bit_cast<float>(b); }
std::uint64_t bitsof(double d) { return std::bit_cast<std::uint64_t>(d); }

// The floats that have no window of 1/pi's bits, or lie at the ends of the large range: zeros,
// subnormals, the least normal, ordinary values, just below 2^24, 2^24 itself and the next,
// the largest float, infinities, NaNs quiet and signalling, with payloads, of both signs.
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

// Reduces x eight lanes at a time (its size a multiple of 8) with the vector reduction and
// with the scalar one, and requires the same bits in every lane; with flags, also the same
// flags raised by each vector's reduction as by its lanes' scalar reductions.
void expectSameReductions(const std::vector<float>& x, bool flags, const std::string& what) {
    double vector[8];
    for (std::size_t i = 0; i + 8 <= x.size(); i += 8) {
        if (flags) std::feclearexcept(FE_ALL_EXCEPT);
        lanes::sinlargereduce8(x.data() + i, vector);
        const int vectorFlags = flags ? std::fetestexcept(allFlags) : 0;
        if (flags) std::feclearexcept(FE_ALL_EXCEPT);
        double scalar[8];
        for (int k = 0; k < 8; ++k) scalar[k] = floatmath::sinlargereduce(x[i + k]);
        const int scalarFlags = flags ? std::fetestexcept(allFlags) : 0;
        for (int k = 0; k < 8; ++k) {
            // Compared plainly first: an assertion per lane would take most of the time.
            if (bitsof(vector[k]) != bitsof(scalar[k])) {
                FAIL() << what << ", lane " << k << ": " << std::hexfloat << x[i + k] << " gives " << vector[k]
                       << ", not " << scalar[k];
            }
        }
        if (flags) {
            std::feclearexcept(FE_ALL_EXCEPT);
            ASSERT_EQ(vectorFlags, scalarFlags) << what << " at " << i << ": " << std::hexfloat << x[i];
        }
    }
}

}  // namespace

// The eight-lane reduction (AVX2) gives the scalar reduction's bits and flags: in every binade
// from 2^24 to the largest float, thousands of significands each (the ends of the significand
// among them) of both signs; every significand of both signs in the first binade, in the two
// where the window starts at the second word of 1/pi's bits with the greatest shift and with
// none, and in the last; and the edges in every lane among large values, where a lane with no
// window must reduce to zero and raise nothing.
TEST(LaneSine, LargeReductionGivesTheScalarBitsAndFlags) {
    if (lanes::machineWidth < 8) GTEST_SKIP() << "no AVX2";
    std::mt19937 random(20261212);
    std::vector<float> x;
    for (std::uint32_t exponent = 151; exponent <= 254; ++exponent) {
        for (std::uint32_t mantissa : {0x000000u, 0x000001u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu, 0x555555u, 0x2AAAAAu}) {
            x.push_back(frombits(exponent << 23 | mantissa));
            x.push_back(frombits(exponent << 23 | mantissa | 0x80000000u));
        }
        for (int k = 0; k < 4096; ++k) x.push_back(frombits(exponent << 23 | (random() & 0x807FFFFFu)));
    }
    while (x.size() % 8 != 0) x.push_back(FLT_MAX);
    ASSERT_NO_FATAL_FAILURE(expectSameReductions(x, true, "sample"));

    // Every significand, both signs: e - 1 = 0, 63, 64 and 103.
    for (std::uint32_t exponent : {151u, 214u, 215u, 254u}) {
        std::vector<float> all;
        all.reserve(1u << 24);
        for (std::uint32_t b = 0; b < (1u << 23); ++b) {
            all.push_back(frombits(exponent << 23 | b));
            all.push_back(frombits(exponent << 23 | b | 0x80000000u));
        }
        ASSERT_NO_FATAL_FAILURE(expectSameReductions(all, false, "exponent field " + std::to_string(exponent)));
    }

    // Each edge in each lane, the other lanes large, then all lanes edges.
    const std::vector<float> special = edges();
    std::vector<float> mixed;
    for (float e : special) {
        for (int lane = 0; lane < 8; ++lane) {
            for (int k = 0; k < 8; ++k)
                mixed.push_back(k == lane ? e : frombits((151 + random() % 104) << 23 | (random() & 0x807FFFFFu)));
        }
    }
    for (std::size_t i = 0; i < special.size(); ++i) mixed.push_back(special[i]);
    while (mixed.size() % 8 != 0) mixed.push_back(0.0f);
    ASSERT_NO_FATAL_FAILURE(expectSameReductions(mixed, true, "edges"));
    // A vector of lanes without windows raises no flag.
    std::vector<float> none;
    for (float e : special)
        if ((std::bit_cast<std::uint32_t>(e) & 0x7FFFFFFFu) < floatmath::sinBoundBits ||
            (std::bit_cast<std::uint32_t>(e) & 0x7FFFFFFFu) >= 0x7F800000u)
            none.push_back(e);
    none.resize(none.size() / 8 * 8);
    double reductions[8];
    for (std::size_t i = 0; i < none.size(); i += 8) {
        std::feclearexcept(FE_ALL_EXCEPT);
        lanes::sinlargereduce8(none.data() + i, reductions);
        EXPECT_EQ(std::fetestexcept(allFlags), 0) << i;
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(reductions[k], 0.0) << std::hexfloat << none[i + k];
        }
    }
}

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

// Every float from 2^24 in magnitude (with the infinities and NaNs), about 1.8e9 of them, through
// the eight-lane reduction against the scalar one: eight consecutive floats at a time, bit for
// bit; then each float alone in all eight lanes, for the flags raised by its own reduction (the
// status flags of SSE read directly, as the fenv functions are slow). Two minutes: run by
// hand with --gtest_also_run_disabled_tests.
TEST(LaneSine, DISABLED_LargeReductionGivesTheScalarBitsForEveryLargeFloat) {
    if (lanes::machineWidth < 8) GTEST_SKIP() << "no AVX2";
    float x[8];
    double vector[8];
    std::uint64_t checked = 0;
    for (std::uint32_t sign : {0u, 0x80000000u}) {
        for (std::uint64_t b = floatmath::sinBoundBits; b < 0x80000000u; b += 8) {
            for (int k = 0; k < 8; ++k) x[k] = frombits(sign | static_cast<std::uint32_t>(b + k));
            lanes::sinlargereduce8(x, vector);
            for (int k = 0; k < 8; ++k) {
                if (bitsof(vector[k]) != bitsof(floatmath::sinlargereduce(x[k]))) {
                    FAIL() << std::hexfloat << x[k] << " gives " << vector[k] << ", not "
                           << floatmath::sinlargereduce(x[k]);
                }
            }
            checked += 8;
        }
    }
    EXPECT_EQ(checked, 2 * (0x80000000u - std::uint64_t{floatmath::sinBoundBits}));
    const unsigned cleared = _mm_getcsr() & ~0x3Fu;
    for (std::uint64_t b = floatmath::sinBoundBits; b < 0x100000000u; ++b) {
        if (b == 0x80000000u) b = 0x80000000u | floatmath::sinBoundBits;
        const float f = frombits(static_cast<std::uint32_t>(b));
        for (float& lane : x) lane = f;
        _mm_setcsr(cleared);
        lanes::sinlargereduce8(x, vector);
        const unsigned vectorFlags = _mm_getcsr() & 0x3Fu;
        _mm_setcsr(cleared);
        const double scalar = floatmath::sinlargereduce(f);
        const unsigned scalarFlags = _mm_getcsr() & 0x3Fu;
        if (vectorFlags != scalarFlags || bitsof(vector[5]) != bitsof(scalar)) {
            FAIL() << std::hexfloat << f << " raises " << vectorFlags << ", not " << scalarFlags;
        }
    }
    _mm_setcsr(cleared);
}

}  // namespace lanes_sine_test
