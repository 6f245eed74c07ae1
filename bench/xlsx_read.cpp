// Reading the first worksheet of a front-page-like workbook. The workbook is QELVORA_BENCH_XLSX when
// set (bench/xlsx_read_compare.sh passes the 100,000-row one), else a generated 10,000-row one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/memory.hpp"
#include "front_page_workbook.hpp"
#include "io/xlsx_reader.hpp"

namespace {

const std::filesystem::path& workbook_path() {
    static const std::filesystem::path path = [] {
        if (const char* given = std::getenv("QELVORA_BENCH_XLSX")) return std::filesystem::path(given);
        const auto made = std::filesystem::temp_directory_path() / "qelvora_bench_front_page_10000.xlsx";
        if (!std::filesystem::exists(made)) qelvora::bench::write_front_page_workbook(made, 10000, 105);
        return made;
    }();
    return path;
}

void count_cells(benchmark::State& state, qelvora::XlsxReader reader) {
    qelvora::XlsxRow row;
    std::int64_t rows = 0;
    std::int64_t cells = 0;
    while (reader.next_row(row)) {
        ++rows;
        cells += static_cast<std::int64_t>(row.cells.size());
    }
    benchmark::DoNotOptimize(cells);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cells"] = static_cast<double>(cells);
}

void BM_XlsxReadFromFile(benchmark::State& state) {
    for (auto _ : state) count_cells(state, qelvora::XlsxReader::open_file(workbook_path()));
    state.counters["peak_rss_mb"] = static_cast<double>(qelvora::get_app_peak_memory_bytes()) / (1 << 20);
}
BENCHMARK(BM_XlsxReadFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import's way: the whole file in memory first.
void BM_XlsxReadFromBytes(benchmark::State& state) {
    std::ifstream in(workbook_path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (auto _ : state) count_cells(state, qelvora::XlsxReader::open_bytes(bytes));
}
BENCHMARK(BM_XlsxReadFromBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
