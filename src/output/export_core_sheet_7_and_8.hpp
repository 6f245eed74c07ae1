#pragma once
// 表7 (operations: per code and main/other order, patients as 主刀, as Ⅰ助 and in both roles) and 表8
// (nurses: per diagnosis, patients as 质控护师 and as 责任护士, no total); each an overall row and one
// row per year; the 副高 rows first, the 正高 rows directly below.
#include "calc/calculation_core_sheet_7_and_8.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

class ExportCoreSheet7Rows : public ExportCoreSheetInterfaceService {
public:
    static void write_sheet(XlsxSheet& worksheet, const Sheet7ResultMap& result);
    static CellRows export_excel_sheet7_for_title_level(TitleLevelEnum level, const Sheet7ResultMap& result);
    // Operation code, name, order text.
    static CellRow get_sheet7_common_parameters(const CalculationCoreSheet7Service& accumulator);
    // Patients as 主刀, as Ⅰ助, in both.
    static CellRow get_sheet7_customized_parameters(const CalculationCoreSheet7Service* chief,
                                                    const CalculationCoreSheet7Service* assistant);
};
using ExportCoreSheet7Service = SheetExporter<ExportCoreSheet7Rows, CalculationCoreSheet7Service, Sheet7ResultMap>;

class ExportCoreSheet8Rows : public ExportCoreSheetInterfaceService {
public:
    static void write_sheet(XlsxSheet& worksheet, const Sheet8ResultMap& result);
    static CellRows export_excel_sheet8_for_title_level(TitleLevelEnum level, const Sheet8ResultMap& result);
    // Diagnosis code and name.
    static CellRow get_sheet8_common_parameters(const CalculationCoreSheet8Service& accumulator);
    // Patients as 质控护师, as 责任护士.
    static CellRow get_sheet8_customized_parameters(const CalculationCoreSheet8Service* quality_control,
                                                    const CalculationCoreSheet8Service* primary, TitleLevelEnum level);
};
using ExportCoreSheet8Service = SheetExporter<ExportCoreSheet8Rows, CalculationCoreSheet8Service, Sheet8ResultMap>;

}  // namespace qelvora
