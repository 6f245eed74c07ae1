#include "check/validation_report.hpp"

#include "io/record_list_writer.hpp"

namespace qelvora {

std::string generate_excel_stream_from_validation_error_messages(
    const std::vector<SingleValidationDTO>& findings) {
    std::vector<RecordField> fields = {
        {"excel_filename", "Excel文件名"}, {"excel_row", "问题行数"},         {"excel_field", "问题字段"},
        {"excel_value", "原始值"},         {"error_description", "问题描述"}, {"error_color", "问题颜色类型"},
    };
    const RecordList list =
        RecordList::of(std::move(fields), findings, [](const SingleValidationDTO& f, RecordRow& values) {
            values.emplace_back(f.excel_filename);
            values.emplace_back(f.excel_row);
            values.emplace_back(f.excel_field);
            // An empty value leaves the cell empty.
            if (f.excel_value && !f.excel_value->empty()) {
                values.emplace_back(*f.excel_value);
            } else {
                values.emplace_back(std::monostate{});
            }
            values.emplace_back(f.error_description);
            values.emplace_back(f.error_color);
        });
    return generate_excel_stream_of_record_list(list);
}

}  // namespace qelvora
