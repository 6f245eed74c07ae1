/*
 * Derives a result from the filled workbook: a reduced copy of it as bytes, plus a staff list with
 * a found flag. The base class fixes the sequence, and the two services supply what differs,
 * namely the sheets to keep and the identity sets that count. For result 1 the sheet names serve
 * twice, as the filter for the copy and as the filter for the identity sets. The source workbook
 * comes in by const reference, so both results can be made from the same one.
 */
#include "output/post_calculation_service.hpp"

#include "output/sheet_scopes.hpp"

namespace qelvora {

namespace {

SheetNameSet as_set(const std::vector<std::string>& names) { return SheetNameSet(names.begin(), names.end()); }

}  // namespace

CalculationResultDTO PostCalculationServiceInterface::get_calculation_result_dto(
    const XlsxBook& workbook_1_to_c, const CalculatedIdentitySetDict& calculated_identity_sets,
    const HospitalStaffDict& hospital_staff) const {
    CalculationResultDTO result;
    result.calculation_result_staff_dto_list =
        get_calculation_result_staff_dto_list(calculated_identity_sets, hospital_staff);
    result.calculation_result_stream = get_calculation_result_stream(workbook_1_to_c);
    return result;
}

std::string PostCalculationServiceInterface::get_calculation_result_stream(const XlsxBook& workbook_1_to_c) const {
    return _get_copied_sheet_in_workbook_by_sheet_name(workbook_1_to_c, result_sheet_names()).save();
}

XlsxBook PostCalculationServiceInterface::_get_copied_sheet_in_workbook_by_sheet_name(
    const XlsxBook& workbook, const SheetNameSet& sheet_names) {
    // Saving and reopening gives a separate workbook, so the deletions below do not reach the
    // caller's.
    XlsxBook copy = XlsxBook::open(generate_workbook_stream(workbook));
    // The names are held in a vector of their own, so deleting sheets does not disturb the loop
    // over them.
    const std::vector<std::string> names = copy.sheet_names();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!sheet_names.contains(*it)) copy.delete_sheet(*it);
    }
    return copy;
}

std::vector<CalculationResultStaffDTO>
PostCalculationServiceInterface::get_calculation_result_staff_dto_list_from_calculated_sheet(
    const CalculatedIdentitySetDict& calculated_identity_sets, const HospitalStaffDict& hospital_staff,
    std::string_view calculation_result_type) {
    // One hit on one sheet is enough, and an identity found on several sheets is held once.
    FuzzyIdentitySet found;
    for (const auto& [sheet_name, identities] : calculated_identity_sets) found.insert(identities.begin(), identities.end());

    std::vector<CalculationResultStaffDTO> entries;
    entries.reserve(hospital_staff.size());
    for (const auto& [identity, staff] : hospital_staff) {
        CalculationResultStaffDTO entry =
            CalculationResultStaffDTO::from_staff(staff, found.contains(identity), calculation_result_type);
        if (entry.multi_org_dep_flag) {
            // value_or copies the old text before emplace replaces it, and an absent name becomes
            // empty. A flagged entry without a name therefore ends up as just the suffix.
            std::string& name = entry.name.emplace(entry.name.value_or(""));
            if (name.find(kMultiOrgDepNameSuffix) == std::string::npos) name += kMultiOrgDepNameSuffix;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

const PostCalculation1Service& PostCalculation1Service::instance() {
    static const PostCalculation1Service service;
    return service;
}

const SheetNameSet& PostCalculation1Service::result_sheet_names() const {
    // Built on the first call and then kept, so the reference stays valid and the lookups for each
    // sheet do not rebuild the set.
    static const SheetNameSet names = as_set(get_calculation_export_core_1_8_sheet_names());
    return names;
}

std::vector<CalculationResultStaffDTO> PostCalculation1Service::get_calculation_result_staff_dto_list(
    const CalculatedIdentitySetDict& calculated_identity_sets, const HospitalStaffDict& hospital_staff) const {
    CalculatedIdentitySetDict sheets_1_to_8;
    // Identity sets of other sheets are dropped first: someone found just on 表A is marked as not
    // found in result 1.
    for (const auto& [sheet_name, identities] : calculated_identity_sets) {
        if (result_sheet_names().contains(sheet_name)) sheets_1_to_8.emplace(sheet_name, identities);
    }
    return get_calculation_result_staff_dto_list_from_calculated_sheet(
        sheets_1_to_8, hospital_staff, calculation_enum_value(CalculationEnum::CALCULATION_RESULT_1_CONST));
}

const PostCalculationCS2Service& PostCalculationCS2Service::instance() {
    static const PostCalculationCS2Service service;
    return service;
}

const SheetNameSet& PostCalculationCS2Service::result_sheet_names() const {
    static const SheetNameSet names = as_set(get_calculation_export_core_a_c_sheet_names());
    return names;
}

std::vector<CalculationResultStaffDTO> PostCalculationCS2Service::get_calculation_result_staff_dto_list(
    const CalculatedIdentitySetDict& calculated_identity_sets, const HospitalStaffDict& hospital_staff) const {
    // The sets go in unfiltered, so someone found just on 表3 counts as found in result 2, though
    // its workbook does not keep that sheet.
    return get_calculation_result_staff_dto_list_from_calculated_sheet(
        calculated_identity_sets, hospital_staff, calculation_enum_value(CalculationEnum::CALCULATION_RESULT_2_CONST));
}

}  // namespace qelvora
