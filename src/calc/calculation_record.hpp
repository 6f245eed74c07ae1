#pragma once
// The checked front-page record as the calculation holds it: only the columns a checked row loads
// (the eager ones of the field table), texts as pool ids, numbers and date-times unboxed, the numbered
// columns of each repeated group as (index, text) pairs. About 350 bytes a record instead of a few KB.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "calc/string_pool.hpp"
#include "store/diagnostic_record_fields.hpp"
#include "util/datetime.hpp"

namespace qelvora {

enum class CalcColumnKind : std::uint8_t { None, Text, Integer, Real, DateTime, Numbered };

constexpr CalcColumnKind calc_column_kind(const DiagnosticRecordField& field) {
    if (field.loading != Loading::Eager) return CalcColumnKind::None;
    switch (field.checked_type) {
        case CheckedColumnType::Text:
        case CheckedColumnType::LongText: return CalcColumnKind::Text;
        case CheckedColumnType::Integer: return CalcColumnKind::Integer;
        case CheckedColumnType::Real: return CalcColumnKind::Real;
        case CheckedColumnType::DateTime: return CalcColumnKind::DateTime;
        case CheckedColumnType::Json: return CalcColumnKind::Numbered;
    }
    return CalcColumnKind::None;
}

namespace detail {
struct CalcLayout {
    std::array<std::int16_t, diagnostic_record_field_count> slot{};
    std::array<std::size_t, 6> count{};
};
inline constexpr CalcLayout calc_layout = [] {
    CalcLayout layout;
    for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
        const auto kind = calc_column_kind(diagnostic_record_fields[i]);
        layout.slot[i] = kind == CalcColumnKind::None
                             ? std::int16_t{-1}
                             : static_cast<std::int16_t>(layout.count[static_cast<std::size_t>(kind)]++);
    }
    return layout;
}();
constexpr std::size_t calc_count(CalcColumnKind kind) { return calc_layout.count[static_cast<std::size_t>(kind)]; }

// A field of the given kind, checked when compiled: an unknown code, a column a checked row does not
// load, or a field of another kind does not compile.
template <CalcColumnKind Kind>
struct CalcField {
    std::uint16_t slot;
    std::uint16_t field_index;
    consteval explicit CalcField(std::string_view code) : slot(0), field_index(0) {
        const std::size_t index = diagnostic_field_index(code);
        if (calc_column_kind(diagnostic_record_fields[index]) != Kind) throw "field of another kind";
        field_index = static_cast<std::uint16_t>(index);
        slot = static_cast<std::uint16_t>(calc_layout.slot[index]);
    }
};
}  // namespace detail

using TextField = detail::CalcField<CalcColumnKind::Text>;
using IntegerField = detail::CalcField<CalcColumnKind::Integer>;
using RealField = detail::CalcField<CalcColumnKind::Real>;
using DateTimeField = detail::CalcField<CalcColumnKind::DateTime>;
using NumberedField = detail::CalcField<CalcColumnKind::Numbered>;

// One value of a repeated group's numbered-column map: the index its key names (C39x02 → 2) and the
// value's text. A key without an index is not kept.
struct NumberedValue {
    std::uint16_t index;
    TextId value;
};

struct CalcRecord {
    static constexpr std::int64_t kNoInteger = std::numeric_limits<std::int64_t>::min();

    std::int64_t id = 0;
    std::array<TextId, detail::calc_count(CalcColumnKind::Text)> texts{};
    std::array<std::int64_t, detail::calc_count(CalcColumnKind::Integer)> integers{};
    std::array<double, detail::calc_count(CalcColumnKind::Real)> reals{};
    std::array<std::int64_t, detail::calc_count(CalcColumnKind::DateTime)> datetimes{};  // µs, local
    // numbered_[numbered_begin[k] .. numbered_begin[k + 1]) belong to numbered field slot k.
    std::array<std::uint16_t, detail::calc_count(CalcColumnKind::Numbered) + 1> numbered_begin{};
    std::vector<NumberedValue> numbered;

    TextId text(TextField f) const { return texts[f.slot]; }
    std::optional<std::int64_t> integer(IntegerField f) const {
        const auto v = integers[f.slot];
        return v == kNoInteger ? std::nullopt : std::optional<std::int64_t>(v);
    }
    std::optional<double> real(RealField f) const {
        const double v = reals[f.slot];
        return std::isnan(v) ? std::nullopt : std::optional<double>(v);
    }
    std::optional<DateTime> datetime(DateTimeField f) const {
        const auto v = datetimes[f.slot];
        if (v == kNoInteger) return std::nullopt;
        return DateTime{std::chrono::local_time<std::chrono::microseconds>(std::chrono::microseconds(v))};
    }
    std::span<const NumberedValue> numbered_values(NumberedField f) const {
        return {numbered.data() + numbered_begin[f.slot], numbered.data() + numbered_begin[f.slot + 1u]};
    }
};

// The columns a calculator reads, by name.
namespace cf {
inline constexpr TextField A01{"A01"};
inline constexpr TextField A02{"A02"};
inline constexpr DateTimeField B15{"B15"};
inline constexpr IntegerField A14{"A14"};
inline constexpr IntegerField B20{"B20"};
inline constexpr TextField C03C{"C03C"};
inline constexpr TextField C04N{"C04N"};
inline constexpr TextField C06x01C{"C06x01C"};
inline constexpr NumberedField C06x02C_40C{"C06x02C_40C"};
inline constexpr TextField C08x01C{"C08x01C"};
inline constexpr NumberedField C08x02C_40C{"C08x02C_40C"};
inline constexpr TextField B23{"B23"};
inline constexpr TextField B24{"B24"};
inline constexpr TextField B25{"B25"};
inline constexpr TextField B26{"B26"};
inline constexpr TextField B32{"B32"};
inline constexpr TextField C14x01C{"C14x01C"};
inline constexpr TextField C15x01N{"C15x01N"};
inline constexpr TextField C18x01{"C18x01"};
inline constexpr TextField C19x01{"C19x01"};
inline constexpr TextField C35x01C{"C35x01C"};
inline constexpr NumberedField C35x02C_40C{"C35x02C_40C"};
inline constexpr TextField C36x01N{"C36x01N"};
inline constexpr NumberedField C36x02N_40N{"C36x02N_40N"};
inline constexpr TextField C39x01{"C39x01"};
inline constexpr NumberedField C39x02_40{"C39x02_40"};
inline constexpr TextField C40x01{"C40x01"};
inline constexpr NumberedField C40x02_40{"C40x02_40"};
inline constexpr RealField D01{"D01"};
inline constexpr TextField B38{"B38"};
inline constexpr TextField B11C{"B11C"};
inline constexpr TextField B16C{"B16C"};
inline constexpr TextField C01C{"C01C"};
inline constexpr TextField C02N{"C02N"};
inline constexpr TextField C09C{"C09C"};
inline constexpr TextField C10N{"C10N"};
inline constexpr TextField C12C{"C12C"};
inline constexpr TextField C13N{"C13N"};
inline constexpr TextField B30C{"B30C"};
inline constexpr IntegerField C47{"C47"};
inline constexpr TextField C48x01C{"C48x01C"};
inline constexpr NumberedField C48x02C_05C{"C48x02C_05C"};
inline constexpr DateTimeField C49x01{"C49x01"};
inline constexpr NumberedField C49x02_05{"C49x02_05"};
inline constexpr DateTimeField C50x01{"C50x01"};
inline constexpr NumberedField C50x02_05{"C50x02_05"};
inline constexpr TextField B34C{"B34C"};
inline constexpr RealField D20{"D20"};
inline constexpr RealField D20x01{"D20x01"};
inline constexpr RealField D20x02{"D20x02"};
inline constexpr RealField D26{"D26"};
inline constexpr RealField D33{"D33"};
}  // namespace cf

// The pattern of a numbered-column key: prefix, a group of digits, suffix (C35x(\d+)C), found anywhere
// in the key and without regard to ASCII letter case. The index is the digit group's integer value.
struct NumberedKeyPattern {
    std::string_view prefix;
    std::string_view suffix;
    std::optional<int> index_of(std::string_view key) const;
};
// The pattern of the repeated group whose combined column this is (C39x02_40 → C39x(\d+)).
NumberedKeyPattern numbered_key_pattern(NumberedField field);

}  // namespace qelvora
