#include "app/stage_log.hpp"

#include "core/log.hpp"
#include "core/memory.hpp"
#include "core/timing.hpp"

namespace qelvora {

StageLog::StageLog(std::string name) : name_(std::move(name)), start_(std::chrono::steady_clock::now()) {}

StageLog::~StageLog() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    QLOG_INFO("stage {}: {} s, peak memory {:.1f} MB, memory now {}", name_, format_seconds(elapsed.count()),
              static_cast<double>(get_app_peak_memory_bytes()) / (1024.0 * 1024.0),
              get_app_current_memory_str_in_mb());
}

}  // namespace qelvora
