#pragma once
// The sheet names of the two results: the sheet names of the calculators of the 1–8 and the A–C pair lists,
// taken from the lists once.
#include <string>
#include <vector>

namespace qelvora {

// "表1" … "表8", in pair-list order.
const std::vector<std::string>& get_calculation_export_core_1_8_sheet_names();
// "表A", "表B", "表C".
const std::vector<std::string>& get_calculation_export_core_a_c_sheet_names();

}  // namespace qelvora
