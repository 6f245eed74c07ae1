#pragma once
// 表A: per person and operation code a total row over the person's roles, then one row per role.
#include "calc/calculation_core_sheet_a.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

class ExportCoreSheetAService final : public ExportCoreSheetInterfaceService {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    static void export_excel_sheet(XlsxBook& workbook, const SheetAResultMap& result);
    // 正高 persons, then 副高 persons, in one list from row 3.
    static CellRows export_excel_sheeta_for_all_level(const SheetAResultMap& result);
    // Operation code and name.
    static CellRow get_sheeta_common_parameters(const CalculationCoreSheetAService& accumulator);
    // Patients and the four mean fees.
    static CellRow get_sheeta_customized_parameters(const CalculationCoreSheetAService& accumulator);
    static const ExportCoreSheetAService& instance();
};

}  // namespace qelvora
