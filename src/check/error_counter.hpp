#pragma once
// Counter records of the check passes: integer fields starting at 0, each with its metadata (message
// template, colour, and optionally the overall message that replaces the plain template in the
// summary). The concrete records list their fields in declaration order, which is the summary order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/validation_result.hpp"

namespace qelvora {

struct CounterFieldMeta {
    std::string_view name;
    std::string_view description;                         // message template; {count} stands for a number
    std::optional<ValidationErrorColorEnum> error_color;  // none: a total that only serves as a denominator
    std::string_view alias_overall_message_property;      // name of the overall message, or empty
    std::string_view overall_total;                       // the total field of the overall message
};

class ErrorCounterDTO {
  public:
    virtual ~ErrorCounterDTO() = default;

    std::span<const CounterFieldMeta> fields() const { return fields_; }
    std::int64_t count(std::size_t field) const { return counts_.at(field); }
    std::int64_t count(std::string_view name) const { return counts_[index_of(name)]; }
    void increment_property(std::size_t field) { ++counts_.at(field); }
    // Position of the named field; throws std::out_of_range for a name the record lacks.
    std::size_t index_of(std::string_view name) const;

    // The derived text of that name: the field's template with its count, then "，占", the count's
    // share of the total with two decimals and "%" ("-" when the total is 0), then "。". None when
    // no field declares that overall message.
    std::optional<std::string> overall_message(std::string_view alias) const;

  protected:
    explicit ErrorCounterDTO(std::span<const CounterFieldMeta> fields)
        : fields_(fields), counts_(fields.size(), 0) {}

  private:
    std::span<const CounterFieldMeta> fields_;
    std::vector<std::int64_t> counts_;
};

// Adds 1 to the named counter field.
void increment_property(ErrorCounterDTO& record, std::string_view field_name);

// The front-page pass's counters.
struct DiagnosticRecordsErrorCounterDTO : ErrorCounterDTO {
    enum Field : std::size_t {
        name_lost_warning_count,
        cost_lost_warning_count,
        nurse_name_lost_warning_count,
        disease_code_warning_count,
        surgery_code_warning_count,
        secondary_surgery_warning_count,
        surgery_operator_warning_count,
        dep_not_in_set_count,
        not_none_error_count,
        duplicate_a48_b12_a01_c03c_warning_count,
        other_error_counter,
        none_field_error_count,
        disease_code_total_count,
        surgery_code_total_count,
        secondary_surgery_total_count,
        total_diagnostic_record_count,
    };
    static const std::array<CounterFieldMeta, 16> metadata;
    DiagnosticRecordsErrorCounterDTO() : ErrorCounterDTO(metadata) {}
};

// The staff pass's counters.
struct MedicalStaffErrorCounterDTO : ErrorCounterDTO {
    enum Field : std::size_t {
        medical_dep_not_in_diag_dep_warning_count,
        medical_staff_prechecked_relation_failed_count,
        education_not_in_set_count,
        none_field_error_count,
        other_error_counter,
        declare_major_not_in_set_count,
        declare_major_not_match_staff_type,
        dep_not_in_set_count,
        sex_not_in_set_count,
        title_level_not_in_set_count,
        type_not_in_set_count,
        birthday_order_time_error_count,
        order_time_logic_error_counter,
        duplicate_error_count_full,
        duplicate_medical_staff_deadline_count,
        duplicate_medical_staff_license_count,
        duplicate_org_id_dep_name_count,
        medical_staff_total_count,
    };
    static const std::array<CounterFieldMeta, 18> metadata;
    MedicalStaffErrorCounterDTO() : ErrorCounterDTO(metadata) {}
};

}  // namespace qelvora
