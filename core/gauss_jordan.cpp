#include "core/gauss_jordan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/kernel_support.h"
#include "core/lanewidth.h"
#include "core/kernel_optimize.h"

namespace gaussjordan {

namespace {

// Pivot steps per panel.
constexpr int panel = 48;

// row[j] -= f * pivot[j] for j0 <= j < j1 (two different rows).
[[gnu::always_inline]] inline void eliminaterow(float* __restrict row, const float* __restrict pivot, float f, int j0, int j1) {
    for (int j = j0; j < j1; ++j) row[j] -= f * pivot[j];
}

// The elimination step by step in place over the whole table (when no work rows can be
// had). Returns the step whose pivot is below 1e-7 in magnitude, or -1.
int stepbystep(float* a, int n, int cols) {
    for (int k = 0; k < n; ++k) {
        float* rowk = a + std::size_t(k) * cols;
        const double p = rowk[k];
        rowk[k] = 1.0f;
        if (std::fabs(p) < 1e-7) return k;
        for (int j = 0; j < cols; ++j) rowk[j] = static_cast<float>(rowk[j] / p);
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            float* rowi = a + std::size_t(i) * cols;
            const float f = rowi[k];
            rowi[k] = 0.0f;
            if (f == 0.0f) continue;
            eliminaterow(rowi, rowk, f, 0, n);
        }
    }
    return -1;
}

// The work rows of the panels (their pivot rows as each step left them), kept between calls.
using Kept = kernels::KeptTable<float, std::size_t(4) << 20>;  // up to 16 MB

thread_local Kept pivotRows;

using kernels::broadcastlike;

// Tiles of rows x (vectors x W) cells for vectors of W floats.
template <int W>
struct Shape;
template <>
struct Shape<4> {  // SSE2: sixteen registers of four floats
    static constexpr int rows = 6, vectors = 2;
};
template <>
struct Shape<8> {  // AVX2: sixteen registers of eight
    static constexpr int rows = 6, vectors = 2;
};
template <>
struct Shape<16> {  // AVX-512: thirty-two registers of sixteen
    static constexpr int rows = 6, vectors = 4;
};

template <int W>
struct Tiles {
    typedef float V __attribute__((vector_size(4 * W)));
    static constexpr int R = Shape<W>::rows, P = Shape<W>::vectors;

    [[gnu::always_inline]] static V load(const float* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(float* p, V v) { std::memcpy(p, &v, sizeof v); }

    // Cells c .. c + vecs x W - 1 of `rows` rows take the panel's steps 0 .. kb-1 in order:
    // cell -= f[r][s] x u[s][cell's column], the multiplier f of row r at step s (stride
    // ldf) and u the pivot rows (stride ldu); a zero multiplier leaves the row as it is
    // (checked only when `zeros`).
    template <int rows, int vecs, bool zeros>
    [[gnu::always_inline]] static void tile(float* const* r, int c, const float* f, int ldf, const float* u,
                                            std::size_t ldu, int kb) {
        V acc[rows][vecs];
        for (int i = 0; i < rows; ++i)
            for (int p = 0; p < vecs; ++p) acc[i][p] = load(r[i] + c + p * W);
        for (int s = 0; s < kb; ++s) {
            V b[vecs];
            for (int p = 0; p < vecs; ++p) b[p] = load(u + s * ldu + c + p * W);
            for (int i = 0; i < rows; ++i) {
                const float m = f[i * ldf + s];
                if (zeros && m == 0.0f) continue;
                const V x = broadcastlike(acc[0][0], m);
                for (int p = 0; p < vecs; ++p) acc[i][p] -= x * b[p];
            }
        }
        for (int i = 0; i < rows; ++i)
            for (int p = 0; p < vecs; ++p) store(r[i] + c + p * W, acc[i][p]);
    }

    // Columns c0 .. c1-1 of `rows` rows (row pointers r, multipliers f) take the panel's steps.
    template <int rows, bool zeros>
    [[gnu::always_inline]] static void columns(float* const* r, int c0, int c1, const float* f, int ldf,
                                               const float* u, std::size_t ldu, int kb) {
        int c = c0;
        for (; c + P * W <= c1; c += P * W) tile<rows, P, zeros>(r, c, f, ldf, u, ldu, kb);
        for (; c + W <= c1; c += W) tile<rows, 1, zeros>(r, c, f, ldf, u, ldu, kb);
        if (c < c1)
            for (int i = 0; i < rows; ++i)
                for (int s = 0; s < kb; ++s) {
                    const float m = f[i * ldf + s];
                    if (m == 0.0f) continue;
                    eliminaterow(r[i], u + s * ldu, m, c, c1);
                }
    }

    // The rows i0 .. i1-1 (outside the panel k0 .. k1-1), R at a time: each row takes the
    // panel's steps in the panel's columns one by one (the rows of a block side by side, so
    // that their chains overlap), which gives its multipliers; then its other columns take
    // all the steps in tiles.
    [[gnu::always_inline]] static void outside(float* a, int n, int cols, int k0, int k1, int i0, int i1,
                                               const float* u) {
        const int kb = k1 - k0;
        float f[R * panel];
        for (int i = i0; i < i1; i += R) {
            const int rows = std::min(R, i1 - i);
            float* r[R];
            for (int t = 0; t < rows; ++t) r[t] = a + std::size_t(i + t) * cols;
            bool zeros = false;
            for (int s = 0; s < kb; ++s) {
                const int k = k0 + s;
                for (int t = 0; t < rows; ++t) {
                    const float m = r[t][k];
                    f[t * panel + s] = m;
                    r[t][k] = 0.0f;
                    if (m == 0.0f) {
                        zeros = true;
                        continue;
                    }
                    eliminaterow(r[t], u + std::size_t(s) * n, m, k0, k1);
                }
            }
            trailing(r, rows, zeros, n, k0, k1, f, u, kb);
        }
    }

    // The columns outside the panel (0 .. k0-1 and k1 .. n-1) of `rows` rows take the
    // panel's steps with the multipliers f (stride panel).
    [[gnu::always_inline]] static void trailing(float* const* r, int rows, bool zeros, int n, int k0, int k1,
                                                const float* f, const float* u, int kb) {
        if (rows < R) {
            for (int t = 0; t < rows; ++t) {
                columns<1, true>(r + t, 0, k0, f + t * panel, panel, u, n, kb);
                columns<1, true>(r + t, k1, n, f + t * panel, panel, u, n, kb);
            }
        } else if (zeros) {
            columns<R, true>(r, 0, k0, f, panel, u, n, kb);
            columns<R, true>(r, k1, n, f, panel, u, n, kb);
        } else {
            columns<R, false>(r, 0, k0, f, panel, u, n, kb);
            columns<R, false>(r, k1, n, f, panel, u, n, kb);
        }
    }

    // cells j0 .. j1-1 of a row become float(cell / p).
    [[gnu::always_inline]] static void divide(float* row, double p, int j0, int j1) {
        for (int j = j0; j < j1; ++j) row[j] = static_cast<float>(row[j] / p);
    }

    // One panel: its own rows and columns step by step (the multipliers of its rows in fp,
    // the pivots, each pivot row's panel columns as its step leaves them in u), then the rest
    // of the panel's rows (each row's terms before its own step, the division, its terms
    // after), then the rows outside. -1, or the step whose pivot vanishes.
    [[gnu::always_inline]] static int onepanel(float* a, int n, int cols, int k0, int k1, float* u) {
        const int kb = k1 - k0;
        float fp[panel * panel];
        double pivot[panel];
        auto row = [&](int i) { return a + std::size_t(i) * cols; };
        for (int k = k0; k < k1; ++k) {
            float* rowk = row(k);
            const double p = rowk[k];
            rowk[k] = 1.0f;
            if (std::fabs(p) < 1e-7) return k;
            pivot[k - k0] = p;
            divide(rowk, p, k0, k1);
            std::memcpy(u + std::size_t(k - k0) * n + k0, rowk + k0, sizeof(float) * std::size_t(kb));
            for (int i = k0; i < k1; ++i) {
                if (i == k) continue;
                float* rowi = row(i);
                const float m = rowi[k];
                fp[(i - k0) * panel + (k - k0)] = m;
                rowi[k] = 0.0f;
                if (m == 0.0f) continue;
                eliminaterow(rowi, rowk, m, k0, k1);
            }
        }
        // The panel's rows outside its columns: the terms of the steps before the row's own
        // (row by row, as each needs the pivot rows before it), the division, and the row as
        // its step leaves it is its pivot row; the columns beyond n only the division.
        float before[panel];
        for (int i = k0; i < k1; ++i) {
            float* rowi = row(i);
            const int t = i - k0;
            for (int s = 0; s < kb; ++s) before[s] = s < t ? fp[t * panel + s] : 0.0f;
            columns<1, true>(&rowi, 0, k0, before, panel, u, n, t);
            columns<1, true>(&rowi, k1, n, before, panel, u, n, t);
            const double p = pivot[t];
            divide(rowi, p, 0, k0);
            divide(rowi, p, k1, cols);
            float* ui = u + std::size_t(t) * n;
            std::memcpy(ui, rowi, sizeof(float) * std::size_t(k0));
            std::memcpy(ui + k1, rowi + k1, sizeof(float) * std::size_t(n - k1));
        }
        // Then the terms of the steps after the row's own.
        float after[R * panel];
        for (int i = k0; i < k1; i += R) {
            const int rows = std::min(R, k1 - i);
            float* r[R];
            for (int t = 0; t < rows; ++t) {
                r[t] = row(i + t);
                const int own = i + t - k0;
                for (int s = 0; s < kb; ++s) after[t * panel + s] = s > own ? fp[own * panel + s] : 0.0f;
            }
            trailing(r, rows, true, n, k0, k1, after, u, kb);
        }
        outside(a, n, cols, k0, k1, 0, k0, u);
        outside(a, n, cols, k0, k1, k1, n, u);
        return -1;
    }

    [[gnu::always_inline]] static int run(float* a, int n, int cols, float* u) {
        for (int k0 = 0; k0 < n; k0 += panel) {
            const int k = onepanel(a, n, cols, k0, std::min(n, k0 + panel), u);
            if (k >= 0) return k;
        }
        return -1;
    }
};

// The trial of the widths: the register tiles that carry the work of a large table (the rows
// outside a panel taking its steps), 24 rows of 128 columns through a panel of 48 steps, four
// times.
template <int W>
[[gnu::always_inline]] inline void trialtiles(void* scratch) {
    constexpr int R = Shape<W>::rows, rows = 24, columns = 128;
    static_assert(rows % R == 0 && (rows + panel) * columns * 4 + rows * panel * 4 <= lanes::trialScratch);
    float* cells = static_cast<float*>(scratch);
    float* pivots = cells + rows * columns;
    float* factors = pivots + panel * columns;
    for (int i = 0; i < (rows + panel) * columns; ++i) cells[i] = 0.125f * static_cast<float>(i & 7);
    for (int i = 0; i < rows * panel; ++i) factors[i] = 0.001f * static_cast<float>((i & 3) + 1);
    float* r[rows];
    for (int i = 0; i < rows; ++i) r[i] = cells + i * columns;
    for (int repeat = 0; repeat < 4; ++repeat)
        for (int i = 0; i < rows; i += R)
            Tiles<W>::template columns<R, false>(r + i, 0, columns, factors + i * panel, panel, pivots, columns, panel);
}

__attribute__((target("avx512f"))) int run16(float* a, int n, int cols, float* u) {
    return Tiles<16>::run(a, n, cols, u);
}
__attribute__((target("avx2,fma"))) int run8(float* a, int n, int cols, float* u) {
    return Tiles<8>::run(a, n, cols, u);
}
int run4(float* a, int n, int cols, float* u) { return Tiles<4>::run(a, n, cols, u); }
__attribute__((target("avx512f"))) void trial16(void* scratch) { trialtiles<16>(scratch); }
__attribute__((target("avx2,fma"))) void trial8(void* scratch) { trialtiles<8>(scratch); }
void trial4(void* scratch) { trialtiles<4>(scratch); }

// The elimination at a given width (lanes of floats: 16, 8 or 4).
int invertat(int width, float* a, int n, int cols) {
    if (n <= 0) return -1;
    float* u = pivotRows.get(std::size_t(panel) * std::size_t(n));
    int result = -1;
    if (!u) {
        result = stepbystep(a, n, cols);
    } else if (width >= 16) {
        result = run16(a, n, cols, u);
    } else if (width >= 8) {
        result = run8(a, n, cols, u);
    } else {
        result = run4(a, n, cols, u);
    }
    pivotRows.trim();
    return result;
}

void trial(int width, void* scratch) {
    if (width >= 16) trial16(scratch);
    else if (width >= 8) trial8(scratch);
    else trial4(scratch);
}

}  // namespace

int invert(float* a, int n, int cols) {
    return invertat(lanes::widthof(lanes::Family::gaussJordan, trial), a, n, cols);
}

}  // namespace gaussjordan
