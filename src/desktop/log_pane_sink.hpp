#pragma once
// The window's log output: each formatted record is handed to a callback on the logging thread; the
// window's callback emits a Qt signal, which is queued to the GUI thread when it comes from elsewhere.
#include <functional>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace qelvora::desktop {

class LogPaneSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Receives one record without its line break.
    explicit LogPaneSink(std::function<void(const std::string&)> emit_record) : emit_record_(std::move(emit_record)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    std::function<void(const std::string&)> emit_record_;
};

}  // namespace qelvora::desktop
