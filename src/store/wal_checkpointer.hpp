#pragma once
// Copying the write-ahead log into the database file on a thread of the engine.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace qelvora {

struct Connection;

// One per engine. Commits append to the log; when a commit leaves at least kFrames pages there, the
// committing connection only wakes this thread, which copies the log into the database file with a
// connection of its own (a passive checkpoint: it never waits for writers or readers). A writer that
// commits hundreds of times in a row (the check) or once with a hundred megabytes (an import) so
// spends no time copying pages, and the copying overlaps its work. The log file starts again from its
// beginning when a write begins with all of it copied, and the last connection to close copies the rest.
class LogCopier {
public:
    static constexpr int kFrames = 1000;  // SQLite's own threshold for its automatic checkpoints

    // open_connection makes the thread's connection, on the thread, at the first wake-up.
    explicit LogCopier(std::function<std::unique_ptr<Connection>()> open_connection);
    ~LogCopier();  // stops the thread after a copy in progress
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

    // Installs the commit hook that wakes this thread, instead of SQLite's automatic checkpoints.
    void attach(sqlite3* db);

private:
    static int on_commit(void* self, sqlite3* db, const char* name, int frames);
    void run();

    std::function<std::unique_ptr<Connection>()> open_connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace qelvora
