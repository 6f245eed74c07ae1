#include "output/calculation_export_core_pair_list.hpp"

#include "output/export_core_sheet_1_and_2.hpp"
#include "output/export_core_sheet_a.hpp"
#include "output/export_core_sheet_b.hpp"
#include "output/export_core_sheet_c.hpp"

namespace qelvora {

CalculationExportCorePairList get_calculation_export_core_1_8_pair_list() {
    return {
        {&SheetCalculator<CalculationCoreSheet1Service>::instance(), &ExportCoreSheet1Service::instance()},
        {&SheetCalculator<CalculationCoreSheet2Service>::instance(), &ExportCoreSheet2Service::instance()},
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
    CalculationExportCorePairList pairs = get_calculation_export_core_1_8_pair_list();
    for (const auto& pair : get_calculation_export_core_a_c_pair_list()) pairs.push_back(pair);
    return pairs;
}

}  // namespace qelvora
