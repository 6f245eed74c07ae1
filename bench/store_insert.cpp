// Raw front-page rows with 120 filled columns, inserted in one transaction in chunks of 10,000.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_support.hpp"
#include "store/bulk_insert.hpp"
#include "store/diagnostic_record_fields.hpp"
#include "store/engine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qelvora;

// A row of a 120-column workbook: every data column of the raw table filled, the group columns beyond
// the first slot folded into the JSON columns (which then hold the further slots), plus index and filename.
InsertBatch make_chunk(std::size_t rows, std::size_t first) {
    InsertBatch batch;
    for (const auto& field : diagnostic_record_fields) batch.columns.emplace_back(field.code);
    batch.columns.emplace_back("index");
    batch.columns.emplace_back("filename");
    batch.rows.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<SqlValue> row;
        row.reserve(batch.columns.size());
        for (std::size_t c = 0; c < diagnostic_record_fields.size(); ++c) {
            const auto& field = diagnostic_record_fields[c];
            if (field.raw_type == RawColumnType::Json) {
                row.emplace_back(std::string(R"({"C35x02C": "36.1000x", "C35x05C": "值五"})"));
            } else if (field.raw_type == RawColumnType::Integer) {
                row.emplace_back(std::int64_t(3000 + r % 500));
            } else {
                row.emplace_back("v" + std::to_string(first + r) + "_" + std::to_string(c));
            }
        }
        row.emplace_back(std::int64_t(first + r + 2));
        row.emplace_back(std::string("病案首页.xlsx"));
        batch.rows.push_back(std::move(row));
    }
    return batch;
}

void BM_InsertRawRows(benchmark::State& state) {
    constexpr std::size_t kRows = 100000;
    constexpr std::size_t kChunk = 10000;
    std::vector<InsertBatch> chunks;
    for (std::size_t first = 0; first < kRows; first += kChunk) chunks.push_back(make_chunk(kChunk, first));
    state.counters["columns"] = static_cast<double>(chunks.front().columns.size());
    for (auto _ : state) {
        state.PauseTiming();
        install_engine(std::make_shared<Engine>(bench::fresh_schema_database("qelvora_bench_store_insert")));
        state.ResumeTiming();
        get_db_session([&](Session& s) {
            s.begin([&] {
                for (const auto& chunk : chunks) insert_ods_diagnostic_records(s, chunk);
            });
        });
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
    install_engine(nullptr);
}
BENCHMARK(BM_InsertRawRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
