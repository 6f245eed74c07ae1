#pragma once
// The two sample workbooks of the installation, made from the upload contracts so that they can never
// disagree with what the import accepts.
#include <filesystem>
#include <string>

namespace qelvora {

// A workbook whose first worksheet holds one title row: every column of the contract in contract order.
std::string make_diagnostic_record_sample_workbook();
std::string make_medical_staff_sample_workbook();

// Writes "病案首页数据表样.xlsx" and "申报人员信息自然表表样.xlsx" into the folder.
void write_sample_workbooks(const std::filesystem::path& folder);

}  // namespace qelvora
