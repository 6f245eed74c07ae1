#pragma once
// The result model of the data check: the colour of a finding, one finding, and the summary.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvora {

// Members in the order listed; comparisons go by the value texts (by code point), under which Red
// (红色错误) comes before Yellow (黄色警告).
enum class ValidationErrorColorEnum { Yellow, Red };

// The value shown to the user: 黄色警告 or 红色错误.
std::string_view validation_error_color_value(ValidationErrorColorEnum color);

inline bool operator<(ValidationErrorColorEnum a, ValidationErrorColorEnum b) {
    return validation_error_color_value(a) < validation_error_color_value(b);
}
inline bool operator>(ValidationErrorColorEnum a, ValidationErrorColorEnum b) { return b < a; }
inline bool operator<=(ValidationErrorColorEnum a, ValidationErrorColorEnum b) { return !(b < a); }
inline bool operator>=(ValidationErrorColorEnum a, ValidationErrorColorEnum b) { return !(a < b); }

// One finding; one row of a report workbook.
struct SingleValidationDTO {
    std::string excel_filename;              // Excel文件名: the raw row's filename
    std::int64_t excel_row = 0;              // 问题行数: the raw row's workbook row number
    std::string excel_field;                 // 问题字段: label of the field or fields concerned
    std::optional<std::string> excel_value;  // 原始值: absent when there is none
    std::string error_description;           // 问题描述
    std::string error_color;                 // 问题颜色类型: the colour's value

    bool operator==(const SingleValidationDTO&) const = default;
};

// The summary of a check.
struct ValidationResultDTO {
    std::string org_id;                 // 医院ID: empty when all organisations are checked
    std::string org_name;               // 医疗机构名称
    std::vector<std::string> errors;    // 数据验证错误信息: one text per red counter above zero
    std::vector<std::string> warnings;  // 数据验证警告信息: one text per yellow counter above zero
};

}  // namespace qelvora
