#include "store/wal_checkpointer.hpp"

#include <sqlite3.h>

#include <chrono>

#include "core/log.hpp"

namespace qelvora {
namespace {

// Short enough that the log stays a few megabytes behind a writer committing every few milliseconds.
constexpr auto kInterval = std::chrono::milliseconds(10);

}  // namespace

BackgroundCheckpointer::BackgroundCheckpointer(Session& writer) : writer_(writer) {
    if (writer.mode() != SessionMode::Autocommit || writer.in_transaction()) return;
    SQLite::Database& db = writer.database();
    if (db.execAndGet("PRAGMA journal_mode").getString() != "wal") return;
    previous_autocheckpoint_ = db.execAndGet("PRAGMA wal_autocheckpoint").getInt64();
    db.exec("PRAGMA wal_autocheckpoint=0");
    thread_ = std::thread([this] { run(); });
}

BackgroundCheckpointer::~BackgroundCheckpointer() {
    if (!previous_autocheckpoint_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    try {
        writer_.database().exec("PRAGMA wal_autocheckpoint=" + std::to_string(*previous_autocheckpoint_));
    } catch (const std::exception& e) {
        QLOG_ERROR("Restoring the automatic checkpoints of a database connection failed: {}", e.what());
    }
}

void BackgroundCheckpointer::run() {
    try {
        get_autocommit_db_session([&](Session& session) {
            sqlite3* db = session.database().getHandle();
            bool reported = false;
            std::unique_lock lock(mutex_);
            while (!wake_.wait_for(lock, kInterval, [&] { return stop_; })) {
                lock.unlock();
                // PASSIVE: copies what no reader still needs and never waits for the writer or readers.
                const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                if (rc != SQLITE_OK && rc != SQLITE_BUSY && !reported) {
                    QLOG_WARNING("Copying the database log failed, trying again: {}", sqlite3_errmsg(db));
                    reported = true;
                }
                lock.lock();
            }
        });
    } catch (const std::exception& e) {
        // The log then grows until the writer's own checkpoints are back; nothing is lost.
        QLOG_ERROR("The background copying of the database log stopped: {}", e.what());
    }
}

}  // namespace qelvora
