#include "desktop/abstract_worker_thread.hpp"

namespace qelvora::desktop {

AbstractWorkerThread::AbstractWorkerThread() : thread_(new QThread) {
    moveToThread(thread_.data());
    connect(thread_.data(), &QThread::started, this, &AbstractWorkerThread::run);
    connect(thread_.data(), &QThread::finished, thread_.data(), &QObject::deleteLater);
}

AbstractWorkerThread::~AbstractWorkerThread() = default;

void AbstractWorkerThread::run_in_thread() { thread_->start(); }

}  // namespace qelvora::desktop
