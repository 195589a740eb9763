#include "core/float_product.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/kernel_support.h"
#include "core/lanewidth.h"
#include "core/kernel_optimize.h"

// The tiles of the AVX2 and AVX-512 versions add each product to its sum with a fused
// multiply-add (one rounding): the product of two floats is exact in double, so the fused and
// the separate operations give the same sum, bit for bit, and the same floating-point flags
// (and the fused ones run faster). Everything else keeps the project's -ffp-contract=off. No
// vectors are made of the statements of a loop body (SLP): it made the tile's broadcasts of
// eight values of a panel one load and eight permutations whose index vectors spilled out of
// the registers.
#if defined(__GNUC__) && !defined(__clang__)
#define JEX_FUSED(isa) __attribute__((target(isa), optimize("fp-contract=fast")))
#else
#define JEX_FUSED(isa) __attribute__((target(isa)))
#endif

namespace floatproduct {

namespace {

// The terms of a cell are taken in chunks of k: the chunk's part of a block of rows of the
// left operand stays in the second-level cache while all the column tiles go through it, and
// the chunk's part of one column tile of the right operand stays near while the tiles of the
// block go through it. Between chunks a cell's sum waits in a table of doubles.
constexpr int chunk = 1024;
constexpr int blockPanels = 8;

// Work tables kept between calls (the packed left operand, the sums of a block of rows between
// chunks, a row of sums), up to 4 M doubles (32 MB), and the packed right operand, up to 8 M
// floats (32 MB).
using Kept = kernels::KeptTable<double, std::size_t(4) << 20>;
thread_local Kept leftWork, sumWork, rowWork;
thread_local kernels::KeptTable<float, std::size_t(8) << 20> rightWork;

// Tiles of rows x (vectors x D) cells for vectors of D doubles.
template <int D>
struct Shape;
template <>
struct Shape<2> {  // SSE2: sixteen registers of two doubles
    static constexpr int rows = 4, vectors = 2;
};
template <>
struct Shape<4> {  // AVX2: sixteen registers of four
    static constexpr int rows = 4, vectors = 3;
};
template <>
struct Shape<8> {  // AVX-512: thirty-two registers of eight
    static constexpr int rows = 8, vectors = 3;
};

// The layout of the packed operands: for every chunk of k, the left operand in panels of
// `rows` rows (k by k, the panel's rows side by side, in doubles) and the right one in panels
// of `cols` columns (k by k, the panel's columns side by side, in floats); rows and columns
// beyond the tables hold zeros.
struct Layout {
    int m, n, K, rows, cols;
    int chunks, mPanels, nPanels;
    Layout(int m_, int n_, int K_, int rows_, int cols_)
        : m(m_), n(n_), K(K_), rows(rows_), cols(cols_), chunks((K_ + chunk - 1) / chunk),
          mPanels((m_ + rows_ - 1) / rows_), nPanels((n_ + cols_ - 1) / cols_) {}
    // The left operand is packed a block of panels at a time, for one chunk.
    std::size_t leftSize() const { return std::size_t(blockPanels) * rows * chunk; }
    // The sums of a block of panels between chunks.
    std::size_t sumSize() const { return std::size_t(blockPanels) * rows * nPanels * cols; }
    std::size_t rightSize() const { return std::size_t(K) * nPanels * cols; }
    std::size_t rightAt(int q, int panel) const {
        return (std::size_t(q) * chunk * nPanels + std::size_t(panel) * length(q)) * cols;
    }
    int length(int q) const { return std::min(chunk, K - q * chunk); }
};

// Whether all of rows x cols floats (row stride ld) are finite.
bool allfinite(const float* a, int rows, int cols, std::size_t ld) {
    std::uint32_t any = 0;
    for (int i = 0; i < rows; ++i) {
        const float* r = a + std::size_t(i) * ld;
        for (int j = 0; j < cols; ++j) {
            std::uint32_t b;
            std::memcpy(&b, r + j, sizeof b);
            any |= (b & 0x7F800000u) == 0x7F800000u;
        }
    }
    return any == 0;
}

// Packs the panels p0 .. p1-1 of the left operand for chunk q, panel after panel. a holds the
// rows from row0 on (not transposed), or all of the operand (transposed, row0 0).
void packleft(const Layout& L, const float* a, std::size_t lda, bool transposed, int row0, int q, int p0, int p1,
              double* out) {
    const int k0 = q * chunk, len = L.length(q);
    for (int p = p0; p < p1; ++p) {
        double* dst = out + std::size_t(p - p0) * L.rows * len;
        const int i0 = p * L.rows, valid = std::min(L.rows, L.m - i0);
        for (int r = valid; r < L.rows; ++r)
            for (int k = 0; k < len; ++k) dst[std::size_t(k) * L.rows + r] = 0.0;
        if (transposed) {
            for (int k = 0; k < len; ++k) {
                const float* src = a + std::size_t(k0 + k) * lda + i0;
                double* d = dst + std::size_t(k) * L.rows;
                for (int r = 0; r < valid; ++r) d[r] = src[r];
            }
        } else {
            for (int r = 0; r < valid; ++r) {
                const float* src = a + std::size_t(i0 - row0 + r) * lda + k0;
                for (int k = 0; k < len; ++k) dst[std::size_t(k) * L.rows + r] = src[k];
            }
        }
    }
}

// Puts rows k0 .. k0 + count - 1 of the right operand in their panels; false when one holds
// an infinity or a NaN.
bool packright(const Layout& L, const float* b, std::size_t ldb, int k0, int count, float* out) {
    std::uint32_t any = 0;
    for (int r = 0; r < count; ++r) {
        const int k = k0 + r, q = k / chunk;
        const float* src = b + std::size_t(r) * ldb;
        for (int j = 0; j < L.n; ++j) {
            std::uint32_t bits;
            std::memcpy(&bits, src + j, sizeof bits);
            any |= (bits & 0x7F800000u) == 0x7F800000u;
        }
        float* row = out + L.rightAt(q, 0) + std::size_t(k - q * chunk) * L.cols;
        const std::size_t panelSize = std::size_t(L.length(q)) * L.cols;
        for (int p = 0; p < L.nPanels; ++p) {
            float* d = row + p * panelSize;
            const int j0 = p * L.cols, valid = std::min(L.cols, L.n - j0);
            std::memcpy(d, src + j0, sizeof(float) * static_cast<std::size_t>(valid));
            for (int j = valid; j < L.cols; ++j) d[j] = 0.0f;
        }
    }
    return any == 0;
}

using kernels::broadcastlike;

// Vectors of D floats, one for each width (named here, not by a size that depends on D).
template <int D>
struct Floats;
template <>
struct Floats<2> {
    typedef float type __attribute__((vector_size(8)));
};
template <>
struct Floats<4> {
    typedef float type __attribute__((vector_size(16)));
};
template <>
struct Floats<8> {
    typedef float type __attribute__((vector_size(32)));
};

template <int D>
struct Tiles {
    typedef double V __attribute__((vector_size(8 * D)));
    typedef float F __attribute__((vector_size(4 * D)));
    static constexpr int MR = Shape<D>::rows, NP = Shape<D>::vectors, NR = NP * D;

    [[gnu::always_inline]] static V load(const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
    // D floats of a right panel as doubles.
    [[gnu::always_inline]] static V widen(const float* p) {
        typename Floats<D>::type f;
        std::memcpy(&f, p, sizeof f);
        return __builtin_convertvector(f, V);
    }

    // One tile: its sums so far (zeros for the first chunk, else the table of sums) take the
    // terms of the chunk in order of k; then they go back to the table of sums, or, after the
    // last chunk, to the cells as floats (rows x cols of them).
    [[gnu::always_inline]] static void tile(const double* ap, const float* bp, int len, double* sums,
                                            std::size_t ldSums, bool first, bool last, float* c,
                                            std::size_t ldc, int rows, int cols) {
        V acc[MR][NP];
        if (first) {
            for (int i = 0; i < MR; ++i)
                for (int p = 0; p < NP; ++p) acc[i][p] = broadcastlike(acc[i][p], 0.0);
        } else {
            for (int i = 0; i < MR; ++i)
                for (int p = 0; p < NP; ++p) acc[i][p] = load(sums + i * ldSums + p * D);
        }
        for (int k = 0; k < len; ++k) {
            V b[NP];
            for (int p = 0; p < NP; ++p) b[p] = widen(bp + std::size_t(k) * NR + p * D);
            const double* ak = ap + std::size_t(k) * MR;
            for (int i = 0; i < MR; ++i) {
                const V x = broadcastlike(acc[0][0], ak[i]);
                for (int p = 0; p < NP; ++p) acc[i][p] += x * b[p];
            }
        }
        if (!last) {
            for (int i = 0; i < MR; ++i)
                for (int p = 0; p < NP; ++p) store(sums + i * ldSums + p * D, acc[i][p]);
            return;
        }
        if (rows == MR && cols == NR) {
            for (int i = 0; i < MR; ++i)
                for (int p = 0; p < NP; ++p) {
                    const F f = __builtin_convertvector(acc[i][p], F);
                    std::memcpy(c + i * ldc + p * D, &f, sizeof f);
                }
            return;
        }
        for (int i = 0; i < rows; ++i) {
            float row[NR];
            for (int p = 0; p < NP; ++p) {
                const F f = __builtin_convertvector(acc[i][p], F);
                std::memcpy(row + p * D, &f, sizeof f);
            }
            std::memcpy(c + i * ldc, row, sizeof(float) * static_cast<std::size_t>(cols));
        }
    }

    // The block of row panels p0 .. p1-1 takes every chunk of terms in turn (its sums between
    // chunks kept in a table of the block's own).
    [[gnu::always_inline]] static void run(const Layout& L, const float* a, std::size_t lda,
                                           bool transposed, int row0, int p0, int p1, double* left,
                                           const float* right, double* sums, float* c, std::size_t ldc) {
        const std::size_t ldSums = std::size_t(L.nPanels) * NR;
        for (int q = 0; q < L.chunks; ++q) {
            const int len = L.length(q);
            const bool first = q == 0, last = q == L.chunks - 1;
            packleft(L, a, lda, transposed, row0, q, p0, p1, left);
            for (int jp = 0; jp < L.nPanels; ++jp) {
                const float* bp = right + L.rightAt(q, jp);
                const int j0 = jp * NR, cols = std::min(NR, L.n - j0);
                for (int ip = p0; ip < p1; ++ip) {
                    const int i0 = ip * MR, rows = std::min(MR, L.m - i0);
                    tile(left + std::size_t(ip - p0) * MR * len, bp, len,
                         sums ? sums + std::size_t(i0 - p0 * MR) * ldSums + j0 : nullptr, ldSums, first,
                         last, c + std::size_t(i0) * ldc + j0, ldc, rows, cols);
                }
            }
        }
    }
};

#define JEX_PRODUCT_PARAMS                                                                      \
    (const Layout& L, const float* a, std::size_t lda, bool transposed, int row0, int p0, int p1,  \
     double* left, const float* right, double* sums, float* c, std::size_t ldc)
#define JEX_PRODUCT_ARGS L, a, lda, transposed, row0, p0, p1, left, right, sums, c, ldc
JEX_FUSED("avx512f") void run8 JEX_PRODUCT_PARAMS { Tiles<8>::run(JEX_PRODUCT_ARGS); }
JEX_FUSED("avx2,fma") void run4 JEX_PRODUCT_PARAMS { Tiles<4>::run(JEX_PRODUCT_ARGS); }
void run2 JEX_PRODUCT_PARAMS { Tiles<2>::run(JEX_PRODUCT_ARGS); }
void runat(int width, const Layout& L, const float* a, std::size_t lda, bool transposed, int row0, int p0, int p1,
           double* left, const float* right, double* sums, float* c, std::size_t ldc) {
    if (width >= 16) run8(JEX_PRODUCT_ARGS);
    else if (width >= 8) run4(JEX_PRODUCT_ARGS);
    else run2(JEX_PRODUCT_ARGS);
}
#undef JEX_PRODUCT_ARGS
#undef JEX_PRODUCT_PARAMS

template <int D>
Layout layoutfor(int m, int n, int K) {
    return Layout(m, n, K, Tiles<D>::MR, Tiles<D>::NR);
}

}  // namespace

bool multiplyplain(const float* a, std::size_t lda, bool aTransposed, const float* b,
                   std::size_t ldb, float* c, std::size_t ldc, int m, int n, int K) {
    double* acc = rowWork.get(static_cast<std::size_t>(n > 0 ? n : 1));
    if (!acc) return false;
    for (int i = 0; i < m; ++i) {
        std::fill(acc, acc + n, 0.0);
        for (int k = 0; k < K; ++k) {
            const double f = aTransposed ? a[std::size_t(k) * lda + i] : a[std::size_t(i) * lda + k];
            const float* bk = b + std::size_t(k) * ldb;
            for (int j = 0; j < n; ++j) acc[j] += f * static_cast<double>(bk[j]);
        }
        for (int j = 0; j < n; ++j) c[std::size_t(i) * ldc + j] = static_cast<float>(acc[j]);
    }
    rowWork.trim();
    return true;
}

namespace {

// The cells of rows i0 .. i1-1 from the packed right operand a row at a time, as
// multiplyplain makes them (a as packleft takes it).
bool plainpanels(const Layout& L, const float* a, std::size_t lda, bool aTransposed, int row0, int i0, int i1,
                 const float* right, float* c, std::size_t ldc) {
    double* acc = rowWork.get(static_cast<std::size_t>(L.n > 0 ? L.n : 1));
    if (!acc) return false;
    for (int i = i0; i < i1; ++i) {
        std::fill(acc, acc + L.n, 0.0);
        for (int k = 0; k < L.K; ++k) {
            const double f = aTransposed ? a[std::size_t(k) * lda + i] : a[std::size_t(i - row0) * lda + k];
            const int q = k / chunk;
            const float* row = right + L.rightAt(q, 0) + std::size_t(k - q * chunk) * L.cols;
            const std::size_t panelSize = std::size_t(L.length(q)) * L.cols;
            for (int p = 0; p < L.nPanels; ++p) {
                const float* bk = row + p * panelSize;
                double* out = acc + p * L.cols;
                const int valid = std::min(L.cols, L.n - p * L.cols);
                for (int j = 0; j < valid; ++j) out[j] += f * static_cast<double>(bk[j]);
            }
        }
        for (int j = 0; j < L.n; ++j) c[std::size_t(i) * ldc + j] = static_cast<float>(acc[j]);
    }
    rowWork.trim();
    return true;
}

// The product a block of row panels at a time: rowsof(i0, count, row0, finite) gives the left
// operand as packleft takes it for the rows i0 .. i0+count-1 and whether they are all finite
// (null when they cannot be read). A block whose rows hold an infinity or a NaN, or all of them
// when the right operand does, is made by plainpanels (the same bits, and no products of the
// tiles' padding to raise floating-point flags). 0, 1 when not even a row of sums could be
// had, 2 when rows could not be read.
template <class Rows>
int productblocks(const Layout& L, int width, bool rightFinite, bool transposed, std::size_t lda, Rows rowsof,
                  const float* right, float* c, std::size_t ldc) {
    double* left = leftWork.get(L.leftSize());
    double* sums = L.chunks > 1 ? sumWork.get(L.sumSize()) : nullptr;
    const bool room = left && (L.chunks == 1 || sums);
    int status = 0;
    for (int p0 = 0; p0 < L.mPanels && status == 0; p0 += blockPanels) {
        const int p1 = std::min(L.mPanels, p0 + blockPanels);
        const int i0 = p0 * L.rows, i1 = std::min(L.m, p1 * L.rows);
        int row0 = 0;
        bool finite = true;
        const float* a = rowsof(i0, i1 - i0, row0, finite);
        if (!a) status = 2;
        else if (room && rightFinite && finite) runat(width, L, a, lda, transposed, row0, p0, p1, left, right, sums, c, ldc);
        else if (!plainpanels(L, a, lda, transposed, row0, i0, i1, right, c, ldc)) status = 1;
    }
    leftWork.trim();
    sumWork.trim();
    return status;
}

Layout layoutat(int width, int m, int n, int K) {
    return width >= 16 ? layoutfor<8>(m, n, K) : width >= 8 ? layoutfor<4>(m, n, K) : layoutfor<2>(m, n, K);
}

// The trial of the widths: the register tiles over a block of 16 x 48 cells of 64 terms each,
// from operands packed as the tiles take them, eight times.
template <int D>
[[gnu::always_inline]] inline void trialtiles(void* scratch) {
    using T = Tiles<D>;
    constexpr int rows = 16, cols = 48, len = 64;
    static_assert(rows * len * 8 + cols * len * 4 + rows * cols * 4 <= lanes::trialScratch);
    double* left = static_cast<double*>(scratch);
    float* right = reinterpret_cast<float*>(left + rows * len);
    float* c = right + cols * len;
    for (int i = 0; i < rows * len; ++i) left[i] = 0.25 * (i & 7) + 1.0;
    for (int i = 0; i < cols * len; ++i) right[i] = 0.25f * static_cast<float>(i & 7) + 1.0f;
    for (int repeat = 0; repeat < 8; ++repeat)
        for (int i0 = 0; i0 < rows; i0 += T::MR)
            for (int j0 = 0; j0 < cols; j0 += T::NR)
                T::tile(left + i0 * len, right + j0 * len, len, nullptr, 0, true, true, c + i0 * cols + j0, cols,
                        T::MR, T::NR);
}
JEX_FUSED("avx512f") void trial8(void* scratch) { trialtiles<8>(scratch); }
JEX_FUSED("avx2,fma") void trial4(void* scratch) { trialtiles<4>(scratch); }
void trial2(void* scratch) { trialtiles<2>(scratch); }
void trial(int width, void* scratch) {
    if (width >= 16) trial8(scratch);
    else if (width >= 8) trial4(scratch);
    else trial2(scratch);
}

int productwidth() { return lanes::widthof(lanes::Family::product, trial); }

}  // namespace

RightOperand::RightOperand(int n, int K)
    : n_(n), K_(K), width_(productwidth()) {
    const std::size_t size = n > 0 && K > 0 ? layoutat(width_, 1, n, K).rightSize() : 1;
    panels_ = rightWork.get(size);
}

RightOperand::~RightOperand() { rightWork.trim(); }

void RightOperand::rows(int k0, int count, const float* b, std::size_t ldb) {
    if (!panels_ || n_ <= 0 || count <= 0) return;
    if (!packright(layoutat(width_, 1, n_, K_), b, ldb, k0, count, panels_)) finite_ = false;
}

bool RightOperand::multiply(const float* a, std::size_t lda, bool aTransposed, float* c, std::size_t ldc,
                            int m) const {
    const int n = n_, K = K_;
    if (m <= 0 || n <= 0) return true;
    if (K <= 0) {
        for (int i = 0; i < m; ++i) std::fill(c + std::size_t(i) * ldc, c + std::size_t(i) * ldc + n, 0.0f);
        return true;
    }
    const Layout L = layoutat(width_, m, n, K);
    const bool wholeFinite = aTransposed && allfinite(a, K, m, lda);
    return productblocks(L, width_, finite_, aTransposed, lda,
                         [&](int i0, int count, int& row0, bool& finite) {
                             if (aTransposed) {
                                 finite = wholeFinite;
                                 return a;
                             }
                             row0 = i0;
                             finite = allfinite(a + std::size_t(i0) * lda, count, K, lda);
                             return a + std::size_t(i0) * lda;
                         },
                         panels_, c, ldc) == 0;
}

int RightOperand::multiply(LeftRows& a, float* c, std::size_t ldc, int m) const {
    const int n = n_, K = K_;
    if (m <= 0 || n <= 0) return 0;
    if (K <= 0) {
        for (int i = 0; i < m; ++i) std::fill(c + std::size_t(i) * ldc, c + std::size_t(i) * ldc + n, 0.0f);
        return 0;
    }
    const Layout L = layoutat(width_, m, n, K);
    return productblocks(L, width_, finite_, false, static_cast<std::size_t>(K),
                         [&](int i0, int count, int& row0, bool& finite) {
                             const float* rows = a.rows(i0, count);
                             row0 = i0;
                             finite = rows && allfinite(rows, count, K, static_cast<std::size_t>(K));
                             return rows;
                         },
                         panels_, c, ldc);
}

bool multiply(const float* a, std::size_t lda, bool aTransposed, const float* b, std::size_t ldb,
              float* c, std::size_t ldc, int m, int n, int K) {
    if (m <= 0 || n <= 0) return true;
    RightOperand right(n, K);
    if (!right.ready()) return multiplyplain(a, lda, aTransposed, b, ldb, c, ldc, m, n, K);
    right.rows(0, K, b, ldb);
    return right.multiply(a, lda, aTransposed, c, ldc, m);
}

}  // namespace floatproduct
