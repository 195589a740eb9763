// The width of the loops built in several versions: 4 lanes of floats (SSE2, every x86-64),
// 8 (AVX2 with FMA) or 16 (AVX-512), the widest the processor has, chosen when the program
// starts. The numerical kernels of the foundation and the loops over series (series/lanes.h)
// choose their version by it; a test may lower it, to run every version on one machine.
#pragma once

namespace lanes {

inline int detectwidth() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 8;
    return 4;
}
inline const int machineWidth = detectwidth();
inline int width = machineWidth;

}  // namespace lanes

// Three versions of a function that runs kernel<N>(args...): 4 lanes for every x86-64, 8 where
// the processor has AVX2 and FMA and 16 where it has AVX-512, chosen by lanes::width at each
// call. Every lane is the same IEEE operation on the same floats in each version, and the
// project is compiled with -ffp-contract=off (no multiply and add fused into one rounding
// unless the code asks for it, as ln and exp of series/lanes.h do where their floats stay the
// same), so the versions give the same bits. kernel must be always inlined, so that it takes
// the instruction set of the version it is in.
#define LANES_VERSIONS(name, kernel, params, args)                              \
    __attribute__((target("avx512f"))) void name##16 params { kernel<16> args; } \
    __attribute__((target("avx2,fma"))) void name##8 params { kernel<8> args; }  \
    void name##4 params { kernel<4> args; }                                      \
    void name params {                                                          \
        if (lanes::width >= 16) name##16 args;                                   \
        else if (lanes::width >= 8) name##8 args;                                \
        else name##4 args;                                                      \
    }
