#pragma once
// The three ordered pair lists of calculator and exporter. A sheet joins its list once both exist;
// until then its sheet stays as the template has it.
#include "calc/calculation_export_core_pair.hpp"

namespace qelvora {

CalculationExportCorePairList get_calculation_export_core_1_8_pair_list();
CalculationExportCorePairList get_calculation_export_core_a_c_pair_list();
// The 1–8 list followed by the A–C list.
CalculationExportCorePairList get_calculation_export_core_1_c_pair_list();

}  // namespace qelvora
