#pragma once
// Post-calculation: the filled workbook of one hospital becomes result 1 (表1–表8) and result 2 (表A–表C),
// each with the hospital's declared staff marked as found or not found.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "calc/calculation_types.hpp"
#include "io/xlsx_book.hpp"
#include "output/calculation_result_dto.hpp"

namespace qelvora {

using SheetNameSet = std::unordered_set<std::string>;

// The steps of one result; the concrete services are stateless and used through instance().
class PostCalculationServiceInterface {
  public:
    virtual ~PostCalculationServiceInterface() = default;

    // The result's workbook and staff list. The filled workbook is not changed.
    CalculationResultDTO get_calculation_result_dto(const XlsxBook& workbook_1_to_c,
                                                    const CalculatedIdentitySetDict& calculated_identity_sets,
                                                    const HospitalStaffDict& hospital_staff) const;

    // The sheets the result's workbook keeps.
    virtual const SheetNameSet& result_sheet_names() const = 0;

    // xlsx bytes of the result's workbook: a copy holding only result_sheet_names().
    std::string get_calculation_result_stream(const XlsxBook& workbook_1_to_c) const;

    // One entry per declared staff member of the hospital, in the staff map's order.
    virtual std::vector<CalculationResultStaffDTO> get_calculation_result_staff_dto_list(
        const CalculatedIdentitySetDict& calculated_identity_sets, const HospitalStaffDict& hospital_staff) const = 0;

    // A new, independent workbook (saved and reopened) holding only the named sheets, which keep their
    // order, headings, styles and rows; the others are deleted from the last to the first.
    static XlsxBook _get_copied_sheet_in_workbook_by_sheet_name(const XlsxBook& workbook,
                                                                const SheetNameSet& sheet_names);

    // For each (identity, staff) of the map, in order: the entry of type calculation_result_type, in the
    // result when the identity is in the union of the given sets. A flagged (merged) entry's name gets
    // "(跨医院科室人员)" appended unless it already contains it, so its uuid changes with it.
    static std::vector<CalculationResultStaffDTO> get_calculation_result_staff_dto_list_from_calculated_sheet(
        const CalculatedIdentitySetDict& calculated_identity_sets, const HospitalStaffDict& hospital_staff,
        std::string_view calculation_result_type);
};

// Result 1 ("计算结果1"): the sheets of the 1–8 pair list; staff found on any of them.
class PostCalculation1Service final : public PostCalculationServiceInterface {
  public:
    static const PostCalculation1Service& instance();

    const SheetNameSet& result_sheet_names() const override;
    std::vector<CalculationResultStaffDTO> get_calculation_result_staff_dto_list(
        const CalculatedIdentitySetDict& calculated_identity_sets,
        const HospitalStaffDict& hospital_staff) const override;
};

// Result 2 ("计算结果2"): the sheets of the A–C pair list; staff found on any of the eleven sheets.
class PostCalculationCS2Service final : public PostCalculationServiceInterface {
  public:
    static const PostCalculationCS2Service& instance();

    const SheetNameSet& result_sheet_names() const override;
    std::vector<CalculationResultStaffDTO> get_calculation_result_staff_dto_list(
        const CalculatedIdentitySetDict& calculated_identity_sets,
        const HospitalStaffDict& hospital_staff) const override;
};

// Appended once to the name of a staff entry whose work is counted under another row.
inline constexpr std::string_view kMultiOrgDepNameSuffix = "(跨医院科室人员)";

}  // namespace qelvora
