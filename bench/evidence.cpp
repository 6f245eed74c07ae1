// One hospital's evidence workbook over the generated group of 100,000 checked front pages and 1,000
// staff, against the hospital's own calculation (the calculation run's driver with its post-calculation
// step and packaging): time and peak memory. Run each filter in its own process for its peak memory.
#include <benchmark/benchmark.h>

#include "app/calculation_task.hpp"
#include "app/evidence_task.hpp"
#include "bench/calculation_data_set.hpp"

namespace {

using namespace qelvora;
using bench::data_set;
using bench::peak_rss_mb;

void staged_resources() {
    Settings staged = settings();
    staged.resources_folder = (bench::fs::path(QELVORA_STAGE_DIR) / "app/resources").string();
    install_settings(staged);
}

void BM_HospitalCalculation(benchmark::State& state) {
    const std::string org_id = data_set().org_id;
    staged_resources();
    std::size_t bytes = 0;
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            s.begin([&] { bytes = CalculationCSMainService().calculation_main(s, org_id, "").zip_bytes.size(); });
        });
    }
    state.counters["zip_mb"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_mb"] = static_cast<double>(peak_rss_mb());
}

void BM_HospitalEvidence(benchmark::State& state) {
    const std::string org_id = data_set().org_id;
    staged_resources();
    HospitalEvidence evidence;
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            s.begin([&] {
                ChainProgressDTO progress;
                evidence = calculate_hospital_evidence(s, org_id, "", std::nullopt, progress);
            });
        });
    }
    state.counters["rows"] = static_cast<double>(evidence.rows);
    state.counters["workbook_mb"] = static_cast<double>(evidence.workbook.size()) / 1e6;
    state.counters["peak_rss_mb"] = static_cast<double>(peak_rss_mb());
}

BENCHMARK(BM_HospitalCalculation)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HospitalEvidence)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
