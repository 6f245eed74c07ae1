#include "app/parallel_hospital_calculation.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/log.hpp"
#include "core/settings.hpp"
#include "store/session.hpp"

namespace qelvora {

namespace {

// The cores this process may run on: fewer than the machine has when it is pinned (taskset, a container).
std::size_t usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::size_t calculation_worker_count() {
    const long long wanted = settings().calculation_workers;
    if (wanted > 0) return std::min(static_cast<std::size_t>(wanted), kMaxCalculationWorkers);
    return std::min(usable_cores(), kMaxCalculationWorkers);
}

namespace {

// glibc gives every thread a heap of its own and keeps what the hospitals freed there. It is handed back
// once the workers have ended: trimming after each hospital also emptied the heaps of the workers still
// calculating, which then had to fault their memory in again (eight workers took an eighth longer).
void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Thrown out of a progress notification of a hospital whose result the run no longer needs.
struct HospitalStopped {};

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

class ParallelRun {
public:
    ParallelRun(const HospitalList& hospitals, ChainProgressDTO& chain, const std::vector<std::int64_t>& record_counts)
        : hospitals_(hospitals), chain_(chain), results_(hospitals.size()), failures_(hospitals.size()) {
        order_.resize(hospitals.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        if (record_counts.size() == hospitals.size()) {
            std::stable_sort(order_.begin(), order_.end(),
                             [&](std::size_t a, std::size_t b) { return record_counts[a] > record_counts[b]; });
        }
    }

    // One worker thread: the next hospital to start, as long as there are any that the run still needs.
    void work() noexcept {
        try {
            get_db_session([&](Session& session) {
                // The calculation only reads; a write would be a fault, and must not wait for the run's lock.
                ConnectionPragmaScope read_only(session, "query_only", "1");
                // A hospital's records are read once, in order: a large page cache per worker holds
                // pages that no one reads again (eight of them held half a gigabyte).
                ConnectionPragmaScope small_cache(session, "cache_size", "-8192");
                session.begin([&] {
                    for (std::size_t k = next_++; k < order_.size() && !abandoned_; k = next_++) {
                        if (!stopped(order_[k])) calculate(session, order_[k]);
                    }
                });
            });
        } catch (...) {
            // Outside any hospital (the connection, its transaction): nothing after this can be trusted.
            std::lock_guard lock(mutex_);
            if (!worker_failure_) worker_failure_ = std::current_exception();
            abandoned_ = true;
        }
    }

    std::vector<CalculationCSResult> take_results() {
        std::vector<CalculationCSResult> out;
        out.reserve(results_.size());
        for (std::size_t i = 0; i < results_.size(); ++i) {
            if (failures_[i]) std::rethrow_exception(failures_[i]);
            if (!results_[i]) {
                if (worker_failure_) std::rethrow_exception(worker_failure_);
                throw std::logic_error("a hospital of the run was not calculated");
            }
            out.push_back(std::move(*results_[i]));
        }
        if (worker_failure_) std::rethrow_exception(worker_failure_);
        return out;
    }

private:
    // A hospital after a failed one: the one-by-one run would never have reached it.
    bool stopped(std::size_t i) const { return abandoned_ || i > first_failure_; }

    void calculate(Session& session, std::size_t i) {
        const auto& [org_id, org_name] = hospitals_[i];
        const std::string prefix = org_id + "_" + org_name;
        log::ThreadLogContext context(org_id);
        try {
            notify(prefix + " 开始", false);
            ChainProgressDTO progress([&](int, const ChainProgressNodeDTO*, const std::optional<std::string>& message) {
                if (stopped(i)) throw HospitalStopped{};
                notify(message ? prefix + " " + *message : prefix, false);
            });
            results_[i] = CalculationCSMainService().calculation_main(session, org_id, org_name, progress);
            notify(prefix + " 完成", true);
        } catch (const HospitalStopped&) {
            QLOG_INFO("calculate_hospitals_in_parallel - {} stopped: an earlier hospital failed", prefix);
        } catch (...) {
            failures_[i] = std::current_exception();
            QLOG_WARNING("calculate_hospitals_in_parallel - {} failed: {}; the hospitals after it stop", prefix,
                         log::exception_trace(failures_[i]));
            std::size_t first = first_failure_;
            while (i < first && !first_failure_.compare_exchange_weak(first, i)) {
            }
        }
    }

    // The chain and its callback serve one caller at a time; the tail counts finished hospitals.
    void notify(const std::string& message, bool finished) {
        std::lock_guard lock(mutex_);
        if (finished) ++finished_;
        chain_.set_tail_current_progress(finished_).notify_external(message);
    }

    const HospitalList& hospitals_;
    ChainProgressDTO& chain_;
    std::vector<std::size_t> order_;  // the hospitals' indices in the order they start
    std::atomic<std::size_t> next_{0};  // the next position in order_
    std::atomic<std::size_t> first_failure_{kNone};
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;  // the chain, finished_, worker_failure_
    long long finished_ = 0;
    std::exception_ptr worker_failure_;
    // Slot i is written by the one worker that took hospital i and read after every worker has ended.
    std::vector<std::optional<CalculationCSResult>> results_;
    std::vector<std::exception_ptr> failures_;
};

}  // namespace

std::vector<CalculationCSResult> calculate_hospitals_in_parallel(const HospitalList& hospitals, std::size_t workers,
                                                                 ChainProgressDTO& hospital_chain,
                                                                 const std::vector<std::int64_t>& record_counts) {
    ParallelRun run(hospitals, hospital_chain, record_counts);
    {
        std::vector<std::jthread> threads;
        const std::size_t count = std::min(std::max<std::size_t>(workers, 1), hospitals.size());
        QLOG_INFO("calculate_hospitals_in_parallel - {} hospitals on {} workers", hospitals.size(), count);
        for (std::size_t w = 0; w < count; ++w) threads.emplace_back([&run] { run.work(); });
    }  // joined here
    release_free_memory();
    return run.take_results();
}

}  // namespace qelvora
