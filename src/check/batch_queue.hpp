#pragma once
// A bounded queue of batches between the thread that reads and checks raw rows and the thread that
// writes the checked rows, so that reading and writing overlap.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace qelvora {

template <class Batch>
class BatchQueue {
  public:
    explicit BatchQueue(std::size_t capacity) : capacity_(capacity) {}

    // Waits for room; false when the consumer has stopped (the batch is dropped).
    bool push(Batch batch) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopped_ || items_.size() < capacity_; });
        if (stopped_) return false;
        items_.push_back(std::move(batch));
        ready_.notify_one();
        return true;
    }
    // Without waiting: false when the queue is full or stopped.
    bool try_push(Batch& batch) {
        std::lock_guard lock(mutex_);
        if (stopped_ || items_.size() >= capacity_) return false;
        items_.push_back(std::move(batch));
        ready_.notify_one();
        return true;
    }
    // Without waiting: the next batch, or none.
    std::optional<Batch> try_pop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        Batch batch = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return batch;
    }
    // The producer has no more batches.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    // The consumer gives up: pending and later batches are dropped.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        items_.clear();
        room_.notify_all();
    }
    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    // The next batch, or none once the queue is closed and empty.
    std::optional<Batch> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        Batch batch = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return batch;
    }

  private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Batch> items_;
    bool closed_ = false;
    bool stopped_ = false;
};

}  // namespace qelvora
