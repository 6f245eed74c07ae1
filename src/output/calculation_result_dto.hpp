#pragma once
// The two results of one hospital (表1–表8 and 表A–表C): a workbook with the hospital's declared staff,
// each marked as found or not found on the result's sheets.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/medical_staff_dto.hpp"

namespace qelvora {

// Texts used in result names. The members are declared in the order of their values (by code point), so
// the built-in comparison orders them by value; calculation_enum_members lists them in their own order.
enum class CalculationEnum {
    SHEET_SCOPE_1_8_CONST,       // 表1-表8
    SHEET_SCOPE_1_C_CONST,       // 表1-表C
    SHEET_SCOPE_A_C_CONST,       // 表A-表C
    CALCULATION_RESULT_1_CONST,  // 计算结果1
    CALCULATION_RESULT_2_CONST,  // 计算结果2
};
inline constexpr std::array<CalculationEnum, 5> calculation_enum_members = {
    CalculationEnum::CALCULATION_RESULT_1_CONST, CalculationEnum::SHEET_SCOPE_1_8_CONST,
    CalculationEnum::CALCULATION_RESULT_2_CONST, CalculationEnum::SHEET_SCOPE_1_C_CONST,
    CalculationEnum::SHEET_SCOPE_A_C_CONST};
std::string_view calculation_enum_value(CalculationEnum member);

// A staff entry of a result: the staff record, whether the person has a row on the result's sheets, and
// the result's name.
struct CalculationResultStaffDTO : MedicalStaffDTO {
    bool in_calculation_result = false;   // 是否在计算结果中
    std::string calculation_result_type;  // 计算结果类型, at most 255 characters

    // The entry for a staff record, its texts stripped of surrounding white space. A result type longer
    // than 255 characters is std::invalid_argument.
    static CalculationResultStaffDTO from_staff(const MedicalStaffDTO& staff, bool in_calculation_result,
                                                std::string_view calculation_result_type);

    // The entries in the result, respectively not in it, in list order.
    static std::vector<CalculationResultStaffDTO> get_calculated_result_staff_list(
        const std::vector<CalculationResultStaffDTO>& list);
    static std::vector<CalculationResultStaffDTO> get_missing_result_staff_list(
        const std::vector<CalculationResultStaffDTO>& list);

    bool operator==(const CalculationResultStaffDTO& other) const = default;
};

// One result: the xlsx bytes of its workbook and one staff entry per declared staff member.
struct CalculationResultDTO {
    std::string calculation_result_stream;                                   // 计算结果文件流
    std::vector<CalculationResultStaffDTO> calculation_result_staff_dto_list;  // 计算结果人员信息

    // The list itself, not a copy (the staff workbook sorts it in place).
    std::vector<CalculationResultStaffDTO>& get_all_staff_list() { return calculation_result_staff_dto_list; }
    const std::vector<CalculationResultStaffDTO>& get_all_staff_list() const {
        return calculation_result_staff_dto_list;
    }
    std::vector<CalculationResultStaffDTO> get_calculated_result_staff_list() const;
    std::vector<CalculationResultStaffDTO> get_missing_result_staff_list() const;

    // The three add up to the list's length: in the result; not in it and not merged; not in it and merged
    // (multi_org_dep_flag, the person's work counted under another row).
    std::int64_t get_calculated_result_staff_count() const;
    std::int64_t get_missing_result_staff_count() const;
    std::int64_t get_multi_org_dep_staff_count() const;
};

}  // namespace qelvora
