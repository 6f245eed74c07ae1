#pragma once
// Base of every worker: a Qt object moved to a Qt thread of its own, whose run() executes there.
#include <QObject>
#include <QPointer>
#include <QThread>

namespace qelvora::desktop {

class AbstractWorkerThread : public QObject {
    Q_OBJECT
public:
    // Creates the thread object and moves this worker to it; the thread object deletes itself
    // (deferred, on the creating thread) once the thread has finished. Create on the GUI thread without
    // a parent: a task worker deletes itself after its finished signal.
    AbstractWorkerThread();
    ~AbstractWorkerThread() override;

    void run_in_thread();
    QThread* worker_thread() const { return thread_.data(); }

public slots:
    // The task; empty here.
    virtual void run() {}

protected:
    // The given finished signal asks the thread's loop to quit and deletes this worker deferred, in its own
    // thread, once the run body has returned.
    template <class Worker, class... Args>
    void destroy_worker_thread_after_finish(void (Worker::*signal)(Args...)) {
        auto* worker = static_cast<Worker*>(this);
        // Direct: the loop can quit even while the GUI thread is not processing events.
        connect(worker, signal, thread_.data(), &QThread::quit, Qt::DirectConnection);
        connect(worker, signal, worker, &QObject::deleteLater);
    }

private:
    QPointer<QThread> thread_;
};

}  // namespace qelvora::desktop
