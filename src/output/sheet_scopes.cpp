#include "output/sheet_scopes.hpp"

namespace qelvora {

// Until every sheet's pair has joined the pair lists, the names are the fixed result scopes.
const std::vector<std::string>& get_calculation_export_core_1_8_sheet_names() {
    static const std::vector<std::string> names = {"表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8"};
    return names;
}

const std::vector<std::string>& get_calculation_export_core_a_c_sheet_names() {
    static const std::vector<std::string> names = {"表A", "表B", "表C"};
    return names;
}

}  // namespace qelvora
