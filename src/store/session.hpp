#pragma once
// Session scopes: the unit of work of one task, holding one pooled connection.
//
//   get_db_session([&](Session& db_session) {
//       db_session.begin([&] { ... });   // commits when the block returns, rolls back when it throws
//   });
//   get_autocommit_db_session([&](Session& db_session) { ... });  // every statement commits on its own
//
// A session belongs to the thread that opened it; rows read through it must not outlive its scope.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "store/engine.hpp"
#include "store/sql_value.hpp"

namespace qelvora {

enum class SessionMode { Transactional, Autocommit };

class Session {
public:
    Session(Engine& engine, SessionMode mode);
    ~Session();  // rolls back what is not committed and returns the connection
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SessionMode mode() const { return mode_; }

    // Runs the block in one transaction: COMMIT when it returns, ROLLBACK when it throws (the failure
    // passes on). In a transactional session, statements run before begin join the transaction that
    // begin then commits.
    template <class F>
    decltype(auto) begin(F&& block) {
        return run_transaction("BEGIN", std::forward<F>(block));
    }

    // The same, but the transaction takes the database's write lock at once (BEGIN IMMEDIATE): while the
    // block runs no other connection can commit, so every reader that starts meanwhile sees this state.
    template <class F>
    decltype(auto) begin_immediate(F&& block) {
        return run_transaction("BEGIN IMMEDIATE", std::forward<F>(block));
    }

    // Runs a write (one delete, one batch insert) atomically: in an auto-commit session as a
    // transaction of its own that commits at once; in a transactional session as part of the open one.
    template <class F>
    decltype(auto) atomic(F&& operation) {
        if (mode_ == SessionMode::Transactional || in_transaction_) return std::forward<F>(operation)();
        return begin(std::forward<F>(operation));
    }

    bool in_transaction() const { return in_transaction_; }

    // A prepared statement for the text, reused across calls on this connection; handed out reset
    // and with its bindings cleared. A transactional session opens its transaction first.
    SQLite::Statement& prepare(const std::string& sql);
    // The same as SQLite's own handle, for the reads and inserts of wide rows, where the wrapper's
    // per-column objects cost more than SQLite itself. Owned by the connection.
    sqlite3_stmt* prepare_raw(const std::string& sql);
    // One step of a raw statement: true with a row, false when done; a failure throws SQLite::Exception.
    static bool step(sqlite3_stmt* statement);

    // Runs a statement that returns no rows; returns the number of changed rows.
    int execute(const std::string& sql, const std::vector<SqlValue>& binds = {});

    // The first column of the first row (NULL when there is no row).
    SqlValue query_scalar(const std::string& sql, const std::vector<SqlValue>& binds = {});

    SQLite::Database& database();

    // Ends the scope normally: rolls back an implicit transaction and returns the connection.
    void close();

private:
    template <class F>
    decltype(auto) run_transaction(const char* begin_statement, F&& block) {
        start_transaction(begin_statement);
        explicit_transaction_ = true;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                std::forward<F>(block)();
                finish_transaction(true);
            } else {
                decltype(auto) result = std::forward<F>(block)();
                finish_transaction(true);
                return result;
            }
        } catch (...) {
            finish_transaction(false);
            throw;
        }
    }

    void start_transaction(const char* begin_statement);
    void join_transaction(Connection& c);
    void finish_transaction(bool commit);
    Connection& connection();

    Engine& engine_;
    SessionMode mode_;
    std::unique_ptr<Connection> connection_;
    bool in_transaction_ = false;
    bool explicit_transaction_ = false;
};

void bind_all(SQLite::Statement& statement, const std::vector<SqlValue>& binds, int first_position = 1);

// Sets an integer pragma of the session's connection (which goes back to the pool) for the life of the
// object, and puts back the value it had, also after a failure; a failure to put it back is logged.
class ConnectionPragmaScope {
public:
    ConnectionPragmaScope(Session& session, std::string name, const std::string& value);
    ~ConnectionPragmaScope();
    ConnectionPragmaScope(const ConnectionPragmaScope&) = delete;
    ConnectionPragmaScope& operator=(const ConnectionPragmaScope&) = delete;

private:
    Session& session_;
    std::string name_;
    std::int64_t previous_;
};

// For writes that are redone anyway (a check rebuilding its checked tables from the raw tables): while
// the object lives, the commits of this auto-commit session return without waiting for the disk. A crash
// or power cut may then undo the last of them, never damage the file. Only in WAL mode and outside a
// transaction (where SQLite allows the change); otherwise nothing changes. The setting is restored at
// the end, also after a failure.
class DeferredSyncScope {
public:
    explicit DeferredSyncScope(Session& session);

private:
    std::optional<ConnectionPragmaScope> relaxed_;
};

// The INFO record written when a scope ends normally.
void log_session_memory();

template <class F>
decltype(auto) run_session_scope(SessionMode mode, F&& block) {
    Session session(engine(), mode);
    if constexpr (std::is_void_v<std::invoke_result_t<F, Session&>>) {
        std::forward<F>(block)(session);
        session.close();
        log_session_memory();
    } else {
        auto result = std::forward<F>(block)(session);
        session.close();
        log_session_memory();
        return result;
    }
}

// A transactional session; the block receives the session and usually calls begin once.
template <class F>
decltype(auto) get_db_session(F&& block) {
    return run_session_scope(SessionMode::Transactional, std::forward<F>(block));
}

// An auto-commit session: each statement (each delete, each batch insert) is committed as it runs, so
// what was written before a failure stays.
template <class F>
decltype(auto) get_autocommit_db_session(F&& block) {
    return run_session_scope(SessionMode::Autocommit, std::forward<F>(block));
}

}  // namespace qelvora
