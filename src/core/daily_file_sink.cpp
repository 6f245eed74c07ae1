#include "core/daily_file_sink.hpp"

#include <ctime>
#include <regex>

#include <fmt/format.h>

namespace qelvora::log {
namespace {

std::chrono::year_month_day local_date_of(std::chrono::system_clock::time_point tp) {
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm local{};
    localtime_r(&t, &local);
    return std::chrono::year{local.tm_year + 1900} / std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
           std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

}  // namespace

std::string daily_log_file_name(std::chrono::year_month_day date) {
    return fmt::format("tavmor_qelvora_{:04d}-{:02d}-{:02d}.log", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

DailyFileSink::DailyFileSink(std::filesystem::path folder, std::chrono::year_month_day today)
    : folder_(std::move(folder)), date_(today) {
    open(today);
}

DailyFileSink::~DailyFileSink() {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        file_.flush();
        file_.close();
        delete_old_files(local_today());
    } catch (...) {
        // A log file that cannot be cleaned up must not take the process down at exit.
    }
}

std::filesystem::path DailyFileSink::current_file() const { return folder_ / daily_log_file_name(date_); }

std::chrono::year_month_day DailyFileSink::local_today() { return local_date_of(std::chrono::system_clock::now()); }

void DailyFileSink::open(std::chrono::year_month_day date) {
    date_ = date;
    file_.open(spdlog::filename_t((folder_ / daily_log_file_name(date)).string()), false);
}

void DailyFileSink::delete_old_files(std::chrono::year_month_day today) {
    static const std::regex kPattern(R"(tavmor_qelvora_(\d{4})-(\d{2})-(\d{2})\.log)");
    std::error_code ec;
    const auto limit = std::chrono::sys_days(today) - std::chrono::days(kLogRetentionDays);
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        std::smatch m;
        if (!std::regex_match(name, m, kPattern)) continue;
        const std::chrono::year_month_day d{std::chrono::year{std::stoi(m[1])},
                                            std::chrono::month{static_cast<unsigned>(std::stoi(m[2]))},
                                            std::chrono::day{static_cast<unsigned>(std::stoi(m[3]))}};
        if (d.ok() && std::chrono::sys_days(d) < limit) std::filesystem::remove(entry.path(), ec);
    }
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    const auto date = local_date_of(msg.time);
    if (date != date_) {
        file_.flush();
        file_.close();
        open(date);
        delete_old_files(date);
    }
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted);
    file_.flush();  // the writer thread pays for it, and a crash loses nothing already logged
}

void DailyFileSink::flush_() { file_.flush(); }

}  // namespace qelvora::log
