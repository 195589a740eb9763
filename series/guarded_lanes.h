// The guarded logarithm and exponential of the series functions (series/functions_common.h)
// on the lanes of a vector, and their passes over a series: @log and @exp run them, and so
// does a replay of a recorded evaluation (series/exprplan.h), in the same operations.
#pragma once

#include <cstdint>

#include "core/missing.h"
#include "series/functions_common.h"
#include "series/lanes.h"

namespace guarded {

// safelog and safeexp on the lanes of v, none of them a NaN: the guards as masks, the function
// taken of 1 (or 0) in the lanes they answer, so that it raises no flag the rule would not; a
// vector of up to eight lanes with no lane for the guards (the usual one) takes the function
// of v at once, without the selections (sixteen lanes select with one ternary-logic
// instruction each, about what the test would cost). A series with a NaN is left to the rule,
// whose comparisons raise the invalid flag on it.
// a where the mask is set, else b, as lanes::pick. Up to eight lanes as a vector selection
// (one blend where the machine has it, instead of and, and-not and or); sixteen as
// lanes::pick, which AVX-512 makes one ternary-logic instruction.
template <class M, class V>
[[gnu::always_inline]] inline V choose(M mask, V a, V b) {
    typedef typename lanes::Lanes<static_cast<int>(sizeof(V) / 4)>::I I;
    if constexpr (sizeof(V) <= 32) return reinterpret_cast<I>(mask) ? a : b;
    else return lanes::pick(mask, a, b);
}
template <class M, class V>
[[gnu::always_inline]] inline V choose(M mask, float a, V b) {
    return choose(mask, V{} + a, b);
}
// The guards' bounds and answers, read once before a loop: the loop's stores could otherwise
// be taken to change the globals, which would be read again for every vector.
struct Guards {
    std::uint32_t first = lanes::missingFirstBits(), span = lanes::missingSpan();
    float max = floatMax, expMin = floatExpMin, logMin = floatLogMin, logOfMax = floatLogOfMax;
    float logMax = floatLogMax, expMax = floatExpMax;
};
template <class V>
[[gnu::always_inline]] inline V safelogs(V v, const Guards& g) {
    typedef lanes::BitsOf<V> U;
    const U missing = lanes::missingmask(lanes::bitsof(v), g.first, g.span);
    const U big = reinterpret_cast<U>(v > g.max);
    const U small = reinterpret_cast<U>(v <= g.expMin);
    const U guarded = missing | big | small;
    if constexpr (sizeof(V) <= 32) {
        if (!lanes::anyset(guarded)) [[likely]] return lanes::ln(v);
    }
    // Every lane guarded (a run of missing observations): the guards' answers alone; the
    // logarithm of 1 in every lane would raise no flag.
    V r = lanes::anyset(~guarded) ? lanes::ln(choose(guarded, 1.0f, v)) : V{};
    r = choose(small, choose(reinterpret_cast<U>(v <= 0.0f), MISSING, V{} + g.logMin), r);
    r = choose(big, g.logOfMax, r);
    return choose(missing, MISSING, r);
}
template <class V>
[[gnu::always_inline]] inline V safeexps(V v, const Guards& g) {
    typedef lanes::BitsOf<V> U;
    const U missing = lanes::missingmask(lanes::bitsof(v), g.first, g.span);
    const U big = reinterpret_cast<U>(v >= g.logMax);
    const U small = reinterpret_cast<U>(v <= g.logMin);
    const U guarded = missing | big | small;
    if constexpr (sizeof(V) <= 32) {
        if (!lanes::anyset(guarded)) [[likely]] return lanes::exp(v);
    }
    // Every lane guarded: the guards' answers alone (the exponential of 0 raises no flag).
    V r = lanes::anyset(~guarded) ? lanes::exp(choose(guarded, 0.0f, v)) : V{};
    r = choose(small, g.expMin, r);
    r = choose(big, g.expMax, r);
    return choose(missing, MISSING, r);
}

// Whether x[0..n-1] holds a NaN, in place (lanes::anynan, for a few vectors).
template <int N>
[[gnu::always_inline]] inline bool anynanlanes(const float* x, int n) {
    typedef lanes::Lanes<N> L;
    typename L::U any{};
    int i = 0;
    for (; i + N <= n; i += N) any |= reinterpret_cast<typename L::U>((lanes::bitsof(L::load(x + i)) & 0x7fffffffu) > 0x7f800000u);
    bool found = lanes::anyset(any);
    for (; i < n; ++i) found = found || (lanes::bitsof(x[i]) & 0x7fffffffu) > 0x7f800000u;
    return found;
}

// A guarded function over a series, N lanes at a time: Rule::one on a value, Rule::many on
// the lanes of a vector with no NaN among them. A series with a NaN is left to Rule::one.
// Inline: the scan for a NaN made in place, for a short series.
template <class Rule, int N, bool Inline = false>
[[gnu::always_inline]] inline void guardedlanes(float* x, int n) {
    typedef lanes::Lanes<N> L;
    const Guards guards;
    int i = 0;
    if (Inline ? anynanlanes<N>(x, n) : lanes::anynan(x, n)) {
        for (; i < n; ++i) x[i] = Rule::one(x[i]);
        return;
    }
    for (; i + N <= n; i += N) L::store(x + i, Rule::many(L::load(x + i), guards));
    for (; i < n; ++i) x[i] = Rule::one(x[i]);
}
struct LogRule {
    static float one(float x) { return safelog(x); }
    template <class V>
    [[gnu::always_inline]] static V many(V v, const Guards& g) {
        return safelogs(v, g);
    }
};
struct ExpRule {
    static float one(float x) { return safeexp(x); }
    template <class V>
    [[gnu::always_inline]] static V many(V v, const Guards& g) {
        return safeexps(v, g);
    }
};
}  // namespace guarded
