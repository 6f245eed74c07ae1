#pragma once
// Scratch files and the independent peers (openpyxl, 7-Zip) that read what the writers produce.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/log.hpp"

namespace qelvora::test {

// A new empty folder below the test scratch folder.
inline std::filesystem::path writer_scratch_dir(const std::string& name) {
    const char* tmp = std::getenv("QELVORA_TEST_TMP");
    const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("io_write_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'') {
            out += "'\\''";
        } else {
            out += ch;
        }
    }
    return out + "'";
}

struct CommandResult {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs a Python check script with Debian's Python (the one with openpyxl); the script asserts and
// exits non-zero with its reason on failure.
inline CommandResult run_python(const std::filesystem::path& dir, const std::string& script,
                                const std::vector<std::string>& args) {
    const auto path = dir / "check.py";
    write_bytes(path, script);
    std::string command = "/usr/bin/python3 " + shell_quote(path.string());
    for (const auto& arg : args) command += " " + shell_quote(arg);
    return run_command(command);
}

// Collects the text of every log record while it lives (with the full logger set up in a scratch
// folder, since outputs attach only to it).
class LogPayloads {
  public:
    LogPayloads() {
        log::init_logging(log::LogOptions{writer_scratch_dir("logs") / "logs", true, false});
        log::attach_sink(sink_);
    }
    ~LogPayloads() {
        log::detach_sink(sink_);
        log::shutdown_logging();
    }
    std::vector<std::string> messages() {
        log::flush_and_wait();
        std::lock_guard lock(sink_->mutex_);
        return sink_->messages;
    }

  private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        using spdlog::sinks::base_sink<std::mutex>::mutex_;
        std::vector<std::string> messages;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            messages.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace qelvora::test
