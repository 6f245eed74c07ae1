#include "store/preview_query.hpp"

#include "store/diagnostic_record_fields.hpp"
#include "store/record_crud.hpp"

namespace qelvora {

const std::vector<PreviewField>& ReadableDiagnosticRecordsVO::fields() {
    static const std::vector<PreviewField> fields = [] {
        std::vector<PreviewField> out;
        for (std::string_view code : {"A01", "A02", "A48", "A49", "B12", "B15", "B20", "C03C", "C04N", "B22", "B23",
                                      "B24", "B25", "B26", "B32", "C14x01C", "C15x01N", "C16x01", "C17x01", "C18x01",
                                      "C19x01", "D01"}) {
            // The titles are the fields' own descriptions.
            out.push_back({code, diagnostic_record_fields[diagnostic_field_index(code)].description});
        }
        return out;
    }();
    return fields;
}

const std::vector<PreviewField>& ReadableMedicalStaffVO::fields() {
    static const std::vector<PreviewField> fields = {
        {"orgName", "医疗机构名称"},   {"name", "人员姓名"},         {"type", "类型"},
        {"sex", "性别"},               {"education", "学历"},        {"senior_exam_score", "高级考试成绩"},
        {"birthday", "出生年月"},      {"dep", "所管病人出院科别"},  {"license", "执业证书编码"},
        {"declareMajor", "申报专业"},  {"titleLevel", "职称级别"},   {"order_time", "聘任时间"},
        {"deadline", "截止时间"},
    };
    return fields;
}

std::vector<ReadableDiagnosticRecordsVO> query_readable_diagnostic_record_vo_list(Session& session, std::int64_t page,
                                                                                   std::int64_t page_size) {
    std::vector<ReadableDiagnosticRecordsVO> out;
    for (const auto& row : get_diagnostic_record_do_list(session, page, page_size)) {
        ReadableDiagnosticRecordsVO vo;
        for (const auto& field : ReadableDiagnosticRecordsVO::fields()) vo.values.push_back(as_text(row.field(field.name)));
        out.push_back(std::move(vo));
    }
    return out;
}

std::vector<ReadableMedicalStaffVO> query_readable_medical_staff_vo_list(Session& session,
                                                                         const PreloadService& d,
                                                                         std::int64_t page, std::int64_t page_size) {
    std::vector<ReadableMedicalStaffVO> out;
    for (const auto& row : get_medical_staff_do_list(session, page, page_size)) {
        auto code = [&](const char* column) { return row.text(column); };
        auto name = [&](const CodeNameDict& dict, const char* column) { return PreloadService::lookup(dict, code(column)); };
        out.push_back(ReadableMedicalStaffVO{{
            code("org_name"),
            code("name"),
            name(d.global_dim_staff_type_code_type_dict, "type"),
            name(d.global_dim_sex_key_value_dict, "sex"),
            name(d.global_dim_education_key_value_dict, "education"),
            code("senior_exam_score"),
            code("birthday"),
            name(d.global_dim_department_code_value_dict, "dep"),
            code("license"),
            name(d.global_dim_declare_major_code_value_dict, "declare_major"),
            name(d.global_dim_title_key_value_dict, "title_level"),
            code("order_time"),
            code("deadline"),
        }});
    }
    return out;
}

std::vector<ReadableMedicalStaffVO> query_readable_medical_staff_vo_list(Session& session, std::int64_t page,
                                                                         std::int64_t page_size) {
    return query_readable_medical_staff_vo_list(session, get_preload_service_instance(), page, page_size);
}

}  // namespace qelvora
