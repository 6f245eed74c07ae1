#pragma once
// Enumerations that the store's records and dictionaries are keyed by.
#include <compare>
#include <cstdint>
#include <optional>

namespace qelvora {

enum class TitleLevelEnum : std::int64_t { Archiater = 1, Vice = 2 };  // 正高, 副高
enum class DiseaseTypeEnum : std::int64_t { Base = 1, Puzzle = 2 };    // 基本, 疑难
enum class SurgeryTypeEnum : std::int64_t { Base = 1, Puzzle = 2 };
enum class StaffTypeEnum : std::int64_t { Doctor = 1, Nurse = 2 };

// The member with this value, if any.
inline std::optional<TitleLevelEnum> title_level_from_value(std::int64_t value) {
    if (value == 1) return TitleLevelEnum::Archiater;
    if (value == 2) return TitleLevelEnum::Vice;
    return std::nullopt;
}

}  // namespace qelvora
