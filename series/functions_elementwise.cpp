#include "series/functions_elementwise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cstdlib>

#include "banks/databank.h"
#include "banks/slots.h"
#include "core/floatmath.h"
#include "core/missing.h"
#include "core/numfuncs.h"
#include "core/random.h"
#include "interp/reader.h"
#include "series/functions.h"
#include "series/exprplan.h"
#include "series/functions_common.h"
#include "series/guarded_lanes.h"
#include "series/lanes.h"
#include "series/rhs.h"

// ---- kernels ----

void diffkernel(float* x, int n) {
    // Four differences at a time from the top down (each block reads x[i - 1 .. i + 3]
    // before any of them is overwritten), then the rest one by one: the same subtraction
    // and missing test on every observation.
    const std::uint32_t first = lanes::missingFirstBits(), span = lanes::missingSpan();
    int top = n - 1;
    for (; top - 3 >= 1; top -= 4) {
        const int i = top - 3;
        const lanes::vfloat now = lanes::load(x + i), before = lanes::load(x + i - 1);
        const lanes::vbits either = lanes::missingmask(lanes::bitsof(now), first, span) |
                                    lanes::missingmask(lanes::bitsof(before), first, span);
        // Missing operands are replaced by 1s, so no flag is raised that the rule lacks.
        const lanes::vfloat d = lanes::pick(either, 1.0f, now) - lanes::pick(either, 1.0f, before);
        const lanes::vfloat r = lanes::pick(either, MISSING, d);
        std::memcpy(x + i, &r, sizeof r);
    }
    for (int i = top; i >= 1; --i) {
        x[i] = ismissing(x[i]) || ismissing(x[i - 1]) ? MISSING : x[i] - x[i - 1];
    }
    if (n > 0) x[0] = MISSING;
}

namespace {

// dlog's bad value: missing, near zero or negative.
inline bool dlogbad(float v) { return ismissing(v) || belowtiny(v) || v < 0.0f; }

// dlog's differences from the logarithms, N at a time from the top down (each block reads
// x[i - 1 .. i + N - 1] before any of them is overwritten). A value is bad when it is missing or
// below 0.0000001 (negative or near zero), which is what the rule's three tests say for a
// number; a NaN is none of them in both.
template <int N>
[[gnu::always_inline]] inline void dloglanes(float* x, const float* logs, int n) {
    typedef lanes::Lanes<N> L;
    typedef typename L::U U;
    const std::uint32_t first = lanes::missingFirstBits(), span = lanes::missingSpan();
    int top = n - 1;
    for (; top - (N - 1) >= 1; top -= N) {
        const int i = top - (N - 1);
        const typename L::F now = L::load(x + i), before = L::load(x + i - 1);
        const U bad = lanes::missingmask(lanes::bitsof(now), first, span) |
                      lanes::missingmask(lanes::bitsof(before), first, span) |
                      reinterpret_cast<U>(now < 0.0000001f) | reinterpret_cast<U>(before < 0.0000001f);
        L::store(x + i, lanes::pick(bad, MISSING, L::load(logs + i) - L::load(logs + i - 1)));
    }
    for (int i = top; i >= 1; --i) x[i] = dlogbad(x[i]) || dlogbad(x[i - 1]) ? MISSING : logs[i] - logs[i - 1];
}
LANES_VERSIONS(dlogpass, dloglanes, (float* x, const float* logs, int n), (x, logs, n))

}  // namespace

void dlogkernel(float* x, int n) {
    // Each logarithm once, many at a time (safelog of a bad value is a constant: no log is
    // taken).
    HeldArray<float> held;
    float* logs = held.data();
    const int m = n < fnArrayLength ? n : fnArrayLength;
    std::copy_n(x, m, logs);
    logkernel(logs, m);
    if (n == m) {
        dlogpass(x, logs, n);
    } else {
        for (int i = n - 1; i >= 1; --i) {
            const float now = i < m ? logs[i] : safelog(x[i]);
            const float before = i - 1 < m ? logs[i - 1] : safelog(x[i - 1]);
            x[i] = dlogbad(x[i]) || dlogbad(x[i - 1]) ? MISSING : now - before;
        }
    }
    if (n > 0) x[0] = MISSING;
}

void mapkernel(float* x, int n, float (*f)(float)) {
    for (int i = 0; i < n; ++i) x[i] = f(x[i]);
}

namespace {

// mapkernel with the value function known when compiling, so that it is inlined (and the
// loop vectorised where the function allows).
template <float (*F)(float)>
void mapeach(float* x, int n) {
    for (int i = 0; i < n; ++i) x[i] = F(x[i]);
}

}  // namespace

float fnexp(float x) { return safeexp(x); }
float fnlog(float x) { return safelog(x); }
float fnsqrt(float x) { return x < 0.0f ? 0.0f : std::sqrt(x); }
float fnsq(float x) { return ismissing(x) ? x : x * x; }
float fnfabs(float x) { return ismissing(x) ? x : std::fabs(x); }
float fnsign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
float fnsin(float x) { return floatmath::sin(x); }
float fnifpos(float x) { return x > 0.0f ? 1.0f : 0.0f; }
float fnpos(float x) { return ismissing(x) || x >= 0.0f ? x : 0.0f; }
float fnzero(float x) { return ismissing(x) ? 0.0f : x; }
float fnmiss(float x) { return belowtiny(x) ? MISSING : x; }

namespace {

// fnsqrt on N lanes at a time: a negative lane's square root is not taken (it would raise
// the invalid flag) but that of 0, which the rule gives.
template <int N>
[[gnu::always_inline]] inline void sqrtlanes(float* x, int n) {
    using L = lanes::Lanes<N>;
    auto roots = [](typename L::F v) __attribute__((always_inline)) {
        const typename L::U negative = reinterpret_cast<typename L::U>(v < 0.0f);
        return lanes::sqrt(lanes::pick(negative, 0.0f, v));
    };
    int i = 0;
    for (; i + N <= n; i += N) L::store(x + i, roots(L::load(x + i)));
    // The last values in a vector filled up with zeros. A scalar loop here (fnsqrt, or the
    // choice written before the root) is vectorised at -O3 with the root of every value
    // taken and the choice made after it, which raises the invalid flag on a negative value.
    if (i < n) {
        typename L::F v{};
        std::memcpy(&v, x + i, sizeof(float) * static_cast<std::size_t>(n - i));
        v = roots(v);
        std::memcpy(x + i, &v, sizeof(float) * static_cast<std::size_t>(n - i));
    }
}
LANES_VERSIONS(sqrtpass, sqrtlanes, (float* x, int n), (x, n))

}  // namespace

void sqrtkernel(float* x, int n) { sqrtpass(x, n); }

namespace {

using guarded::ExpRule;
using guarded::Guards;
using guarded::guardedlanes;
using guarded::LogRule;
using guarded::safeexps;
using guarded::safelogs;

template <int N>
[[gnu::always_inline]] inline void loglanes(float* x, int n) { guardedlanes<LogRule, N>(x, n); }
template <int N>
[[gnu::always_inline]] inline void explanes(float* x, int n) { guardedlanes<ExpRule, N>(x, n); }
LANES_VERSIONS(logpass, loglanes, (float* x, int n), (x, n))
LANES_VERSIONS(exppass, explanes, (float* x, int n), (x, n))

// The power's rule on N lanes: the lanes it leaves (a missing base or exponent, a base below
// 0.0000001) compute e^(0 * ln 1); a series with a NaN is left to the rule.
template <int N>
[[gnu::always_inline]] inline void powlanes(float* x, const float* y, int n) {
    typedef lanes::Lanes<N> L;
    typedef typename L::U U;
    const Guards guards;
    const std::uint32_t first = guards.first, span = guards.span;
    auto rule = [&](int i) {
        if (ismissing(x[i]) || ismissing(y[i]) || x[i] < 0.0000001f) return;
        x[i] = safeexp(y[i] * safelog(x[i]));
    };
    int i = 0;
    if (lanes::anynan(x, n) || lanes::anynan(y, n)) {  // left to the rule
        for (; i < n; ++i) rule(i);
        return;
    }
    // Pieces of a few hundred observations: the products y ln x of a piece first, then their
    // exponentials (one loop doing both would keep too much in registers).
    constexpr int piece = 32 * N;
    float products[piece];
    auto stays = [&](typename L::F b, typename L::F e) {
        return lanes::missingmask(lanes::bitsof(b), first, span) | lanes::missingmask(lanes::bitsof(e), first, span) |
               reinterpret_cast<U>(b < 0.0000001f);
    };
    for (; i + N <= n;) {
        const int end = i + piece <= n ? i + piece : n - (n - i) % N;
        for (int k = i; k < end; k += N) {
            const typename L::F b = L::load(x + k), e = L::load(y + k);
            const U left = stays(b, e);
            L::store(products + (k - i),
                     lanes::pick(left, 0.0f, e) * safelogs(lanes::pick(left, 1.0f, b), guards));
        }
        for (int k = i; k < end; k += N) {
            const typename L::F b = L::load(x + k);
            L::store(x + k, lanes::pick(stays(b, L::load(y + k)), b,
                                        safeexps(L::load(products + (k - i)), guards)));
        }
        i = end;
    }
    for (; i < n; ++i) rule(i);
}
LANES_VERSIONS(powpass, powlanes, (float* x, const float* y, int n), (x, y, n))

// fnsin on N lanes at a time. Every float is in the sine's domain and the tests that send a
// lane to the long double recomputation are made on bits, so no value needs a guard; the
// values after the last whole vector take fnsin itself.
template <int N>
[[gnu::always_inline]] inline void sinlanes(float* x, int n) {
    typedef lanes::Lanes<N> L;
    int i = 0;
    if constexpr (N == 8) {
        // Eight lanes (AVX2), the doubles in halves (no vector of eight doubles is put
        // together from two). A vector with lanes from 2^24 on is followed by a loop over the
        // vectors of the same kind after it (a series of large angles), which skips the
        // ordinary reduction where every lane is large (it would reduce 0 in every lane, raise
        // no flag, and be replaced). The ordinary reduction is made before the test, as in
        // lanes::sin, which keeps the usual loop's code as short.
        for (; i + N <= n; i += N) {
            const typename L::F v = L::load(x + i);
            const typename L::D reduced = lanes::sinreduced(v);
            if (lanes::anylarge(v)) [[unlikely]] {
                L::store(x + i, lanes::sinfinishlarge8(v, reduced, lanes::sinlargereduce8(x + i), lanes::anynonfinite(v)));
                for (; i + 2 * N <= n; i += N) {
                    float* next = x + i + N;
                    const typename L::F w = L::load(next);
                    if (!lanes::anylarge(w)) break;
                    const lanes::DoubleHalves large = lanes::sinlargereduce8(next);
                    L::store(next, lanes::sinfinishlarge8(w, lanes::alllarge(w) ? typename L::D{} : lanes::sinreduced(w),
                                                          large, lanes::anynonfinite(w)));
                }
                continue;
            }
            L::store(x + i, lanes::sinfinishusual8(v, reduced));
        }
    } else {
        for (; i + N <= n; i += N) L::store(x + i, lanes::sin(L::load(x + i)));
    }
    for (; i < n; ++i) x[i] = fnsin(x[i]);
}
// Eight lanes where the processor has them, sixteen included: on the processor with AVX-512
// measured here (AMD family 26) the eight-lane loop, its doubles in halves and its run of
// large vectors, took 3.6 us for 1999 ordinary angles and 5.6 us for large ones where the
// sixteen-lane form took 3.9 and 7.9 us.
__attribute__((target("avx2,fma"))) void sinpass8(float* x, int n) { sinlanes<8>(x, n); }
void sinpass4(float* x, int n) { sinlanes<4>(x, n); }

}  // namespace

void logkernel(float* x, int n) { logpass(x, n); }
void expkernel(float* x, int n) { exppass(x, n); }
void sinkernel(float* x, int n) {
    if (lanes::width >= 8) sinpass8(x, n);
    else sinpass4(x, n);
}

void roundkernel(float* x, int n, long decimals) {
    // The factor stops short of overflowing a float: past 1e38 no float has digits left to
    // drop, and an infinite factor would raise the overflow flag for every observation.
    float f = 1.0f;
    for (long k = 0; k < decimals && f <= std::numeric_limits<float>::max() / 10.0f; ++k) f *= 10.0f;
    const float inverse = 1.0f / f;
    // Magnitudes from 2^62 on do not fit the integer intermediate (with the 0.5 added).
    constexpr double limit = 4611686018427387904.0;
    for (int i = 0; i < n; ++i) {
        // The product of two floats is exact in double; rounding it to float afterwards gives
        // the float product, without overflowing when it is too large to round anyway.
        const double exact = static_cast<double>(x[i]) * static_cast<double>(f);
        if (!std::isfinite(exact) || std::fabs(exact) >= limit) continue;
        const double scaled = static_cast<double>(static_cast<float>(exact));
        std::int64_t v = static_cast<std::int64_t>(x[i] < 0.0f ? scaled - 0.5 : scaled + 0.5);
        x[i] = inverse * static_cast<float>(v);
    }
}

void powkernel(float* x, const float* y, int n) { powpass(x, y, n); }

void lintkernel(float* x, int n) {
    int s = 0;
    while (s < n && ismissing(x[s])) ++s;
    while (s < n) s = fillgap(x, s, n, 1);
}

namespace {

// The shared generator's draws (core/random.h), many at a time: the state is taken into
// locals, the draws made, and the state put back, so that randuniform and randnormal go on
// with the same sequence. With the scale 32768 every float step of a uniform draw is exact
// (the raw draws are integers below 2^15, 50 times one is below 2^24, and dividing by a power
// of two only moves the exponent), so the slot is (50 * last) >> 15 and the draw last * 2^-15,
// the same values without a division in the chain from one draw to the next.
class Draws {
public:
    // False when the generator is not in the state this class follows (not yet seeded or
    // filled, or another scale): the caller then draws through the shared routines.
    bool take() {
        if (!rawRandomSeeded || uniformReady == 0 || uniformScale != 32768.0f) return false;
        // The table and the last draw hold raw draws as floats.
        std::int32_t raws[50];
        std::int32_t last = 0;
        unsigned fits = israw(uniformLast, last);
        for (int k = 0; k < 50; ++k) fits &= israw(uniformShuffle[k], raws[k]);
        if (fits == 0) return false;
        for (int k = 0; k < 50; ++k) {
            slots_[k].next = slots_ + slotof(raws[k]);
            slots_[k].raw = uniformShuffle[k];
        }
        next_ = slots_ + slotof(last);
        last_ = uniformLast;
        state_ = rawRandomState;
        return true;
    }
    void giveBack() const {
        rawRandomState = state_;
        uniformLast = last_;
        for (int k = 0; k < 50; ++k) uniformShuffle[k] = slots_[k].raw;
    }
    // The next n draws into x. The chain from one draw to the next is one load: each slot
    // keeps, beside its raw draw, the address of the slot that draw leads to (made when the
    // draw is put in), and the next slot is read through it. A plain address, not an index,
    // so the load needs no address arithmetic (a cycle less a draw on some processors). The
    // chain is followed in locals: the slots hold addresses into this object, through which
    // a member would have to be stored and read again at every draw.
    void fill(float* x, int n) {
        Slot* next = next_;
        std::uint32_t state = state_;
        float last = last_;
        for (int i = 0; i < n; ++i) {
            Slot* const slot = next;
            next = slot->next;
            last = slot->raw;
            state = state * 22695477u + 1u;
            const std::int32_t raw = static_cast<std::int32_t>((state >> 16) & 0x7fffu);
            slot->raw = static_cast<float>(raw);
            slot->next = slots_ + slotof(raw);
            x[i] = last * 0x1p-15f;
        }
        next_ = next;
        state_ = state;
        last_ = last;
    }

private:
    // The raw draw beside the address of the slot it leads to, in one 16-byte entry: kept
    // in two arrays apart they took a tenth longer a draw on AMD family 26.
    struct Slot {
        Slot* next;  // the slot this slot's raw draw leads to
        float raw;   // the raw draw, an integer 0..32767, as the shared table holds it
    };
    // Whether v is a raw draw held as a float, an integer 0..32767 (into raw; -0 counts as 0):
    // v + 2^23 has the integer in the low bits of its significand when v is one below 2^23,
    // and every other value (a fraction, a negative or larger one, an infinity, a NaN) either
    // leaves something above 32767 there or gives an integer that is not v.
    // No branch, so that the compiler takes the table's fifty at a time.
    static unsigned israw(float v, std::int32_t& raw) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v + 0x1p23f) - 0x4b000000u;
        raw = static_cast<std::int32_t>(bits & 0x7fffu);
        return static_cast<unsigned>(bits <= 0x7fffu) & static_cast<unsigned>(static_cast<float>(raw) == v);
    }
    // The slot a draw leads to: (50 * last) >> 15, as (25 * last) >> 14; 0..49 for 0..32767.
    static std::uint32_t slotof(std::int32_t last) { return (25u * static_cast<std::uint32_t>(last)) >> 14; }

    Slot slots_[50];
    Slot* next_ = nullptr;
    std::uint32_t state_ = 0;
    float last_ = 0.0f;
};

}  // namespace

void randkernel(float* x, int n) {
    int i = 0;
    // A first draw through the shared routine seeds and fills the generator when needed.
    if (n > 0 && (!rawRandomSeeded || uniformReady == 0)) x[i++] = randuniform(drawSeed);
    Draws draws;
    if (!draws.take()) {
        for (; i < n; ++i) x[i] = randuniform(drawSeed);
        return;
    }
    draws.fill(x + i, n - i);
    draws.giveBack();
}

namespace {

// The polar method's factor sqrt(-2 ln r / r) of N pairs at a time.
template <int N>
[[gnu::always_inline]] inline void factorlanes(const float* r, float* f, int n) {
    typedef lanes::Lanes<N> L;
    int i = 0;
    for (; i + N <= n; i += N) {
        const typename L::F v = L::load(r + i);
        L::store(f + i, lanes::sqrt(-2.0f * lanes::ln(v) / v));
    }
    for (; i < n; ++i) f[i] = std::sqrt(-2.0f * floatmath::ln(r[i]) / r[i]);
}
LANES_VERSIONS(factorpass, factorlanes, (const float* r, float* f, int n), (r, f, n))

}  // namespace

void normalkernel(float* x, int n) {
    int i = 0;
    // As randnormal: a waiting second value of a pair first, then pairs by the polar method.
    if (n > 0 && (normalSpareReady || !rawRandomSeeded || uniformReady == 0)) x[i++] = randnormal();
    Draws draws;
    if (!draws.take()) {
        for (; i < n; ++i) x[i] = randnormal();
        return;
    }
    // The pairs of a block are drawn in order first (the draws are a chain), then their
    // factors taken many at a time; the block's last second value may be left waiting.
    constexpr int block = fnArrayLength / 4;
    HeldArray<float> held, heldDraws;
    float* const us = heldDraws.data();  // the draws of a round: two per attempt, 2 * block at most
    float* const as = held.data();
    float* const bs = as + block;
    float* const rs = bs + block;
    float* const fs = rs + block;
    while (i < n) {
        if (normalSpareReady) {
            normalSpareReady = false;
            x[i++] = normalSpare;
            continue;
        }
        const int pairs = std::min((n - i + 1) / 2, block);
        // Attempts in rounds: a round makes as many attempts as pairs are still wanted (each
        // takes two draws, whether it is kept or not), so the draws end with the last pair kept,
        // as one attempt after another would; the kept ones are packed without a branch.
        for (int kept = 0; kept < pairs;) {
            const int attempts = pairs - kept;
            draws.fill(us, 2 * attempts);
            for (int t = 0; t < attempts; ++t) {
                const float a = 2.0f * us[2 * t] - 1.0f;
                const float b = 2.0f * us[2 * t + 1] - 1.0f;
                const float r = a * a + b * b;
                as[kept] = a;
                bs[kept] = b;
                rs[kept] = r;
                kept += r < 1.0f && r != 0.0f;  // r = 0 (both draws one half) has no direction
            }
        }
        factorpass(rs, fs, pairs);
        for (int p = 0; p < pairs; ++p) {
            x[i++] = bs[p] * fs[p];
            if (i < n) {
                x[i++] = as[p] * fs[p];
            } else {
                normalSpare = as[p] * fs[p];
                normalSpareReady = true;
            }
        }
    }
    draws.giveBack();
}

// ---- handlers ----

namespace {

// "(" x ")": x evaluated into out, then the kernel. An elementwise kernel (each observation
// from its own value alone) is reported to a plan being recorded.
int oneseries(float* out, std::FILE* in, char*& text, const char* label, void (*kernel)(float*, int),
              bool elementwise = false) {
    char token[tokenSize];
    if (atread(token, in, text) != '(') return atfail(label);
    if (!atargument(out, in, text, closingParenToken)) return atfail(label);
    kernel(out, atobs());
    if (elementwise) exprrecord::kernel(out, kernel);
    return 0;
}

// The value function known when compiling: mapeach<F> has it inlined into its loop.
template <float (*F)(float)>
int mapped(float* out, std::FILE* in, char*& text, const char* label) {
    return oneseries(out, in, text, label, mapeach<F>, true);
}

// "(" ")" for the random draws, which have frequency 0. Every observation of out is written:
// the chain does not clear it first for these.
int draws(float* out, std::FILE* in, char*& text, const char* label, void (*kernel)(float*, int)) {
    char token[tokenSize];
    if (atread(token, in, text) != '(') return atfail(label);
    if (atread(token, in, text) != ')') return atfail(label);
    const int n = atobs();
    kernel(out, n);
    std::fill(out + n, out + seriesArrayLength, 0.0f);  // as the cleared array the chain hands others
    currentFrequency = 0;
    return 0;
}

}  // namespace

int atdiff(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@diff", diffkernel); }
int atdlog(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@dlog", dlogkernel); }
int atlint(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@lint", lintkernel); }
int atexp(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@exp", expkernel, true); }
int atlog(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@log", logkernel, true); }
int atsqrt(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@sqrt", sqrtkernel, true); }
int atsq(float* out, std::FILE* in, char*& text) { return mapped<fnsq>(out, in, text, "@sq"); }
int atfabs(float* out, std::FILE* in, char*& text) { return mapped<fnfabs>(out, in, text, "@fabs"); }
int atsign(float* out, std::FILE* in, char*& text) { return mapped<fnsign>(out, in, text, "@sign"); }
int atsin(float* out, std::FILE* in, char*& text) { return oneseries(out, in, text, "@sin", sinkernel, true); }
int atifpos(float* out, std::FILE* in, char*& text) { return mapped<fnifpos>(out, in, text, "@ifpos"); }
int atpos(float* out, std::FILE* in, char*& text) { return mapped<fnpos>(out, in, text, "@pos"); }
int atzero(float* out, std::FILE* in, char*& text) { return mapped<fnzero>(out, in, text, "@zero"); }
int atmiss(float* out, std::FILE* in, char*& text) { return mapped<fnmiss>(out, in, text, "@miss"); }
int atrand(float* out, std::FILE* in, char*& text) { return draws(out, in, text, "@rand", randkernel); }
int atnormal(float* out, std::FILE* in, char*& text) { return draws(out, in, text, "@normal", normalkernel); }

int atround(float* out, std::FILE* in, char*& text) {
    const char* label = "round";
    char token[tokenSize];
    if (atread(token, in, text) != '(') return atfail(label);
    if (!atargument(out, in, text, commaToken)) return atfail(label);
    // A count, which may be written with a minus sign (@round(x, -1)).
    int cls = atread(token, in, text);
    long sign = 1;
    if (cls == '-') {
        sign = -1;
        cls = atread(token, in, text);
    }
    if (cls != numberToken) return atfail(label);
    int count = 0;
    if (!readintoftext(token, count)) return atfail(label);
    long decimals = sign * count;
    if (atread(token, in, text) != ')') return atfail(label);
    roundkernel(out, atobs(), decimals);
    exprrecord::round(out, decimals);
    return 0;
}

int atpow(float* out, std::FILE* in, char*& text) {
    const char* label = "@pow";
    char token[tokenSize];
    if (atread(token, in, text) != '(') return atfail(label);
    if (!atargument(out, in, text, commaToken)) return atfail(label);
    WorkSeries y;
    if (!atargument(y.data(), in, text, closingParenToken)) return atfail(label);
    powkernel(out, y.data(), atobs());
    exprrecord::power(out, y.data());
    return 0;
}
