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

namespace {
// "YYYY-MM-DD HH:MM:SS" and, with micro, ".ffffff", written digit by digit: the check and the inserts
// format millions of date-times, and a general formatter costs several times more.
std::string format_datetime(const DateTime& t, bool micro) {
    const Date d = t.date();
    const int year = d.year();
    if (year < 0 || year > 9999) {
        std::string out = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", year, d.month(), d.day(),
                                      t.hour(), t.minute(), t.second());
        if (micro) out += fmt::format(".{:06d}", t.microsecond());
        return out;
    }
    const auto tod = time_of_day(t.tp);
    char buffer[26];
    auto put = [&buffer](int at, unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            buffer[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, static_cast<unsigned>(year), 4);
    buffer[4] = '-';
    put(5, d.month(), 2);
    buffer[7] = '-';
    put(8, d.day(), 2);
    buffer[10] = ' ';
    put(11, static_cast<unsigned>(tod.hours().count()), 2);
    buffer[13] = ':';
    put(14, static_cast<unsigned>(tod.minutes().count()), 2);
    buffer[16] = ':';
    put(17, static_cast<unsigned>(tod.seconds().count()), 2);
    if (!micro) return std::string(buffer, 19);
    buffer[19] = '.';
    put(20, static_cast<unsigned>(tod.subseconds().count()), 6);
    return std::string(buffer, 26);
}
}  // namespace

std::string DateTime::display() const { return format_datetime(*this, false); }

std::string DateTime::db_text() const { return format_datetime(*this, true); }

std::string DateTime::iso() const {
    std::string out = format_datetime(*this, microsecond() != 0);
    out[10] = 'T';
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
