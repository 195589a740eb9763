// Commands of many periods on one worker thread and on several, in the same run: linv of a
// 500-sector matrix over 40 periods, coef over the same, and rs aggmatrix of a 2500-sector
// matrix into 100 sectors over 8 periods. The argument is the number of worker threads (1:
// every period on the program's thread, one after the other); each figure is the command's
// wall time, the bank put back between runs outside the timing. The speed-up on n threads is
// the time on 1 over the time on n.
//
//   cmake -S . -B build-bench -G Ninja -DJEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-bench periods_bench
//   build-bench/bench/periods_bench --benchmark_repetitions=7
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line)
//
// Before timing, every command's result on several threads is checked against the result on
// one, byte for byte. BM_Machine splits a plain sum over the same threads: on a machine busy
// with other work its speed-up is what the machine had to give at the time.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "banks/slots.h"
#include "core/date.h"
#include "core/workers.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "matrix/inverse.h"
#include "matrix/iocoef.h"
#include "matrix/resector.h"
#include "matrix/rs_command.h"
#include "platform/quiet_platform.h"
#include "series/series_state.h"
#include "vam/floatio.h"
#include "vam/vam_commands.h"
#include "vam/vamfile.h"

namespace {

constexpr int side = 500, periods = 40;
constexpr int detailed = 2500, aggregates = 100, rsPeriods = 8;

struct Bench {
    std::string dir;
    VamFile* io = nullptr;  // a 500 x 500 over 1995-2034, with totals x
    VamFile* rs = nullptr;  // m 2500 x 2500 and o 100 x 100 over 1995-2002
    std::vector<float> a, totals, m;

    static VamFile* make(const std::string& dir, const char* stem, const char* config) {
        const std::string cfg = dir + "/" + stem + ".cfg";
        std::FILE* f = std::fopen(cfg.c_str(), "w");
        std::fputs(config, f);
        std::fclose(f);
        settypedline("\"" + cfg + "\" \"" + dir + "/" + stem + "\"");
        vamcrcmd(nullptr);
        VamFile* bank = new VamFile((dir + "/" + stem).c_str());
        if (!bank->isOpen()) std::abort();
        return bank;
    }

    Bench() {
        char pattern[] = "/tmp/jexperiodsbenchXXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        static platform::QuietPlatform quiet;
        platform::install(&quiet);
        wsStartDate = JexDate(1990, 1, 1, 13);
        addPrint = 0;
        char config[200];
        std::snprintf(config, sizeof config, "1995 %d\na %d %d 0 s.txt s.txt\nx %d 1 0 s.txt\n",
                      1995 + periods - 1, side, side, side);
        io = make(dir, "io", config);
        std::snprintf(config, sizeof config, "1995 %d\nm %d %d 0 s.txt s.txt\no %d %d 0 s.txt s.txt\n",
                      1995 + rsPeriods - 1, detailed, detailed, aggregates, aggregates);
        rs = make(dir, "rs", config);
        bankSlots[0] = io;
        bankSlots[1] = rs;

        // Coefficients with columns summing to about 0.9 (I - A well conditioned), other
        // in every period; positive totals.
        std::mt19937_64 gen(2026);
        std::uniform_real_distribution<float> u(0.0f, 1.8f / side);
        a.resize(static_cast<std::size_t>(side) * side * periods);
        for (float& v : a) v = u(gen);
        std::uniform_real_distribution<float> t(100.0f, 1000.0f);
        totals.resize(static_cast<std::size_t>(side) * periods);
        for (float& v : totals) v = t(gen);
        std::uniform_real_distribution<float> w(0.0f, 100.0f);
        m.resize(static_cast<std::size_t>(detailed) * detailed * rsPeriods);
        for (float& v : m) v = w(gen);
        putback();
        for (int k = 0; k < periods; ++k)
            writefloatsat(io->file(), io->elementPos(io->findser("x"), k),
                          totals.data() + static_cast<std::size_t>(k) * side, side);

        const std::string key = dir + "/key.txt";
        std::FILE* f = std::fopen(key.c_str(), "w");
        std::fprintf(f, "%d %d\n", detailed, aggregates);
        for (int s = 1; s <= detailed; ++s) std::fprintf(f, "%d %d\n", s, (s - 1) / (detailed / aggregates) + 1);
        std::fclose(f);
        if (reSector.readKeyFile(key.c_str(), 2, detailed) != 0 ||
            reSector.formConcordance(detailed, aggregates) != 0)
            std::abort();
        check();
    }

    // The matrices as they were made.
    void putback() {
        const std::size_t cells = static_cast<std::size_t>(side) * side;
        for (int k = 0; k < periods; ++k)
            writefloatsat(io->file(), io->elementPos(io->findser("a"), k), a.data() + k * cells,
                          static_cast<long>(cells));
        const std::size_t big = static_cast<std::size_t>(detailed) * detailed;
        for (int k = 0; k < rsPeriods; ++k)
            writefloatsat(rs->file(), rs->elementPos(rs->findser("m"), k), m.data() + k * big,
                          static_cast<long>(big));
    }

    // The bytes of an element over all periods.
    static std::vector<float> element(VamFile* bank, const char* name) {
        const int i = bank->findser(name);
        const long size = bank->sizeOf(i);
        std::vector<float> out(static_cast<std::size_t>(size) * bank->periodCount());
        for (int k = 0; k < bank->periodCount(); ++k)
            readfloatsat(bank->file(), bank->elementPos(i, k), out.data() + static_cast<std::size_t>(k) * size, size);
        return out;
    }

    // Each command on one thread and on four gives the same bytes.
    void check() {
        struct Case {
            VamFile* bank;
            const char* line;
            const char* result;
            int (*run)(VamFile*);
        };
        const Case cases[] = {
            {io, "a", "a", [](VamFile* b) { return static_cast<int>(linvcmd(b, nullptr)); }},
            {io, "-c a x", "a", [](VamFile* b) { return static_cast<int>(coefcmd(b, nullptr)); }},
            {rs, "aggmatrix 2500 100 2500 100 m o", "o", [](VamFile*) { return static_cast<int>(rscmd(nullptr)); }},
        };
        for (const Case& c : cases) {
            std::vector<float> results[2];
            for (int road = 0; road < 2; ++road) {
                putback();
                workers::setcount(road == 0 ? 1 : 4);
                setrange(c.bank);
                settypedline(c.line);
                if (c.run(c.bank) != 0) std::abort();
                results[road] = element(c.bank, c.result);
            }
            if (results[0] != results[1]) {
                std::fprintf(stderr, "%s: the periods on four threads differ from one\n", c.line);
                std::abort();
            }
        }
        putback();
    }

    static void setrange(VamFile* bank) {
        defaultVamBank = bank == bankSlots[0] ? 0 : 1;
        fdate1 = 1995;
        fdate2 = static_cast<float>(1995 + bank->periodCount() - 1);
        fdate1Date = JexDate(fdate1);
        fdate2Date = JexDate(fdate2);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// CPU seconds of the whole process (every thread) so far.
double processcpu() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The command's wall time; the counter cpu_ms is the CPU time of all its threads (work spread
// over threads without waste keeps it at the one-thread figure).
template <class Run>
void timed(benchmark::State& state, VamFile* bank, const char* line, Run run) {
    Bench& b = bench();
    workers::setcount(static_cast<int>(state.range(0)));
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.putback();
        Bench::setrange(bank);
        settypedline(line);
        const double before = processcpu();
        state.ResumeTiming();
        if (run() != 0) state.SkipWithError("the command failed");
        state.PauseTiming();
        cpu += processcpu() - before;
        state.ResumeTiming();
    }
    workers::setcount(0);
    state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}

void BM_Linv40(benchmark::State& state) {
    timed(state, bench().io, "a", [] { return static_cast<int>(linvcmd(bench().io, nullptr)); });
}
void BM_Coef40(benchmark::State& state) {
    timed(state, bench().io, "-c a x", [] { return static_cast<int>(coefcmd(bench().io, nullptr)); });
}
void BM_RsAggmatrix8(benchmark::State& state) {
    timed(state, bench().rs, "aggmatrix 2500 100 2500 100 m o", [] { return rscmd(nullptr); });
}

// What the machine gives at the moment: the same sum of 200 million terms on one thread or
// split over n (a busy machine gives less than n times).
void BM_Machine(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    constexpr long terms = 200000000;
    for (auto _ : state) {
        std::vector<std::thread> t;
        std::vector<double> sums(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            t.emplace_back([&sums, k, n] {
                double s = 0;
                for (long i = k; i < terms; i += n) s += static_cast<double>(i) * 1e-9;
                sums[static_cast<std::size_t>(k)] = s;
            });
        for (std::thread& x : t) x.join();
        benchmark::DoNotOptimize(sums.data());
    }
}

void threads(benchmark::internal::Benchmark* b) {
    const int most = static_cast<int>(std::thread::hardware_concurrency());
    for (int n = 1; n <= most; n *= 2) b->Arg(n);
    if ((most & (most - 1)) != 0) b->Arg(most);
}

BENCHMARK(BM_Machine)->Apply(threads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linv40)->Apply(threads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coef40)->Apply(threads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsAggmatrix8)->Apply(threads)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
