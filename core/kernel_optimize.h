// The optimisation the matrix kernels (the elimination kernels core/gauss_jordan.cpp and
// core/lu_kernels.cpp, the product core/float_product.cpp) are built with; included by each
// after its other headers, so that it covers the kernels' own functions only.
//
// A product and the subtraction that uses it stay two roundings even where the target could
// fuse them (the project is compiled with -ffp-contract=off), so every lane width gives the
// same bits. No vectors are made of the statements of a loop body (SLP), which turned the
// broadcasts of a tile's multipliers into permutations of one load (core/float_product.cpp).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#ifdef JEX_KERNELS_FUSED  // bench/lanewidth_bench's second build, to measure what the rule costs
#pragma GCC optimize("O3", "fp-contract=fast", "no-tree-slp-vectorize")
#else
#pragma GCC optimize("O3", "fp-contract=off", "no-tree-slp-vectorize")
#endif
#endif
