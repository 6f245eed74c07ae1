// Writing result rows into the result template: 80,000 rows of 12 cells (four person texts, an item
// text, two period texts, numbers and percentage texts) into 表A, then saving the workbook, and the
// save-and-reopen copy the two results make. Reports cells per second and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/xlsx_book.hpp"

namespace {

constexpr std::size_t kRows = 80000;

std::string template_bytes() {
    std::ifstream in(std::filesystem::path(QELVORA_STAGE_DIR) / "app/resources/临床工作指标计算结果表样（表1-表C）.xlsx",
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::vector<qelvora::CellValue>> result_rows() {
    std::vector<std::vector<qelvora::CellValue>> rows;
    rows.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        rows.push_back({std::string("江宁市第1人民医院"), "uuid_" + std::to_string(100000000 + i / 40),
                        std::string("心血管内科"), std::string("副高"), "I" + std::to_string(10 + i % 900) + ".x00",
                        std::string("原发性高血压"), std::string("2021年01月"), std::string("2021年12月"),
                        static_cast<std::int64_t>(i % 97), std::string("33.33%"), 12.5 + static_cast<double>(i % 7),
                        std::string("-")});
    }
    return rows;
}

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_WriteRowsAndSave(benchmark::State& state) {
    const std::string bytes = template_bytes();
    const auto rows = result_rows();
    std::size_t saved = 0;
    for (auto _ : state) {
        qelvora::XlsxBook book = qelvora::XlsxBook::open(bytes);
        qelvora::XlsxSheet sheet = book.sheet("表A");
        qelvora::set_list_on_worksheet(sheet, rows, 3, 1);
        const std::string out = book.save();
        // The results' copy: reopen and keep three sheets.
        qelvora::XlsxBook copy = qelvora::XlsxBook::open(out);
        for (const auto& name : copy.sheet_names()) {
            if (name != "表A" && name != "表B" && name != "表C") copy.delete_sheet(name);
        }
        saved = copy.save().size();
    }
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(kRows * 12), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["saved_bytes"] = static_cast<double>(saved);
    state.counters["peak_rss_mb"] = static_cast<double>(peak_rss_mb());
}
BENCHMARK(BM_WriteRowsAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
