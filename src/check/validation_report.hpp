#pragma once
// The check report workbook: one row per finding, in recording order.
#include <string>
#include <vector>

#include "check/validation_result.hpp"

namespace qelvora {

// Columns Excel文件名, 问题行数, 问题字段, 原始值, 问题描述, 问题颜色类型; no findings give one empty
// sheet named Sheet.
std::string generate_excel_stream_from_validation_error_messages(
    const std::vector<SingleValidationDTO>& findings);

}  // namespace qelvora
