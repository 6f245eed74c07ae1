#include "calc/calculation_core_common_rules_service.hpp"

#include <cmath>

#include <fmt/format.h>

namespace qelvora {

namespace {
bool in_major_dict(std::string_view code, const std::string& major_code, const MajorCodeSetDict& dict) {
    if (code.empty()) return false;
    return PreloadService::contains(dict, major_code, std::string(code));
}
}  // namespace

bool is_disease_and_major_in_full_disease_dict(std::string_view code, const std::string& major_code) {
    return in_major_dict(code, major_code, get_preload_service_instance().global_major_full_disease_dict);
}

bool is_disease_in_2_0_disease_dict(std::string_view code) {
    if (code.empty()) return false;
    return get_preload_service_instance().global_2_0_disease_code_name_dict.contains(std::string(code));
}

bool is_disease_code_in_major_professional_disease_dict(std::string_view code, const std::string& major_code,
                                                        const MajorCodeSetDict& dict) {
    return in_major_dict(code, major_code, dict);
}

bool is_surgery_code_in_major_professional_surgery_dict(std::string_view code, const std::string& major_code,
                                                        const MajorCodeSetDict& dict) {
    return in_major_dict(code, major_code, dict);
}

double avg_of_a_field_in_diagnostic_record(const RecordSet& records, const RecordNumberReader& field, bool log_mode) {
    double sum = 0;
    std::size_t n = 0;
    for (const CalcRecord* record : records) {
        const auto value = field(*record);
        if (!value || *value == 0) continue;
        if (log_mode) {
            if (*value <= 0) continue;
            sum += std::log(*value);
        } else {
            sum += *value;
        }
        ++n;
    }
    if (n == 0) return 0;
    const double mean = sum / static_cast<double>(n);
    return log_mode ? std::exp(mean) : mean;
}

std::string avg_str_of_a_field_in_diagnostic_record(const RecordSet& records, const RecordNumberReader& field,
                                                    bool log_mode) {
    return fmt::format("{:.2f}", avg_of_a_field_in_diagnostic_record(records, field, log_mode));
}

bool is_json_value_exist(std::span<const NumberedValue> values, const StringPool& pool) {
    for (const NumberedValue& value : values) {
        if (!pool.is_empty(value.value)) return true;
    }
    return false;
}

}  // namespace qelvora
