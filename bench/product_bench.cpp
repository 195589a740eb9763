// Products of two n x n tables of floats with every cell's sum in double (mmult's '*' and
// "'"), n = 500 and 1000: the tiled kernels at the width chosen for them (lanewidth_bench
// compares the widths), the same sums a row of cells at a time (the loop they replace), and
// the reference BLAS dgemm on the same values in double (one thread), in one run.
//   cmake -S . -B build-bench -G Ninja -DJEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-bench product_bench && build-bench/bench/product_bench
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/float_product.h"

extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
}

namespace {

std::vector<float> table(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> a(static_cast<std::size_t>(n) * n);
    for (float& v : a) v = u(gen);
    return a;
}

void BM_TiledProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = table(n, 1), b = table(n, 2);
    std::vector<float> c(a.size());
    for (auto _ : state) {
        floatproduct::multiply(a.data(), n, false, b.data(), n, c.data(), n, n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_TiledProduct)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TiledProductTransposed(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = table(n, 1), b = table(n, 2);
    std::vector<float> c(a.size());
    for (auto _ : state) {
        floatproduct::multiply(a.data(), n, true, b.data(), n, c.data(), n, n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_TiledProductTransposed)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RowProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = table(n, 1), b = table(n, 2);
    std::vector<float> c(a.size());
    for (auto _ : state) {
        floatproduct::multiplyplain(a.data(), n, false, b.data(), n, c.data(), n, n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_RowProduct)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Baseline: the reference BLAS on the same values in double.
void BM_BlasProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = table(n, 1), b = table(n, 2);
    std::vector<double> x(a.begin(), a.end()), y(b.begin(), b.end()), c(a.size());
    const double one = 1, zero = 0;
    for (auto _ : state) {
        dgemm_("N", "N", &n, &n, &n, &one, y.data(), &n, x.data(), &n, &zero, c.data(), &n, 1, 1);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_BlasProduct)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
