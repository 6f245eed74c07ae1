#pragma once
// The one database engine of the process: a small pool of connections to the SQLite file.
// A connection may move between threads but is used by one thread at a time (one per session).
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

struct sqlite3_stmt;

namespace qelvora {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using RawStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class LogCopier;

struct EngineOptions {
    bool echo = false;  // log every statement's text (sql_echo); bound values are never logged
};

// One open connection with its prepared statements, kept for reuse by later sessions.
struct Connection {
    std::unique_ptr<SQLite::Database> db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements;
    // The wide-row reads and inserts, used through SQLite's own interface; declared after db, so they
    // are finalized before it closes.
    std::unordered_map<std::string, RawStatement> raw_statements;
};

class Engine {
public:
    // Opens nothing yet: a missing file fails the first session's first statement, naming the file.
    Engine(std::filesystem::path file, EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::filesystem::path& file() const { return file_; }
    bool echo() const { return options_.echo; }

    // A live connection: an idle one that answers a probe, else a new one. Never creates the file.
    std::unique_ptr<Connection> acquire();
    // Takes the connection back; an open transaction on it is rolled back first.
    void release(std::unique_ptr<Connection> connection);

private:
    std::unique_ptr<Connection> open();
    std::unique_ptr<Connection> open_connection(bool attach_copier);

    std::filesystem::path file_;
    EngineOptions options_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Started with the first connection in WAL mode; stopped before the pooled connections close.
    std::unique_ptr<LogCopier> copier_;
    std::once_flag copier_started_;
};

// The process's engine. install_engine is called by the start-up (and by tests); engine() throws
// std::logic_error before that.
void install_engine(std::shared_ptr<Engine> value);
Engine& engine();
std::shared_ptr<Engine> shared_engine();

// Creates the engine on settings().db_engine() with settings().sql_echo.
void create_engine_from_settings();

// Routes SQLite's own error log to the program's log and turns off its memory statistics; must run
// before the first connection opens.
void configure_sqlite();

}  // namespace qelvora
