// The Gauss-Jordan and LU kernels built a second time with every product and the subtraction
// that takes it fused into one rounding where the processor can (fusedgaussjordan,
// fusedlukernels; other bits): for lanewidth_bench alone, to measure what the separate
// roundings cost. (The product of float tables fuses its own where it can: its products are
// exact in double, so its bits do not change.)
#define JEX_KERNELS_FUSED
#define gaussjordan fusedgaussjordan
#define lukernels fusedlukernels
#include "core/gauss_jordan.cpp"
#include "core/lu_kernels.cpp"
