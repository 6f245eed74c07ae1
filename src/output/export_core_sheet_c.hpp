#pragma once
// 表C: per person a total row over the person's roles, then one row per role.
#include "calc/calculation_core_sheet_c.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

class ExportCoreSheetCService final : public ExportCoreSheetInterfaceService {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    static void export_excel_sheet(XlsxBook& workbook, const SheetCResultMap& result);
    // 正高 persons, then 副高 persons, in one list from row 3.
    static CellRows export_excel_sheetc_for_all_level(const SheetCResultMap& result);
    // The seventeen values of columns F to V.
    static CellRow get_sheetc_customized_parameters(const CalculationCoreSheetCService& accumulator);
    static const ExportCoreSheetCService& instance();
};

}  // namespace qelvora
