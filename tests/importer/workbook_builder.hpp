#pragma once
// Small workbooks for the import tests, written with libxlsxwriter: a title row and data rows of typed
// cells (numbers as numbers, date-times as dates with a date format).
#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "util/datetime.hpp"

namespace qelvora::testing {

using TestCell = std::variant<std::monostate, std::string, std::int64_t, double, DateTime>;
using TestRow = std::vector<TestCell>;

inline TestCell T(const char* text) { return std::string(text); }
inline TestCell N(std::int64_t number) { return number; }

// Rows are written from worksheet row 1; an empty TestRow leaves a blank row.
inline std::string make_workbook(const std::vector<TestRow>& rows, const std::filesystem::path& scratch) {
    const auto path = scratch / "import_fixture.xlsx";
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* date_format = workbook_add_format(workbook);
    format_set_num_format(date_format, "yyyy-mm-dd hh:mm:ss");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            const TestCell& cell = rows[r][c];
            if (const auto* s = std::get_if<std::string>(&cell)) {
                worksheet_write_string(sheet, row, col, s->c_str(), nullptr);
            } else if (const auto* i = std::get_if<std::int64_t>(&cell)) {
                worksheet_write_number(sheet, row, col, static_cast<double>(*i), nullptr);
            } else if (const auto* d = std::get_if<double>(&cell)) {
                worksheet_write_number(sheet, row, col, *d, nullptr);
            } else if (const auto* t = std::get_if<DateTime>(&cell)) {
                const Date day = t->date();
                lxw_datetime value{day.year(),
                                   static_cast<int>(day.month()),
                                   static_cast<int>(day.day()),
                                   static_cast<int>(t->hour()),
                                   static_cast<int>(t->minute()),
                                   static_cast<double>(t->second()) + t->microsecond() / 1e6};
                worksheet_write_datetime(sheet, row, col, &value, date_format);
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("fixture workbook not written");
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace qelvora::testing
