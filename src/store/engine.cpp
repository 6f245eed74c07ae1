#include "store/engine.hpp"

#include <sqlite3.h>

#include <stdexcept>

#include "core/log.hpp"
#include "core/settings.hpp"
#include "store/wal_checkpointer.hpp"

namespace qelvora {
namespace {

// Readers and the one writer of this single-user program rarely meet; a short wait covers a
// window query overlapping the end of a worker's commit.
constexpr int kBusyTimeoutMs = 5000;

std::mutex g_engine_mutex;
std::shared_ptr<Engine> g_engine;

void sqlite_log_callback(void*, int code, const char* message) {
    auto level = spdlog::level::err;
    switch (code & 0xff) {
        case SQLITE_NOTICE:
            level = spdlog::level::info;
            break;
        case SQLITE_WARNING:
            level = spdlog::level::warn;
            break;
        case SQLITE_SCHEMA:  // a statement re-prepared after a schema change: recovered by SQLite
            level = spdlog::level::debug;
            break;
        default:
            break;
    }
    log::forward_library_message(level, "sqlite", fmt::format("({}) {}", code, message ? message : ""));
}

int trace_callback(unsigned type, void*, void* statement, void*) {
    if (type == SQLITE_TRACE_STMT) {
        // The statement's text as prepared, with ? in place of the values.
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        QLOG_INFO("SQL: {}", sql ? sql : "");
    }
    return 0;
}

bool probe(SQLite::Database& db) {
    try {
        return db.execAndGet("SELECT 1").getInt() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void configure_sqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Fails harmlessly (SQLITE_MISUSE) when SQLite was already initialised by someone else.
        sqlite3_config(SQLITE_CONFIG_LOG, sqlite_log_callback, nullptr);
        // Without its memory statistics, which nothing here reads, SQLite's allocations take no global
        // lock: hospitals calculated at once read through connections of their own, and with the lock
        // their record loading took five times as long as one after another.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

Engine::Engine(std::filesystem::path file, EngineOptions options) : file_(std::move(file)), options_(options) {
    configure_sqlite();
}

Engine::~Engine() {
    copier_.reset();
    idle_.clear();
}

std::unique_ptr<Connection> Engine::open() { return open_connection(true); }

std::unique_ptr<Connection> Engine::open_connection(bool attach_copier) {
    if (!std::filesystem::exists(file_)) {
        throw std::runtime_error("数据库文件不存在: " + file_.string());
    }
    auto connection = std::make_unique<Connection>();
    // Without SQLITE_OPEN_CREATE: the program never makes a database of its own. NOMUTEX: a connection
    // serves one session, so one thread, at a time.
    connection->db = std::make_unique<SQLite::Database>(file_, SQLite::OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, kBusyTimeoutMs);
    // WAL with synchronous=FULL: a crash or power cut loses no commit and never corrupts the file, a commit
    // waits for one sync of the log (a rollback journal needs three or four, which bounded the check's
    // commit of every few hundred checked rows), and readers never block the writer. Where WAL is not
    // possible (no shared memory on the folder) SQLite keeps a rollback journal, with the same guarantees.
    const std::string mode = connection->db->execAndGet("PRAGMA journal_mode=WAL").getString();
    if (mode != "wal") QLOG_WARNING("The database stays in journal mode {}: WAL is not available here", mode);
    if (mode == "wal" && attach_copier) {
        std::call_once(copier_started_, [this] {
            copier_ = std::make_unique<LogCopier>([this] { return open_connection(false); });
        });
        copier_->attach(connection->db->getHandle());
    }
    connection->db->exec("PRAGMA synchronous=FULL");
    // After a large write the log file is cut back to this size once it starts again from its beginning.
    connection->db->exec("PRAGMA journal_size_limit=67108864");
    // Large imports touch many pages; a bigger page cache keeps them from spilling mid-transaction.
    connection->db->exec("PRAGMA cache_size=-65536");
    if (options_.echo) {
        sqlite3_trace_v2(connection->db->getHandle(), SQLITE_TRACE_STMT, trace_callback, nullptr);
    }
    return connection;
}

std::unique_ptr<Connection> Engine::acquire() {
    for (;;) {
        std::unique_ptr<Connection> candidate;
        {
            std::lock_guard lock(mutex_);
            if (idle_.empty()) break;
            candidate = std::move(idle_.back());
            idle_.pop_back();
        }
        if (probe(*candidate->db)) return candidate;
        QLOG_WARNING("Discarding a database connection that no longer answers");
    }
    return open();
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

void Engine::release(std::unique_ptr<Connection> connection) {
    if (!connection) return;
    try {
        for (auto& [sql, statement] : connection->statements) {
            statement->reset();
            statement->clearBindings();
        }
        for (auto& [sql, statement] : connection->raw_statements) {
            sqlite3_reset(statement.get());
            sqlite3_clear_bindings(statement.get());
        }
        if (sqlite3_get_autocommit(connection->db->getHandle()) == 0) connection->db->exec("ROLLBACK");
        // Whatever a session relaxed, the pool hands out connections whose commits reach the disk.
        connection->db->exec("PRAGMA synchronous=FULL");
    } catch (const std::exception& e) {
        QLOG_WARNING("Dropping a database connection that could not be reset: {}", e.what());
        return;
    }
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
}

void install_engine(std::shared_ptr<Engine> value) {
    std::lock_guard lock(g_engine_mutex);
    g_engine = std::move(value);
}

std::shared_ptr<Engine> shared_engine() {
    std::lock_guard lock(g_engine_mutex);
    return g_engine;
}

Engine& engine() {
    std::lock_guard lock(g_engine_mutex);
    if (!g_engine) throw std::logic_error("the database engine has not been created");
    return *g_engine;
}

void create_engine_from_settings() {
    const Settings& s = settings();
    install_engine(std::make_shared<Engine>(s.db_engine(), EngineOptions{s.sql_echo}));
}

}  // namespace qelvora
