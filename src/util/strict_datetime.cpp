#include "util/strict_datetime.hpp"

namespace qelvora {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool done() const { return pos_ == text_.size(); }
    char peek() const { return done() ? '\0' : text_[pos_]; }
    bool eat(char c) {
        if (done() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // Reads between min and max digits; returns the count read (0 when fewer than min).
    int digits(int min, int max, unsigned& value) {
        value = 0;
        int n = 0;
        while (n < max && !done() && peek() >= '0' && peek() <= '9') {
            value = value * 10 + static_cast<unsigned>(peek() - '0');
            ++pos_;
            ++n;
        }
        return n >= min ? n : 0;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool parse_zone(Cursor& c) {
    if (c.eat('Z')) return true;
    if (!c.eat('+') && !c.eat('-')) return false;
    unsigned hh = 0;
    if (c.digits(2, 2, hh) == 0 || hh > 23) return false;
    if (c.done()) return true;
    c.eat(':');
    unsigned mm = 0;
    return c.digits(2, 2, mm) != 0 && mm <= 59;
}

}  // namespace

std::optional<DateTime> parse_strict_datetime(std::string_view text) {
    Cursor c(text);
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    if (c.digits(4, 4, year) == 0 || !c.eat('-')) return std::nullopt;
    if (c.digits(1, 2, month) == 0 || !c.eat('-')) return std::nullopt;
    if (c.digits(1, 2, day) == 0) return std::nullopt;
    if (!c.eat('T') && !c.eat(' ')) return std::nullopt;
    if (c.digits(1, 2, hour) == 0 || !c.eat(':')) return std::nullopt;
    if (c.digits(1, 2, minute) == 0) return std::nullopt;
    if (c.eat(':')) {
        if (c.digits(1, 2, second) == 0) return std::nullopt;
        if (c.eat('.')) {
            unsigned fraction = 0;
            const int n = c.digits(1, 6, fraction);
            if (n == 0) return std::nullopt;
            micro = fraction;
            for (int k = n; k < 6; ++k) micro *= 10;
            unsigned ignored = 0;
            if (n == 6) c.digits(0, 6, ignored);
        }
    }
    if (!c.done() && !parse_zone(c)) return std::nullopt;
    if (!c.done()) return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return DateTime::from_parts(static_cast<int>(year), month, day, hour, minute, second, micro);
}

bool is_2_date_range_overlap(const std::optional<DateRange>& a, const std::optional<DateRange>& b) {
    if (!a || !b || !a->start_time || !a->end_time || !b->start_time || !b->end_time) return false;
    return *a->start_time <= *b->end_time && *a->end_time >= *b->start_time;
}

}  // namespace qelvora
