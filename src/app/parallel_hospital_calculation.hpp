#pragma once
// Hospitals of one calculation run calculated at the same time, each worker thread with a read-only
// session of its own; the results come back in the hospitals' order, so the run assembles exactly what
// the one-by-one calculation gives.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/calculation_task.hpp"
#include "core/progress_chain.hpp"

namespace qelvora {

// More workers than this gain little (the hospitals' zips and workbooks are memory-bound) and cost
// memory: every worker holds one hospital's records and workbooks.
inline constexpr std::size_t kMaxCalculationWorkers = 8;
// The automatic count stops here: a hospital being calculated holds a few hundred MB at its peak, and
// four at once keep a run of 20 hospitals within 1.5 GB while already three times as fast.
inline constexpr std::size_t kAutomaticCalculationWorkers = 4;

// How many hospitals a run calculates at once: calculation_workers, where 0 or less means one per core
// the process may use, at most kAutomaticCalculationWorkers; never more than kMaxCalculationWorkers.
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
// When a hospital fails, hospitals after it in the list stop at their next progress notification (every
// update_progress_batch records) and are not started; hospitals before it run to their end. Once every
// worker has stopped, the first failure in list order is rethrown, the one the one-by-one run would report.
std::vector<CalculationCSResult> calculate_hospitals_in_parallel(const HospitalList& hospitals, std::size_t workers,
                                                                 ChainProgressDTO& hospital_chain);

}  // namespace qelvora
