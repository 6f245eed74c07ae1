/*
 * Builds the rows of 表B and writes them to the workbook in one go. The data is nested by person,
 * then diagnosis kind, then code, and the loops follow that nesting, so rows of the same kind stay
 * together under a person. For a code, a callback joins the total accumulator, which identifies
 * the row, with the accumulator whose patient count is shown.
 */
#include "output/export_core_sheet_b.hpp"

#include "core/timing.hpp"

namespace qelvora {

CellRow ExportCoreSheetBService::get_sheetb_common_parameters(const CalculationCoreSheetBService& accumulator) {
    return {accumulator.disease_code, text_cell(accumulator.disease_name)};
}

CellRow ExportCoreSheetBService::get_sheetb_customized_parameters(const CalculationCoreSheetBService& accumulator) {
    return {count_cell(accumulator.patience_key_count())};
}

CellRows ExportCoreSheetBService::export_excel_sheetb_for_all_level(const SheetBResultMap& result) {
    CellRows rows;
    for_each_person_by_level(result, [&](const auto& person) {
        // The fixed list of kinds, not the person's map, sets the order of the blocks.
        for (const ExtraDiagnosticTypeEnum kind : all_extra_diagnostic_types) {
            const auto* codes = find_or_null(person.second, kind);
            // A kind the person has no entry for gives no rows, not even a total row.
            if (!codes) continue;
            for (const auto* code : sorted_codes(*codes)) {
                append_total_and_role_rows(
                    rows, code->second, all_doctor_types,
                    [kind](const CalculationCoreSheetBService& total, const CalculationCoreSheetBService& shown,
                           const std::string& label) {
                        // Cell order is person, kind, role label, code, name, patient count; the
                        // label stands before the code here.
                        CellRow row = export_calculation_excel_sheet_base_basic_property_as_list(&total);
                        row.emplace_back(std::string(value_text(kind)));
                        row.emplace_back(label);
                        append_cells(row, get_sheetb_common_parameters(total));
                        append_cells(row, get_sheetb_customized_parameters(shown));
                        return row;
                    });
            }
        }
    });
    return rows;
}

void ExportCoreSheetBService::export_excel_sheet(XlsxBook& workbook, const SheetBResultMap& result) {
    timer("ExportCoreSheetBService.export_excel_sheet", [&] {
        XlsxSheet sheet = workbook.sheet("表B");
        set_list_on_worksheet(sheet, export_excel_sheetb_for_all_level(result), 3, 1);
    });
}

void ExportCoreSheetBService::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    export_excel_sheet(workbook, sheet_result_map<SheetBResultMap>(result));
}

const ExportCoreSheetBService& ExportCoreSheetBService::instance() {
    static const ExportCoreSheetBService exporter;
    return exporter;
}

}  // namespace qelvora
