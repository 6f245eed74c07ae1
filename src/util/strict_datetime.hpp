#pragma once
// The strict date-time rule of the typed records: only full "date time" texts are accepted.
#include <optional>
#include <string_view>

#include "util/datetime.hpp"

namespace qelvora {

// Accepts "YYYY-M[M]-D[D](T| )h[h]:m[m][:s[s][.f{1,6}[f{0,6}]]][Z|(+|-)HH[[:]MM]]" forming a real
// calendar date and time, nothing else. Fraction digits past the sixth are dropped; a zone is checked
// and then dropped, as the stored date-times are naive local times.
std::optional<DateTime> parse_strict_datetime(std::string_view text);

// The same rule; null for empty or unreadable text.
inline std::optional<DateTime> parse_datetime(std::string_view text) { return parse_strict_datetime(text); }

// Reads the stored form "YYYY-MM-DD HH:MM:SS[.ffffff]" (and every other form the rule accepts).
inline std::optional<DateTime> parse_db_datetime(std::string_view text) { return parse_strict_datetime(text); }

struct DateRange {
    std::optional<DateTime> start_time;
    std::optional<DateTime> end_time;
};

// False when either range or any of its four times is absent; ranges touching at one instant overlap.
bool is_2_date_range_overlap(const std::optional<DateRange>& a, const std::optional<DateRange>& b);

}  // namespace qelvora
