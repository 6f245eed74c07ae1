/*
 * Builds the rows of two sheets that set the roles side by side in columns instead of in separate
 * blocks. For each person and code, a shared helper lays out the overall and yearly rows and calls
 * back for the code cells and the count cells. The counting function defined first accepts a
 * missing accumulator, and the sheet 7 and 8 exporters use it as well.
 */
#include "output/export_core_sheet_5_and_6.hpp"

namespace qelvora {

CellValue patience_key_count_cell(const PatienceKeyAccumulator* accumulator) {
    return count_cell(accumulator ? accumulator->patience_key_count() : 0);
}

CellRow ExportCoreSheet5And6Service::get_sheet5and6_common_parameters(const CalculationCoreSheet5And6Service& accumulator) {
    return {accumulator.disease_code, text_cell(accumulator.disease_name)};
}

// r1 and r2 are the level's two roles, and either may be null. If they hold 3 and 5 records with 2
// in common, the last cell is 6 + 0 shared twice, that is 6, not 8.
template <class Sheet>
CellRow ExportCoreSheet5And6Service::get_sheet5and6_customized_parameters(const Sheet* r1, const Sheet* r2,
                                                                          TitleLevelEnum level) {
    const CellValue dash = std::string("-");
    const CellValue both = merged_patience_key_count_cell(r1, r2);
    // The dash moves with the level so that each role keeps its column: counts of 3 and 5 give
    // "-", 3, 5 for Vice and 3, 5, "-" otherwise.
    if (level == TitleLevelEnum::Vice) return {dash, patience_key_count_cell(r1), patience_key_count_cell(r2), both};
    return {patience_key_count_cell(r1), patience_key_count_cell(r2), dash, both};
}

template <class Sheet>
CellRows ExportCoreSheet5And6Service::export_excel_sheet5and6_for_title_level(TitleLevelEnum level,
                                                                               const Sheet5And6ResultMap<Sheet>& result) {
    const auto* persons = find_or_null(result, level);
    // A level without persons gives an empty list, not an error.
    if (!persons) return {};
    CellRows rows;
    for (const auto* person : sorted_persons(*persons)) {
        for (const auto* code : sorted_codes(person->second)) {
            // The role pair decides which accumulators reach the second callback as r1 and r2, so
            // its order has to match the column order above. That callback captures level to place
            // the dash.
            add_role_year_block(
                rows, code->second, meta_title_level_doctor_type_list(level), level,
                [](const Sheet& lead) { return get_sheet5and6_common_parameters(lead); },
                [&](const Sheet* r1, const Sheet* r2) { return get_sheet5and6_customized_parameters(r1, r2, level); });
        }
    }
    return rows;
}

template <class Sheet>
void ExportCoreSheet5And6Service::export_excel_sheet5and6(XlsxSheet& worksheet, const Sheet5And6ResultMap<Sheet>& result) {
    set_vice_then_archiater_rows_on_worksheet(
        worksheet, [&](TitleLevelEnum level) { return export_excel_sheet5and6_for_title_level<Sheet>(level, result); });
}

// Only these two map types can be linked from other files, since the definitions aren't in the
// header.
template void ExportCoreSheet5And6Service::export_excel_sheet5and6(XlsxSheet&, const Sheet5ResultMap&);
template void ExportCoreSheet5And6Service::export_excel_sheet5and6(XlsxSheet&, const Sheet6ResultMap&);
template CellRows ExportCoreSheet5And6Service::export_excel_sheet5and6_for_title_level(TitleLevelEnum, const Sheet5ResultMap&);
template CellRows ExportCoreSheet5And6Service::export_excel_sheet5and6_for_title_level(TitleLevelEnum, const Sheet6ResultMap&);

}  // namespace qelvora
