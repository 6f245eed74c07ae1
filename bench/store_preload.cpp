// The dictionaries in memory over a dictionary of 50,000 encoded codes.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_support.hpp"
#include "store/dimension_crud.hpp"
#include "store/engine.hpp"
#include "store/preload_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qelvora;

constexpr int kCodes = 50000;
constexpr int kMajors = 50;

fs::path make_database() {
    const auto path = bench::fresh_schema_database("qelvora_bench_store_preload");
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    SQLite::Statement major(db, "INSERT INTO dim_declare_major (code, value, staff_type_flag) VALUES (?, ?, '1')");
    for (int m = 0; m < kMajors; ++m) {
        major.bind(1, fmt::format("{:03d}", m));
        major.bind(2, fmt::format("专业{}", m));
        major.exec();
        major.reset();
    }
    SQLite::Statement disease(db, "INSERT INTO dim_2_0_disease (combined_code, name) VALUES (?, ?)");
    SQLite::Statement surgery(db, "INSERT INTO dim_3_0_surgery (combined_code, name) VALUES (?, ?)");
    SQLite::Statement full(db, "INSERT INTO dim_full_disease (combined_code, declare_major) VALUES (?, ?)");
    SQLite::Statement pd(db, "INSERT INTO dim_professional_disease (combined_code, vice_base, vice_puzzle, "
                             "archiater_base, archiater_puzzle, declare_major) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement ps(db, "INSERT INTO dim_professional_surgery (combined_code, vice_base, vice_puzzle, "
                             "archiater_base, archiater_puzzle, declare_major) VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kCodes; ++i) {
        const std::string code = fmt::format("A{:02d}.{:03d}", i / 1000, i % 1000);
        const std::string op = fmt::format("{:02d}.{:04d}x", i / 10000, i % 10000);
        const std::string major_code = fmt::format("{:03d}", i % kMajors);
        const bool base = i % 2 == 0;
        for (auto* st : {&disease, &surgery}) {
            st->bind(1, st == &disease ? code : op);
            st->bind(2, fmt::format("名称{}", i));
            st->exec();
            st->reset();
        }
        full.bind(1, *encode_string_as_base64(code));
        full.bind(2, major_code);
        full.exec();
        full.reset();
        for (auto* st : {&pd, &ps}) {
            st->bind(1, *encode_string_as_base64(st == &pd ? code : op));
            st->bind(2, base ? "1" : "NA");
            st->bind(3, base ? "NA" : "1");
            st->bind(4, base ? "NA" : "1");
            st->bind(5, base ? "1" : "NA");
            st->bind(6, major_code);
            st->exec();
            st->reset();
        }
    }
    db.exec("COMMIT");
    return path;
}

void BM_Preload(benchmark::State& state) {
    install_engine(std::make_shared<Engine>(make_database()));
    std::size_t codes = 0;
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            const PreloadService service(s, true);
            codes = service.global_2_0_disease_code_name_dict.size();
        });
    }
    state.counters["codes"] = static_cast<double>(codes);
    install_engine(nullptr);
}
BENCHMARK(BM_Preload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
