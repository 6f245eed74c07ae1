#include "store/diagnostic_record_fields.hpp"

#include <fmt/format.h>

namespace qelvora {

std::string slot_key(const RepeatedGroup& group, int slot) {
    return fmt::format("{}{:02d}{}", group.stem, slot, group.suffix);
}

std::string slot_title(const RepeatedGroup& group, int slot) {
    if (slot == 1) return std::string(group.first_slot_title);
    return fmt::format("{}{}", group.base_title, slot);
}

const RepeatedGroup* find_repeated_group(std::string_view column) {
    for (const auto& group : diagnostic_record_repeated_groups) {
        if (group.combined_column_name == column || group.keep_column_name == column) return &group;
    }
    return nullptr;
}

const std::vector<std::string>& ods_diagnostic_record_columns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out{"id", "create_time", "update_time", "index"};
        for (const auto& field : diagnostic_record_fields) out.emplace_back(field.code);
        out.emplace_back("filename");
        return out;
    }();
    return columns;
}

const std::vector<std::string>& dw_diagnostic_record_columns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out{"id", "create_time", "update_time"};
        for (const auto& field : diagnostic_record_fields) out.emplace_back(field.code);
        return out;
    }();
    return columns;
}

}  // namespace qelvora
