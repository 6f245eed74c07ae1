#include "io/xlsx_number_format.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace qelvora {

bool is_builtin_date_format(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

namespace {

// [h], [hh], [mm], [ss], ... : elapsed time.
bool is_elapsed_time_bracket(std::string_view inner) {
    if (inner.empty()) return false;
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(inner.front())));
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (const char c : inner) {
        if (std::tolower(static_cast<unsigned char>(c)) != first) return false;
    }
    return true;
}

bool is_date_letter(char c) {
    switch (c) {
        case 'y':
        case 'Y':
        case 'm':
        case 'M':
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool is_date_format_code(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') return false;  // only the first section decides
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // escaped, padding or fill character
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            if (is_elapsed_time_bracket(code.substr(i + 1, close - i - 1))) return true;
            i = close;
        } else if (is_date_letter(c)) {
            return true;
        }
    }
    return false;
}

std::optional<DateTime> excel_serial_to_datetime(double serial, DateSystem system) {
    using namespace std::chrono;
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return std::nullopt;  // far outside 1..9999
    local_days epoch = system == DateSystem::Excel1904 ? local_days(year(1904) / January / 1)
                                                       : local_days(year(1899) / December / 30);
    if (system == DateSystem::Excel1900 && serial >= 1 && serial < 60) epoch += days(1);
    // Nearest millisecond, ties to even: the serials that writers store carry about 16 digits, so a
    // finer rounding turns 08:00 into 08:00:00.000001; the spreadsheet itself keeps milliseconds.
    constexpr double kMillisPerDay = 86400.0 * 1e3;
    double whole = std::floor(serial);
    auto millis = static_cast<std::int64_t>(std::nearbyint((serial - whole) * kMillisPerDay));
    if (millis >= static_cast<std::int64_t>(kMillisPerDay)) {
        whole += 1;
        millis -= static_cast<std::int64_t>(kMillisPerDay);
    }
    const local_days day = epoch + days(static_cast<std::int64_t>(whole));
    const int y = static_cast<int>(year_month_day(day).year());
    if (y < 1 || y > 9999) return std::nullopt;
    return DateTime{local_time<microseconds>(day) + milliseconds(millis)};
}

}  // namespace qelvora
