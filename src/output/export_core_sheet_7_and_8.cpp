#include "output/export_core_sheet_7_and_8.hpp"

#include "core/timing.hpp"
#include "output/export_core_sheet_5_and_6.hpp"

namespace qelvora {

// --- 表7 ---

CellRow ExportCoreSheet7Service::get_sheet7_common_parameters(const CalculationCoreSheet7Service& accumulator) {
    return {accumulator.surgery_code, text_cell(accumulator.surgery_name),
            std::string(value_text(accumulator.surgery_order_type))};
}

CellRow ExportCoreSheet7Service::get_sheet7_customized_parameters(const CalculationCoreSheet7Service* chief,
                                                                  const CalculationCoreSheet7Service* assistant) {
    return {patience_key_count_cell(chief), patience_key_count_cell(assistant),
            merged_patience_key_count_cell(chief, assistant)};
}

CellRows ExportCoreSheet7Service::export_excel_sheet7_for_title_level(TitleLevelEnum level,
                                                                       const Sheet7ResultMap& result) {
    const auto* persons = find_or_null(result, level);
    if (!persons) return {};
    CellRows rows;
    for (const auto* person : sorted_persons(*persons)) {
        for (const auto* code : sorted_codes(person->second)) {
            for (const SurgeryOrderTypeEnum order : all_surgery_order_types) {
                const auto* years = find_or_null(code->second, order);
                if (!years) continue;
                add_role_year_block(
                    rows, *years, std::array{SurgeryDoctorTypeEnum::Chief, SurgeryDoctorTypeEnum::Assistant}, level,
                    get_sheet7_common_parameters, get_sheet7_customized_parameters);
            }
        }
    }
    return rows;
}

void ExportCoreSheet7Service::export_excel_sheet(XlsxBook& workbook, const Sheet7ResultMap& result) {
    timer("ExportCoreSheet7Service.export_excel_sheet", [&] {
        XlsxSheet sheet = workbook.sheet(CalculationCoreSheet7Service::get_sheet_name());
        set_vice_then_archiater_rows_on_worksheet(
            sheet, [&](TitleLevelEnum level) { return export_excel_sheet7_for_title_level(level, result); });
    });
}

void ExportCoreSheet7Service::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    export_excel_sheet(workbook, sheet_result_map<Sheet7ResultMap>(result));
}

const ExportCoreSheet7Service& ExportCoreSheet7Service::instance() {
    static const ExportCoreSheet7Service exporter;
    return exporter;
}

// --- 表8 ---

CellRow ExportCoreSheet8Service::get_sheet8_common_parameters(const CalculationCoreSheet8Service& accumulator) {
    return {accumulator.disease_code, text_cell(accumulator.disease_name)};
}

CellRow ExportCoreSheet8Service::get_sheet8_customized_parameters(const CalculationCoreSheet8Service* quality_control,
                                                                  const CalculationCoreSheet8Service* primary,
                                                                  TitleLevelEnum) {
    return {patience_key_count_cell(quality_control), patience_key_count_cell(primary)};
}

CellRows ExportCoreSheet8Service::export_excel_sheet8_for_title_level(TitleLevelEnum level,
                                                                       const Sheet8ResultMap& result) {
    const auto* persons = find_or_null(result, level);
    if (!persons) return {};
    CellRows rows;
    for (const auto* person : sorted_persons(*persons)) {
        for (const auto* code : sorted_codes(person->second)) {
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

void ExportCoreSheet8Service::export_excel_sheet(XlsxBook& workbook, const Sheet8ResultMap& result) {
    timer("ExportCoreSheet8Service.export_excel_sheet", [&] {
        XlsxSheet sheet = workbook.sheet(CalculationCoreSheet8Service::get_sheet_name());
        set_vice_then_archiater_rows_on_worksheet(
            sheet, [&](TitleLevelEnum level) { return export_excel_sheet8_for_title_level(level, result); });
    });
}

void ExportCoreSheet8Service::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    export_excel_sheet(workbook, sheet_result_map<Sheet8ResultMap>(result));
}

const ExportCoreSheet8Service& ExportCoreSheet8Service::instance() {
    static const ExportCoreSheet8Service exporter;
    return exporter;
}

}  // namespace qelvora
