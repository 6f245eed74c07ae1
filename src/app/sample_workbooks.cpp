#include "app/sample_workbooks.hpp"

#include <xlsxwriter.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/platform.hpp"
#include "importer/upload_contract.hpp"

namespace qelvora {
namespace {

std::string title_row_workbook(const UploadContract& contract, const char* sheet_name) {
    // libxlsxwriter writes files only; the workbook goes through a temporary file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qelvora_sample_" + std::to_string(current_process_id()) + "_" + sheet_name + ".xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook) throw std::runtime_error("cannot create sample workbook " + path.string());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheet_name);
    lxw_format* title = workbook_add_format(workbook);
    format_set_bold(title);
    format_set_align(title, LXW_ALIGN_CENTER);
    format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(title);
    format_set_bg_color(title, 0xDDEBF7);
    format_set_border(title, LXW_BORDER_THIN);
    lxw_col_t col = 0;
    for (const UploadField& field : contract.fields()) {
        worksheet_write_string(sheet, 0, col, field.description.c_str(), title);
        ++col;
    }
    worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(col - 1), 18, nullptr);
    worksheet_set_row(sheet, 0, 32, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    const lxw_error error = workbook_close(workbook);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(std::string("sample workbook not written: ") + lxw_strerror(error));
    return bytes;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string make_diagnostic_record_sample_workbook() {
    return title_row_workbook(UploadExcelDiagnosticRecordsDTO::contract(), "病案首页");
}

std::string make_medical_staff_sample_workbook() {
    return title_row_workbook(UploadExcelMedicalStaffDTO::contract(), "申报人员信息");
}

void write_sample_workbooks(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    write_file(folder / "病案首页数据表样.xlsx", make_diagnostic_record_sample_workbook());
    write_file(folder / "申报人员信息自然表表样.xlsx", make_medical_staff_sample_workbook());
}

}  // namespace qelvora
