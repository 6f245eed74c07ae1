#include "store/session.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <string_view>

#include "core/log.hpp"
#include "core/memory.hpp"

namespace qelvora {

Session::Session(Engine& engine, SessionMode mode) : engine_(engine), mode_(mode) {}

Session::~Session() {
    try {
        close();
    } catch (const std::exception& e) {
        QLOG_ERROR("Closing a database session failed: {}", e.what());
    }
}

Connection& Session::connection() {
    if (!connection_) connection_ = engine_.acquire();
    return *connection_;
}

SQLite::Database& Session::database() { return *connection().db; }

void Session::start_transaction(const char* begin_statement) {
    if (in_transaction_) {
        if (explicit_transaction_) throw std::logic_error("a transaction is already open on this session");
        // The implicit transaction of earlier statements becomes the explicit one; it cannot take the
        // write lock at its start any more.
        if (std::string_view(begin_statement) != "BEGIN")
            throw std::logic_error("statements ran before an immediate transaction on this session");
        return;
    }
    connection().db->exec(begin_statement);
    in_transaction_ = true;
}

void Session::finish_transaction(bool commit) {
    explicit_transaction_ = false;
    if (!in_transaction_) return;
    in_transaction_ = false;
    if (commit) {
        try {
            connection_->db->exec("COMMIT");
        } catch (...) {
            if (sqlite3_get_autocommit(connection_->db->getHandle()) == 0) connection_->db->exec("ROLLBACK");
            throw;
        }
    } else if (sqlite3_get_autocommit(connection_->db->getHandle()) == 0) {
        connection_->db->exec("ROLLBACK");
    }
}

void Session::join_transaction(Connection& c) {
    if (mode_ == SessionMode::Transactional && !in_transaction_) {
        c.db->exec("BEGIN");
        in_transaction_ = true;
    }
}

sqlite3_stmt* Session::prepare_raw(const std::string& sql) {
    Connection& c = connection();
    join_transaction(c);
    auto it = c.raw_statements.find(sql);
    if (it == c.raw_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(c.db->getHandle(), sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(statement);
            throw SQLite::Exception(c.db->getHandle(), rc);
        }
        it = c.raw_statements.emplace(sql, RawStatement(statement)).first;
    } else {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
    }
    return it->second.get();
}

bool Session::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Reset at once, so that a failed read holds no snapshot and a failed write no lock until its next use.
    SQLite::Exception failure(sqlite3_db_handle(statement), rc);
    sqlite3_reset(statement);
    throw failure;
}

SQLite::Statement& Session::prepare(const std::string& sql) {
    Connection& c = connection();
    join_transaction(c);
    auto it = c.statements.find(sql);
    if (it == c.statements.end()) {
        it = c.statements.emplace(sql, std::make_unique<SQLite::Statement>(*c.db, sql)).first;
    } else {
        it->second->reset();
        it->second->clearBindings();
    }
    return *it->second;
}

void bind_all(SQLite::Statement& statement, const std::vector<SqlValue>& binds, int first_position) {
    int position = first_position;
    for (const auto& value : binds) bind_value(statement, position++, value);
}

int Session::execute(const std::string& sql, const std::vector<SqlValue>& binds) {
    return atomic([&] {
        SQLite::Statement& statement = prepare(sql);
        bind_all(statement, binds);
        const int changed = statement.exec();
        statement.reset();
        return changed;
    });
}

SqlValue Session::query_scalar(const std::string& sql, const std::vector<SqlValue>& binds) {
    SQLite::Statement& statement = prepare(sql);
    bind_all(statement, binds);
    SqlValue value;
    if (statement.executeStep()) value = read_value(statement, 0);
    statement.reset();
    return value;
}

void Session::close() {
    if (!connection_) return;
    // An implicit transaction that nobody committed ends as the scope ends: rolled back.
    if (in_transaction_) finish_transaction(false);
    engine_.release(std::move(connection_));
}

ConnectionPragmaScope::ConnectionPragmaScope(Session& session, std::string name, const std::string& value)
    : session_(session),
      name_(std::move(name)),
      previous_(session.database().execAndGet("PRAGMA " + name_).getInt64()) {
    session.database().exec("PRAGMA " + name_ + "=" + value);
}

ConnectionPragmaScope::~ConnectionPragmaScope() {
    try {
        session_.database().exec("PRAGMA " + name_ + "=" + std::to_string(previous_));
    } catch (const std::exception& e) {
        QLOG_ERROR("Restoring the setting {} of a database connection failed: {}", name_, e.what());
    }
}

DeferredSyncScope::DeferredSyncScope(Session& session) {
    if (session.mode() != SessionMode::Autocommit || session.in_transaction()) return;
    // With a rollback journal, commits that do not wait for the disk could damage the file on a power cut.
    if (session.database().execAndGet("PRAGMA journal_mode").getString() != "wal") return;
    relaxed_.emplace(session, "synchronous", "NORMAL");
}

void log_session_memory() {
    QLOG_INFO("memory_info: {} (taken after the session ended)", get_app_current_memory_str_in_mb());
}

}  // namespace qelvora
