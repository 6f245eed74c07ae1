/*
 * Turns staff records into entries that say whether a person is in a calculation result, then
 * filters and counts those entries. An entry is made by from_staff, which cleans the texts and
 * sets the result flag; the lists and counts are worked out from the stored entries on every call,
 * so they follow later changes. Lists look at the result flag alone, while counts of people
 * outside the result also look at multi_org_dep_flag.
 */
#include "output/calculation_result_dto.hpp"

#include <algorithm>
#include <stdexcept>

#include "util/text.hpp"

namespace qelvora {

namespace {

constexpr std::size_t kResultTypeMaxLength = 255;

// Returns copies in the list's order; changing them does not change the source entries.
std::vector<CalculationResultStaffDTO> entries_where(const std::vector<CalculationResultStaffDTO>& list,
                                                     bool in_calculation_result) {
    std::vector<CalculationResultStaffDTO> out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out), [&](const CalculationResultStaffDTO& entry) {
        return entry.in_calculation_result == in_calculation_result;
    });
    return out;
}

std::int64_t count_where(const std::vector<CalculationResultStaffDTO>& list, bool in_calculation_result,
                         bool multi_org_dep_flag) {
    return std::count_if(list.begin(), list.end(), [&](const CalculationResultStaffDTO& entry) {
        // The flag matters only for people outside the result, which puts each entry in exactly
        // one of the three counts. Two people inside (one flagged), two outside unflagged and one
        // outside flagged count as 2, 2 and 1.
        return entry.in_calculation_result == in_calculation_result &&
               (in_calculation_result || entry.multi_org_dep_flag == multi_org_dep_flag);
    });
}

}  // namespace

std::string_view calculation_enum_value(CalculationEnum member) {
    switch (member) {
        case CalculationEnum::CALCULATION_RESULT_1_CONST: return "计算结果1";
        case CalculationEnum::SHEET_SCOPE_1_8_CONST: return "表1-表8";
        case CalculationEnum::CALCULATION_RESULT_2_CONST: return "计算结果2";
        case CalculationEnum::SHEET_SCOPE_1_C_CONST: return "表1-表C";
        case CalculationEnum::SHEET_SCOPE_A_C_CONST: return "表A-表C";
    }
    // Reached only by a value that matches no case, such as a new member that has not been given
    // its text above.
    throw std::logic_error("unknown CalculationEnum member");
}

CalculationResultStaffDTO CalculationResultStaffDTO::from_staff(const MedicalStaffDTO& staff,
                                                                bool in_calculation_result,
                                                                std::string_view calculation_result_type) {
    CalculationResultStaffDTO entry;
    // Copies just the base part; the two fields the entry adds are set below.
    static_cast<MedicalStaffDTO&>(entry) = staff;
    // Pointers let the loop strip the entry's own fields in place, leaving the given staff record
    // as it was. An absent text stays absent, whereas one of blanks only becomes an empty text.
    for (std::optional<std::string>* text : {&entry.org_id, &entry.org_name, &entry.name, &entry.senior_exam_score,
                                             &entry.dep, &entry.license, &entry.declare_major, &entry.create_by}) {
        if (*text) **text = py_strip(**text);
    }
    entry.in_calculation_result = in_calculation_result;
    entry.calculation_result_type = py_strip(calculation_result_type);
    // Measured after stripping, so surrounding blanks do not use up the limit.
    if (utf8_length(entry.calculation_result_type) > kResultTypeMaxLength) {
        throw std::invalid_argument("calculation_result_type: at most 255 characters");
    }
    return entry;
}

std::vector<CalculationResultStaffDTO> CalculationResultStaffDTO::get_calculated_result_staff_list(
    const std::vector<CalculationResultStaffDTO>& list) {
    return entries_where(list, true);
}

std::vector<CalculationResultStaffDTO> CalculationResultStaffDTO::get_missing_result_staff_list(
    const std::vector<CalculationResultStaffDTO>& list) {
    return entries_where(list, false);
}

std::vector<CalculationResultStaffDTO> CalculationResultDTO::get_calculated_result_staff_list() const {
    return CalculationResultStaffDTO::get_calculated_result_staff_list(calculation_result_staff_dto_list);
}

// Includes people flagged multi_org_dep_flag, so it can be longer than
// get_missing_result_staff_count says: with two unflagged and one flagged it holds 3 entries
// against a count of 2.
std::vector<CalculationResultStaffDTO> CalculationResultDTO::get_missing_result_staff_list() const {
    return CalculationResultStaffDTO::get_missing_result_staff_list(calculation_result_staff_dto_list);
}

std::int64_t CalculationResultDTO::get_calculated_result_staff_count() const {
    return count_where(calculation_result_staff_dto_list, true, false);
}

std::int64_t CalculationResultDTO::get_missing_result_staff_count() const {
    return count_where(calculation_result_staff_dto_list, false, false);
}

std::int64_t CalculationResultDTO::get_multi_org_dep_staff_count() const {
    return count_where(calculation_result_staff_dto_list, false, true);
}

}  // namespace qelvora
