/*
 * Builds the ordered lists that pair the calculator of a core sheet with the exporter for the same
 * sheet. Both halves of a pair are addresses of shared instances, so copying a list never copies a
 * calculator or an exporter. The combined list is assembled from the other two, which makes the
 * two shorter lists the only places where a sheet is entered.
 */
#include "output/calculation_export_core_pair_list.hpp"

#include "output/export_core_sheet_1_and_2.hpp"
#include "output/export_core_sheet_3_and_4.hpp"
#include "output/export_core_sheet_5_and_6.hpp"
#include "output/export_core_sheet_7_and_8.hpp"
#include "output/export_core_sheet_a.hpp"
#include "output/export_core_sheet_b.hpp"
#include "output/export_core_sheet_c.hpp"

namespace qelvora {

CalculationExportCorePairList get_calculation_export_core_1_8_pair_list() {
    return {
        {&SheetCalculator<CalculationCoreSheet1Service>::instance(), &ExportCoreSheet1Service::instance()},
        {&SheetCalculator<CalculationCoreSheet2Service>::instance(), &ExportCoreSheet2Service::instance()},
        {&SheetCalculator<CalculationCoreSheet3Service>::instance(), &ExportCoreSheet3Service::instance()},
        {&SheetCalculator<CalculationCoreSheet4Service>::instance(), &ExportCoreSheet4Service::instance()},
        {&SheetCalculator<CalculationCoreSheet5Service>::instance(), &ExportCoreSheet5Service::instance()},
        {&SheetCalculator<CalculationCoreSheet6Service>::instance(), &ExportCoreSheet6Service::instance()},
        {&SheetCalculator<CalculationCoreSheet7Service>::instance(), &ExportCoreSheet7Service::instance()},
        {&SheetCalculator<CalculationCoreSheet8Service>::instance(), &ExportCoreSheet8Service::instance()},
    };
}

CalculationExportCorePairList get_calculation_export_core_a_c_pair_list() {
    return {
        {&SheetCalculator<CalculationCoreSheetAService>::instance(), &ExportCoreSheetAService::instance()},
        {&SheetCalculator<CalculationCoreSheetBService>::instance(), &ExportCoreSheetBService::instance()},
        {&SheetCalculator<CalculationCoreSheetCService>::instance(), &ExportCoreSheetCService::instance()},
    };
}

CalculationExportCorePairList get_calculation_export_core_1_c_pair_list() {
    // Takes the 8 pairs of sheets 1–8 first and appends the 3 of A–C, giving 11 in sheet order. A
    // pair added to either shorter list shows up here without a change.
    CalculationExportCorePairList pairs = get_calculation_export_core_1_8_pair_list();
    // The returned temporary list lives until the loop ends, so the references into it stay valid.
    for (const auto& pair : get_calculation_export_core_a_c_pair_list()) pairs.push_back(pair);
    return pairs;
}

}  // namespace qelvora
