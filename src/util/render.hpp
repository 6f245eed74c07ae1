#pragma once
// The fixed renderings of values inside messages and report cells.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/datetime.hpp"

namespace qelvora {

// A list as Python prints one: ['a', 'b'] (each text in Python's quoting).
std::string render_list(const std::vector<std::string>& values);
// A value group: ('a', '2021-03-04 08:00:00', ''); absent values are empty texts.
std::string render_value_group(const std::vector<std::string>& values);
// A set: {'a', 'b'}; the empty set is {}.
std::string render_set(const std::vector<std::string>& values);

// A value inside a message: date-times as YYYY-MM-DD HH:MM:SS, absent as empty text.
inline std::string render_value(const std::optional<std::string>& v) { return v.value_or(std::string()); }
inline std::string render_value(const std::optional<DateTime>& v) { return v ? v->display() : std::string(); }

// "33.33%" for 1 of 3; "-" when the denominator is 0.
std::string print_fraction_in_str_percentage(double numerator, double denominator);
// "50.00%" for 0.5.
std::string print_num_in_str_percentage(double fraction);

// Fills every "{count}" placeholder with 1.
std::string string_format_add_placeholder_one(std::string_view message);
// Fills every "{count}" placeholder with the number.
std::string string_format_count(std::string_view message, long long count);

}  // namespace qelvora
