/*
 * Turns per-person operation figures into rows of 表A and writes them to the workbook as one block.
 * Through the interface, control enters at the const override, which unpacks the generic result,
 * and goes on to the static overload and from there to the row builder. A row is put together from
 * two accumulators: one says whose row it is, the other supplies the figures. The rows are
 * collected in memory first, so the sheet is filled in a single call.
 */
#include "output/export_core_sheet_a.hpp"

#include "core/timing.hpp"

namespace qelvora {

CellRow ExportCoreSheetAService::get_sheeta_common_parameters(const CalculationCoreSheetAService& accumulator) {
    return {accumulator.surgery_code, text_cell(accumulator.surgery_name)};
}

CellRow ExportCoreSheetAService::get_sheeta_customized_parameters(const CalculationCoreSheetAService& accumulator) {
    return {count_cell(accumulator.patience_count()), accumulator.average_str_treatment_cost_of_surgery(),
            accumulator.average_str_anesthesia_cost_of_surgery(), accumulator.average_str_cost_of_surgery(),
            accumulator.average_str_disposable_medical_materials_cost_of_surgery()};
}

CellRows ExportCoreSheetAService::export_excel_sheeta_for_all_level(const SheetAResultMap& result) {
    CellRows rows;
    for_each_person_by_level(result, [&](const auto& person) {
        for (const auto* code : sorted_codes(person.second)) {
            append_total_and_role_rows(
                rows, code->second, all_surgery_doctor_types,
                [](const CalculationCoreSheetAService& total, const CalculationCoreSheetAService& shown,
                   const std::string& label) {
                    // Person, code and name come from the total even on a role row, so the rows of
                    // a group differ just in label and figures.
                    CellRow row = export_calculation_excel_sheet_base_basic_property_as_list(&total);
                    append_cells(row, get_sheeta_common_parameters(total));
                    row.emplace_back(label);
                    append_cells(row, get_sheeta_customized_parameters(shown));
                    return row;
                });
        }
    });
    return rows;
}

void ExportCoreSheetAService::export_excel_sheet(XlsxBook& workbook, const SheetAResultMap& result) {
    timer("ExportCoreSheetAService.export_excel_sheet", [&] {
        XlsxSheet sheet = workbook.sheet("表A");
        set_list_on_worksheet(sheet, export_excel_sheeta_for_all_level(result), 3, 1);
    });
}

void ExportCoreSheetAService::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    // The unpacked map selects the static overload, so this call does not recurse.
    export_excel_sheet(workbook, sheet_result_map<SheetAResultMap>(result));
}

const ExportCoreSheetAService& ExportCoreSheetAService::instance() {
    static const ExportCoreSheetAService exporter;
    return exporter;
}

}  // namespace qelvora
