// Inversion and LU solution of a dense 500 x 500 matrix: Matrix<double>::invert,
// ludcmp/lubksb and ludecomp/lusolver against the reference LAPACK (dgetrf + dgetri, dgetrf + dgetrs), one thread.
// Inversion of 1000 x 1000 as well; and linv's Gauss-Jordan elimination in floats
// (core/gauss_jordan.h) against the same elimination step by step. Each kernel at the width
// chosen for it; lanewidth_bench compares the widths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/gauss_jordan.h"
#include "core/matrix.h"
#include "core/lprog.h"
#include "core/matrix_algebra.h"
#include "platform/platform.h"
#include "platform/quiet_platform.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
// The trailing transLength is the hidden length of the character argument trans.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLength);
}

namespace {

// Keeps the results window quiet while benchmarking (a large determinant prints a warning).
using platform::QuietPlatform;

// Installed as the platform only while main runs the benchmarks.
QuietPlatform quiet;

// A well-conditioned random matrix (diagonally weighted) and a right-hand side.
std::vector<double> testMatrix(int n) {
    // The fixed seed makes every benchmark invert the same matrix; each diagonal entry gains n /
    // 10, which is 50 at n = 500 and 100 at n = 1000.
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = u(gen) + (i == j ? n / 10.0 : 0);
    return a;
}

// Copies the row-major vector into a Matrix row by row through rowAt.
Matrix<double> toMatrix(const std::vector<double>& a, int n) {
    Matrix<double> m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m.rowAt(i)[j] = a[static_cast<std::size_t>(i) * n + j];
    return m;
}

// The right-hand side of the solves (1-based): i % 7 - 3.
Vector<double> testRhs(int n) {
    // Indices run 1 to n, giving -2 at i = 1, 0 at i = 3 and -3 at i = 7.
    Vector<double> rhs(n, 1);
    for (int i = 1; i <= n; ++i) rhs[i] = i % 7 - 3.0;
    return rhs;
}

void BM_JexInvert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix<double> original = toMatrix(testMatrix(n), n);
    for (auto _ : state) {
        // The copy sits inside the timed loop because invert overwrites its matrix.
        Matrix<double> m = original;
        benchmark::DoNotOptimize(m.invert());
        benchmark::DoNotOptimize(m.rowAt(0));
    }
}

// I - A of coefficients whose columns sum to about 0.9, in floats.
std::vector<float> leontiefInput(int n) {
    // Draws row by row and subtracts each value from the identity, so the diagonal stays near 1
    // and every off-diagonal entry lies in (-1.8 / n, 0].
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<float> u(0.0f, 1.8f / static_cast<float>(n));
    std::vector<float> a(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = (i == j ? 1.0f : 0.0f) - u(gen);
    return a;
}

void BM_GaussJordan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> original = leontiefInput(n);
    std::vector<float> a(original.size());
    for (auto _ : state) {
        // Both Gauss-Jordan benchmarks restore the input inside the timing, so their times compare
        // directly.
        std::copy(original.begin(), original.end(), a.begin());
        benchmark::DoNotOptimize(gaussjordan::invert(a.data(), n, n));
    }
}

// The same elimination one pivot step after the other over the whole table (as linv made it).
void BM_GaussJordanStepByStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> original = leontiefInput(n);
    std::vector<float> a(original.size());
    for (auto _ : state) {
        std::copy(original.begin(), original.end(), a.begin());
        // There are no row exchanges, so each pivot rowk[k] must be nonzero; this input keeps the
        // diagonal near 1.
        for (int k = 0; k < n; ++k) {
            float* rowk = a.data() + static_cast<std::size_t>(k) * n;
            // Sets the pivot's own cell to 1 before dividing, so after division it holds 1 / p,
            // which is column k of the inverse in place; for a 1 x 1 table [p] the result is [1 /
            // p].
            const double p = rowk[k];
            rowk[k] = 1.0f;
            for (int j = 0; j < n; ++j) rowk[j] = static_cast<float>(rowk[j] / p);
            for (int i = 0; i < n; ++i) {
                if (i == k) continue;
                // __restrict holds because i != k, so rowi and rowk are different rows.
                float* __restrict rowi = a.data() + static_cast<std::size_t>(i) * n;
                const float f = rowi[k];
                // Zeroing rowi[k] before subtracting leaves it equal to -f / p, the inverse's
                // entry.
                rowi[k] = 0.0f;
                if (f == 0.0f) continue;
                for (int j = 0; j < n; ++j) rowi[j] -= f * rowk[j];
            }
        }
        benchmark::DoNotOptimize(a.data());
    }
}

// The same inverse in the textbook loop order (Crout column by column, then one unit vector
// at a time through the substitutions), for comparison with the reordered loops of invert.
void textbookInvert(std::vector<double>& a, int n) {
    // Indexes the row-major vector a as a matrix.
    auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * n + j]; };
    std::vector<double> vv(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    std::vector<int> indx(static_cast<std::size_t>(n));
    // Implicit scaling: vv[i] is the reciprocal of row i's largest magnitude, so pivots are
    // compared relative to their rows.
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(at(i, j)));
        vv[static_cast<std::size_t>(i)] = 1.0 / big;
    }
    // Crout's order: column j's entries above the diagonal first, then those from the diagonal
    // down, picking the pivot among the latter.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < i; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < j; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            double dum = vv[static_cast<std::size_t>(i)] * std::fabs(sum);
            // With >=, the last of equally large candidates wins.
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        // After the swap only row imax's scale is still needed, so row j's scale is moved into it.
        if (imax != j) {
            for (int k = 0; k < n; ++k) std::swap(at(imax, k), at(j, k));
            vv[static_cast<std::size_t>(imax)] = vv[static_cast<std::size_t>(j)];
        }
        // Records the row exchange of step j for the forward substitution.
        indx[static_cast<std::size_t>(j)] = imax;
        // A pivot below 1e-20 in magnitude is set to 1e-20 so the division below does not divide
        // by zero.
        if (std::fabs(at(j, j)) < 1e-20) at(j, j) = 1e-20;
        for (int i = j + 1; i < n; ++i) at(i, j) /= at(j, j);
    }
    std::vector<double> inv(a.size());
    // Each unit vector goes through the row exchanges and forward substitution, then back
    // substitution, and becomes column col of the inverse.
    for (int col = 0; col < n; ++col) {
        std::fill(b.begin(), b.end(), 0.0);
        b[static_cast<std::size_t>(col)] = 1.0;
        // ii marks the first nonzero entry of b, so the forward sums skip the leading zeros.
        int ii = -1;
        for (int i = 0; i < n; ++i) {
            int ip = indx[static_cast<std::size_t>(i)];
            double sum = b[static_cast<std::size_t>(ip)];
            b[static_cast<std::size_t>(ip)] = b[static_cast<std::size_t>(i)];
            if (ii >= 0)
                for (int j = ii; j < i; ++j) sum -= at(i, j) * b[static_cast<std::size_t>(j)];
            else if (sum != 0.0)
                ii = i;
            b[static_cast<std::size_t>(i)] = sum;
        }
        for (int i = n - 1; i >= 0; --i) {
            double sum = b[static_cast<std::size_t>(i)];
            for (int j = i + 1; j < n; ++j) sum -= at(i, j) * b[static_cast<std::size_t>(j)];
            // Dividing by U's diagonal finishes the back substitution, since L has a unit
            // diagonal.
            b[static_cast<std::size_t>(i)] = sum / at(i, i);
        }
        for (int i = 0; i < n; ++i) inv[static_cast<std::size_t>(i) * n + col] = b[static_cast<std::size_t>(i)];
    }
    // The inverse replaces the matrix in place of an element-wise copy.
    a.swap(inv);
}

void BM_TextbookInvert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> original = testMatrix(n);
    for (auto _ : state) {
        // The copy is inside the timing, as in BM_JexInvert.
        std::vector<double> a = original;
        textbookInvert(a, n);
        benchmark::DoNotOptimize(a.data());
    }
}

void BM_LapackInvert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> original = testMatrix(n);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    int lwork = -1, info = 0;
    double query = 0;
    std::vector<double> a = original;
    // The workspace query runs once, before the loop.
    dgetri_(&n, a.data(), &n, ipiv.data(), &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        // Assigning reuses a's storage, because dgetrf and dgetri overwrite it.
        a = original;
        dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
        dgetri_(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
        benchmark::DoNotOptimize(a.data());
    }
}

void BM_JexLuSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix<double> original = toMatrix(testMatrix(n), n);
    const Vector<double> rhs = testRhs(n);
    for (auto _ : state) {
        Matrix<double> m = original;
        Vector<double> indx, b = rhs;
        double sign = 0;
        m.ludcmp(indx, sign);
        m.lubksb(indx, b);
        benchmark::DoNotOptimize(b.data());
    }
}

// The same solve through the routines of the simplex method (ludecomp, lusolver).
void BM_JexLuDecompSolver(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix<double> original = toMatrix(testMatrix(n), n);
    const Vector<double> rhs = testRhs(n);
    for (auto _ : state) {
        // ludecomp and lusolver overwrite m and b, so both restart from copies; status is not
        // checked.
        Matrix<double> m = original;
        Vector<int> perm;
        Vector<double> b = rhs;
        int status = 0;
        ludecomp(m, perm, &status);
        lusolver(m, b, perm, &status, 0);
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_LapackLuSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> original = testMatrix(n);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    std::vector<double> rhs(static_cast<std::size_t>(n));
    // At 0-based i this gives the same values as testRhs at i + 1.
    for (int i = 0; i < n; ++i) rhs[static_cast<std::size_t>(i)] = (i + 1) % 7 - 3.0;
    const int one = 1;
    int info = 0;
    for (auto _ : state) {
        std::vector<double> a = original, b = rhs;
        // The trailing 1 of the following call is the length of the string "T".
        dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
        // The row-major matrix is the transpose in column-major terms.
        dgetrs_("T", &n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info, 1);
        benchmark::DoNotOptimize(b.data());
    }
}

}  // namespace

// Only inversion and the Gauss-Jordan benchmarks also run at n = 1000.
BENCHMARK(BM_JexInvert)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextbookInvert)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackInvert)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussJordan)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussJordanStepByStep)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JexLuSolve)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JexLuDecompSolver)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LapackLuSolve)->Arg(500)->Unit(benchmark::kMillisecond);
// The quiet platform is installed before any benchmark runs, so the warnings stay silent, and
// removed afterwards; unrecognized arguments end the program with status 1.
int main(int argc, char** argv) {
    platform::install(&quiet);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::install(nullptr);
    return 0;
}
