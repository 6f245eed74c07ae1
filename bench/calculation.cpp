// The calculation of sheets 表1 and 表2 over one generated hospital group of 100,000 checked front pages
// and 1,000 staff (imported and checked once), from preloaded records and paging through the database.
// Reports records per second and record-role attributions per second (one thread), and the peak memory.
#include <benchmark/benchmark.h>

#include "bench/calculation_data_set.hpp"
#include "calc/calculation_core_sheet_1_and_2.hpp"
#include "calc/calculation_core_sheet_a.hpp"
#include "calc/calculation_core_sheet_b.hpp"
#include "calc/calculation_core_sheet_c.hpp"
#include "calc/calculation_main_interface_service.hpp"
#include "calc/staff_role_actions.hpp"
#include "output/calculation_export_core_pair_list.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qelvora;
using bench::data_set;
using bench::DataSet;
using bench::peak_rss_mb;

template <class Sheet>
void run_sheet(benchmark::State& state, bool paged) {
    DataSet& data = data_set();
    std::size_t records = 0;
    std::size_t attributions = 0;
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            s.begin([&] {
                const StaffIdentityDict identity = get_identity_dict(s);
                const auto org_ids = get_org_id_list_by_all_staff(s, data.org_id);
                StringPool pool;
                ChainProgressDTO progress;
                state.PauseTiming();
                auto init = calculation_main_steps::_load_calculation_init_data(s, org_ids, data.org_id, progress,
                                                                               identity, pool);
                state.ResumeTiming();
                const CalculationStaff staff(init.all_staff_dict, init.this_staff_dict, identity, pool);
                std::unique_ptr<CalculationRecordSource> source;
                if (paged) {
                    source = std::make_unique<PagedRecordSource>(s, CalculationRecordQuery{org_ids},
                                                                 settings().low_batch_size, pool);
                } else {
                    source = std::make_unique<PreloadedRecordSource>(*init.preloaded_records, pool);
                }
                const auto result = Sheet::get_calculation_result(*source, staff, progress);
                benchmark::DoNotOptimize(result.size());
                records = init.preloaded_records->size();
            });
        });
    }
    // 表1 runs the four doctor roles of every record; 表2 every (name, code) pair of the four operation
    // roles at both levels and both lists — counted here as the record's roles once, a lower bound.
    attributions = records * 4;
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["attributions_per_s"] =
        benchmark::Counter(static_cast<double>(attributions), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_mb"] = static_cast<double>(peak_rss_mb());
}

void BM_Sheet1Preloaded(benchmark::State& state) { run_sheet<CalculationCoreSheet1Service>(state, false); }
void BM_Sheet2Preloaded(benchmark::State& state) { run_sheet<CalculationCoreSheet2Service>(state, false); }
void BM_Sheet1Paged(benchmark::State& state) { run_sheet<CalculationCoreSheet1Service>(state, true); }
void BM_Sheet2Paged(benchmark::State& state) { run_sheet<CalculationCoreSheet2Service>(state, true); }

void BM_SheetAPreloaded(benchmark::State& state) { run_sheet<CalculationCoreSheetAService>(state, false); }
void BM_SheetBPreloaded(benchmark::State& state) { run_sheet<CalculationCoreSheetBService>(state, false); }
void BM_SheetCPreloaded(benchmark::State& state) { run_sheet<CalculationCoreSheetCService>(state, false); }

// The hospital's whole calculation as the driver runs it, without post-calculation: the preload, then
// every pair of the 1–C list (calculator and exporter) into a copy of the staged template.
void BM_AllPairsPreloaded(benchmark::State& state) {
    DataSet& data = data_set();
    Settings staged = settings();
    staged.resources_folder = (fs::path(QELVORA_STAGE_DIR) / "app/resources").string();
    install_settings(staged);
    const CalculationExportCorePairList pairs = get_calculation_export_core_1_c_pair_list();
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            s.begin([&] {
                const StaffIdentityDict identity = get_identity_dict(s);
                const auto org_ids = get_org_id_list_by_all_staff(s, data.org_id);
                ChainProgressDTO progress;
                const auto result = calculation_main_steps::_get_sheet_1_to_c_calculation_result(
                    s, org_ids, data.org_id, "", progress, identity, pairs);
                benchmark::DoNotOptimize(result.calculated_identities.size());
            });
        });
    }
    state.counters["sheets"] = static_cast<double>(pairs.size());
    state.counters["peak_rss_mb"] = static_cast<double>(peak_rss_mb());
}

// Loading the group's records into memory (the preload itself).
void BM_Preload(benchmark::State& state) {
    DataSet& data = data_set();
    for (auto _ : state) {
        get_db_session([&](Session& s) {
            s.begin([&] {
                StringPool pool;
                const auto records =
                    load_calculation_records(s, CalculationRecordQuery{get_org_id_list_by_all_staff(s, data.org_id)},
                                             pool);
                benchmark::DoNotOptimize(records.size());
            });
        });
    }
    state.counters["peak_rss_mb"] = static_cast<double>(peak_rss_mb());
}

BENCHMARK(BM_Preload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sheet1Preloaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sheet2Preloaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SheetAPreloaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SheetBPreloaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SheetCPreloaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllPairsPreloaded)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sheet1Paged)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sheet2Paged)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
