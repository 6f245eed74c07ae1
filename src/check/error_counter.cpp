#include "check/error_counter.hpp"

#include <stdexcept>

#include "util/render.hpp"

namespace qelvora {
namespace {
constexpr auto Yellow = ValidationErrorColorEnum::Yellow;
constexpr auto Red = ValidationErrorColorEnum::Red;
}  // namespace

std::size_t ErrorCounterDTO::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name == name) return i;
    }
    throw std::out_of_range("counter record has no field " + std::string(name));
}

std::optional<std::string> ErrorCounterDTO::overall_message(std::string_view alias) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const CounterFieldMeta& field = fields_[i];
        if (alias.empty() || field.alias_overall_message_property != alias) continue;
        const auto total = count(field.overall_total);
        return string_format_count(field.description, counts_[i]) + "，占" +
               print_fraction_in_str_percentage(static_cast<double>(counts_[i]), static_cast<double>(total)) +
               "。";
    }
    return std::nullopt;
}

void increment_property(ErrorCounterDTO& record, std::string_view field_name) {
    record.increment_property(record.index_of(field_name));
}

const std::array<CounterFieldMeta, 16> DiagnosticRecordsErrorCounterDTO::metadata = {{
    {"name_lost_warning_count", "病案首页信息中，共有{count}条记录无医师姓名，无法匹配。", Yellow, "", ""},
    {"cost_lost_warning_count", "病案首页信息中，共有{count}条“住院总费用”为空或为0", Yellow,
     "cost_lost_warning_overall_message", "total_diagnostic_record_count"},
    {"nurse_name_lost_warning_count", "病案首页信息中，共有{count}条记录无护士姓名，无法匹配。", Yellow, "",
     ""},
    {"disease_code_warning_count",
     "病案首页信息中，\"出院主要诊断编码\"不符合要求（请参考《疾病分类与代码国家临床版2.0》），共有{count}"
     "条记录",
     Yellow, "disease_code_warning_overall_message", "disease_code_total_count"},
    {"surgery_code_warning_count",
     "病案首页信息中，\"主要手术操作编码\"不符合要求（请参考《手术操作分类代码国家临床版3.0》），共有{count}"
     "条记录",
     Yellow, "surgery_code_warning_overall_message", "surgery_code_total_count"},
    {"secondary_surgery_warning_count",
     "病案首页信息中，\"其他手术操作编码\"不符合要求（请参考《手术操作分类代码国家临床版3.0》），共有{count}"
     "个记录",
     Yellow, "secondary_surgery_warning_overall_message", "secondary_surgery_total_count"},
    {"surgery_operator_warning_count", "病案首页信息中，存在手术记录，但术者为空，共有{count}条记录", Yellow,
     "surgery_operator_warning_overall_message", "surgery_code_total_count"},
    {"dep_not_in_set_count",
     "病案首页信息中，\"出院科别\"不在规定取值范围（参见《病案首页数据表样-RC023》），共有{count}条记录",
     Yellow, "dep_not_in_set_overall_message", "total_diagnostic_record_count"},
    {"not_none_error_count", "病案首页信息中，重要计算字段为空，共有{count}个字段", Yellow, "", ""},
    {"duplicate_a48_b12_a01_c03c_warning_count",
     "病案首页信息中，组织机构代码、病案号、入院时间、出院主要诊断编码完全一致，共有{count}"
     "条记录，系统判定为重复记录并已移除。",
     Yellow, "", ""},
    {"other_error_counter", "病案首页信息中，字段格式存在错误，共有{count}个字段。", Red, "", ""},
    {"none_field_error_count", "病案首页信息中，字段为空，共有{count}个字段。", Red, "", ""},
    {"disease_code_total_count", "病案首页信息中，出院主要诊断编码记录总数", std::nullopt, "", ""},
    {"surgery_code_total_count", "病案首页信息中，主要手术操作编码记录总数", std::nullopt, "", ""},
    {"secondary_surgery_total_count", "病案首页信息中，次要手术操作编码记录总数", std::nullopt, "", ""},
    {"total_diagnostic_record_count", "病案首页信息中，病案记录总数", std::nullopt, "", ""},
}};

const std::array<CounterFieldMeta, 18> MedicalStaffErrorCounterDTO::metadata = {{
    {"medical_dep_not_in_diag_dep_warning_count",
     "《申报人员信息自然表》中的申报人员所管病人出院科别，在病案首页信息中未找到，共有{count}人", Yellow,
     "medical_dep_not_in_diag_dep_warning_overall_message", "medical_staff_total_count"},
    {"medical_staff_prechecked_relation_failed_count",
     "《申报人员信息自然表》中的申报人员组织机构代码+姓名+科室+评价周期，在病案首页信息中未匹配到，共有{"
     "count}人",
     Yellow, "medical_staff_prechecked_relation_failed_overall_message", "medical_staff_total_count"},
    {"education_not_in_set_count",
     "《申报人员信息自然表》中的申报人员的\"学历\"，不在规定取值范围内（参见《申报人员信息自然表 - "
     "学历》），共有{count}个字段",
     Yellow, "", ""},
    {"none_field_error_count", "《申报人员信息自然表》中，字段为空，共有{count}个字段", Red, "", ""},
    {"other_error_counter", "《申报人员信息自然表》中，字段格式存在错误，共有{count}个字段", Red, "", ""},
    {"declare_major_not_in_set_count",
     "《申报人员信息自然表》中的申报人员的\"申报专业\"，不在规定取值范围内（参见《申报人员信息自然表 - "
     "申报专业列表》），共有{count}个字段",
     Red, "", ""},
    {"declare_major_not_match_staff_type",
     "《申报人员信息自然表》中的申报人员的\"申报专业\"，与申报人员类型不匹配（参见《申报人员信息自然表 - "
     "申报专业列表》），共有{count}个字段",
     Red, "", ""},
    {"dep_not_in_set_count",
     "《申报人员信息自然表》中的申报人员的\"所管病人出院科别\"，不在规定取值范围内（参见《病案首页数据表样 - "
     "RC023》），共有{count}个字段",
     Red, "", ""},
    {"sex_not_in_set_count",
     "《申报人员信息自然表》中的申报人员的\"性别\"，不在规定取值范围内（参见《申报人员信息自然表 - "
     "性别》），共有{count}个字段",
     Red, "", ""},
    {"title_level_not_in_set_count",
     "《申报人员信息自然表》中的申报人员的\"拟申报级别\"，不在规定取值范围内（参见《申报人员信息自然表 - "
     "拟申报级别》），共有{count}个字段",
     Red, "", ""},
    {"type_not_in_set_count",
     "《申报人员信息自然表》中的申报人员的\"人员类别\"，不在规定取值范围内（参见《申报人员信息自然表 - "
     "人员类别》），共有{count}个字段",
     Red, "", ""},
    {"birthday_order_time_error_count",
     "《申报人员信息自然表》中，“现专业技术职务聘任时间”早于18岁，共有{count}条记录", Red, "", ""},
    {"order_time_logic_error_counter",
     "《申报人员信息自然表》中提取工作量数据截止时间早于现专业技术职务聘任时间，共有{count}条记录", Red, "",
     ""},
    {"duplicate_error_count_full",
     "《申报人员信息自然表》中，组织机构代码、姓名、执业证书编码、科室完全一致的共有{count}条记录，疑似重复",
     Red, "", ""},
    {"duplicate_medical_staff_deadline_count",
     "《申报人员信息自然表》中，存在姓名、执业证书编码、提取工作量数据截止时间均一致的{count}"
     "条记录，请对跨科室、跨机构人员的提取工作量数据截止时间字段加以区分",
     Red, "", ""},
    {"duplicate_medical_staff_license_count",
     "《申报人员信息自然表》中，存在同一执业证书编码，对应多个不同姓名的{count}"
     "条记录，请对执业编码的唯一性进行确认。",
     Red, "", ""},
    {"duplicate_org_id_dep_name_count",
     "《申报人员信息自然表》中对于同医院同科室同名人员，需要在病案信息中予以区分，共有{count}"
     "人。如不处理，所有重名人员都将不参与计算。",
     Red, "", ""},
    {"medical_staff_total_count", "《申报人员信息自然表》中，申报总人数", std::nullopt, "", ""},
}};

}  // namespace qelvora
