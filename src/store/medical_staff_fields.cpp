#include "store/medical_staff_fields.hpp"

namespace qelvora {

const MedicalStaffColumn* find_medical_staff_column(std::string_view name) {
    for (const auto& column : medical_staff_columns) {
        if (column.name == name) return &column;
    }
    return nullptr;
}

const MedicalStaffField* find_medical_staff_dto_field(std::string_view name) {
    for (const auto& field : medical_staff_dto_fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

const std::vector<std::string>& ods_medical_staff_columns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out{"id", "create_time", "update_time"};
        for (const auto& column : medical_staff_columns) {
            if (column.raw_type != StaffRawType::None) out.emplace_back(column.name);
        }
        return out;
    }();
    return columns;
}

const std::vector<std::string>& dw_medical_staff_columns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out{"id", "create_time", "update_time"};
        for (const auto& column : medical_staff_columns) {
            if (column.checked_type != StaffCheckedType::None) out.emplace_back(column.name);
        }
        return out;
    }();
    return columns;
}

}  // namespace qelvora
