#include "desktop/app_state_monitor_worker_thread.hpp"

#include <fmt/format.h>

#include "core/memory.hpp"

namespace qelvora::desktop {

QString format_memory_in_gb(std::uint64_t bytes) {
    return QString::fromStdString(fmt::format("{:.2f}G", static_cast<double>(bytes) / 1073741824.0));
}

void AppStateMonitorWorkerThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        lock.unlock();
        const SystemMemory memory = get_system_memory();
        emit app_state_monitor_signal(format_memory_in_gb(memory.total_bytes), format_memory_in_gb(memory.used_bytes),
                                      QString::fromStdString(get_app_current_memory_str_in_mb()));
        lock.lock();
        wake_.wait_for(lock, interval_, [this] { return stop_; });
    }
}

void AppStateMonitorWorkerThread::stop_and_wait() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (QThread* thread = worker_thread()) {
        thread->quit();
        thread->wait();
        delete thread;  // its deferred self-deletion may never be processed once the event loop has ended
    }
}

}  // namespace qelvora::desktop
