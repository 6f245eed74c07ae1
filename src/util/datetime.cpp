#include "util/datetime.hpp"

#include <ctime>

#include <fmt/format.h>

namespace qelvora {

using namespace std::chrono;

Date Date::from_ymd(int year, unsigned month, unsigned day) {
    return Date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
}

std::string Date::iso() const { return fmt::format("{:04d}-{:02d}-{:02d}", year(), month(), day()); }

DateTime DateTime::from_parts(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                              unsigned second, unsigned microsecond) {
    const local_days d{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return DateTime{d + hours{hour} + minutes{minute} + seconds{second} + microseconds{microsecond}};
}

DateTime DateTime::min() { return from_parts(1, 1, 1); }
DateTime DateTime::max() { return from_parts(9999, 12, 31, 23, 59, 59, 999999); }

DateTime DateTime::now() {
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto us = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    return from_parts(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                      static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                      static_cast<unsigned>(us < 0 ? 0 : us));
}

Date DateTime::date() const { return Date{year_month_day{floor<days>(tp)}}; }
int DateTime::year() const { return date().year(); }

namespace {
hh_mm_ss<microseconds> time_of_day(const local_time<microseconds>& tp) {
    return hh_mm_ss<microseconds>{tp - floor<days>(tp)};
}
}  // namespace

unsigned DateTime::hour() const { return static_cast<unsigned>(time_of_day(tp).hours().count()); }
unsigned DateTime::minute() const { return static_cast<unsigned>(time_of_day(tp).minutes().count()); }
unsigned DateTime::second() const { return static_cast<unsigned>(time_of_day(tp).seconds().count()); }
unsigned DateTime::microsecond() const { return static_cast<unsigned>(time_of_day(tp).subseconds().count()); }

std::string DateTime::display() const {
    const Date d = date();
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", d.year(), d.month(), d.day(), hour(), minute(),
                       second());
}

std::string DateTime::db_text() const { return fmt::format("{}.{:06d}", display(), microsecond()); }

std::string DateTime::iso() const {
    std::string out = display();
    out[10] = 'T';
    if (microsecond() != 0) out += fmt::format(".{:06d}", microsecond());
    return out;
}

std::int64_t days_between(const DateTime& a, const DateTime& b) {
    return floor<days>(b.tp - a.tp).count();
}

std::string get_current_timestamp_str() {
    const DateTime now = DateTime::now();
    const Date d = now.date();
    return fmt::format("{:04d}{:02d}{:02d}{:02d}{:02d}{:02d}", d.year(), d.month(), d.day(), now.hour(), now.minute(),
                       now.second());
}

}  // namespace qelvora
