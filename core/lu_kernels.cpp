#include "core/lu_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/kernel_support.h"
#include "core/lanewidth.h"

// These loops are the cost of inversion. Each vector lane is a separate element, operated on
// exactly as a plain double would be. The loops are built in three widths (core/lanewidth.h):
// vectors of two doubles (SSE2, every x86-64), four (AVX2) and eight (AVX-512), with the same
// operations on every element, so every version gives the same bits.
#include "core/kernel_optimize.h"

namespace lukernels {

namespace {

[[gnu::always_inline]] inline void axpyMinus(double* __restrict y, const double* __restrict x, double a, int len) {
    for (int c = 0; c < len; ++c) y[c] -= a * x[c];
}

using kernels::broadcastlike;

// The work rows of the inversion (n rows of whole strips: the extra columns hold zeros and
// results nobody reads), kept between calls so that repeated inversions neither allocate nor
// fault in fresh pages. Kept only up to a modest size.
using WorkRows = kernels::KeptTable<double, std::size_t(8) << 20>;  // up to 64 MB

thread_local WorkRows workRows;

// The shapes of each width: the elimination's tiles (rows x vectors), and the strips of the
// inversion (vectors of one row held in registers while the terms go through).
template <int D>
struct Shape;
template <>
struct Shape<2> {  // SSE2: sixteen registers of two doubles
    static constexpr int tileRows = 4, tileVectors = 2, stripVectors = 6, blockRows = 2;
};
template <>
struct Shape<4> {  // AVX2: sixteen registers of four
    static constexpr int tileRows = 4, tileVectors = 3, stripVectors = 3, blockRows = 3;
};
template <>
struct Shape<8> {  // AVX-512: thirty-two registers of eight
    static constexpr int tileRows = 8, tileVectors = 3, stripVectors = 6, blockRows = 3;
};

constexpr int panel = 32;

template <int D>
struct Kernels {
    typedef double V __attribute__((vector_size(8 * D)));
    static constexpr int TR = Shape<D>::tileRows, TV = Shape<D>::tileVectors;
    static constexpr int SV = Shape<D>::stripVectors, strip = SV * D, BR = Shape<D>::blockRows;

    [[gnu::always_inline]] static V load(const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }

    // The update of a rows x vecs*D tile of the matrix below and right of a panel by the
    // panel's rows k0..k1-1: element (i, c) becomes a_ic - a_ik * a_kc for k = k0, k0 + 1, ...
    // in turn, as axpyMinus row after row would leave it, but the tile stays in registers.
    template <int rows, int vecs>
    [[gnu::always_inline]] static void tileUpdate(double* const* r, int c, const double* const* panelRows, int k0,
                                                  int k1) {
        V acc[rows][vecs];
        for (int i = 0; i < rows; ++i)
            for (int p = 0; p < vecs; ++p) acc[i][p] = load(r[i] + c + p * D);
        for (int k = k0; k < k1; ++k) {
            const double* rk = panelRows[k] + c;
            V b[vecs];
            for (int p = 0; p < vecs; ++p) b[p] = load(rk + p * D);
            for (int i = 0; i < rows; ++i) {
                const V a = broadcastlike(acc[0][0], r[i][k]);
                for (int p = 0; p < vecs; ++p) acc[i][p] -= a * b[p];
            }
        }
        for (int i = 0; i < rows; ++i)
            for (int p = 0; p < vecs; ++p) store(r[i] + c + p * D, acc[i][p]);
    }

    // Rows first..n-1, columns c0..n-1 take the updates of the panel rows k0..k1-1 (whose
    // multipliers are in columns k0..k1-1 of each row), in ascending order of k per element.
    [[gnu::always_inline]] static void updateBelow(double** rows, int first, int n, int c0, int k0, int k1) {
        constexpr int tileCols = TV * D;
        const int cEnd = c0 + (n - c0) / tileCols * tileCols;
        const int vEnd = cEnd + (n - cEnd) / D * D;
        int i = first;
        for (; i + TR <= n; i += TR) {
            for (int c = c0; c < cEnd; c += tileCols) tileUpdate<TR, TV>(rows + i, c, rows, k0, k1);
            for (int c = cEnd; c < vEnd; c += D) tileUpdate<TR, 1>(rows + i, c, rows, k0, k1);
        }
        for (; i < n; ++i) {
            for (int c = c0; c < cEnd; c += tileCols) tileUpdate<1, TV>(rows + i, c, rows, k0, k1);
            for (int c = cEnd; c < vEnd; c += D) tileUpdate<1, 1>(rows + i, c, rows, k0, k1);
        }
        if (vEnd < n)
            for (int r = first; r < n; ++r) {
                double* ri = rows[r];
                for (int k = k0; k < k1; ++k) axpyMinus(ri + vEnd, rows[k] + vEnd, ri[k], n - vEnd);
            }
    }

    template <class PivotStep>
    [[gnu::always_inline]] static void eliminate(double** rows, int n, PivotStep& pivotStep) {
        for (int j0 = 0; j0 < n; j0 += panel) {
            const int j1 = std::min(n, j0 + panel);
            // The panel's own columns, one elimination step at a time.
            for (int j = j0; j < j1; ++j) {
                pivotStep(j);
                const double* pj = rows[j] + j + 1;
                const int len = j1 - j - 1;
                if (len > 0)
                    for (int i = j + 1; i < n; ++i) axpyMinus(rows[i] + j + 1, pj, rows[i][j], len);
            }
            if (j1 == n) break;
            const int len = n - j1;
            // The panel's rows right of the panel take the updates of the earlier panel rows.
            for (int k = j0 + 1; k < j1; ++k) {
                double* rk = rows[k];
                for (int kk = j0; kk < k; ++kk) axpyMinus(rk + j1, rows[kk] + j1, rk[kk], len);
            }
            // The rows below: the panel's updates in order, tile by tile.
            updateBelow(rows, j1, n, j1, j0, j1);
        }
    }

    // acc[b] -= coef_b[j] * x_j for j = j0..j1-1 in turn, x_j being the strip of work row j,
    // for `count` rows at once (their coefficients coef[b]).
    //
    // With `ahead`, the strip rows a few rows on and the coefficients a few lines on are asked
    // into the cache as the terms go through: a single row's terms (the back substitution)
    // take one strip row each, read once from the second-level cache, and a coefficient row
    // read once from memory; the requests keep both streams ahead of the loop.
    template <int count, bool ahead = false>
    [[gnu::always_inline]] static void subtractTerms(V (&acc)[BR][SV], const double* const* coef, const double* x,
                                                     std::size_t stride, int j0, int j1) {
        constexpr int lineDoubles = 8, rowsAhead = 4, coefAhead = 64;
        for (int j = j0; j < j1; ++j) {
            const double* xj = x + static_cast<std::size_t>(j) * stride;
            if constexpr (ahead) {
                if (j % lineDoubles == 0) __builtin_prefetch(coef[0] + j + coefAhead, 0, 0);
                for (int c = 0; c < strip; c += lineDoubles)
                    __builtin_prefetch(xj + rowsAhead * stride + c, 0, 0);
            }
            V b[SV];
            for (int p = 0; p < SV; ++p) b[p] = load(xj + p * D);
            for (int r = 0; r < count; ++r) {
                const V a = broadcastlike(acc[0][0], coef[r][j]);
                for (int p = 0; p < SV; ++p) acc[r][p] -= a * b[p];
            }
        }
    }

    // Forward substitution of a block of `count` rows i0.. of a strip (x: its rows, `strip`
    // doubles each, whose heads, the terms before headEnd, are done): the terms
    // headEnd .. i0-1 for all the rows together, then each row's terms from i0 on (the rows
    // before it in the block, finished).
    template <int count>
    [[gnu::always_inline]] static void forwardBlock(const double* const* lu, double* x, int headEnd, int i0) {
        V acc[BR][SV];
        const double* coef[BR];
        for (int r = 0; r < count; ++r) {
            coef[r] = lu[i0 + r];
            for (int p = 0; p < SV; ++p) acc[r][p] = load(x + static_cast<std::size_t>(i0 + r) * strip + p * D);
        }
        subtractTerms<count>(acc, coef, x, strip, headEnd, i0);
        for (int r = 0; r < count; ++r) {
            // Row i0 + r: the terms of the rows i0 .. i0 + r - 1, finished above it.
            for (int q = 0; q < r; ++q) {
                const V a = broadcastlike(acc[0][0], coef[r][i0 + q]);
                for (int p = 0; p < SV; ++p) acc[r][p] -= a * acc[q][p];
            }
            for (int p = 0; p < SV; ++p) store(x + static_cast<std::size_t>(i0 + r) * strip + p * D, acc[r][p]);
        }
    }

    // One strip of the solution: the columns s .. s+strip-1 (those beyond n hold zeros) of
    // every row, into x (n rows of `strip` doubles). Rows before s are zero until the back
    // substitution reaches them, so they are neither cleared nor read before it.
    [[gnu::always_inline]] static void solvestrip(const double* const* lu, double* x, int s, int n) {
        // Row i of L^-1 is nonzero only in columns 0..i; column c takes the terms j = c..i-1
        // in order, starting from the unit vector (as the forward substitution that skips
        // leading zeros does). Column c of a strip starting at s has its terms j = c..s+strip-1
        // first (one by one, only for the columns they reach), then the whole strip takes j
        // from s+strip on, a block of rows at a time.
        std::fill(x + static_cast<std::size_t>(s) * strip, x + static_cast<std::size_t>(n) * strip, 0.0);
        for (int c = 0; c < strip && s + c < n; ++c) x[static_cast<std::size_t>(s + c) * strip + c] = 1.0;
        const int headEnd = std::min(n, s + strip);
        for (int i = s + 1; i < n; ++i) {
            double* xi = x + static_cast<std::size_t>(i) * strip;
            const double* li = lu[i];
            const int jHead = std::min(i, headEnd);
            for (int j = s; j < jHead; ++j) axpyMinus(xi, x + static_cast<std::size_t>(j) * strip, li[j], j - s + 1);
        }
        int i = headEnd;
        for (; i + BR <= n; i += BR) forwardBlock<BR>(lu, x, headEnd, i);
        for (; i < n; ++i) forwardBlock<1>(lu, x, headEnd, i);
        // Back substitution with the upper factor on every column: terms j = i+1..n-1 in
        // order, then the division by the diagonal (each row's first term needs the row
        // below it finished, so rows go one at a time).
        for (int r = n - 1; r >= 0; --r) {
            double* xr = x + static_cast<std::size_t>(r) * strip;
            const double* ur = lu[r];
            V acc[BR][SV];
            for (int p = 0; p < SV; ++p) acc[0][p] = r >= s ? load(xr + p * D) : V{};
            subtractTerms<1, true>(acc, &ur, x, strip, r + 1, n);
            const V d = broadcastlike(acc[0][0], ur[r]);
            for (int p = 0; p < SV; ++p) store(xr + p * D, acc[0][p] / d);
        }
    }

    // The work rows are kept strip by strip: the strip starting at column s holds every row's
    // `strip` columns one after the other, so that the substitutions, which run down or up
    // the rows of one strip, read it in order.
    [[gnu::always_inline]] static bool invertFromFactors(const double* const* lu, const int* column, double* const* out,
                                                         int n) {
        const int strips = (n + strip - 1) / strip;
        const std::size_t block = static_cast<std::size_t>(n) * strip;
        double* w = workRows.get(block * static_cast<std::size_t>(strips));
        if (!w) return false;
        for (int q = 0; q < strips; ++q) solvestrip(lu, w + q * block, q * strip, n);
        // Column k of the solution belongs to the unit vector column[k].
        for (int i = 0; i < n; ++i) {
            double* dst = out[i];
            for (int q = 0; q < strips; ++q) {
                const double* src = w + q * block + static_cast<std::size_t>(i) * strip;
                const int s = q * strip, end = std::min(strip, n - s);
                for (int c = 0; c < end; ++c) dst[column[s + c]] = src[c];
            }
        }
        workRows.trim();
        return true;
    }

    // The same columns as floats into out (row i at out + i * ldo), each strip written out as
    // soon as it is solved: one strip of work rows, which stays in the cache.
    [[gnu::always_inline]] static bool invertToFloats(const double* const* lu, const int* column, float* out,
                                                      std::size_t ldo, int n) {
        const std::size_t block = static_cast<std::size_t>(n) * strip;
        double* x = workRows.get(block);
        if (!x) return false;
        for (int s = 0; s < n; s += strip) {
            solvestrip(lu, x, s, n);
            const int end = std::min(strip, n - s);
            const int* to = column + s;
            for (int i = 0; i < n; ++i) {
                const double* src = x + static_cast<std::size_t>(i) * strip;
                float* dst = out + static_cast<std::size_t>(i) * ldo;
                for (int c = 0; c < end; ++c) dst[to[c]] = static_cast<float>(src[c]);
            }
        }
        workRows.trim();
        return true;
    }
};

typedef void (*PivotFn)(void*, int);
struct PivotCall {
    PivotFn fn;
    void* context;
    void operator()(int j) const { fn(context, j); }
};

#define JEX_LU_VERSIONS(D, attr)                                                                        \
    attr void eliminate##D(double** rows, int n, PivotCall& pivot) { Kernels<D>::eliminate(rows, n, pivot); } \
    attr bool invert##D(const double* const* lu, const int* column, double* const* out, int n) {       \
        return Kernels<D>::invertFromFactors(lu, column, out, n);                                      \
    }                                                                                                  \
    attr bool floats##D(const double* const* lu, const int* column, float* out, std::size_t ldo, int n) { \
        return Kernels<D>::invertToFloats(lu, column, out, ldo, n);                                    \
    }                                                                                                  \
    attr void update##D(double** rows, int first, int n, int c0, int k0, int k1) {                     \
        Kernels<D>::updateBelow(rows, first, n, c0, k0, k1);                                           \
    }
JEX_LU_VERSIONS(8, __attribute__((target("avx512f"))))
JEX_LU_VERSIONS(4, __attribute__((target("avx2,fma"))))
JEX_LU_VERSIONS(2, )
#undef JEX_LU_VERSIONS

void eliminateat(int width, double** rows, int n, PivotCall& call) {
    if (width >= 16) eliminate8(rows, n, call);
    else if (width >= 8) eliminate4(rows, n, call);
    else eliminate2(rows, n, call);
}

bool invertat(int width, const double* const* lu, const int* column, double* const* out, int n) {
    if (width >= 16) return invert8(lu, column, out, n);
    if (width >= 8) return invert4(lu, column, out, n);
    return invert2(lu, column, out, n);
}

bool floatsat(int width, const double* const* lu, const int* column, float* out, std::size_t ldo, int n) {
    if (width >= 16) return floats8(lu, column, out, ldo, n);
    if (width >= 8) return floats4(lu, column, out, ldo, n);
    return floats2(lu, column, out, ldo, n);
}

// The trials of the widths: the register tiles that carry the work of the factors of a large
// matrix (the rows below a panel taking its updates: 48 rows of 48 columns of an 80 x 80
// matrix through a panel of 32, eight times), and the inverse from factors of a 48 x 48 matrix
// with a heavy diagonal, twice.
void fillmatrix(double* cells, double** rows, int n) {
    for (int i = 0; i < n; ++i) {
        rows[i] = cells + i * n;
        for (int j = 0; j < n; ++j) rows[i][j] = (i == j ? 4.0 : 0.0) + 0.01 * static_cast<double>((i + j) & 7);
    }
}
void factorstrial(int width, void* scratch) {
    constexpr int n = 80;
    static_assert(n * n * 8 <= lanes::trialScratch);
    double* rows[n];
    fillmatrix(static_cast<double*>(scratch), rows, n);
    for (int repeat = 0; repeat < 8; ++repeat) {
        if (width >= 16) update8(rows, panel, n, panel, 0, panel);
        else if (width >= 8) update4(rows, panel, n, panel, 0, panel);
        else update2(rows, panel, n, panel, 0, panel);
    }
}
void inversetrial(int width, void* scratch) {
    constexpr int n = 48;
    static_assert(2 * n * n * 8 <= lanes::trialScratch);
    double* rows[n];
    double* out[n];
    int column[n];
    fillmatrix(static_cast<double*>(scratch), rows, n);
    fillmatrix(static_cast<double*>(scratch) + n * n, out, n);
    for (int k = 0; k < n; ++k) column[k] = k;
    for (int repeat = 0; repeat < 2; ++repeat) invertat(width, rows, column, out, n);
}

}  // namespace

void eliminate(double** rows, int n, const std::function<void(int)>& pivotStep) {
    PivotCall call{[](void* f, int j) { (*static_cast<const std::function<void(int)>*>(f))(j); },
                   const_cast<void*>(static_cast<const void*>(&pivotStep))};
    eliminateat(lanes::widthof(lanes::Family::luFactors, factorstrial), rows, n, call);
}

bool invertFromFactors(const double* const* lu, const int* column, double* const* out, int n) {
    return invertat(lanes::widthof(lanes::Family::luInverse, inversetrial), lu, column, out, n);
}

bool invertFromFactors(const double* const* lu, const int* column, float* out, std::size_t ldo, int n) {
    return floatsat(lanes::widthof(lanes::Family::luInverse, inversetrial), lu, column, out, ldo, n);
}

}  // namespace lukernels
