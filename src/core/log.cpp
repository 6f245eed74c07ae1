#include "core/log.hpp"

#include <cxxabi.h>

#include <condition_variable>
#include <mutex>
#include <typeinfo>
#include <utility>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "core/daily_file_sink.hpp"

namespace qelvora::log {
namespace {

constexpr std::size_t kQueueSize = 8192;

// Level name padded to 8 characters: "INFO    ".
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        static constexpr std::string_view kNames[] = {"TRACE   ", "DEBUG   ", "INFO    ", "WARNING ",
                                                      "ERROR   ", "CRITICAL", "OFF     "};
        const auto name = kNames[static_cast<int>(msg.level)];
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// "component:function:line", the component being the source path below src/ (or tests/) without extension,
// dotted ("core.settings"), or a library's own name.
class PlaceFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view file = msg.source.filename ? msg.source.filename : "";
        std::string component;
        auto root = file.rfind("/src/");
        std::size_t skip = 5;
        if (root == std::string_view::npos) {
            root = file.rfind("/tests/");
            skip = 7;
        }
        if (root != std::string_view::npos) {
            file.remove_prefix(root + skip);
            if (const auto dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
            component.assign(file);
            for (char& c : component)
                if (c == '/') c = '.';
        } else {
            component.assign(file);
        }
        fmt::format_to(std::back_inserter(dest), "{}:{}:{}", component,
                       msg.source.funcname ? msg.source.funcname : "", msg.source.line);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<PlaceFlag>(); }
};

// The last output of the async logger: a flush reaching it means the queue before it has drained.
class BarrierSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg&) override {}
    void flush() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++flushes_;
        cv_.notify_all();
    }
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
    std::uint64_t flushes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return flushes_;
    }
    void wait_beyond(std::uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return flushes_ > count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t flushes_ = 0;
};

struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> current;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> attached;
    std::shared_ptr<BarrierSink> barrier;
    spdlog::level::level_enum level = spdlog::level::debug;
};

State& state() {
    static State s;
    return s;
}

std::shared_ptr<spdlog::logger> make_bootstrap_logger() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_formatter(make_formatter());
    auto logger = std::make_shared<spdlog::logger>("qelvora", sink);
    logger->set_level(spdlog::level::debug);
    return logger;
}

}  // namespace

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelFlag>('*').add_flag<PlaceFlag>('&').set_pattern(
        "%Y-%m-%d %H:%M:%S.%e | %* | %& - %v");
    return formatter;
}

void init_logging(const LogOptions& options) {
    std::filesystem::create_directory(options.folder);  // one level: its parent must exist
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.level = options.debug ? spdlog::level::debug : spdlog::level::info;

    std::vector<spdlog::sink_ptr> sinks;
    if (options.console) {
        auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        console->set_level(s.level);
        sinks.push_back(console);
    }
    auto file = std::make_shared<DailyFileSink>(options.folder);
    file->set_level(spdlog::level::debug);
    sinks.push_back(file);
    s.attached = std::make_shared<spdlog::sinks::dist_sink_mt>();
    sinks.push_back(s.attached);
    s.barrier = std::make_shared<BarrierSink>();
    sinks.push_back(s.barrier);

    s.pool = std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1);
    auto logger = std::make_shared<spdlog::async_logger>("qelvora", sinks.begin(), sinks.end(), s.pool,
                                                         spdlog::async_overflow_policy::block);
    logger->set_formatter(make_formatter());
    logger->set_level(spdlog::level::debug);
    // No flush_on: the file output flushes each record itself, so a flush reaching the barrier is always
    // an explicit one.
    if (s.current) s.current->flush();
    s.current = logger;
}

void flush_and_wait() {
    std::shared_ptr<spdlog::logger> current;
    std::shared_ptr<BarrierSink> barrier;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        current = state().current;
        barrier = state().barrier;
    }
    if (!current) return;
    if (!barrier) {
        current->flush();
        return;
    }
    const auto before = barrier->flushes();
    current->flush();
    barrier->wait_beyond(before);
}

void shutdown_logging() {
    State& s = state();
    std::shared_ptr<spdlog::logger> old;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::move(s.current);
        pool = std::move(s.pool);
        s.attached.reset();
        s.barrier.reset();
        s.current = make_bootstrap_logger();
    }
    if (old) old->flush();
    old.reset();
    pool.reset();  // joins the writer after it has drained the queue
}

spdlog::logger& logger() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.current) s.current = make_bootstrap_logger();
    return *s.current;
}

spdlog::level::level_enum output_level() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().level;
}

void attach_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    sink->set_level(s.level);
    sink->set_formatter(make_formatter());
    if (s.attached) s.attached->add_sink(sink);
}

void detach_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.attached) s.attached->remove_sink(sink);
}

void forward_library_message(spdlog::level::level_enum level, std::string_view component, std::string_view message) {
    // The component text must outlive the queued record, so it is copied into the message's place.
    static std::mutex names_mutex;
    static std::vector<std::unique_ptr<std::string>> names;
    const char* name = nullptr;
    {
        std::lock_guard<std::mutex> lock(names_mutex);
        for (const auto& n : names)
            if (*n == component) name = n->c_str();
        if (!name) {
            names.push_back(std::make_unique<std::string>(component));
            name = names.back()->c_str();
        }
    }
    write(spdlog::source_loc{name, 0, ""}, level, "{}", message);
}

namespace {
thread_local std::string current_context;
}  // namespace

ThreadLogContext::ThreadLogContext(std::string text) : previous_(std::exchange(current_context, std::move(text))) {}

ThreadLogContext::~ThreadLogContext() { current_context = std::move(previous_); }

const std::string& thread_log_context() { return current_context; }

std::string exception_type_name(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

std::string exception_trace(const std::exception_ptr& failure) {
    std::string out;
    std::exception_ptr current = failure;
    while (current) {
        std::exception_ptr next;
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            if (!out.empty()) out += "\nThe above exception was the direct cause of:\n";
            out += exception_type_name(e) + ": " + e.what();
            if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) next = nested->nested_ptr();
        } catch (...) {
            if (!out.empty()) out += "\n";
            out += "unknown failure";
        }
        current = next;
    }
    return out;
}

}  // namespace qelvora::log
