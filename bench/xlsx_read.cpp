// Reading the first worksheet of a generated front-page workbook. The workbook is QELVORA_BENCH_XLSX
// when set (bench/xlsx_read_compare.sh passes the 100,000-row one), else a generated 10,000-row one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/memory.hpp"
#include "bench/datagen/datagen.hpp"
#include "io/xlsx_reader.hpp"
#include "io/zip_reader.hpp"

namespace {

const std::filesystem::path& workbook_path() {
    static const std::filesystem::path path = [] {
        if (const char* given = std::getenv("QELVORA_BENCH_XLSX")) return std::filesystem::path(given);
        const auto made = std::filesystem::temp_directory_path() / "qelvora_bench_front_page_10000.xlsx";
        if (!std::filesystem::exists(made)) {
            // 105 columns: the own columns, 6 other diagnoses and 2 other operations.
            qelvora::datagen::Options options;
            options.records = 10000;
            options.other_diagnosis_slots = 6;
            options.other_operation_slots = 2;
            qelvora::datagen::write_workbooks(
                std::filesystem::path(QELVORA_STAGE_DIR) / "app/cs_app/db/evaluation.db", options, made, {});
        }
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
    const auto& path = workbook_path();  // made before the timing starts
    for (auto _ : state) count_cells(state, qelvora::XlsxReader::open_file(path));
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

// The floor: inflating the sheet part alone into a 64 KB buffer, CRC-32 checked at the end, by zlib
// (through libzip) and by igzip, which the reader uses for sheet parts.
void inflate_sheet(benchmark::State& state, qelvora::ZipInflater inflater) {
    const qelvora::ZipReader zip = qelvora::ZipReader::open_file(workbook_path());
    const std::string part = "xl/worksheets/sheet1.xml";
    qelvora::ZipLimits limits;
    limits.max_entry_bytes = std::uint64_t{8} << 30;
    std::string buffer(1 << 16, '\0');
    for (auto _ : state) {
        qelvora::ZipEntryStream stream = zip.open(part, limits, inflater);
        std::uint64_t bytes = 0;
        while (const std::size_t n = stream.read(buffer.data(), buffer.size())) bytes += n;
        state.counters["mb"] = static_cast<double>(bytes) / (1 << 20);
    }
}
void BM_InflateSheetZlib(benchmark::State& state) { inflate_sheet(state, qelvora::ZipInflater::Libzip); }
BENCHMARK(BM_InflateSheetZlib)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_InflateSheetIgzip(benchmark::State& state) { inflate_sheet(state, qelvora::ZipInflater::Igzip); }
BENCHMARK(BM_InflateSheetIgzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
