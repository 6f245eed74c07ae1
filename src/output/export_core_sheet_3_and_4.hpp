#pragma once
// 表3 and 表4: per person and diagnosis code, a year block per role present, then the block of both
// roles combined; the 副高 rows first, the 正高 rows directly below.
#include <string>

#include "calc/calculation_core_sheet_3_and_4.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

// The rows both sheets share; Sheet is the sheet's accumulator class.
class ExportCoreSheet3And4Service : public ExportCoreSheetInterfaceService {
public:
    template <class Sheet>
    static void export_excel_sheet3and4(XlsxSheet& worksheet, const Sheet3And4ResultMap<Sheet>& result);
    template <class Sheet>
    static CellRows export_excel_sheet3and4_for_title_level(TitleLevelEnum level, const Sheet3And4ResultMap<Sheet>& result);
    // One block: the overall row of the year map merged, then a row per year, gap years with zeros.
    template <class Sheet>
    static void add_year_entry_to_row_data(const std::string& role_text, const OrderedMap<int, Sheet>& years,
                                           CellRows& rows);
    // Diagnosis code and name.
    static CellRow get_sheet3and4_common_parameters(const CalculationCoreSheet3And4Service& accumulator);
    // Patients, mean stay, mean cost, complications; 0, "0", "0", "0" for none.
    static CellRow get_sheet3and4_customized_parameters(const CalculationCoreSheet3And4Service* accumulator);
};

class ExportCoreSheet3Service final : public ExportCoreSheet3And4Service {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    static void export_excel_sheet(XlsxBook& workbook, const Sheet3ResultMap& result);
    static const ExportCoreSheet3Service& instance();
};

class ExportCoreSheet4Service final : public ExportCoreSheet3And4Service {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    static void export_excel_sheet(XlsxBook& workbook, const Sheet4ResultMap& result);
    static const ExportCoreSheet4Service& instance();
};

}  // namespace qelvora
