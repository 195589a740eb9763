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
// work tables of the tiles the sums are made as multiplyplain makes them; false only when not
// even its row of sums can be had.
bool multiply(const float* a, std::size_t lda, bool aTransposed, const float* b, std::size_t ldb,
              float* c, std::size_t ldc, int m, int n, int K);

// The same sums a row of cells at a time (k outside, the row's cells inside), without tiles:
// the way taken where an operand holds an infinity or a NaN (whose products would raise
// floating-point flags in the padding of the tiles), and the reference of the tests. False
// (c unchanged) when its row of sums cannot be had.
bool multiplyplain(const float* a, std::size_t lda, bool aTransposed, const float* b,
                   std::size_t ldb, float* c, std::size_t ldc, int m, int n, int K);

// The right operand B (K x n) of products, held as the tiles take it (its floats in column
// panels), in room of the thread kept from one product to the next: it is given a block of
// rows at a time from wherever they are read, so that B needs no table of its own in the
// caller. One at a time on a thread.
class RightOperand {
public:
    RightOperand(int n, int K);
    ~RightOperand();
    RightOperand(const RightOperand&) = delete;
    RightOperand& operator=(const RightOperand&) = delete;
    // Whether its room could be had (otherwise it takes nothing: use multiply).
    bool ready() const { return panels_ != nullptr; }
    // Rows k0 .. k0 + count - 1 of B, row k0 + r at b[r * ldb].
    void rows(int k0, int count, const float* b, std::size_t ldb);
    // C = A B as multiply makes it, with every row of B given; false only when not even a row
    // of sums can be had.
    bool multiply(const float* a, std::size_t lda, bool aTransposed, float* c, std::size_t ldc, int m) const;
    // The same with A (m x K, not transposed) given a block of rows at a time, so that A needs
    // no table of its own either: 0, 1 when not even a row of sums could be had, 2 when the
    // rows could not be had.
    struct LeftRows {
        virtual ~LeftRows() = default;
        // Rows i0 .. i0 + count - 1 of A, K floats each one after the other (valid until the
        // next call); null when they cannot be had.
        virtual const float* rows(int i0, int count) = 0;
    };
    int multiply(LeftRows& a, float* c, std::size_t ldc, int m) const;

private:
    int n_, K_, width_;
    float* panels_ = nullptr;
    bool finite_ = true;
};

}  // namespace floatproduct
