// Workbooks that compute: 10,000 formula cells each reading two cells written and the
// workbook saved, against the same workbook with numbers in those cells; one cell written
// among 10,000 formulas (only the formula that reads it is computed again); and saving
// workbooks of many sheets (500 and 5,000: the time grows with the sheets, not their square).
//   cmake -S . -B build-bench -G Ninja -DJEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-bench formula_bench && build-bench/bench/formula_bench
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true (one line)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "excel/formula_graph.h"
#include "excel/workbook_files.h"

namespace {

constexpr int cells = 10000;

std::string dir() {
    static std::string d = [] {
        char pattern[] = "/tmp/jexformulabenchXXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return std::string(pattern);
    }();
    return d;
}

// Columns A and B hold numbers; column C gets C = A + B as formulas or as numbers.
void fill(xlmodel::Worksheet& s) {
    for (int r = 1; r <= cells; ++r) {
        s.setValue(r, 1, xlmodel::Value::num(r));
        s.setValue(r, 2, xlmodel::Value::num(r * 0.5));
    }
}

void BM_FormulasWrittenAndSaved(benchmark::State& state) {
    std::string file = dir() + "/formulas.xlsx";
    for (auto _ : state) {
        xlmodel::Workbook book("Book1");
        xlmodel::Worksheet& s = book.addSheet(nullptr, false);
        fill(s);
        for (int r = 1; r <= cells; ++r) s.setFormula(r, 3, "=A" + std::to_string(r) + "+B" + std::to_string(r));
        xlmodel::saveworkbookfile(book, file, xlmodel::xl::workbookFormat);
        if (s.value(cells, 3).number != cells * 1.5) state.SkipWithError("a formula has a wrong value");
    }
}
BENCHMARK(BM_FormulasWrittenAndSaved)->Unit(benchmark::kMillisecond);

void BM_NumbersWrittenAndSaved(benchmark::State& state) {
    std::string file = dir() + "/numbers.xlsx";
    for (auto _ : state) {
        xlmodel::Workbook book("Book1");
        xlmodel::Worksheet& s = book.addSheet(nullptr, false);
        fill(s);
        for (int r = 1; r <= cells; ++r) s.setValue(r, 3, xlmodel::Value::num(r * 1.5));
        xlmodel::saveworkbookfile(book, file, xlmodel::xl::workbookFormat);
    }
}
BENCHMARK(BM_NumbersWrittenAndSaved)->Unit(benchmark::kMillisecond);

// One cell written among 10,000 formulas: one formula is computed.
void BM_OneWriteAmongFormulas(benchmark::State& state) {
    xlmodel::Workbook book("Book1");
    xlmodel::Worksheet& s = book.addSheet(nullptr, false);
    fill(s);
    for (int r = 1; r <= cells; ++r) s.setFormula(r, 3, "=A" + std::to_string(r) + "+B" + std::to_string(r));
    std::uint64_t before = book.formulas().evaluations();
    int r = 1;
    for (auto _ : state) {
        s.setValue(r, 1, xlmodel::Value::num(r + 1.0));
        r = r % cells + 1;
    }
    state.counters["computed_per_write"] =
        static_cast<double>(book.formulas().evaluations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneWriteAmongFormulas);

// A workbook of many sheets, each with one cell, saved.
void BM_SaveSheets(benchmark::State& state) {
    int sheets = static_cast<int>(state.range(0));
    xlmodel::Workbook book("Book1");
    for (int i = 0; i < sheets; ++i) book.addSheet(nullptr, false).setValue(1, 1, xlmodel::Value::num(i));
    std::string file = dir() + "/sheets.xlsx";
    for (auto _ : state) xlmodel::saveworkbookfile(book, file, xlmodel::xl::workbookFormat);
}
BENCHMARK(BM_SaveSheets)->Arg(1)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Making the sheets, as xl create ws does one by one.
void BM_AddSheets(benchmark::State& state) {
    int sheets = static_cast<int>(state.range(0));
    for (auto _ : state) {
        xlmodel::Workbook book("Book1");
        xlmodel::Worksheet* at = nullptr;
        for (int i = 0; i < sheets; ++i) at = &book.addSheet(at, false);
        benchmark::DoNotOptimize(book.sheetCount());
    }
}
BENCHMARK(BM_AddSheets)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
