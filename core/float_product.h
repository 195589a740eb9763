// The product of two tables of floats with every cell's sum accumulated in double:
// cell (i, j) = float(sum over k = 0, 1, ..., K-1 in this order of double(A(i, k)) x
// double(B(k, j))), the sum starting from +0. The products of two floats are exact in double,
// so each cell is the value of that one chain of additions, and the kernels give it bit for bit
// (register tiles whose vector lanes are separate cells, each taking its terms in the order of
// k; in several widths, core/lanewidth.h).
#pragma once

#include <cstddef>

namespace floatproduct {

// A(i, k) is a[i * lda + k], or a[k * lda + i] when aTransposed; B(k, j) is b[k * ldb + j];
// cell (i, j) goes to c[i * ldc + j], for i < m, j < n. c must not overlap a or b. Without the
// work tables of the tiles the sums are made as multiplyplain makes them; false (c unchanged)
// only when not even its row of sums can be had.
bool multiply(const float* a, std::size_t lda, bool aTransposed, const float* b, std::size_t ldb,
              float* c, std::size_t ldc, int m, int n, int K);

// The same sums a row of cells at a time (k outside, the row's cells inside), without tiles:
// the way taken where an operand holds an infinity or a NaN (whose products would raise
// floating-point flags in the padding of the tiles), and the reference of the tests. False
// (c unchanged) when its row of sums cannot be had.
bool multiplyplain(const float* a, std::size_t lda, bool aTransposed, const float* b,
                   std::size_t ldb, float* c, std::size_t ldc, int m, int n, int K);

}  // namespace floatproduct
