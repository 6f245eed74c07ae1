#include "core/timing.hpp"

#include <fmt/format.h>

#include "core/log.hpp"

namespace qelvora {

PrintFunc info_print_func() {
    return [](const std::string& text) { QLOG_INFO("{}", text); };
}

std::string format_seconds(double seconds) { return fmt::format("{:.4f}", seconds); }

TimerContext::TimerContext(std::string info, PrintFunc print)
    : info_(std::move(info)), print_(std::move(print)), start_(std::chrono::steady_clock::now()) {
    print_("Start action - " + info_ + " .. ");
}

TimerContext::~TimerContext() {
    try {
        finish();
    } catch (...) {
        // A failing log output must not turn a scope's exit into a termination.
    }
}

void TimerContext::finish() {
    if (finished_) return;
    finished_ = true;
    end_ = std::chrono::steady_clock::now();
    print_("Finished action - " + info_ + " in " + format_seconds(run_time()) + " secs");
}

double TimerContext::run_time() const {
    const auto end = finished_ ? end_ : std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start_).count();
}

}  // namespace qelvora
