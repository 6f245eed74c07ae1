#include "importer/upload_contract.hpp"

#include <stdexcept>

#include "store/diagnostic_record_fields.hpp"
#include "store/medical_staff_fields.hpp"

namespace qelvora {

UploadContract::UploadContract(std::vector<UploadField> fields) : fields_(std::move(fields)) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!by_code_.emplace(fields_[i].code, i).second)
            throw std::logic_error("duplicate code " + fields_[i].code);
        if (!by_description_.emplace(fields_[i].description, i).second)
            throw std::logic_error("duplicate title " + fields_[i].description);
    }
    for (const auto& field : fields_)
        if (by_code_.count(field.description))
            throw std::logic_error("title equals a code: " + field.description);
}

bool UploadContract::is_code(std::string_view code) const { return by_code_.count(std::string(code)) > 0; }

std::optional<std::string> UploadContract::code_for_title(std::string_view title) const {
    const std::string key(title);
    if (auto it = by_description_.find(key); it != by_description_.end()) return fields_[it->second].code;
    if (by_code_.count(key)) return key;
    return std::nullopt;
}

std::string UploadContract::description_of(std::string_view code) const {
    const auto it = by_code_.find(std::string(code));
    return it == by_code_.end() ? std::string(code) : fields_[it->second].description;
}

const UploadContract& UploadExcelDiagnosticRecordsDTO::contract() {
    static const UploadContract contract = [] {
        std::vector<UploadField> fields;
        for (const auto& field : diagnostic_record_fields) {
            if (field.raw_type == RawColumnType::Json) continue;  // combined columns are not workbook columns
            if (const RepeatedGroup* group = find_repeated_group(field.code);
                group && group->keep_column_name == field.code) {
                for (int slot = 1; slot <= group->slot_count; ++slot)
                    fields.push_back({slot_key(*group, slot), slot_title(*group, slot)});
            } else {
                fields.push_back({std::string(field.code), std::string(field.description)});
            }
        }
        return UploadContract(std::move(fields));
    }();
    return contract;
}

const std::vector<std::pair<std::string, std::string>>&
UploadExcelDiagnosticRecordsDTO::cost_title_aliases() {
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"10.手术治疗费", "手术治疗费"},
        {"其中：麻醉费", "麻醉费"},
        {"其中：手术费", "手术费"},
        {"16.血费", "血费"},
        {"23.手术用一次性医用材料费", "手术用一次性医用材料费"},
    };
    return aliases;
}

const UploadContract& UploadExcelMedicalStaffDTO::contract() {
    static const UploadContract contract = [] {
        std::vector<UploadField> fields;
        for (const auto& field : medical_staff_dto_fields) {
            const MedicalStaffColumn* column = find_medical_staff_column(field.name);
            if (!field.is_column || !column || column->raw_type == StaffRawType::None) continue;
            fields.push_back({std::string(field.name), std::string(field.description)});
        }
        return UploadContract(std::move(fields));
    }();
    return contract;
}

const std::vector<std::string>& UploadExcelMedicalStaffDTO::discarded_titles() {
    static const std::vector<std::string> titles = {"证件类型", "证件号码"};
    return titles;
}

}  // namespace qelvora
