#pragma once
// Which number formats show dates, and how a date serial becomes a date-time.
#include <optional>
#include <string_view>

#include "util/datetime.hpp"

namespace qelvora {

// The built-in formats that show a date or a time: 14-22, 45-47 and the CJK ones 27-36 and 50-58.
bool is_builtin_date_format(int num_fmt_id);

// A format code shows a date or a time when its first section has a y, m, d, h or s outside quoted
// text, escaped characters, fill and padding characters and brackets; the elapsed-time brackets
// [h], [m], [s] (any repetition) count as tokens, colour, locale and condition brackets do not.
bool is_date_format_code(std::string_view code);

enum class DateSystem { Excel1900, Excel1904 };

// The date-time of a serial, rounded to the nearest millisecond. In the 1900 system serial 1 is
// 1900-01-01 and serials from 1 to below 60 are shifted by one day, as the system counts a 1900-02-29 that
// never was; a serial below 1 (a time of day) falls on 1899-12-30. Null when the result is outside the years
// 1 to 9999 or the serial is not finite.
std::optional<DateTime> excel_serial_to_datetime(double serial, DateSystem system);

}  // namespace qelvora
