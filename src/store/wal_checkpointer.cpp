#include "store/wal_checkpointer.hpp"

#include <sqlite3.h>

#include <chrono>

#include "core/log.hpp"
#include "store/engine.hpp"

namespace qelvora {
namespace {

// A copy that readers kept from finishing is tried again after this long.
constexpr auto kRetry = std::chrono::milliseconds(50);

}  // namespace

LogCopier::LogCopier(std::function<std::unique_ptr<Connection>()> open_connection)
    : open_connection_(std::move(open_connection)), thread_([this] { run(); }) {}

LogCopier::~LogCopier() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LogCopier::attach(sqlite3* db) { sqlite3_wal_hook(db, &LogCopier::on_commit, this); }

int LogCopier::on_commit(void* self, sqlite3*, const char*, int frames) {
    if (frames >= kFrames) {
        auto* copier = static_cast<LogCopier*>(self);
        {
            std::lock_guard lock(copier->mutex_);
            copier->pending_ = true;
        }
        copier->wake_.notify_one();
    }
    return SQLITE_OK;
}

void LogCopier::run() {
    std::unique_ptr<Connection> connection;
    bool unfinished = false;
    bool reported = false;
    // Nothing is lost when a copy fails: the log only grows until a later copy, or the last connection's
    // close. Said once.
    auto report = [&](const char* reason) {
        if (!reported) QLOG_WARNING("Copying the database log failed, trying at the next commit: {}", reason);
        reported = true;
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        if (unfinished) {
            wake_.wait_for(lock, kRetry, [&] { return stop_ || pending_; });
        } else {
            wake_.wait(lock, [&] { return stop_ || pending_; });
        }
        if (stop_) break;
        pending_ = false;
        lock.unlock();
        try {
            if (!connection) connection = open_connection_();
            int frames = 0;
            int copied = 0;
            const int rc = sqlite3_wal_checkpoint_v2(connection->db->getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE,
                                                     &frames, &copied);
            unfinished = rc == SQLITE_BUSY || (rc == SQLITE_OK && copied < frames);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY) report(sqlite3_errmsg(connection->db->getHandle()));
        } catch (const std::exception& e) {
            report(e.what());
            unfinished = false;
        }
        lock.lock();
    }
}

}  // namespace qelvora
