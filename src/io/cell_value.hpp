#pragma once
// One value of a spreadsheet cell or CSV field, as the writers take it.
#include <cstdint>
#include <string>
#include <variant>

#include "util/datetime.hpp"

namespace qelvora {

// std::monostate is the absent value (an empty cell, an empty CSV field).
using CellValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, DateTime>;

inline bool is_absent(const CellValue& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace qelvora
