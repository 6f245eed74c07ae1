#pragma once
// 表5 and 表6: per person and diagnosis code an overall row and one row per year, with the patients
// of each role and of both together; the 副高 rows first, the 正高 rows directly below.
#include "calc/calculation_core_sheet_5_and_6.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

// The rows both sheets share; Sheet is the sheet's accumulator class.
class ExportCoreSheet5And6Service : public ExportCoreSheetInterfaceService {
public:
    template <class Sheet>
    static void export_excel_sheet5and6(XlsxSheet& worksheet, const Sheet5And6ResultMap<Sheet>& result);
    template <class Sheet>
    static void write_sheet(XlsxSheet& worksheet, const Sheet5And6ResultMap<Sheet>& result) {
        export_excel_sheet5and6(worksheet, result);
    }
    template <class Sheet>
    static CellRows export_excel_sheet5and6_for_title_level(TitleLevelEnum level, const Sheet5And6ResultMap<Sheet>& result);
    // Diagnosis code and name.
    static CellRow get_sheet5and6_common_parameters(const CalculationCoreSheet5And6Service& accumulator);
    // Patients as 主任/副主任医师, 主治医师, 住院医师 and in both roles of the level; "-" in the column of
    // the role the level lacks.
    template <class Sheet>
    static CellRow get_sheet5and6_customized_parameters(const Sheet* r1, const Sheet* r2, TitleLevelEnum level);
};

using ExportCoreSheet5Service = SheetExporter<ExportCoreSheet5And6Service, CalculationCoreSheet5Service, Sheet5ResultMap>;
using ExportCoreSheet6Service = SheetExporter<ExportCoreSheet5And6Service, CalculationCoreSheet6Service, Sheet6ResultMap>;

// Distinct records of an accumulator; 0 for none.
CellValue patience_key_count_cell(const PatienceKeyAccumulator* accumulator);
// Distinct records of two roles together (the count of their merge); 0 when neither is present.
template <class Acc>
CellValue merged_patience_key_count_cell(const Acc* a, const Acc* b) {
    const auto merged = safe_merge_for_none_serveral_calculation_excel_sheet<Acc>({a, b});
    return patience_key_count_cell(merged ? &*merged : nullptr);
}

}  // namespace qelvora
