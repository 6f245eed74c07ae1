#include "desktop/log_pane_sink.hpp"

namespace qelvora::desktop {

void LogPaneSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string record(formatted.data(), formatted.size());
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) record.pop_back();
    emit_record_(record);
}

}  // namespace qelvora::desktop
