// The data check over generated data: 100,000 front pages and 2,000 staff rows from the data generator,
// imported once into a copy of the staged database; then each pass is timed on its own (the raw
// tables do not change, so every iteration does the same work).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/datagen/datagen.hpp"
#include "check/diagnostic_record_validation_core_service.hpp"
#include "check/medical_staff_validation_core_service.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "importer/import_diagnostic_records_excel_service.hpp"
#include "importer/import_medical_staff_excel_service.hpp"
#include "store/engine.hpp"
#include "store/model_query.hpp"
#include "store/preload_service.hpp"
#include "store/record_crud.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qelvora;

constexpr std::int64_t kRecords = 100000;
constexpr int kStaff = 2000;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The settings the program runs with: the start-up forces low_batch_size to 300.
// QELVORA_BENCH_LOW_BATCH_SIZE sets another page and batch size, to compare.
Settings program_settings(const fs::path& folder) {
    force_startup_settings();
    if (const char* size = std::getenv("QELVORA_BENCH_LOW_BATCH_SIZE")) ::setenv("low_batch_size", size, 1);
    return load_settings(folder, process_environment());
}

// Builds the data set once per process.
struct DataSet {
    fs::path folder = fs::temp_directory_path() / "qelvora_bench_check";
    std::int64_t records = 0;
    std::int64_t staff = 0;

    DataSet() {
        const fs::path staged_db = fs::path(QELVORA_STAGE_DIR) / "app/cs_app/db/evaluation.db";
        const fs::path db = folder / "evaluation.db";
        const fs::path imported = folder / "imported.db";
        // QELVORA_BENCH_REUSE=1 starts from the database a previous run imported, to profile the passes
        // without the import.
        const char* reuse_flag = std::getenv("QELVORA_BENCH_REUSE");
        const bool reuse = reuse_flag && std::string(reuse_flag) == "1" && fs::exists(imported);
        if (!reuse) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(db.string() + suffix);
        fs::copy_file(reuse ? imported : staged_db, db);
        log::init_logging(log::LogOptions{folder / "logs", false, false});
        install_settings(program_settings(folder));
        const fs::path records_xlsx = folder / "records.xlsx";
        const fs::path staff_xlsx = folder / "staff.xlsx";
        if (!reuse) {
            datagen::Options options;
            options.records = kRecords;
            options.staff = kStaff;
            datagen::write_workbooks(staged_db, options, records_xlsx, staff_xlsx);
        }
        install_engine(std::make_shared<Engine>(db));
        create_preload_service_instance();
        if (!reuse) {
            get_db_session([&](Session& s) {
                s.begin([&] {
                    ImportDiagnosticRecordsExcelService::instance().main(read_file(records_xlsx), "records.xlsx",
                                                                         s);
                    ImportMedicalStaffExcelService::instance().main(read_file(staff_xlsx), "staff.xlsx", s);
                });
            });
            // A consistent copy: part of the import may still be in the log beside the file.
            get_autocommit_db_session([&](Session& s) { s.query_scalar("VACUUM INTO ?", {imported.string()}); });
        }
        count_rows();
    }

    void count_rows() {
        get_db_session([&](Session& s) {
            records = get_db_ods_diagnostic_records_count(s);
            staff = get_db_ods_medical_staff_count(s);
        });
    }
};

DataSet& data_set() {
    static DataSet data;
    return data;
}

template <class Service>
void run_pass(benchmark::State& state, const Service& service, std::int64_t rows,
              bool checkpoint_first = false) {
    std::size_t findings = 0;
    for (auto _ : state) {
        if (checkpoint_first) {
            // As on a first check: the previous run's checked rows are already in the database file.
            state.PauseTiming();
            get_autocommit_db_session([](Session& s) {
                delete_all_dw_diagnostic_records(s);
                s.query_scalar("PRAGMA wal_checkpoint(TRUNCATE)");
            });
            state.ResumeTiming();
        }
        ValidationResultDTO summary;
        findings = get_autocommit_db_session([&](Session& s) {
                       return service.validate(s, ChainProgressDTO(), "", summary);
                   }).size();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["raw_rows"] = static_cast<double>(rows);
    state.counters["findings"] = static_cast<double>(findings);
}

void BM_FrontPagePass(benchmark::State& state) {
    run_pass(state, DiagnosticRecordValidationCoreService::instance(), data_set().records);
}
void BM_FrontPagePassFromEmpty(benchmark::State& state) {
    run_pass(state, DiagnosticRecordValidationCoreService::instance(), data_set().records, true);
}
void BM_StaffPass(benchmark::State& state) {
    run_pass(state, MedicalStaffValidationCoreService::instance(), data_set().staff);
}

// The parts of the front-page pass: paging through the raw rows alone, and paging with the conversion.
void BM_FrontPageRead(benchmark::State& state) {
    const std::int64_t rows = data_set().records;
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            std::int64_t n = 0;
            for (const auto& row : model_yield_limit<OdsDiagnosticRecordDO>(s, settings().low_batch_size)) {
                benchmark::DoNotOptimize(row.id());
                ++n;
            }
            return n;
        });
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
void BM_FrontPageReadConvert(benchmark::State& state) {
    const std::int64_t rows = data_set().records;
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            DiagnosticRecordDTO record;
            ConversionFailures failures;
            for (const auto& row : model_yield_limit<OdsDiagnosticRecordDO>(s, settings().low_batch_size)) {
                failures.clear();
                benchmark::DoNotOptimize(convert_diagnostic_record(row, record, failures));
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_FrontPageRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FrontPageReadConvert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FrontPagePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FrontPagePassFromEmpty)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StaffPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
