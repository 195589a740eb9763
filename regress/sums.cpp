// Sums over the observations several at a time (see sums.h): pairs of columns in passes of up
// to eight vectors of running sums side by side, and per-observation sums a vector of
// observations at a time, each lane one observation. Built for 4, 8 and 16 float lanes
// (series/lanes.h); every version does the same IEEE operations in each lane.
#include "regress/sums.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <vector>

#include "series/lanes.h"

namespace {

// Vectors of N / 2 doubles: the width of the machine's registers for N float lanes. (A
// struct's typedef: an alias template would drop the attribute.)
template <int N>
struct Doubles {
    typedef double V __attribute__((vector_size(4 * N)));
};

// Rows of the table that one pass sums against its partners: eight where the machine has 32
// vector registers, four where it has 16.
template <int N>
constexpr int passRows = N == 16 ? 8 : 4;

// The running sums of X[t][a + r] * X[t][c0 + q] for r < R and q < V * N / 2 over the n rows
// of the observation-major table X (w doubles a row), into sums[r][q]. With P = 2 the even and
// the odd rows have running sums of their own (a last odd-numbered count of rows ends on an
// even one), and each result is (0 + the even rows' sum) + the odd rows' sum.
template <int N, int V, int P, int R>
[[gnu::always_inline]] inline void pairpass(const double* X, int w, int n, int a, int c0, double (*sums)[2 * N]) {
    using DV = typename Doubles<N>::V;
    static_assert(sizeof(DV) == 4 * N, "N / 2 doubles");
    static_assert(P == 1 || P == 2, "one or two running sums");
    constexpr int L = N / 2;
    DV s[P][R][V] = {};
    const auto add = [&](DV (*into)[V], int t) __attribute__((always_inline)) {
        const double* row = X + static_cast<std::size_t>(t) * w;
        DV y[V];
        for (int v = 0; v < V; ++v) std::memcpy(&y[v], row + c0 + L * v, sizeof y[v]);
        for (int r = 0; r < R; ++r) {
            const double x = row[a + r];
            for (int v = 0; v < V; ++v) into[r][v] += x * y[v];
        }
    };
    int t = 0;
    for (; t + P <= n; t += P)
        for (int p = 0; p < P; ++p) add(s[p], t + p);
    for (; t < n; ++t) add(s[0], t);
    for (int r = 0; r < R; ++r) {
        DV total[V];
        for (int v = 0; v < V; ++v) {
            if constexpr (P == 1) {
                total[v] = s[0][r][v];
            } else {
                const DV zero = {};
                total[v] = (zero + s[0][r][v]) + s[1][r][v];
            }
        }
        std::memcpy(sums[r], total, sizeof total);
    }
}

// The pass for the number of rows left (at most passRows): rows that would only repeat
// another are not summed.
template <int N, int V, int P, int R = passRows<N>>
[[gnu::always_inline]] inline void pairpassrows(const double* X, int w, int n, int a, int c0, int rows,
                                                double (*sums)[2 * N]) {
    if constexpr (R > 1) {
        if (rows < R) {
            pairpassrows<N, V, P, R - 1>(X, w, n, a, c0, rows, sums);
            return;
        }
    }
    pairpass<N, V, P, R>(X, w, n, a, c0, sums);
}

// Every pair a <= c of the table's g columns, in passes over the rows: up to passRows columns
// a with one to four vectors of partners each, as many running sums side by side as the
// registers hold (sixteen vectors with 32 registers, eight with 16).
template <int N, int P>
[[gnu::always_inline]] inline void pairtable(const double* X, int g, int w, int n, double* out, int stride) {
    constexpr int L = N / 2, R = passRows<N>;
    constexpr int most = (N == 16 ? 16 : 8) / (R * P);
    static_assert(most >= 1 && most <= 4, "one to four vectors of partners");
    double sums[R][2 * N];
    for (int a = 0; a < g; a += R) {
        const int rows = g - a < R ? g - a : R;
        for (int c0 = a - a % L; c0 < g; c0 += most * L) {
            const int V = (w - c0) / L < most ? (w - c0) / L : most;
            switch (V) {
            case 1: pairpassrows<N, 1, P>(X, w, n, a, c0, rows, sums); break;
            case 2: pairpassrows<N, (most >= 2 ? 2 : 1), P>(X, w, n, a, c0, rows, sums); break;
            case 3: pairpassrows<N, (most >= 3 ? 3 : 1), P>(X, w, n, a, c0, rows, sums); break;
            default: pairpassrows<N, most, P>(X, w, n, a, c0, rows, sums); break;
            }
            for (int r = 0; r < rows; ++r)
                for (int q = 0; q < V * L; ++q) {
                    const int c = c0 + q;
                    if (c < a + r || c >= g) continue;
                    out[static_cast<std::size_t>(a + r) * stride + c] = sums[r][q];
                    out[static_cast<std::size_t>(c) * stride + a + r] = sums[r][q];
                }
        }
    }
}

// Eight vectors of eight values, rows made columns: r[i][j] becomes r[j][i].
template <class V8>
[[gnu::always_inline]] inline void transpose8(V8* r) {
    V8 t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * i + 1] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 2; ++i) {
        V8* q = t + 4 * i;
        u[4 * i] = __builtin_shufflevector(q[0], q[2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * i + 1] = __builtin_shufflevector(q[0], q[2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[4 * i + 2] = __builtin_shufflevector(q[1], q[3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * i + 3] = __builtin_shufflevector(q[1], q[3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The floats of h widened to doubles (exact), a vector of doubles as wide as the machine's
// registers (N float lanes) or narrower. GCC 12 makes such a conversion in two halves joined
// again, four instructions for one; for it the one instruction is written out.
template <int N, class D, class H>
[[gnu::always_inline]] inline D widen(H h) {
    static_assert(sizeof(D) == 2 * sizeof(H), "floats to doubles");
#if defined(__GNUC__) && !defined(__clang__)
    if constexpr (sizeof(D) >= 32 && sizeof(D) <= 4 * N) {
        D d;
        asm("vcvtps2pd %1, %0" : "=v"(d) : "v"(h));
        return d;
    }
#endif
    return __builtin_convertvector(h, D);
}

// Eight floats widened to eight doubles.
template <int N, class V8, class D8>
[[gnu::always_inline]] inline D8 widen8(V8 r) {
    if constexpr (N == 8) {
        typedef float H __attribute__((vector_size(16)));
        typedef double D4 __attribute__((vector_size(32)));
        const D4 low = widen<N, D4>(H{r[0], r[1], r[2], r[3]});
        const D4 high = widen<N, D4>(H{r[4], r[5], r[6], r[7]});
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
        return widen<N, D8>(r);
    }
}

// The table of the g columns in double, observation by observation (w doubles a row, a
// multiple of eight, the padding 0). Columns of floats go in blocks of eight observations of
// eight columns turned around in registers (`zeros` is a column of n zeros for the padding);
// columns of doubles so only where a register holds eight of them, else one value at a time.
template <int N, class T>
[[gnu::always_inline]] inline void observationtable(const T* const* cols, const T* zeros, const double* means,
                                                    int g, int n, int w, double* X) {
    typedef T V8 __attribute__((vector_size(8 * sizeof(T))));
    typedef double D8 __attribute__((vector_size(64)));
    int t = 0;
    constexpr bool blocks = sizeof(T) == sizeof(float) || N == 16;
    for (; blocks && t + 8 <= n; t += 8) {
        for (int c0 = 0; c0 < w; c0 += 8) {
            V8 r[8];
            for (int i = 0; i < 8; ++i)
                std::memcpy(&r[i], (c0 + i < g ? cols[c0 + i] : zeros) + t, sizeof r[i]);
            transpose8(r);
            D8 m = {};
            if (means) std::memcpy(&m, means + c0, sizeof m);
            for (int i = 0; i < 8; ++i) {
                D8 d;
                if constexpr (sizeof(T) == sizeof(float)) d = widen8<N, V8, D8>(r[i]);
                else d = r[i];
                if (means) d -= m;
                std::memcpy(X + static_cast<std::size_t>(t + i) * w + c0, &d, sizeof d);
            }
        }
    }
    for (; t < n; ++t) {
        double* row = X + static_cast<std::size_t>(t) * w;
        for (int c = 0; c < g; ++c) row[c] = means ? cols[c][t] - means[c] : cols[c][t];
        for (int c = g; c < w; ++c) row[c] = 0.0;
    }
}

template <int N, class T>
[[gnu::always_inline]] inline void pairsumsfrom(const T* const* cols, const T* zeros, int g, int n, double* X,
                                                int w, double* out, int stride) {
    observationtable<N>(cols, zeros, nullptr, g, n, w, X);
    pairtable<N, 1>(X, g, w, n, out, stride);
}

template <int N>
[[gnu::always_inline]] inline void deviationsumsof(const float* const* cols, const float* zeros, const double* means,
                                                   int g, int n, double* X, int w, double* out, int stride) {
    observationtable<N>(cols, zeros, means, g, n, w, X);
    pairtable<N, 2>(X, g, w, n, out, stride);
}

template <int N>
[[gnu::always_inline]] inline void pairsumsfloat(const float* const* cols, const float* zeros, int g, int n,
                                                 double* X, int w, double* out, int stride) {
    pairsumsfrom<N>(cols, zeros, g, n, X, w, out, stride);
}
template <int N>
[[gnu::always_inline]] inline void pairsumsdouble(const double* const* cols, const double* zeros, int g, int n,
                                                  double* X, int w, double* out, int stride) {
    pairsumsfrom<N>(cols, zeros, g, n, X, w, out, stride);
}

LANES_VERSIONS(pairsumsf, pairsumsfloat,
               (const float* const* cols, const float* zeros, int g, int n, double* X, int w, double* out,
                int stride),
               (cols, zeros, g, n, X, w, out, stride))
LANES_VERSIONS(deviationsumsv, deviationsumsof,
               (const float* const* cols, const float* zeros, const double* means, int g, int n, double* X, int w,
                double* out, int stride),
               (cols, zeros, means, g, n, X, w, out, stride))
LANES_VERSIONS(pairsumsd, pairsumsdouble,
               (const double* const* cols, const double* zeros, int g, int n, double* X, int w, double* out,
                int stride),
               (cols, zeros, g, n, X, w, out, stride))

// Room kept between calls: the table, and a column of zeros.
template <class T>
struct Room {
    std::vector<double> table;
    std::vector<T> zeros;
};

template <class T>
Room<T>& roomfor(int n, int w) {
    static Room<T> room;
    const std::size_t size = static_cast<std::size_t>(n) * w;
    if (room.table.size() < size) room.table.resize(size);
    if (room.zeros.size() < static_cast<std::size_t>(n)) room.zeros.resize(static_cast<std::size_t>(n), T(0));
    return room;
}

// The lower and upper halves of a vector of N floats, as vectors of N / 2 doubles.
template <int N, class F>
[[gnu::always_inline]] inline typename Doubles<N>::V lowdoubles(F x) {
    using DV = typename Doubles<N>::V;
    if constexpr (N == 4) return widen<N, DV>(__builtin_shufflevector(x, x, 0, 1));
    else if constexpr (N == 8) return widen<N, DV>(__builtin_shufflevector(x, x, 0, 1, 2, 3));
    else return widen<N, DV>(__builtin_shufflevector(x, x, 0, 1, 2, 3, 4, 5, 6, 7));
}
template <int N, class F>
[[gnu::always_inline]] inline typename Doubles<N>::V highdoubles(F x) {
    using DV = typename Doubles<N>::V;
    if constexpr (N == 4) return widen<N, DV>(__builtin_shufflevector(x, x, 2, 3));
    else if constexpr (N == 8) return widen<N, DV>(__builtin_shufflevector(x, x, 4, 5, 6, 7));
    else return widen<N, DV>(__builtin_shufflevector(x, x, 8, 9, 10, 11, 12, 13, 14, 15));
}
// The N / 2 doubles rounded to floats, stored.
template <int N>
[[gnu::always_inline]] inline void storefloats(float* p, typename Doubles<N>::V x) {
    typedef float H __attribute__((vector_size(2 * N)));
    const H h = __builtin_convertvector(x, H);
    std::memcpy(p, &h, sizeof h);
}

// Two vectors of observations at a time, so that four chains of additions overlap.
template <int N>
[[gnu::always_inline]] inline void leveragelanes(const float* const* x, const float* f, int k, int n, float* out) {
    using L = lanes::Lanes<N>;
    using DV = typename Doubles<N>::V;
    int t = 0;
    for (; t + 2 * N <= n; t += 2 * N) {
        DV low[2] = {}, high[2] = {};
        for (int i = 0; i < k; ++i) {
            const typename L::F xi[2] = {L::load(x[i] + t), L::load(x[i] + t + N)};
            for (int j = 0; j < k; ++j) {
                const float fij = f[i * k + j];
                for (int h = 0; h < 2; ++h) {
                    const typename L::F term = (xi[h] * fij) * L::load(x[j] + t + h * N);
                    low[h] += lowdoubles<N>(term);
                    high[h] += highdoubles<N>(term);
                }
            }
        }
        for (int h = 0; h < 2; ++h) {
            storefloats<N>(out + t + h * N, low[h]);
            storefloats<N>(out + t + h * N + N / 2, high[h]);
        }
    }
    for (; t < n; ++t) {
        double sum = 0.0;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) sum += x[i][t] * f[i * k + j] * x[j][t];
        out[t] = static_cast<float>(sum);
    }
}

LANES_VERSIONS(leveragelanesv, leveragelanes, (const float* const* x, const float* f, int k, int n, float* out),
               (x, f, k, n, out))

template <int N>
[[gnu::always_inline]] inline void fittedlanes(const float* const* x, const double* b, int k, const float* y, int n,
                                               double* out) {
    using L = lanes::Lanes<N>;
    using DV = typename Doubles<N>::V;
    int t = 0;
    for (; t + N <= n; t += N) {
        DV low = {}, high = {};
        for (int j = 0; j < k; ++j) {
            const typename L::F xj = L::load(x[j] + t);
            low += b[j] * lowdoubles<N>(xj);
            high += b[j] * highdoubles<N>(xj);
        }
        const typename L::F yt = L::load(y + t);
        low -= lowdoubles<N>(yt);
        high -= highdoubles<N>(yt);
        std::memcpy(out + t, &low, sizeof low);
        std::memcpy(out + t + N / 2, &high, sizeof high);
    }
    for (; t < n; ++t) {
        double fitted = 0.0;
        for (int j = 0; j < k; ++j) fitted += b[j] * x[j][t];
        out[t] = fitted - y[t];
    }
}

LANES_VERSIONS(fittedlanesv, fittedlanes,
               (const float* const* x, const double* b, int k, const float* y, int n, double* out),
               (x, b, k, y, n, out))


// Column sums, a group of columns side by side so that their chains of additions overlap:
// two columns a pass with 16 registers of 16 bytes, four with wider ones. A group shorter
// than that repeats its first column (same operations, so no other flags).
template <int N>
[[gnu::always_inline]] inline void columnsumgroup(const float* const* cols, int g, int n, std::uint32_t high,
                                                  std::uint32_t span, double* sums, bool* ok) {
    constexpr int G = N == 4 ? 2 : 4;
    constexpr int P = N < 8 ? N : 8;  // lanes of a test of bits
    using UP = typename lanes::Lanes<P>::U;
    typedef float V8 __attribute__((vector_size(32)));
    typedef double D8 __attribute__((vector_size(64)));
    const float* x[G];
    for (int q = 0; q < G; ++q) x[q] = cols[q < g ? q : 0];
    UP highs, spans, exponent;
    for (int l = 0; l < P; ++l) {
        highs[l] = high;
        spans[l] = span;
        exponent[l] = 0x7f800000u;
    }
    D8 acc[G] = {};
    UP bad[G] = {};
    int t = 0;
    for (; t + 8 <= n; t += 8) {
        for (int q = 0; q < G; ++q) {
            for (int h = 0; h < 8; h += P) {
                UP u;
                std::memcpy(&u, x[q] + t + h, sizeof u);
                bad[q] |= reinterpret_cast<UP>(u - highs <= spans) | reinterpret_cast<UP>((u & exponent) == exponent);
            }
            V8 f;
            std::memcpy(&f, x[q] + t, sizeof f);
            acc[q] += widen8<N, V8, D8>(f);
        }
    }
    for (int q = 0; q < G && q < g; ++q) {
        double s[8];
        std::memcpy(s, &acc[q], sizeof s);
        std::uint32_t flagged = 0;
        for (int l = 0; l < P; ++l) flagged |= bad[q][l];
        for (int r = t; r < n; ++r) {
            std::uint32_t u;
            std::memcpy(&u, x[q] + r, sizeof u);
            flagged |= static_cast<std::uint32_t>(u - high <= span);
            flagged |= static_cast<std::uint32_t>((u & 0x7f800000u) == 0x7f800000u);
            s[0] += x[q][r];
        }
        sums[q] = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
        ok[q] = flagged == 0;
    }
}

template <int N>
[[gnu::always_inline]] inline void columnsumsof(const float* const* cols, int g, int n, std::uint32_t high,
                                                std::uint32_t span, double* sums, bool* ok) {
    constexpr int G = N == 4 ? 2 : 4;
    for (int c = 0; c < g; c += G) columnsumgroup<N>(cols + c, g - c, n, high, span, sums + c, ok + c);
}

LANES_VERSIONS(columnsumsv, columnsumsof,
               (const float* const* cols, int g, int n, std::uint32_t high, std::uint32_t span, double* sums,
                bool* ok),
               (cols, g, n, high, span, sums, ok))

// Fitted values in single precision, a vector of observations at a time.
template <int N>
[[gnu::always_inline]] inline void fittedfloatlanes(const float* const* x, const float* b, int k, int n, float* out) {
    using L = lanes::Lanes<N>;
    int t = 0;
    for (; t + N <= n; t += N) {
        typename L::F sum = {};
        for (int j = 0; j < k; ++j) sum += b[j] * L::load(x[j] + t);
        L::store(out + t, sum);
    }
    for (; t < n; ++t) {
        float sum = 0.0f;
        for (int j = 0; j < k; ++j) sum += b[j] * x[j][t];
        out[t] = sum;
    }
}

LANES_VERSIONS(fittedfloatv, fittedfloatlanes, (const float* const* x, const float* b, int k, int n, float* out),
               (x, b, k, n, out))
}  // namespace

void pairsums(const float* const* cols, int g, int n, double* out, int stride) {
    if (g <= 0) return;
    const int w = (g + 7) & ~7;
    Room<float>& room = roomfor<float>(n, w);
    pairsumsf(cols, room.zeros.data(), g, n, room.table.data(), w, out, stride);
}

void deviationsums(const float* const* cols, const double* means, int g, int n, double* out, int stride) {
    if (g <= 0) return;
    const int w = (g + 7) & ~7;
    Room<float>& room = roomfor<float>(n, w);
    static std::vector<double> padded;
    padded.assign(static_cast<std::size_t>(w), 0.0);
    std::copy(means, means + g, padded.begin());
    deviationsumsv(cols, room.zeros.data(), padded.data(), g, n, room.table.data(), w, out, stride);
}

void pairsums(const double* const* cols, int g, int n, double* out, int stride) {
    if (g <= 0) return;
    const int w = (g + 7) & ~7;
    Room<double>& room = roomfor<double>(n, w);
    pairsumsd(cols, room.zeros.data(), g, n, room.table.data(), w, out, stride);
}

void leveragesums(const float* const* x, const float* f, int k, int n, float* out) {
    leveragelanesv(x, f, k, n, out);
}

void fittedless(const float* const* x, const double* b, int k, const float* y, int n, double* out) {
    fittedlanesv(x, b, k, y, n, out);
}

void columnsums(const float* const* cols, int g, int n, std::uint32_t high, std::uint32_t span, double* sums,
                bool* ok) {
    columnsumsv(cols, g, n, high, span, sums, ok);
}

void fittedfloat(const float* const* x, const float* b, int k, int n, float* out) { fittedfloatv(x, b, k, n, out); }
