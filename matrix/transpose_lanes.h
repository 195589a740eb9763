// Helpers of loops over vectors of doubles (the compiler's vector types of 2, 4 or 8 lanes).
//
// A square block of doubles turned over in registers: M vectors of M doubles (M = 2, 4 or 8,
// the compiler's vector types), one per row, become M vectors holding one column each, so that
// a loop can run down M rows side by side, a lane per row, with each row's values in order.
#pragma once

template <class D>
[[gnu::always_inline]] inline void transposelanes(D (&x)[sizeof(D) / 8], D (&y)[sizeof(D) / 8]) {
    if constexpr (sizeof(D) == 16) {
        y[0] = __builtin_shufflevector(x[0], x[1], 0, 2);
        y[1] = __builtin_shufflevector(x[0], x[1], 1, 3);
    } else if constexpr (sizeof(D) == 32) {
        const D t0 = __builtin_shufflevector(x[0], x[1], 0, 4, 2, 6);
        const D t1 = __builtin_shufflevector(x[0], x[1], 1, 5, 3, 7);
        const D t2 = __builtin_shufflevector(x[2], x[3], 0, 4, 2, 6);
        const D t3 = __builtin_shufflevector(x[2], x[3], 1, 5, 3, 7);
        y[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        y[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        y[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        y[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else {
        static_assert(sizeof(D) == 64, "two, four or eight doubles");
        // Even and odd columns of each pair of rows; then columns 0/4 and 2/6 (f), 1/5 and 3/7
        // (h) of four rows; then the halves of eight.
        D e[4], o[4];
        for (int p = 0; p < 4; ++p) {
            e[p] = __builtin_shufflevector(x[2 * p], x[2 * p + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            o[p] = __builtin_shufflevector(x[2 * p], x[2 * p + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        }
        const D f0 = __builtin_shufflevector(e[0], e[1], 0, 1, 8, 9, 4, 5, 12, 13);
        const D f1 = __builtin_shufflevector(e[0], e[1], 2, 3, 10, 11, 6, 7, 14, 15);
        const D f2 = __builtin_shufflevector(e[2], e[3], 0, 1, 8, 9, 4, 5, 12, 13);
        const D f3 = __builtin_shufflevector(e[2], e[3], 2, 3, 10, 11, 6, 7, 14, 15);
        const D h0 = __builtin_shufflevector(o[0], o[1], 0, 1, 8, 9, 4, 5, 12, 13);
        const D h1 = __builtin_shufflevector(o[0], o[1], 2, 3, 10, 11, 6, 7, 14, 15);
        const D h2 = __builtin_shufflevector(o[2], o[3], 0, 1, 8, 9, 4, 5, 12, 13);
        const D h3 = __builtin_shufflevector(o[2], o[3], 2, 3, 10, 11, 6, 7, 14, 15);
        y[0] = __builtin_shufflevector(f0, f2, 0, 1, 2, 3, 8, 9, 10, 11);
        y[4] = __builtin_shufflevector(f0, f2, 4, 5, 6, 7, 12, 13, 14, 15);
        y[2] = __builtin_shufflevector(f1, f3, 0, 1, 2, 3, 8, 9, 10, 11);
        y[6] = __builtin_shufflevector(f1, f3, 4, 5, 6, 7, 12, 13, 14, 15);
        y[1] = __builtin_shufflevector(h0, h2, 0, 1, 2, 3, 8, 9, 10, 11);
        y[5] = __builtin_shufflevector(h0, h2, 4, 5, 6, 7, 12, 13, 14, 15);
        y[3] = __builtin_shufflevector(h1, h3, 0, 1, 2, 3, 8, 9, 10, 11);
        y[7] = __builtin_shufflevector(h1, h3, 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// A vector of doubles with every lane x (a shuffle of one lane, which the compiler makes one
// broadcast; not 0 + x, which would turn -0 into +0 and cost an addition).
template <class D>
[[gnu::always_inline]] inline D broadcastlanes(double x) {
    const D v = {x};
    if constexpr (sizeof(D) == 64) return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    else if constexpr (sizeof(D) == 32) return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    else return __builtin_shufflevector(v, v, 0, 0);
}
