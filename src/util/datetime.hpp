#pragma once
// Naive local date-times with microseconds, as the records and the database hold them.
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace qelvora {

struct Date {
    std::chrono::year_month_day ymd{};

    static Date from_ymd(int year, unsigned month, unsigned day);
    int year() const { return static_cast<int>(ymd.year()); }
    unsigned month() const { return static_cast<unsigned>(ymd.month()); }
    unsigned day() const { return static_cast<unsigned>(ymd.day()); }
    std::string iso() const;  // YYYY-MM-DD
    auto operator<=>(const Date& other) const {
        return std::chrono::sys_days(ymd) <=> std::chrono::sys_days(other.ymd);
    }
    bool operator==(const Date& other) const = default;
};

struct DateTime {
    // Microseconds on the local time line, no zone attached.
    std::chrono::local_time<std::chrono::microseconds> tp{};

    // Fields are not checked here; parsers check them first.
    static DateTime from_parts(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                               unsigned second = 0, unsigned microsecond = 0);
    static DateTime min();  // 0001-01-01 00:00:00
    static DateTime max();  // 9999-12-31 23:59:59.999999
    static DateTime now();  // local time of this machine

    Date date() const;
    int year() const;
    unsigned hour() const;
    unsigned minute() const;
    unsigned second() const;
    unsigned microsecond() const;

    // "YYYY-MM-DD HH:MM:SS.ffffff": the stored form, which sorts chronologically.
    std::string db_text() const;
    // "YYYY-MM-DD HH:MM:SS": the form of messages and reports.
    std::string display() const;
    // "YYYY-MM-DDTHH:MM:SS" with ".ffffff" only when the microseconds are not zero.
    std::string iso() const;

    auto operator<=>(const DateTime& other) const = default;
};

// Whole days from a to b (b - a), floored like the days of a Python timedelta, so a span of
// 23 hours is 0 days and one of -1 hour is -1 day.
std::int64_t days_between(const DateTime& a, const DateTime& b);

// Local time now as 14 digits, YYYYMMDDHHMMSS, for generated file names.
std::string get_current_timestamp_str();

}  // namespace qelvora
