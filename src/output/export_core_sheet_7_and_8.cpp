/*
 * Builds the rows of the operation sheet and the nurse sheet, two separate exporters with the same
 * shape. Each walks sorted persons and sorted codes for one title level and hands the year data to
 * the shared block helper, with a fixed pair of roles and two functions that supply the cells. The
 * operation sheet has one more nesting level, the operation order, and a column for both roles
 * together. Counting is borrowed from the sheet 5 and 6 exporter, so a missing role shows as 0.
 */
#include "output/export_core_sheet_7_and_8.hpp"

#include "output/export_core_sheet_5_and_6.hpp"

namespace qelvora {

// --- 表7 ---

CellRow ExportCoreSheet7Rows::get_sheet7_common_parameters(const CalculationCoreSheet7Service& accumulator) {
    return {accumulator.surgery_code, text_cell(accumulator.surgery_name),
            std::string(value_text(accumulator.surgery_order_type))};
}

// The third cell counts the merged records, not the sum: 4 as chief and 3 as assistant with one
// shared record give 4, 3, 6.
CellRow ExportCoreSheet7Rows::get_sheet7_customized_parameters(const CalculationCoreSheet7Service* chief,
                                                                  const CalculationCoreSheet7Service* assistant) {
    return {patience_key_count_cell(chief), patience_key_count_cell(assistant),
            merged_patience_key_count_cell(chief, assistant)};
}

CellRows ExportCoreSheet7Rows::export_excel_sheet7_for_title_level(TitleLevelEnum level,
                                                                       const Sheet7ResultMap& result) {
    const auto* persons = find_or_null(result, level);
    if (!persons) return {};
    CellRows rows;
    for (const auto* person : sorted_persons(*persons)) {
        for (const auto* code : sorted_codes(person->second)) {
            // Going through the fixed list of order types gives each code's blocks the same
            // sequence for every person, and a type with no data is skipped without leaving rows.
            for (const SurgeryOrderTypeEnum order : all_surgery_order_types) {
                const auto* years = find_or_null(code->second, order);
                if (!years) continue;
                // The roles are the same at both levels, unlike the doctor roles of sheets 5 and
                // 6. Chief stands first in the array because the cell function takes it as its
                // first argument.
                add_role_year_block(
                    rows, *years, std::array{SurgeryDoctorTypeEnum::Chief, SurgeryDoctorTypeEnum::Assistant}, level,
                    get_sheet7_common_parameters, get_sheet7_customized_parameters);
            }
        }
    }
    return rows;
}

void ExportCoreSheet7Rows::write_sheet(XlsxSheet& worksheet, const Sheet7ResultMap& result) {
    set_vice_then_archiater_rows_on_worksheet(
        worksheet, [&](TitleLevelEnum level) { return export_excel_sheet7_for_title_level(level, result); });
}

// --- 表8 ---

CellRow ExportCoreSheet8Rows::get_sheet8_common_parameters(const CalculationCoreSheet8Service& accumulator) {
    return {accumulator.disease_code, text_cell(accumulator.disease_name)};
}

// The level has no effect on the cells: both levels fill the same two columns, and no dash is
// needed.
CellRow ExportCoreSheet8Rows::get_sheet8_customized_parameters(const CalculationCoreSheet8Service* quality_control,
                                                                  const CalculationCoreSheet8Service* primary,
                                                                  TitleLevelEnum) {
    return {patience_key_count_cell(quality_control), patience_key_count_cell(primary)};
}

CellRows ExportCoreSheet8Rows::export_excel_sheet8_for_title_level(TitleLevelEnum level,
                                                                       const Sheet8ResultMap& result) {
    const auto* persons = find_or_null(result, level);
    if (!persons) return {};
    CellRows rows;
    for (const auto* person : sorted_persons(*persons)) {
        for (const auto* code : sorted_codes(person->second)) {
            // Quality control comes before primary both here and in the callback's parameters.
            // Changing one order without the other would put the counts under the wrong headings.
            add_role_year_block(
                rows, code->second, std::array{NurseTypeEnum::QualityControlNurse, NurseTypeEnum::PrimaryNurse},
                level, get_sheet8_common_parameters,
                [&](const CalculationCoreSheet8Service* qc, const CalculationCoreSheet8Service* primary) {
                    return get_sheet8_customized_parameters(qc, primary, level);
                });
        }
    }
    return rows;
}

// The callback runs once per level, and the helper places the second level's rows below the
// first's, so neither call needs to know a row number.
void ExportCoreSheet8Rows::write_sheet(XlsxSheet& worksheet, const Sheet8ResultMap& result) {
    set_vice_then_archiater_rows_on_worksheet(
        worksheet, [&](TitleLevelEnum level) { return export_excel_sheet8_for_title_level(level, result); });
}

}  // namespace qelvora
