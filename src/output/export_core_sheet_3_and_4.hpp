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
    static void write_sheet(XlsxSheet& worksheet, const Sheet3And4ResultMap<Sheet>& result) {
        export_excel_sheet3and4(worksheet, result);
    }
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

using ExportCoreSheet3Service = SheetExporter<ExportCoreSheet3And4Service, CalculationCoreSheet3Service, Sheet3ResultMap>;
using ExportCoreSheet4Service = SheetExporter<ExportCoreSheet3And4Service, CalculationCoreSheet4Service, Sheet4ResultMap>;

}  // namespace qelvora
