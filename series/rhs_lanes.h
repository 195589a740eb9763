// The passes of the series evaluator's operators over observations, as generic lanes: each
// observation on its own, N at a time (series/lanes.h), then the rest one by one. rhs runs
// them over the workspace and a replay of a recorded evaluation (series/exprplan.h) over the
// observations it keeps, in the same operations, so with the same bits and flags.
//
// The loops over observations work on the bit patterns of the floats: the tests (missing,
// near zero) and the choice between results are integer operations without branches, so
// that the compiler can vectorise the loops. Where a value is missing the arithmetic is done
// on 1s, so that it raises no floating-point exception that the chosen result lacks.
#pragma once

#include <cstdint>

#include "core/missing.h"
#include "series/lanes.h"

namespace rhslanes {

using lanes::bitsof;
using lanes::maskif;
using lanes::missingmask;
using lanes::pick;

inline const std::uint32_t first = lanes::missingFirstBits(), span = lanes::missingSpan();
// |x| < 0.0000001 (false for a NaN).
inline const std::uint32_t tinyBits = bitsof(0.0000001f);
inline bool tinybits(std::uint32_t b) { return (b & 0x7fffffffu) < tinyBits; }

inline std::uint32_t tinymask(std::uint32_t b) { return maskif(tinybits(b)); }
// On vectors: both sides lie below 2^31, so they are compared as signed (AVX2 has no
// unsigned comparison of vectors).
template <class M>
[[gnu::always_inline]] inline M tinymask(M b) {
    typedef typename lanes::Lanes<static_cast<int>(sizeof(M) / 4)>::I I;
    return reinterpret_cast<M>(reinterpret_cast<I>(b & 0x7fffffffu) < static_cast<std::int32_t>(tinyBits));
}

// a[i] = f(a[i], b[i]) for i = 0..n-1: N at a time through the vector form of f (a generic
// lambda written with the helpers above), then the rest one by one.
template <int N, class F>
[[gnu::always_inline]] inline void elementwise(float* a, const float* b, int n, F f) {
    using L = lanes::Lanes<N>;
    int i = 0;
    for (; i + N <= n; i += N) L::store(a + i, f(L::load(a + i), L::load(b + i)));
    for (; i < n; ++i) a[i] = f(a[i], b[i]);
}
// d[i] = f(a[i], b[i]) (d may be a).
template <int N, class F>
[[gnu::always_inline]] inline void elementwise(float* d, const float* a, const float* b, int n, F f) {
    using L = lanes::Lanes<N>;
    int i = 0;
    for (; i + N <= n; i += N) L::store(d + i, f(L::load(a + i), L::load(b + i)));
    for (; i < n; ++i) d[i] = f(a[i], b[i]);
}

// The operators on one observation or the lanes of a vector: a term times an operand, a term
// over an operand, a sum plus (or minus) a term, and the first term of a sum.

// Missing where either is missing.
struct Multiply {
    template <class V>
    [[gnu::always_inline]] V operator()(V tv, V ov) const {
        const auto tm = missingmask(bitsof(tv), first, span);
        const auto om = missingmask(bitsof(ov), first, span);
        const auto either = tm | om;
        const auto product = pick(either, 1.0f, tv) * pick(either, 1.0f, ov);
        return pick(tm, tv, pick(om, ov, product));
    }
};
// Missing where either is missing, 0 where the divisor is near zero.
struct Divide {
    template <class V>
    [[gnu::always_inline]] V operator()(V tv, V ov) const {
        const auto tm = missingmask(bitsof(tv), first, span);
        const auto om = missingmask(bitsof(ov), first, span);
        const auto small = tinymask(bitsof(ov));
        const auto skip = tm | om | small;
        const auto quotient = pick(skip, 1.0f, tv) / pick(skip, 1.0f, ov);
        return pick(tm, tv, pick(om, ov, pick(small, 0.0f, quotient)));
    }
};
// sum + sign * term, missing where either is missing. A sum or difference with a missing
// operand never overflows: no masking needed.
struct Add {
    float sign;
    template <class V>
    [[gnu::always_inline]] V operator()(V sv, V tv) const {
        const auto tm = missingmask(bitsof(tv), first, span);
        const auto sm = missingmask(bitsof(sv), first, span);
        const auto result = sv + sign * tv;
        return pick(tm, MISSING, pick(sm, sv, result));
    }
};
// 0 + term, missing where the term is missing.
struct FirstTerm {
    template <class V>
    [[gnu::always_inline]] V operator()(V t) const {
        return pick(missingmask(bitsof(t), first, span), MISSING, t + 0.0f);
    }
};

template <int N>
[[gnu::always_inline]] inline void multiplylanes(float* term, const float* operand, int n) {
    elementwise<N>(term, operand, n, Multiply{});
}
template <int N>
[[gnu::always_inline]] inline void dividelanes(float* term, const float* operand, int n) {
    elementwise<N>(term, operand, n, Divide{});
}
template <int N>
[[gnu::always_inline]] inline void addlanes(float* sum, const float* term, int n, float sign) {
    elementwise<N>(sum, term, n, Add{sign});
}
// sum[i] = 0 + term[i].
template <int N>
[[gnu::always_inline]] inline void firsttermlanes(float* sum, const float* term, int n) {
    using L = lanes::Lanes<N>;
    const FirstTerm f;
    int i = 0;
    for (; i + N <= n; i += N) L::store(sum + i, f(L::load(term + i)));
    for (; i < n; ++i) sum[i] = f(term[i]);
}

}  // namespace rhslanes
