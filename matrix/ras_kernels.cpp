#include "matrix/ras_kernels.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/lanewidth.h"
#include "matrix/transpose_lanes.h"
#include "series/lanes.h"
#include "series/pscale.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "fp-contract=off")
#endif

void RasLineStats::resize(int n) {
    const std::size_t m = static_cast<std::size_t>(n > 0 ? n : 0);
    S.resize(m);
    A.resize(m);
    highest.resize(m);
    lowest.resize(m);
    smallest.resize(m);
}

bool RasLineStats::decide(std::size_t k, double control, double& factor, int& code) const {
    // Some value above 1e-7 (below -1e-7) exactly when the largest (smallest) is; the largest
    // magnitude is the larger of theirs (an infinity among them makes it infinite).
    const double high = highest[k], low = lowest[k];
    const double largest = std::fmax(std::fabs(high), std::fabs(low));
    return pscaleabsolute(S[k], A[k], control, high > pscaleZeroTolerance, low < -pscaleZeroTolerance,
                          S[k] != S[k], largest, smallest[k], factor, code);
}

namespace {

constexpr double least = pscaleSmallestMove;

// The move of one value (pscale's absoluteMove added to it).
inline double moved(double x, double f) {
    double d = std::fabs(x) * f;
    if (std::fabs(d) <= least) d = d < 0 ? -least : least;
    return x + d;
}

// The smallest nonzero magnitude is found on the bits of the magnitudes less one, with the
// sign bit cleared, compared as integers: 0 turns into the largest of them and is never the
// smallest, and the order of the others is that of the magnitudes (an infinity or a NaN,
// which could come out smallest only when every nonzero value is one, are refused by the
// decision anyway).
constexpr std::int64_t none = 0x7fffffffffffffffLL;
inline std::int64_t magnitudebits(double v) {
    std::int64_t b;
    std::memcpy(&b, &v, sizeof b);
    return ((b & none) - 1) & none;
}
inline double frommagnitudebits(std::int64_t b) {
    if (b == none) return HUGE_VAL;
    b += 1;
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// One line's sums, value by value.
struct Scalar {
    double S = 0, A = 0, highest = -HUGE_VAL, lowest = HUGE_VAL;
    std::int64_t smallest = none;
    void add(double v) {
        S += v;
        A += std::fabs(v);
        highest = v > highest ? v : highest;
        lowest = v < lowest ? v : lowest;
        const std::int64_t b = magnitudebits(v);
        smallest = b < smallest ? b : smallest;
    }
    void put(RasLineStats& out, std::size_t k) const {
        out.S[k] = S;
        out.A[k] = A;
        out.highest[k] = highest;
        out.lowest[k] = lowest;
        out.smallest[k] = frommagnitudebits(smallest);
    }
};

// The magnitude of every lane.
template <class D>
[[gnu::always_inline]] inline D magnitude(D v) {
    typedef typename lanes::Lanes<static_cast<int>(sizeof(D) / 8)>::Q Q;
    return reinterpret_cast<D>(reinterpret_cast<Q>(v) & 0x7fffffffffffffffLL);
}

// The sums of M lines side by side, a lane each (the same operations as Scalar::add).
template <class D>
struct SideBySide {
    static_assert(sizeof(D) >= 16, "a vector of doubles");
    static constexpr int M = static_cast<int>(sizeof(D) / 8);
    typedef typename lanes::Lanes<M>::Q Q;
    D S, A, highest, lowest;
    Q smallest;
    [[gnu::always_inline]] void start() {
        S = A = D{};
        highest = D{} - HUGE_VAL;
        lowest = D{} + HUGE_VAL;
        smallest = Q{} + none;
    }
    [[gnu::always_inline]] void add(D v) {
        const D mag = magnitude(v);
        S += v;
        A += mag;
        highest = v > highest ? v : highest;
        lowest = v < lowest ? v : lowest;
        const Q b = (reinterpret_cast<Q>(mag) - 1) & none;
        smallest = b < smallest ? b : smallest;
    }
    [[gnu::always_inline]] void put(RasLineStats& out, std::size_t k) const {
        std::memcpy(&out.S[k], &S, sizeof S);
        std::memcpy(&out.A[k], &A, sizeof A);
        std::memcpy(&out.highest[k], &highest, sizeof S);
        std::memcpy(&out.lowest[k], &lowest, sizeof S);
        for (int l = 0; l < M; ++l) out.smallest[k + static_cast<std::size_t>(l)] = frommagnitudebits(smallest[l]);
    }
    // Lane l as a Scalar (to go on value by value).
    Scalar lane(int l) const {
        Scalar s;
        s.S = S[l];
        s.A = A[l];
        s.highest = highest[l];
        s.lowest = lowest[l];
        s.smallest = smallest[l];
        return s;
    }
};

template <class D>
[[gnu::always_inline]] inline D load(const double* p) {
    D v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The move of every lane by the fractions f where mv is not 0 (a lane that stays computes
// on 0, which raises no flag).
template <class D>
[[gnu::always_inline]] inline D movelanes(D v, D f, D mv) {
    typedef typename lanes::Lanes<static_cast<int>(sizeof(D) / 8)>::Q Q;
    const D zero = D{}, low = D{} + least;
    // mv is 1 or 0: tested on its bits (the compiler makes a vector of mv != 0 lane by lane).
    const Q moving = reinterpret_cast<Q>(mv) != 0;
    const D x = moving ? v : zero;
    D d = magnitude(x) * f;
    d = magnitude(d) <= low ? (d < zero ? -low : low) : d;
    const D m = x + d;
    return moving ? m : v;
}

// The sums of the columns k .. k + b*M - 1 (with the rows' moves first when `moves`), held in
// registers while the rows go by in order.
template <int M, int b, bool moves>
[[gnu::always_inline]] inline void columnblock(double* table, std::size_t stride, int R, int k, const double* g,
                                               const double* moving, RasLineStats& out) {
    typedef typename lanes::Lanes<M>::D D;
    SideBySide<D> s[b];
    for (int v = 0; v < b; ++v) s[v].start();
    for (int i = 1; i <= R; ++i) {
        double* row = table + static_cast<std::size_t>(i) * stride + 1 + k;
        const bool move = moves && moving[i - 1] != 0;
        const double f = moves ? g[i - 1] : 0.0;
        for (int v = 0; v < b; ++v) {
            D x = load<D>(row + v * M);
            if (move) {
                D d = magnitude(x) * f;
                const D zero = D{}, low = D{} + least;
                d = magnitude(d) <= low ? (d < zero ? -low : low) : d;
                x = x + d;
                std::memcpy(row + v * M, &x, sizeof x);
            }
            s[v].add(x);
        }
    }
    for (int v = 0; v < b; ++v) s[v].put(out, static_cast<std::size_t>(k + v * M));
}

// The columns' sums (with the rows' moves first when `moves`), two vectors of columns at a
// time, then one, then the last columns one by one.
template <int N, bool moves>
[[gnu::always_inline]] inline void columnpass(double* table, std::size_t stride, int R, int C, const double* g,
                                              const double* moving, RasLineStats& out) {
    constexpr int M = N / 2;
    int k = 0;
    for (; k + 2 * M <= C; k += 2 * M) columnblock<M, 2, moves>(table, stride, R, k, g, moving, out);
    for (; k + M <= C; k += M) columnblock<M, 1, moves>(table, stride, R, k, g, moving, out);
    for (; k < C; ++k) {
        Scalar s;
        for (int i = 1; i <= R; ++i) {
            double& x = table[static_cast<std::size_t>(i) * stride + 1 + k];
            if (moves && moving[i - 1] != 0) x = moved(x, g[i - 1]);
            s.add(x);
        }
        s.put(out, static_cast<std::size_t>(k));
    }
}

template <int N>
[[gnu::always_inline]] inline void columnstatslanes(const double* table, std::size_t stride, int R, int C,
                                                    RasLineStats& out) {
    columnpass<N, false>(const_cast<double*>(table), stride, R, C, nullptr, nullptr, out);
}
LANES_VERSIONS(columnstatsversions, columnstatslanes,
               (const double* table, std::size_t stride, int R, int C, RasLineStats& out),
               (table, stride, R, C, out))

template <int N>
[[gnu::always_inline]] inline void moverowslanes(double* table, std::size_t stride, int R, int C, const double* g,
                                                 const double* moving, RasLineStats& out) {
    columnpass<N, true>(table, stride, R, C, g, moving, out);
}
LANES_VERSIONS(moverowsversions, moverowslanes,
               (double* table, std::size_t stride, int R, int C, const double* g, const double* moving,
                RasLineStats& out),
               (table, stride, R, C, g, moving, out))

// The column moves row by row (a vector of cells at a time), and the rows' sums over their
// cells in order, M rows side by side: each block of M x M cells, once moved, is turned so
// that a vector holds one column of the M rows, and the vectors are added column by column.
template <int N>
[[gnu::always_inline]] inline void movecolumnslanes(double* table, std::size_t stride, int R, int C, const double* f,
                                                    const double* moving, RasLineStats& out) {
    constexpr int M = N / 2;
    typedef typename lanes::Lanes<M>::D D;
    const int whole = C / M * M;
    int i = 1;
    for (; i + M - 1 <= R; i += M) {
        double* r[M];
        for (int t = 0; t < M; ++t) r[t] = table + static_cast<std::size_t>(i + t) * stride + 1;
        SideBySide<D> s;
        s.start();
        for (int k = 0; k < whole; k += M) {
            const D fv = load<D>(f + k), mv = load<D>(moving + k);
            D x[M], y[M];
            for (int t = 0; t < M; ++t) {
                x[t] = movelanes(load<D>(r[t] + k), fv, mv);
                std::memcpy(r[t] + k, &x[t], sizeof x[t]);
            }
            transposelanes(x, y);
            for (int c = 0; c < M; ++c) s.add(y[c]);
        }
        if (whole == C) {
            s.put(out, static_cast<std::size_t>(i - 1));
            continue;
        }
        for (int t = 0; t < M; ++t) {
            Scalar line = s.lane(t);
            for (int k = whole; k < C; ++k) {
                if (moving[k] != 0) r[t][k] = moved(r[t][k], f[k]);
                line.add(r[t][k]);
            }
            line.put(out, static_cast<std::size_t>(i - 1 + t));
        }
    }
    for (; i <= R; ++i) {
        double* row = table + static_cast<std::size_t>(i) * stride + 1;
        Scalar line;
        for (int k = 0; k < C; ++k) {
            if (moving[k] != 0) row[k] = moved(row[k], f[k]);
            line.add(row[k]);
        }
        line.put(out, static_cast<std::size_t>(i - 1));
    }
}
LANES_VERSIONS(movecolumnsversions, movecolumnslanes,
               (double* table, std::size_t stride, int R, int C, const double* f, const double* moving,
                RasLineStats& out),
               (table, stride, R, C, f, moving, out))

// The cells of a period in and out, a vector of floats at a time.
template <int N>
[[gnu::always_inline]] inline void loadcellslanes(const float* cells, double* table, std::size_t stride, int R, int C) {
    constexpr int M = N / 2;
    typedef typename lanes::Lanes<M>::D D;
    typedef float F __attribute__((vector_size(4 * M)));
    const D floor = D{} + 0.0000005, zero = D{};
    for (int i = 1; i <= R; ++i) {
        const float* src = cells + static_cast<std::size_t>(i - 1) * C;
        double* dst = table + static_cast<std::size_t>(i) * stride + 1;
        int j = 0;
        for (; j + M <= C; j += M) {
            F f;
            std::memcpy(&f, src + j, sizeof f);
            const D v = __builtin_convertvector(f, D);
            const D x = magnitude(v) < floor ? zero : v;
            std::memcpy(dst + j, &x, sizeof x);
        }
        for (; j < C; ++j) {
            const double v = src[j];
            dst[j] = std::fabs(v) < 0.0000005 ? 0.0 : v;
        }
    }
}
LANES_VERSIONS(loadcellsversions, loadcellslanes,
             (const float* cells, double* table, std::size_t stride, int R, int C), (cells, table, stride, R, C))

// The loading of the cells with the columns' sums of what is loaded, in one walk: columns
// k .. k + b*M - 1 a row at a time (as columnblock), each cell made a double and set to 0
// below 0.0000005 in magnitude (as loadcellslanes) before it is stored and added.
template <int M, int b>
[[gnu::always_inline]] inline void loadblock(const float* cells, int C, double* table, std::size_t stride, int R,
                                             int k, RasLineStats& out) {
    typedef typename lanes::Lanes<M>::D D;
    typedef float F __attribute__((vector_size(4 * M)));
    const D floor = D{} + 0.0000005, zero = D{};
    SideBySide<D> s[b];
    for (int v = 0; v < b; ++v) s[v].start();
    for (int i = 1; i <= R; ++i) {
        const float* src = cells + static_cast<std::size_t>(i - 1) * C + k;
        double* row = table + static_cast<std::size_t>(i) * stride + 1 + k;
        for (int v = 0; v < b; ++v) {
            F f;
            std::memcpy(&f, src + v * M, sizeof f);
            const D y = __builtin_convertvector(f, D);
            const D x = magnitude(y) < floor ? zero : y;
            std::memcpy(row + v * M, &x, sizeof x);
            s[v].add(x);
        }
    }
    for (int v = 0; v < b; ++v) s[v].put(out, static_cast<std::size_t>(k + v * M));
}

template <int N>
[[gnu::always_inline]] inline void loadstatslanes(const float* cells, double* table, std::size_t stride, int R, int C,
                                                  RasLineStats& out) {
    constexpr int M = N / 2;
    int k = 0;
    for (; k + 2 * M <= C; k += 2 * M) loadblock<M, 2>(cells, C, table, stride, R, k, out);
    for (; k + M <= C; k += M) loadblock<M, 1>(cells, C, table, stride, R, k, out);
    for (; k < C; ++k) {
        Scalar s;
        for (int i = 1; i <= R; ++i) {
            const double v = cells[static_cast<std::size_t>(i - 1) * C + k];
            const double x = std::fabs(v) < 0.0000005 ? 0.0 : v;
            table[static_cast<std::size_t>(i) * stride + 1 + k] = x;
            s.add(x);
        }
        s.put(out, static_cast<std::size_t>(k));
    }
}
LANES_VERSIONS(loadstatsversions, loadstatslanes,
               (const float* cells, double* table, std::size_t stride, int R, int C, RasLineStats& out),
               (cells, table, stride, R, C, out))

inline float tofloat(double v) {
    const double a = std::fabs(v);
    if (a > FLT_MAX) return v < 0 ? -FLT_MAX : FLT_MAX;
    if (a < 1e-37) return 0.0f;
    return static_cast<float>(v);
}

template <int N>
[[gnu::always_inline]] inline void storecellslanes(const double* table, std::size_t stride, int R, int C, float* cells) {
    constexpr int M = N / 2;
    typedef typename lanes::Lanes<M>::D D;
    typedef float F __attribute__((vector_size(4 * M)));
    typedef typename lanes::Lanes<M>::Q Q;
    const D top = D{} + FLT_MAX, floor = D{} + 1e-37, zero = D{};
    const Q sign = Q{} + static_cast<std::int64_t>(0x8000000000000000ULL);
    for (int i = 1; i <= R; ++i) {
        const double* src = table + static_cast<std::size_t>(i) * stride + 1;
        float* dst = cells + static_cast<std::size_t>(i - 1) * C;
        int j = 0;
        for (; j + M <= C; j += M) {
            const D v = load<D>(src + j);
            const D a = magnitude(v);
            // The largest float with the sign of v (v < 0 ? -top : top: a magnitude above the
            // largest float is not a NaN, whose sign would not matter here anyway).
            const D signedTop = reinterpret_cast<D>((reinterpret_cast<Q>(v) & sign) | reinterpret_cast<Q>(top));
            D x = a < floor ? zero : v;
            x = a > top ? signedTop : x;
            const F f = __builtin_convertvector(x, F);
            std::memcpy(dst + j, &f, sizeof f);
        }
        for (; j < C; ++j) dst[j] = tofloat(src[j]);
    }
}
LANES_VERSIONS(storecellsversions, storecellslanes,
             (const double* table, std::size_t stride, int R, int C, float* cells), (table, stride, R, C, cells))

}  // namespace

void rasloadcells(const float* cells, double* table, std::size_t stride, int R, int C) {
    loadcellsversions(cells, table, stride, R, C);
}

void rasloadcellsstats(const float* cells, double* table, std::size_t stride, int R, int C, RasLineStats& columns) {
    columns.resize(C);
    loadstatsversions(cells, table, stride, R, C, columns);
}

void rasstorecells(const double* table, std::size_t stride, int R, int C, float* cells) {
    storecellsversions(table, stride, R, C, cells);
}

void rascolumnstats(const double* table, std::size_t stride, int R, int C, RasLineStats& columns) {
    columns.resize(C);
    columnstatsversions(table, stride, R, C, columns);
}

void rasmovecolumns(double* table, std::size_t stride, int R, int C, const double* f,
                    const double* moving, RasLineStats& rows) {
    rows.resize(R);
    movecolumnsversions(table, stride, R, C, f, moving, rows);
}

void rasmoverows(double* table, std::size_t stride, int R, int C, const double* g,
                 const double* moving, RasLineStats& columns) {
    columns.resize(C);
    moverowsversions(table, stride, R, C, g, moving, columns);
}
