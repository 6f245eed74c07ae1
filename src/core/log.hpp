#pragma once
// The one process-wide logger: console (stderr) at L, a daily file at DEBUG through an asynchronous
// queue, and sinks that the window attaches for its log pane.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

namespace qelvora::log {

struct LogOptions {
    std::filesystem::path folder;  // created (one level) when missing
    bool debug = true;             // console and attached sinks at DEBUG, else INFO
    bool console = true;
};

// Replaces the logger by the full set of outputs. Throws when the folder cannot be created.
void init_logging(const LogOptions& options);
// Waits until every record logged so far has reached every output (at most a few seconds).
void flush_and_wait();
// Drains the queue, closes the file (deleting files past retention) and returns to the bootstrap logger.
void shutdown_logging();

// The logger; before init_logging a synchronous stderr logger with the same layout.
spdlog::logger& logger();

// Level L of the console and window outputs.
spdlog::level::level_enum output_level();

// Adds an output (the window's log pane) at level L; records written before do not reach it.
void attach_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void detach_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Formats records in the program's layout; every output uses it.
std::unique_ptr<spdlog::formatter> make_formatter();

// Messages of libraries and hooks, attributed to the component that emitted them.
void forward_library_message(spdlog::level::level_enum level, std::string_view component, std::string_view message);

// The failure's description for the lines after a record: type and text of it and of nested failures.
std::string exception_trace(const std::exception_ptr& failure);

// Name of the failure's type without namespaces (DoctorException, runtime_error).
std::string exception_type_name(const std::exception& failure);

// Text that every record this thread logs starts with ("[H1] ...") while the object lives, so that the
// records of hospitals calculated at the same time can be told apart. The records are formatted on the
// logger's own thread, so the text goes into the message when it is logged. Nests: the previous text
// comes back at the end.
class ThreadLogContext {
public:
    explicit ThreadLogContext(std::string text);
    ~ThreadLogContext();
    ThreadLogContext(const ThreadLogContext&) = delete;
    ThreadLogContext& operator=(const ThreadLogContext&) = delete;

private:
    std::string previous_;
};

// This thread's context text; empty outside a ThreadLogContext.
const std::string& thread_log_context();

// What the QLOG_ macros call: the logger's own call, with the thread's context put before the message.
template <class... Args>
void write(spdlog::source_loc place, spdlog::level::level_enum level, fmt::format_string<Args...> format,
           Args&&... args) {
    spdlog::logger& out = logger();
    const std::string& context = thread_log_context();
    if (context.empty()) {
        out.log(place, level, format, std::forward<Args>(args)...);
    } else if (out.should_log(level)) {
        out.log(place, level, "[{}] {}", context, fmt::format(format, std::forward<Args>(args)...));
    }
}

// A single value is logged as it stands, never read as a format.
template <class T>
void write(spdlog::source_loc place, spdlog::level::level_enum level, const T& message) {
    write(place, level, "{}", message);
}

}  // namespace qelvora::log

#define QLOG_AT(level, ...) \
    (::qelvora::log::write(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__FUNCTION__)}, level, __VA_ARGS__))
#define QLOG_DEBUG(...) QLOG_AT(spdlog::level::debug, __VA_ARGS__)
#define QLOG_INFO(...) QLOG_AT(spdlog::level::info, __VA_ARGS__)
#define QLOG_WARNING(...) QLOG_AT(spdlog::level::warn, __VA_ARGS__)
#define QLOG_ERROR(...) QLOG_AT(spdlog::level::err, __VA_ARGS__)
#define QLOG_CRITICAL(...) QLOG_AT(spdlog::level::critical, __VA_ARGS__)
