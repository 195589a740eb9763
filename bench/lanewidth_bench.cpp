// The kernels of the matrix commands at each width, in process, n = 500 and 1000 (or the sizes
// of --sizes=N[,N...]): the product of two float tables with its sums in double (mmult, A B
// and A' B), the Gauss-Jordan elimination in floats (linv), the LU factors and the inverse
// from them (minv: a period's table widened, factored and inverted back into it as the
// command does; Matrix<double>::invert; the two steps apart under a plain pivot step) and
// vc's row sums. Width 0 is each kernel's own choice
// (the label says which width it took). The elimination and the LU kernels built with fused
// multiply-adds (bench/fused: other bits) show what their separate roundings cost; the
// product fuses its own (exact products, the same bits).
//   cmake -S . -B build-bench -G Ninja -DJEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-bench lanewidth_bench && build-bench/bench/lanewidth_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/float_product.h"
#include "core/gauss_jordan.h"
#include "core/lanewidth.h"
#include "core/lu_kernels.h"
#include "core/matrix.h"
#include "core/matrix_algebra.h"
#include "matrix/vc.h"
#include "platform/memory.h"
#include "platform/quiet_platform.h"

// The fused build (bench/fused/fused_kernels.cpp).
namespace fusedgaussjordan {
int invert(float* a, int n, int cols);
}
namespace fusedlukernels {
void eliminate(double** rows, int n, const std::function<void(int)>& pivotStep);
bool invertFromFactors(const double* const* lu, const int* column, double* const* out, int n);
}

namespace {

platform::QuietPlatform quiet;

// Forces the width state.range(1) while it lives (0: each kernel's own choice); ok is false
// when the processor lacks that version.
struct Width {
    explicit Width(benchmark::State& state) : forced_(lanes::forced), width_(lanes::width) {
        const int w = static_cast<int>(state.range(1));
        if (w > lanes::machineWidth) {
            state.SkipWithError("the processor lacks this version");
            ok = false;
        } else if (w > 0) {
            lanes::forced = lanes::width = w;
        }
    }
    ~Width() {
        lanes::forced = forced_;
        lanes::width = width_;
    }
    int forced_, width_;
    bool ok = true;
};

void chosen(benchmark::State& state, lanes::Family f) {
    if (state.range(1) == 0) state.SetLabel("chosen: " + std::to_string(lanes::widthof(f, nullptr)) + " lanes");
}

std::vector<float> floats(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> a(static_cast<std::size_t>(n) * n);
    for (float& v : a) v = u(gen);
    return a;
}

// I - A with A's columns summing to about 0.9 (linv's input).
std::vector<float> leontief(int n) {
    std::vector<float> a = floats(n, 3);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float& x = a[static_cast<std::size_t>(i) * n + j];
            x = (i == j ? 1.0f : 0.0f) - x * 1.8f / static_cast<float>(n);
        }
    return a;
}

// mmult's product, A B (`*`) or A' B (`'`).
template <bool transposed>
void product(benchmark::State& state) {
    const Width width(state);
    if (!width.ok) return;
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = floats(n, 1), b = floats(n, 2);
    std::vector<float> c(a.size());
    for (auto _ : state) {
        floatproduct::multiply(a.data(), n, transposed, b.data(), n, c.data(), n, n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
    chosen(state, lanes::Family::product);
}
void BM_Product(benchmark::State& state) { product<false>(state); }
void BM_ProductTransposed(benchmark::State& state) { product<true>(state); }

template <bool fused>
void gaussjordan(benchmark::State& state) {
    const Width width(state);
    if (!width.ok) return;
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = leontief(n);
    std::vector<float> t;
    for (auto _ : state) {
        state.PauseTiming();
        t = a;
        state.ResumeTiming();
        const int k = fused ? fusedgaussjordan::invert(t.data(), n, n) : gaussjordan::invert(t.data(), n, n);
        benchmark::DoNotOptimize(k);
    }
    chosen(state, lanes::Family::gaussJordan);
}
void BM_GaussJordan(benchmark::State& state) { gaussjordan<false>(state); }
void BM_GaussJordanFused(benchmark::State& state) { gaussjordan<true>(state); }

// minv's inversion as the command makes it (Crout's method with implicit scaling).
void BM_Inverse(benchmark::State& state) {
    const Width width(state);
    if (!width.ok) return;
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = leontief(n);
    Matrix<double> m(n, n), t;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m.rowAt(i)[j] = a[static_cast<std::size_t>(i) * n + j];
    for (auto _ : state) {
        state.PauseTiming();
        t = m;
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.invert());
    }
    chosen(state, lanes::Family::luInverse);
}

// What minv computes of a period, its bank's reading and storing left out: the float table
// widened into the kept double matrix, factored and inverted straight back into the table;
// both on large pages, their pages made before the timing, as the command keeps them from one
// period to the next.
void BM_MinvPeriod(benchmark::State& state) {
    const Width width(state);
    if (!width.ok) return;
    const int n = static_cast<int>(state.range(0));
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    const std::vector<float> a = leontief(n);
    platform::FloatTable table;
    table.reserve(cells);
    Matrix<double> work(n, n);
    platform::preferLargePages(work.rowAt(0), cells * sizeof(double));
    std::fill(work.rowAt(0), work.rowAt(0) + cells, 0.0);  // its pages made before the timing, as kept
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(a.begin(), a.end(), table.data());
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            const float* src = table.data() + static_cast<std::size_t>(i) * n;
            double* dst = work.rowAt(i);
            for (int j = 0; j < n; ++j) dst[j] = src[j];
        }
        bool singular = false;
        invertinto(work, table.data(), static_cast<std::size_t>(n), &singular);
        benchmark::DoNotOptimize(table.data());
    }
    chosen(state, lanes::Family::luInverse);
}

// The LU factors and the inverse from them under a plain pivot step (the largest magnitude of
// the column), so that the kernels as they are and the fused ones run the same road.
template <bool fused>
void lu(benchmark::State& state) {
    const Width width(state);
    if (!width.ok) return;
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = leontief(n);
    std::vector<double> cells(static_cast<std::size_t>(n) * n);
    std::vector<double*> rows(static_cast<std::size_t>(n));
    std::vector<int> column(static_cast<std::size_t>(n));
    const std::function<void(int)> pivot = [&](int j) {
        int best = j;
        for (int i = j + 1; i < n; ++i)
            if (std::fabs(rows[i][j]) > std::fabs(rows[best][j])) best = i;
        std::swap(rows[j], rows[best]);
        std::swap(column[j], column[best]);
        for (int i = j + 1; i < n; ++i) rows[i][j] /= rows[j][j];
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = a[k];
        for (int i = 0; i < n; ++i) {
            rows[i] = cells.data() + static_cast<std::size_t>(i) * n;
            column[i] = i;
        }
        state.ResumeTiming();
        if (fused) {
            fusedlukernels::eliminate(rows.data(), n, pivot);
            fusedlukernels::invertFromFactors(rows.data(), column.data(), rows.data(), n);
        } else {
            lukernels::eliminate(rows.data(), n, pivot);
            lukernels::invertFromFactors(rows.data(), column.data(), rows.data(), n);
        }
        benchmark::DoNotOptimize(cells.data());
    }
    chosen(state, lanes::Family::luFactors);
}
void BM_Lu(benchmark::State& state) { lu<false>(state); }
void BM_LuFused(benchmark::State& state) { lu<true>(state); }

// vc's dense product of an n x n matrix and a vector (the row sums and the missing band).
void BM_VcRows(benchmark::State& state) {
    const Width width(state);
    if (!width.ok) return;
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = floats(n, 4);
    std::vector<double> b(static_cast<std::size_t>(n), 0.5), sums(static_cast<std::size_t>(n));
    std::vector<unsigned char> suspect(static_cast<std::size_t>(n));
    for (auto _ : state) {
        vcdotrows(a.data(), n, n, b.data(), sums.data(), suspect.data());
        benchmark::DoNotOptimize(sums.data());
    }
    chosen(state, lanes::Family::rowSums);
}

// The benchmarks over the sizes given (500 and 1000 unless --sizes=N[,N...] says otherwise:
// bench/matrix_commands_bench.py asks for the kernels alone at its own sizes).
void registerall(const std::vector<std::int64_t>& sizes) {
    const std::vector<std::int64_t> widths = {0, 4, 8, 16}, wide = {8, 16};
    const auto each = [&](const char* name, void (*f)(benchmark::State&), const std::vector<std::int64_t>& w,
                          benchmark::TimeUnit unit) {
        benchmark::RegisterBenchmark(name, f)->ArgsProduct({sizes, w})->Unit(unit);
    };
    each("BM_Product", BM_Product, widths, benchmark::kMillisecond);
    each("BM_ProductTransposed", BM_ProductTransposed, {0}, benchmark::kMillisecond);
    each("BM_GaussJordan", BM_GaussJordan, widths, benchmark::kMillisecond);
    each("BM_GaussJordanFused", BM_GaussJordanFused, wide, benchmark::kMillisecond);
    each("BM_Inverse", BM_Inverse, widths, benchmark::kMillisecond);
    each("BM_MinvPeriod", BM_MinvPeriod, {0}, benchmark::kMillisecond);
    each("BM_Lu", BM_Lu, wide, benchmark::kMillisecond);
    each("BM_LuFused", BM_LuFused, wide, benchmark::kMillisecond);
    each("BM_VcRows", BM_VcRows, widths, benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes = {500, 1000};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            std::size_t from = 8;
            while (from < arg.size()) {
                const std::size_t comma = arg.find(',', from);
                sizes.push_back(std::stoll(arg.substr(from, comma - from)));
                from = comma == std::string::npos ? arg.size() : comma + 1;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    registerall(sizes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
