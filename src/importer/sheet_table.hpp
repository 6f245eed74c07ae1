#pragma once
// The first worksheet of an uploaded workbook in memory: named columns and sparse rows that keep their
// workbook row numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx_reader.hpp"

namespace qelvora {

struct SheetTable {
    // Name of every sheet column (index = column number - 1): the title, later the field code.
    std::vector<std::string> columns;
    std::vector<char> dropped;  // per column: left out of everything that follows
    // Data rows (row 2 on) with their workbook row numbers; cells sorted by column, none empty.
    std::vector<XlsxRow> rows;
    // Columns made by processing (the combined JSON columns): one stored text per row, null = absent.
    std::vector<std::string> added_columns;
    std::vector<std::vector<std::optional<std::string>>> added_values;

    // Indexes of the columns not dropped, in sheet order.
    std::vector<int> live_columns() const;
    // Names of those columns.
    std::vector<std::string> live_column_names() const;
    // Index of the live column of that name.
    std::optional<int> find_column(std::string_view name) const;
    // Appends an empty column and returns its index.
    int add_column(std::string name);
    // The cell of a row in a column, null when the cell is empty.
    static const XlsxValue* cell(const XlsxRow& row, int column_index);
    static XlsxValue* cell(XlsxRow& row, int column_index);
    // Sets or clears (monostate) the cell of a row in a column.
    static void set_cell(XlsxRow& row, int column_index, XlsxValue value);
};

// Empty: no value, or an empty text.
bool is_empty_cell(const XlsxValue& value);
// The text form of a cell: texts as they are, whole numbers as digits, fractional numbers in decimal
// notation, date-times as YYYY-MM-DD HH:MM:SS (with the fraction of a second when there is one),
// booleans as True/False, errors as their text.
std::string cell_text(const XlsxValue& value);
// A fractional number in ordinary decimal notation (shortest digits that read back the same).
std::string decimal_text(double value);

}  // namespace qelvora
