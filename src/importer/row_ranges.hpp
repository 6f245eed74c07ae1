#pragma once
// Work over the rows of a large sheet split across a few threads; small sheets run on the caller's.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace qelvora {

// Calls work(begin, end) for consecutive ranges covering [0, count). Ranges never overlap, so work may
// write to per-row slots without locking. The first failure of any range passes on.
template <class Work>
void for_row_ranges(std::size_t count, Work&& work) {
    constexpr std::size_t kRowsPerThread = 20000;
    constexpr std::size_t kMaxThreads = 4;
    const std::size_t threads =
        std::min({kMaxThreads, std::max<std::size_t>(1, std::thread::hardware_concurrency()),
                  std::max<std::size_t>(1, count / kRowsPerThread)});
    if (threads <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    std::vector<std::thread> pool;
    std::vector<std::exception_ptr> failures(threads);
    const std::size_t step = (count + threads - 1) / threads;
    for (std::size_t t = 0; t < threads; ++t) {
        const std::size_t begin = std::min(count, t * step);
        const std::size_t end = std::min(count, begin + step);
        pool.emplace_back([&, t, begin, end] {
            try {
                work(begin, end);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    }
    for (auto& thread : pool) thread.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace qelvora
