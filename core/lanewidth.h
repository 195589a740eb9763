// The width of the loops built in several versions: 4 lanes of floats (SSE2, every x86-64),
// 8 (AVX2 with FMA) or 16 (AVX-512). The loops over series (series/lanes.h) run at the widest
// the processor has; the register-tile kernels of the matrix commands (the product of float
// tables, the Gauss-Jordan elimination, the LU factors and the inverse from them, vc's row
// sums) each run at the width that proved faster on this processor, measured at their first
// call and kept for the run (a processor may execute its widest vectors as two halves, where
// the narrower version of a kernel can be the faster). Every version gives the same bits, so
// the choice changes only the time. JEX_LANES=4, 8 or 16 forces one width on every loop
// (tests and benchmarks); a test may also set lanes::forced and lanes::width itself.
#pragma once

#include <cstdlib>

namespace lanes {

inline int detectwidth() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 8;
    return 4;
}
inline const int machineWidth = detectwidth();

// The width a text asks for: "4", "8" or "16", no wider than the processor's (a wider one gets
// the widest it has); 0 for anything else (null, empty, other numbers, trailing text).
int parsewidth(const char* text);
// JEX_LANES read through parsewidth: the width forced on every loop, or 0.
inline int forced = parsewidth(std::getenv("JEX_LANES"));
// The width of the loops over series (LANES_VERSIONS): the forced one, else the widest.
inline int width = forced ? forced : machineWidth;

// The kernels whose width is chosen by measurement, each with its own choice.
enum class Family { product, gaussJordan, luFactors, luInverse, rowSums, count };

// A short run of a kernel family at the given width on a small problem of its own, made in
// `scratch`: trialScratch bytes aligned to 64, shared by the trials of every family (memory
// touched for the first time is dear on some machines, so they share one small area).
constexpr int trialScratch = 65536;
using Trial = void (*)(int width, void* scratch);

// The width family f runs at: lanes::forced when set, else the faster of the two widest
// versions the processor has in `trial` (fastestwidth), measured at the first call of the run
// and kept (one measurement however many threads ask at once, one family at a time).
int widthof(Family f, Trial trial);

// Times `trial` at the widest width the processor has and at half of it (each run once to
// warm up, then three rounds in turn; the best time of each) and returns the faster; the
// narrower only when it is faster by more than 3 %, so that noise leaves the wider. A
// processor with only the 4-lane version returns 4 without running anything.
int fastestwidth(Trial trial);

// Forces a width on every loop while it lives (tests and benchmarks), then puts back what was.
class ForcedWidth {
public:
    explicit ForcedWidth(int w) : forced_(forced), width_(width) { forced = width = w; }
    ~ForcedWidth() {
        forced = forced_;
        width = width_;
    }
    ForcedWidth(const ForcedWidth&) = delete;
    ForcedWidth& operator=(const ForcedWidth&) = delete;

private:
    int forced_, width_;
};

}  // namespace lanes

// Three versions of a function that runs kernel<N>(args...): 4 lanes for every x86-64, 8 where
// the processor has AVX2 and FMA and 16 where it has AVX-512. Every lane is the same IEEE
// operation on the same floats in each version, and the project is compiled with
// -ffp-contract=off (no multiply and add fused into one rounding unless the code asks for it,
// as ln and exp of series/lanes.h do where their floats stay the same), so the versions give
// the same bits. kernel must be always inlined, so that it takes the instruction set of the
// version it is in. LANES_BUILDS makes the three (name16, name8, name4); LANES_DISPATCH a
// function `name` that runs the one of the width `w` (an expression evaluated at each call);
// LANES_VERSIONS both, chosen by lanes::width.
#define LANES_BUILDS(name, kernel, params, args)                                 \
    __attribute__((target("avx512f"))) void name##16 params { kernel<16> args; } \
    __attribute__((target("avx2,fma"))) void name##8 params { kernel<8> args; }  \
    void name##4 params { kernel<4> args; }
#define LANES_DISPATCH(name, params, args, w) \
    void name params {                        \
        const int lanesWidth_ = (w);          \
        if (lanesWidth_ >= 16) name##16 args; \
        else if (lanesWidth_ >= 8) name##8 args; \
        else name##4 args;                    \
    }
#define LANES_VERSIONS(name, kernel, params, args) \
    LANES_BUILDS(name, kernel, params, args)       \
    LANES_DISPATCH(name, params, args, lanes::width)
