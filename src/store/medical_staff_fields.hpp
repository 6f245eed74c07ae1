#pragma once
// The staff tables' columns and the staff record's fields: the one list for both staff tables, their
// SQL and the typed conversion of MedicalStaffDTO.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvora {

enum class StaffRawType { None, Text255, Text50, Integer };  // None: not a column of ods_medical_staff
enum class StaffCheckedType { None, Text, Integer, DateTime };  // None: not a column of dw_medical_staff

struct MedicalStaffColumn {
    std::string_view name;
    std::string_view raw_description;
    StaffRawType raw_type;
    bool raw_indexed;
    std::string_view checked_description;
    StaffCheckedType checked_type;
    int checked_width;  // characters of a checked text column, else 0
    bool checked_not_null;
    bool checked_indexed;
};

// Columns after id, create_time and update_time, in declaration order of both tables.
inline constexpr std::array<MedicalStaffColumn, 19> medical_staff_columns = {{
    {"index", "excel对应行数", StaffRawType::Integer, false, "", StaffCheckedType::None, 0, false, false},
    {"org_id", "组织机构代码", StaffRawType::Text255, false, "组织机构代码", StaffCheckedType::Text, 22, true, false},
    {"org_name", "医疗机构名称", StaffRawType::Text255, false, "医疗机构名称", StaffCheckedType::Text, 80, true, false},
    {"name", "人员姓名", StaffRawType::Text255, true, "申报人姓名", StaffCheckedType::Text, 50, true, true},
    {"type", "人员类别", StaffRawType::Text255, false, "人员类别", StaffCheckedType::Integer, 0, true, true},
    {"sex", "性别", StaffRawType::Text255, false, "性别", StaffCheckedType::Integer, 0, true, false},
    {"education", "学历", StaffRawType::Text255, false, "学历", StaffCheckedType::Integer, 0, false, false},
    {"senior_exam_score", "高级考试成绩", StaffRawType::Text255, false, "高级考试成绩", StaffCheckedType::Text, 10,
     false, false},
    {"birthday", "出生年月", StaffRawType::Text255, false, "出生日期", StaffCheckedType::DateTime, 0, true, false},
    {"dep", "所管病人出院科别", StaffRawType::Text255, true, "所管病人出院科别", StaffCheckedType::Text, 40, true, true},
    {"license", "医师或护士执业证书编码", StaffRawType::Text255, false, "执业证书编码", StaffCheckedType::Text, 50, true,
     false},
    {"declare_major", "申报专业", StaffRawType::Text255, false, "申报专业", StaffCheckedType::Text, 3, true, true},
    {"title_level", "职称级别", StaffRawType::Text255, false, "拟申报级别", StaffCheckedType::Integer, 0, true, false},
    {"order_time", "现专业技术职务聘任时间", StaffRawType::Text255, false, "现专业技术职务聘任时间",
     StaffCheckedType::DateTime, 0, true, false},
    {"deadline", "提取工作量数据截止时间", StaffRawType::Text255, false, "提取工作量数据截止时间",
     StaffCheckedType::DateTime, 0, true, false},
    {"diag_start_time", "", StaffRawType::None, false, "在病案首页中找到的人员对应的病案开始时间",
     StaffCheckedType::DateTime, 0, false, false},
    {"diag_end_time", "", StaffRawType::None, false, "在病案首页中找到的人员对应的病案结束时间",
     StaffCheckedType::DateTime, 0, false, false},
    {"create_by", "创建人", StaffRawType::Text50, false, "创建人", StaffCheckedType::Text, 50, false, false},
    {"filename", "文件名", StaffRawType::Text255, false, "", StaffCheckedType::None, 0, false, false},
}};

// Type of a MedicalStaffDTO field.
enum class StaffFieldType { Text, Integer, StrictDateTime, DateTime, Boolean };

struct MedicalStaffField {
    std::string_view name;
    StaffFieldType type;
    bool required;
    int max_length;  // characters of a text, else 0
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::string_view description;
    bool is_column;  // multi_org_dep_flag is not stored
};

// MedicalStaffDTO's fields in declaration order.
inline constexpr std::array<MedicalStaffField, 18> medical_staff_dto_fields = {{
    {"org_id", StaffFieldType::Text, true, 22, {}, {}, "组织机构代码", true},
    {"org_name", StaffFieldType::Text, true, 80, {}, {}, "医疗机构名称", true},
    {"name", StaffFieldType::Text, true, 50, {}, {}, "申报人姓名", true},
    {"type", StaffFieldType::Integer, true, 0, -128, 127, "人员类别", true},
    {"sex", StaffFieldType::Integer, true, 0, -128, 127, "性别", true},
    {"birthday", StaffFieldType::StrictDateTime, true, 0, {}, {}, "出生日期", true},
    {"education", StaffFieldType::Integer, false, 0, -128, 127, "学历", true},
    {"senior_exam_score", StaffFieldType::Text, false, 10, {}, {}, "高级考试成绩", true},
    {"dep", StaffFieldType::Text, true, 40, {}, {}, "所管病人出院科别", true},
    {"license", StaffFieldType::Text, true, 50, {}, {}, "执业证书编码", true},
    {"declare_major", StaffFieldType::Text, true, 3, {}, {}, "申报专业", true},
    {"title_level", StaffFieldType::Integer, true, 0, -128, 127, "拟申报级别", true},
    {"order_time", StaffFieldType::StrictDateTime, true, 0, {}, {}, "现专业技术职务聘任时间", true},
    {"deadline", StaffFieldType::StrictDateTime, true, 0, {}, {}, "提取工作量数据截止时间", true},
    {"diag_start_time", StaffFieldType::DateTime, false, 0, {}, {}, "在病案首页中找到的人员对应的病案开始时间", true},
    {"diag_end_time", StaffFieldType::DateTime, false, 0, {}, {}, "在病案首页中找到的人员对应的病案结束时间", true},
    {"create_by", StaffFieldType::Text, false, 50, {}, {}, "创建人", true},
    {"multi_org_dep_flag", StaffFieldType::Boolean, false, 0, {}, {}, "是否跨科室跨机构人员", false},
}};

const MedicalStaffColumn* find_medical_staff_column(std::string_view name);
const MedicalStaffField* find_medical_staff_dto_field(std::string_view name);

// Columns of the two tables in declaration order, id first.
const std::vector<std::string>& ods_medical_staff_columns();
const std::vector<std::string>& dw_medical_staff_columns();

}  // namespace qelvora
