#pragma once
// MedicalStaffDTO (医护申报列表): one declared staff member in memory, built from a raw row by the
// check (converted and validated field by field) or from a checked row by the calculation.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "store/field_conversion.hpp"
#include "store/fuzzy_identity_key.hpp"
#include "store/medical_staff_do.hpp"
#include "util/datetime.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

struct MedicalStaffDTO {
    std::optional<std::string> org_id;
    std::optional<std::string> org_name;
    std::optional<std::string> name;
    std::optional<std::int64_t> type;
    std::optional<std::int64_t> sex;
    std::optional<DateTime> birthday;
    std::optional<std::int64_t> education;
    std::optional<std::string> senior_exam_score;
    std::optional<std::string> dep;
    std::optional<std::string> license;
    std::optional<std::string> declare_major;
    std::optional<std::int64_t> title_level;
    std::optional<DateTime> order_time;
    std::optional<DateTime> deadline;
    std::optional<DateTime> diag_start_time;
    std::optional<DateTime> diag_end_time;
    std::optional<std::string> create_by;
    bool multi_org_dep_flag = false;  // not stored: the row's work counts under another row's identity

    FuzzyIdentityKeyDTO fuzzy_identity_key() const { return FuzzyIdentityKeyDTO{org_id, name, dep}; }
    // "uuid_" and the first 20 hexadecimal digits of the MD5 of the identity key's JSON text.
    std::string uuid() const;
    // order_time, or the greatest date-time when absent.
    DateTime period_start_time() const { return order_time.value_or(DateTime::max()); }
    // deadline, or the smallest date-time when absent.
    DateTime period_end_time() const { return deadline.value_or(DateTime::min()); }

    // The field's value for storing (NULL when absent; date-times as DateTime).
    SqlValue column_value(std::string_view field) const;

    bool operator==(const MedicalStaffDTO& other) const = default;
};

// Either the record or the failures of every failing field, in field order.
struct MedicalStaffConversion {
    std::optional<MedicalStaffDTO> record;
    ConversionFailures failures;
};

// Converts a raw staff row: texts stripped, required fields, lengths, integer ranges, strict
// date-times (medical_staff_dto_fields).
MedicalStaffConversion convert_medical_staff(const OdsMedicalStaffDO& row);
// The same for any source of values by field name.
MedicalStaffConversion convert_medical_staff_values(const std::function<SqlValue(std::string_view)>& value_of);

// A checked row as a record; the row passed the check, so a failure here is a programming error
// (std::logic_error naming the fields).
MedicalStaffDTO medical_staff_from_checked(const DwMedicalStaffDO& row);

}  // namespace qelvora
