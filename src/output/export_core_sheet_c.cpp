/*
 * Builds the rows of 表C, which have no split by operation or diagnosis code, and writes them in
 * one block. A person's entry goes straight to the shared row helper, whose callback takes the
 * identity from the total and the figures from the accumulator being shown. The cells carry no
 * column names, so their order alone ties them to the sheet's headings.
 */
#include "output/export_core_sheet_c.hpp"

#include "core/timing.hpp"

namespace qelvora {

CellRow ExportCoreSheetCService::get_sheetc_customized_parameters(const CalculationCoreSheetCService& accumulator) {
    // Both counters are fetched once, and the nine shares below are read from these two objects.
    const DischargeMethodCounter discharge = accumulator.discharge_method_counter();
    const RecordQualityCounter quality = accumulator.record_quality_counter();
    // With day surgery in column F, the discharge shares land in N to S and the quality shares in
    // T to V. A value inserted here shifts those after it, so the headings have to change with it.
    return {count_cell(accumulator.day_surgery_count()),
            count_cell(accumulator.emergency_admission_count()),
            count_cell(accumulator.icu_count()),
            accumulator.average_str_icu_time(),
            count_cell(accumulator.invasive_ventilator_count()),
            accumulator.average_str_invasive_ventilator_time(),
            count_cell(accumulator.blood_count_of_surgery()),
            accumulator.average_str_blood_cost_of_surgery(),
            discharge.doctor_discharge_percentage(),
            discharge.doctor_transferred_percentage(),
            discharge.doctor_community_percentage(),
            discharge.non_doctor_discharge_percentage(),
            discharge.dead_percentage(),
            discharge.other_percentage(),
            quality.level_a_percentage(),
            quality.level_b_percentage(),
            quality.level_c_percentage()};
}

CellRows ExportCoreSheetCService::export_excel_sheetc_for_all_level(const SheetCResultMap& result) {
    CellRows rows;
    for_each_person_by_level(result, [&](const auto& person) {
        append_total_and_role_rows(
            rows, person.second, all_doctor_types,
            [](const CalculationCoreSheetCService& total, const CalculationCoreSheetCService& shown,
               const std::string& label) {
                CellRow row = export_calculation_excel_sheet_base_basic_property_as_list(&total);
                // The label is the last cell before the figures and so fills column E.
                row.emplace_back(label);
                append_cells(row, get_sheetc_customized_parameters(shown));
                return row;
            });
    });
    return rows;
}

void ExportCoreSheetCService::export_excel_sheet(XlsxBook& workbook, const SheetCResultMap& result) {
    timer("ExportCoreSheetCService.export_excel_sheet", [&] {
        XlsxSheet sheet = workbook.sheet("表C");
        set_list_on_worksheet(sheet, export_excel_sheetc_for_all_level(result), 3, 1);
    });
}

void ExportCoreSheetCService::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    export_excel_sheet(workbook, sheet_result_map<SheetCResultMap>(result));
}

const ExportCoreSheetCService& ExportCoreSheetCService::instance() {
    static const ExportCoreSheetCService exporter;
    return exporter;
}

}  // namespace qelvora
