#pragma once
// Copying the write-ahead log into the database file on a thread of its own.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "store/session.hpp"

namespace qelvora {

// While it lives, a thread with a session of its own copies the committed log into the database file
// every few milliseconds, and the writer's connection no longer does so itself at the end of its commits
// (its automatic checkpoints are off meanwhile, and restored at the end). A writer making hundreds of
// small commits in a row (the check) then spends none of its time copying pages. The log file starts
// again from its beginning only when a write begins with all of it copied, which such a writer rarely
// meets: it grows to about the size of what the writer writes meanwhile, as it does for one large
// transaction, and is cut back afterwards. Only for an auto-commit session in WAL mode; otherwise nothing
// changes.
class BackgroundCheckpointer {
public:
    explicit BackgroundCheckpointer(Session& writer);
    ~BackgroundCheckpointer();
    BackgroundCheckpointer(const BackgroundCheckpointer&) = delete;
    BackgroundCheckpointer& operator=(const BackgroundCheckpointer&) = delete;

private:
    void run();

    Session& writer_;
    std::optional<std::int64_t> previous_autocheckpoint_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace qelvora
