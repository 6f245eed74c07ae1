#pragma once
// Samples the machine's and the process's memory once a second for the life of the window.
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "desktop/abstract_worker_thread.hpp"

namespace qelvora::desktop {

// "15.89G": bytes / 2^30 with two decimals.
QString format_memory_in_gb(std::uint64_t bytes);

class AppStateMonitorWorkerThread final : public AbstractWorkerThread {
    Q_OBJECT
public:
    explicit AppStateMonitorWorkerThread(std::chrono::milliseconds interval = std::chrono::seconds(1))
        : interval_(interval) {}
    // Stops the loop, waits for the thread to end and deletes it; the owner then deletes the monitor.
    // The loop has no stop condition of its own, so the window calls this when it closes.
    void stop_and_wait();

signals:
    void app_state_monitor_signal(const QString& total_memory_of_sys_in_gb, const QString& used_memory_of_sys_in_gb,
                                  const QString& used_memory_of_app_in_mb);

public slots:
    void run() override;

private:
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace qelvora::desktop
