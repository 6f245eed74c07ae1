#pragma once
// The rule functions every sheet shares: candidate tests, dictionary tests, averages, value tests.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calc/calculation_record.hpp"
#include "calc/record_set.hpp"
#include "store/medical_staff_dto.hpp"
#include "store/preload_service.hpp"
#include "store/staff_identity.hpp"

namespace qelvora {

// The candidate and identity candidate tests run inside CalculationStaff::attribute (calculation_staff.hpp),
// on the ids of the identity's texts.

// All false for an empty code.
bool is_disease_and_major_in_full_disease_dict(std::string_view code, const std::string& major_code);
bool is_disease_in_2_0_disease_dict(std::string_view code);
bool is_disease_code_in_major_professional_disease_dict(std::string_view code, const std::string& major_code,
                                                        const MajorCodeSetDict& dict);
bool is_surgery_code_in_major_professional_surgery_dict(std::string_view code, const std::string& major_code,
                                                        const MajorCodeSetDict& dict);

// Reads one number of a record.
using RecordNumberReader = std::function<std::optional<double>(const CalcRecord&)>;
inline RecordNumberReader read_field(IntegerField f) {
    return [f](const CalcRecord& r) -> std::optional<double> {
        const auto v = r.integer(f);
        return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
    };
}
inline RecordNumberReader read_field(RealField f) {
    return [f](const CalcRecord& r) { return r.real(f); };
}

// The mean of the field over the records, absent and zero values left out; in log mode the geometric
// mean, values not above 0 left out too. 0 without any value.
double avg_of_a_field_in_diagnostic_record(const RecordSet& records, const RecordNumberReader& field,
                                           bool log_mode = false);
// The same as a text with two decimals ("0.00" without any value).
std::string avg_str_of_a_field_in_diagnostic_record(const RecordSet& records, const RecordNumberReader& field,
                                                    bool log_mode = false);

// Whether a numbered-column map holds at least one value that is not empty.
bool is_json_value_exist(std::span<const NumberedValue> values, const StringPool& pool);

}  // namespace qelvora
