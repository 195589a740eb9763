// Products of float tables with every cell's sum in double (core/float_product.h): every
// version of the tiled kernel against the textbook loop, cell by cell and bit for bit, at
// sizes on both sides of the tiles, blocks and chunks, with strides, transposed, and with the
// floating-point flags the textbook loop raises.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/float_product.h"
#include "core/lanewidth.h"

namespace float_product_test {

namespace {

// A table of rows x cols floats with row stride ld (the cells beyond cols hold NaNs that
// must not reach any result): signs, zeros of both signs, subnormals, magnitudes over many
// binades, and a quarter of the values +-2^24, whose products (2^48) cancel one another
// exactly while the small terms added between them lose their low bits: the sums then
// depend on their order, down to the float they are rounded to.
std::vector<float> table(int rows, int cols, int ld, std::mt19937_64& gen) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-12, 12), kind(0, 19);
    std::vector<float> t(static_cast<std::size_t>(rows) * ld, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            float& v = t[static_cast<std::size_t>(i) * ld + j];
            const int k = kind(gen);
            v = k == 0   ? 0.0f
                : k == 1 ? -0.0f
                : k == 2 ? 1e-40f * u(gen)
                : k < 8  ? (u(gen) < 0 ? -16777216.0f : 16777216.0f)
                         : std::ldexp(u(gen), e(gen));
        }
    return t;
}

// The definition: cell (i, j) = float(sum over k in order of double(A(i,k)) * double(B(k,j))),
// from +0, one cell at a time.
std::vector<float> textbook(const std::vector<float>& a, int lda, bool transposed, const std::vector<float>& b,
                            int ldb, int m, int n, int K) {
    std::vector<float> c(static_cast<std::size_t>(m) * n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < K; ++k) {
                const float x = transposed ? a[static_cast<std::size_t>(k) * lda + i] : a[static_cast<std::size_t>(i) * lda + k];
                s += static_cast<double>(x) * static_cast<double>(b[static_cast<std::size_t>(k) * ldb + j]);
            }
            c[static_cast<std::size_t>(i) * n + j] = static_cast<float>(s);
        }
    return c;
}

// Runs f at each version the processor has.
template <class F>
void eachwidth(F f) {
    for (int w : {4, 8, 16}) {
        if (w > lanes::machineWidth) continue;
        SCOPED_TRACE(w);
        const lanes::ForcedWidth forced(w);
        f();
    }
}

int mismatches(const std::vector<float>& got, int ldc, const std::vector<float>& want, int m, int n) {
    int bad = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            bad += std::bit_cast<std::uint32_t>(got[static_cast<std::size_t>(i) * ldc + j]) !=
                   std::bit_cast<std::uint32_t>(want[static_cast<std::size_t>(i) * n + j]);
    return bad;
}

// m, n, K on both sides of the tiles' rows (4, 8) and columns (4, 12, 24), of a block of row
// panels (8 panels: 32 or 64 rows) and of a chunk of k (1024), and smaller after larger (the
// work tables are kept between calls).
TEST(FloatProduct, EveryVersionGivesTheTextbookSumsBitForBit) {
    struct Shape {
        int m, n, K;
    } shapes[] = {{1, 1, 1},     {3, 5, 2},     {7, 23, 9},   {8, 24, 16},   {9, 25, 31},  {33, 13, 40},
                  {63, 47, 17},  {64, 48, 64},  {65, 49, 65}, {17, 11, 1023}, {9, 26, 1024}, {12, 7, 1025},
                  {5, 30, 2049}, {130, 70, 33}, {2, 3, 0},    {4, 4, 4}};
    std::mt19937_64 gen(47);
    for (const Shape& s : shapes)
        for (bool transposed : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.m << " x " << s.n << " x " << s.K << (transposed ? " transposed" : ""));
            const int lda = (transposed ? s.m : s.K) + 3, ldb = s.n + 2, ldc = s.n + 5;
            const std::vector<float> a = transposed ? table(s.K, s.m, lda, gen) : table(s.m, s.K, lda, gen);
            const std::vector<float> b = table(s.K, s.n, ldb, gen);
            const std::vector<float> want = textbook(a, lda, transposed, b, ldb, s.m, s.n, s.K);
            eachwidth([&] {
                // The cells beyond n in each row of c are left alone.
                std::vector<float> c(static_cast<std::size_t>(s.m) * ldc, 77.0f);
                ASSERT_TRUE(floatproduct::multiply(a.data(), lda, transposed, b.data(), ldb, c.data(), ldc, s.m, s.n, s.K));
                EXPECT_EQ(mismatches(c, ldc, want, s.m, s.n), 0);
                int touched = 0;
                for (int i = 0; i < s.m; ++i)
                    for (int j = s.n; j < ldc; ++j) touched += c[static_cast<std::size_t>(i) * ldc + j] != 77.0f;
                EXPECT_EQ(touched, 0);
            });
            std::vector<float> c(static_cast<std::size_t>(s.m) * ldc);
            ASSERT_TRUE(floatproduct::multiplyplain(a.data(), lda, transposed, b.data(), ldb, c.data(), ldc, s.m, s.n, s.K));
            EXPECT_EQ(mismatches(c, ldc, want, s.m, s.n), 0);
        }
}

// The flags are part of the result: sums beyond the float range overflow in the conversion as
// in the textbook loop, and an infinity in an operand (whose product with a zero is invalid)
// raises what the textbook loop raises, no more (the tiles' padding holds zeros).
TEST(FloatProduct, FlagsAreTheTextbookLoops) {
    const int m = 9, n = 13, K = 10;
    std::mt19937_64 gen(3);
    std::vector<float> a = table(m, K, K, gen), b = table(K, n, n, gen);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float a00, b00;
    } cases[] = {{"finite", 1.0f, 1.0f},
                 {"overflow in the conversion", 3e38f, 3e38f},
                 {"an infinity times nonzero values", inf, 1.0f},
                 {"an infinity in the right operand", 1.0f, -inf}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        a[0] = k.a00;
        b[0] = k.b00;
        const int flags = FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO;
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::vector<float> want = textbook(a, K, false, b, n, m, n, K);
        const int wantFlags = std::fetestexcept(flags);
        eachwidth([&] {
            std::vector<float> c(static_cast<std::size_t>(m) * n);
            std::feclearexcept(FE_ALL_EXCEPT);
            ASSERT_TRUE(floatproduct::multiply(a.data(), K, false, b.data(), n, c.data(), n, m, n, K));
            EXPECT_EQ(std::fetestexcept(flags), wantFlags);
            EXPECT_EQ(mismatches(c, n, want, m, n), 0);
        });
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}

}  // namespace

}  // namespace float_product_test
