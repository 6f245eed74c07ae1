/*
 * Declares the exporters that turn typed result maps into worksheet rows for the first two sheets.
 * In each class a virtual entry takes the general sheet result and a static overload takes that
 * sheet's own map. Below them, static row builders work on pairs of accumulators, one for each of
 * two roles, and on the person's leading cells. The main split between the classes is the title
 * level: the first builds its rows one level at a time, the second builds a single list across
 * levels.
 */
#pragma once
// 表1 and 表2: per person and list type, the codes-covered block, the patients block and, with
// difficult-list work, the difficult-share block; each an overall row and one row per year.
#include <optional>
#include <string>

#include "calc/calculation_core_sheet_1_and_2.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "output/export_core_common_service.hpp"

namespace qelvora {

class ExportCoreSheet1Service final : public ExportCoreSheetInterfaceService {
public:
    // The static overload below shares this name, which C++ allows only because the parameter
    // types differ. A call through the base interface reaches this member, not the static one.
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    // 副高 rows from row 3, the 正高 rows straight below.
    static void export_excel_sheet(XlsxBook& workbook, const Sheet1ResultMap& result);
    // Returns the rows of one level only, so the order of the levels on the worksheet is up to the
    // caller.
    static CellRows export_excel_sheet1_for_title_level(TitleLevelEnum level, const Sheet1ResultMap& result);
    static CellRow combine_2_enum_doctor_type_as_sheet1_row_data(ExportExcelAction action, const CellRow& person,
                                                                 const CalculationCoreSheet1Service* r1,
                                                                 const CalculationCoreSheet1Service* r2,
                                                                 const std::string& item, TitleLevelEnum level,
                                                                 const std::optional<std::string>& start,
                                                                 const std::optional<std::string>& end);
    // The puzzle pair supplies the numerator and the base pair the denominator of each share. All
    // four pointers have the same type, so swapping the pairs still compiles but turns the ratio
    // upside down.
    static CellRow combine_puzzle_people_ratio_as_row_data(
        const CellRow& person, const CalculationCoreSheet1Service* puzzle_r1, const CalculationCoreSheet1Service* puzzle_r2,
        const CalculationCoreSheet1Service* base_r1, const CalculationCoreSheet1Service* base_r2, const std::string& item,
        const std::optional<std::string>& start, const std::optional<std::string>& end, TitleLevelEnum level);
    static std::string get_sheet1_count_type_msg(ExportExcelAction action, DiseaseTypeEnum type);
    static const ExportCoreSheet1Service& instance();
};

class ExportCoreSheet2Service final : public ExportCoreSheetInterfaceService {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override;
    // 正高 persons, then 副高 persons, in one list from row 3.
    static void export_excel_sheet(XlsxBook& workbook, const Sheet2ResultMap& result);
    // Takes no level, unlike its sheet 1 counterpart, because persons of both levels go into the
    // same list.
    static CellRows export_excel_sheet2_for_all_title_level(const Sheet2ResultMap& result);
    static CellRow combine_2_enum_doctor_type_as_sheet2_row_data(ExportExcelAction action, const CellRow& person,
                                                                 const CalculationCoreSheet2Service* r1,
                                                                 const CalculationCoreSheet2Service* r2,
                                                                 const std::string& item,
                                                                 const std::optional<std::string>& start,
                                                                 const std::optional<std::string>& end);
    static CellRow combine_puzzle_people_ratio_as_row_data(
        const CellRow& person, const CalculationCoreSheet2Service* puzzle_r1, const CalculationCoreSheet2Service* puzzle_r2,
        const CalculationCoreSheet2Service* base_r1, const CalculationCoreSheet2Service* base_r2, const std::string& item,
        const std::optional<std::string>& start, const std::optional<std::string>& end);
    // The two parameters come in the reverse order of get_sheet1_count_type_msg, so a call can't
    // be copied from one class to the other unchanged.
    static std::string get_sheet2_count_type_msg(SurgeryTypeEnum type, ExportExcelAction action);
    static const ExportCoreSheet2Service& instance();
};

// One difficult-share group: the difficult patients' share of all list patients of the role.
CellRow get_puzzle_ratio_arg_parameters_from_base_and_puzzle_sheet(const CodeAndPatientAccumulator* base,
                                                                   const CodeAndPatientAccumulator* puzzle);

}  // namespace qelvora
