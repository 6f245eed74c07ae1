#pragma once
// 表B: per person, additional-diagnosis kind and diagnosis code a total row over the person's roles,
// then one row per role.
#include "calc/calculation_core_sheet_b.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

class ExportCoreSheetBService final : public ExportCoreSheetInterfaceService {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    static void export_excel_sheet(XlsxBook& workbook, const SheetBResultMap& result);
    // 正高 persons, then 副高 persons, in one list from row 3.
    static CellRows export_excel_sheetb_for_all_level(const SheetBResultMap& result);
    // Diagnosis code and name.
    static CellRow get_sheetb_common_parameters(const CalculationCoreSheetBService& accumulator);
    // Patients.
    static CellRow get_sheetb_customized_parameters(const CalculationCoreSheetBService& accumulator);
    static const ExportCoreSheetBService& instance();
};

}  // namespace qelvora
