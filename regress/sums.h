// Sums over the observations that the estimators share, made several at a time so that
// their chains of additions overlap. Each result is, bit for bit, what a single running sum
// in the order of the observations gives: every lane does the same operations on the same
// values in the same order, and no multiply and add is fused.
#pragma once

#include <cstdint>

// out[a * stride + c] and out[c * stride + a], for every pair a <= c of the g columns: the
// sum over t < n of cols[a][t] * cols[c][t] in double, starting from 0 and adding in the
// order of t (a float times a float is exact in double; doubles are multiplied, then added).
void pairsums(const float* const* cols, int g, int n, double* out, int stride);
void pairsums(const double* const* cols, int g, int n, double* out, int stride);

// The same for the deviations d(c, t) = cols[c][t] - means[c] (in double), each pair's sum
// taken as two running sums, over the even and over the odd t (the last t of an odd n in the
// even sum), and given as (0 + the even sum) + the odd sum.
void deviationsums(const float* const* cols, const double* means, int g, int n, double* out, int stride);

// out[t] for t < n: the sum over i and then j (0 .. k - 1) of (x[i][t] * f[i * k + j]) *
// x[j][t], each term in single precision and added to a double, rounded to float at the end.
void leveragesums(const float* const* x, const float* f, int k, int n, float* out);

// For each of the g columns, sums[c]: the sum of cols[c][0 .. n-1] in double as eight running
// sums s_j over the t with t % 8 == j (the t after the last group of eight in s_0), given as
// ((s_0 + s_1) + (s_2 + s_3)) + ((s_4 + s_5) + (s_6 + s_7)); ok[c] false when a value's bits
// lie in [high, high + span] (the missing band, as unsigned bit patterns) or the value is not
// finite. Each column raises the floating-point flags its own sum raises.
void columnsums(const float* const* cols, int g, int n, std::uint32_t high, std::uint32_t span, double* sums,
                bool* ok);

// out[t] for t < n: the fitted value of single precision, 0 + b[0] * x[0][t] + ... +
// b[k - 1] * x[k - 1][t], each product and sum rounded to float, in order of j.
void fittedfloat(const float* const* x, const float* b, int k, int n, float* out);

// out[t] for t < n: the sum over j = 0 .. k - 1 of b[j] * x[j][t] in double, in order of j from
// 0.0, less y[t].
void fittedless(const float* const* x, const double* b, int k, const float* y, int n, double* out);
