#pragma once
// Hospitals of one calculation run calculated at the same time, each worker thread with a read-only
// session of its own; the results come back in the hospitals' order, so the run assembles exactly what
// the one-by-one calculation gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/calculation_task.hpp"
#include "core/progress_chain.hpp"

namespace qelvora {

// More workers than this gain little and cost memory: every worker holds one hospital's records and
// filled workbook (some tens of MB for 15,000 records).
inline constexpr std::size_t kMaxCalculationWorkers = 8;

// How many hospitals a run calculates at once: calculation_workers, where 0 or less means one per core
// the process may use; never more than kMaxCalculationWorkers.
std::size_t calculation_worker_count();

using HospitalList = std::vector<std::pair<std::string, std::string>>;  // (org_id, org_name), run order

// Calculates every hospital with CalculationCSMainService on up to `workers` threads, each in a
// transactional session that cannot write. The caller holds the database's write lock for the whole call
// (an immediate transaction), so no commit can fall between the workers' reads: they all read the state
// the caller's transaction sees.
//
// Progress goes to hospital_chain (a level with one step per hospital): its tail is the number of
// finished hospitals, so the percentage only grows; the messages are "{prefix} 开始", "{prefix} 完成" and
// the hospital's own messages after its prefix. Every worker's log records start with its hospital's code.
//
// The hospitals start in order of their record_counts (one per hospital; empty: all alike), largest first
// and equal ones in list order, so that a large hospital late in the list does not run on alone at the end.
//
// When a hospital fails, hospitals after it in the list stop at their next progress notification (every
// update_progress_batch records) and are not started; hospitals before it run to their end. Once every
// worker has stopped, the first failure in list order is rethrown, the one the one-by-one run would report.
std::vector<CalculationCSResult> calculate_hospitals_in_parallel(const HospitalList& hospitals, std::size_t workers,
                                                                 ChainProgressDTO& hospital_chain,
                                                                 const std::vector<std::int64_t>& record_counts = {});

}  // namespace qelvora
