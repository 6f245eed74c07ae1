#include "output/sheet_scopes.hpp"

#include "output/calculation_export_core_pair_list.hpp"

namespace qelvora {
namespace {

std::vector<std::string> sheet_names_of(const CalculationExportCorePairList& pairs) {
    std::vector<std::string> names;
    for (const auto& pair : pairs) names.push_back(pair.calculation_core_sheet_interface_service->get_sheet_name());
    return names;
}

}  // namespace

const std::vector<std::string>& get_calculation_export_core_1_8_sheet_names() {
    static const std::vector<std::string> names = sheet_names_of(get_calculation_export_core_1_8_pair_list());
    return names;
}

const std::vector<std::string>& get_calculation_export_core_a_c_sheet_names() {
    static const std::vector<std::string> names = sheet_names_of(get_calculation_export_core_a_c_pair_list());
    return names;
}

}  // namespace qelvora
