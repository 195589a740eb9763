// Readers of texts that grow with the user's work, at two sizes ten times apart, in one run:
// JexReg.ini with n keys beside the program's own (parsed and applied as at start-up), and an
// annotation file of n lines (replayed by the annotation editor: drawn and kept as its
// script). A reader in proportion to its input takes about ten times as long for ten times
// the input. (Through the program, with every page new: bench/through_jex.py --only readers.)
//
//   cmake -S . -B build-bench -G Ninja -DJEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-bench readers_bench && build-bench/bench/readers_bench
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphs/annot_editor.h"
#include "platform/platform.h"
#include "platform/quiet_platform.h"
#include "forms/mainform.h"
#include "shell/profile.h"
#include "shell/settings.h"

namespace {

// The allocator keeps what is freed for the next run (no block comes fresh from the system
// for every run): the two sizes are timed alike, whatever the size from which blocks would
// be mapped anew each time.
platform::QuietPlatform& quiet() {
    static platform::QuietPlatform q;
    static const bool kept = [] {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)kept;
    platform::install(&q);
    return q;
}

// n keys in sections of a thousand, after the program's own settings.
std::string settingstext(int n) {
    std::string text = "[Placement]\nWidth=800\nHeight=600\nTop=10\nLeft=20\n[Results]\nFontName=Courier\n";
    for (int k = 0; k < n; ++k) {
        if (k % 1000 == 0) text += "[Section " + std::to_string(k / 1000) + "]\n";
        text += "Key" + std::to_string(k) + " = value " + std::to_string(k * 7) + "\n";
    }
    return text;
}

void BM_SettingsKeys(benchmark::State& state) {
    quiet();
    const std::string text = settingstext(static_cast<int>(state.range(0)));
    {
        ProfileFile warm;  // once untimed: the allocator holds its blocks
        warm.parse(text);
    }
    for (auto _ : state) {
        ProfileFile ini;
        ini.parse(text);
        mainformcreate();
        applysettings(ini);
        benchmark::DoNotOptimize(Main.bounds.width);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SettingsKeys)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

// n lines of texts and lines (every fourth with an arrow head) over the picture.
std::string annotationtext(int n) {
    std::string text;
    char line[120];
    for (int k = 0; k < n; ++k) {
        const double x = (k % 97) / 100.0, y = (k % 89) / 100.0;
        if (k % 2 == 0)
            std::snprintf(line, sizeof line, "anntext %g %g Label number %d\n", x, y, k);
        else
            std::snprintf(line, sizeof line, "annline %g %g %g %g%s\n", x, y, 1 - x, 1 - y, k % 4 == 1 ? ">" : "");
        text += line;
    }
    return text;
}

void BM_AnnotationLines(benchmark::State& state) {
    quiet();
    static const bool inTemp = [] {
        char work[] = "/tmp/jexannbenchXXXXXX";
        return mkdtemp(work) != nullptr && chdir(work) == 0;
    }();
    if (!inTemp) state.SkipWithError("no folder to work in");
    const std::string text = annotationtext(static_cast<int>(state.range(0)));
    graphs::resetannotationeditor();
    graphs::AnnGraphFm.replayText(text);  // once untimed: the allocator holds its blocks
    for (auto _ : state) {
        graphs::resetannotationeditor();
        graphs::AnnGraphFm.replayText(text);
        benchmark::DoNotOptimize(graphs::annScript.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnnotationLines)->Arg(20000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
