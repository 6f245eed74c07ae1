#pragma once
// The daily log file "tavmor_qelvora_YYYY-MM-DD.log": appended to, switched when a record of a new
// local date arrives, and files of that pattern older than the retention are deleted at each switch
// and when the sink closes.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

namespace qelvora::log {

inline constexpr int kLogRetentionDays = 10;

std::string daily_log_file_name(std::chrono::year_month_day date);

class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens the file of `today` (the local date of this machine unless given).
    explicit DailyFileSink(std::filesystem::path folder, std::chrono::year_month_day today = local_today());
    ~DailyFileSink() override;

    std::filesystem::path current_file() const;
    static std::chrono::year_month_day local_today();
    // Deletes pattern files dated more than kLogRetentionDays before `today`.
    void delete_old_files(std::chrono::year_month_day today);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open(std::chrono::year_month_day date);

    std::filesystem::path folder_;
    std::chrono::year_month_day date_;
    spdlog::details::file_helper file_;
};

}  // namespace qelvora::log
