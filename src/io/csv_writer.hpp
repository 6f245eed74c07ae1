#pragma once
// CSV tables for the record export: comma-separated, minimal quoting, CR LF, UTF-8 without BOM.
#include <string>
#include <vector>

#include "io/cell_value.hpp"

namespace qelvora {

using CsvRow = std::vector<CellValue>;

// The header line of titles, then one line per row. A field holding a comma, a double quote, CR or LF is
// quoted with inner quotes doubled; an absent value is an empty field; integers in decimal, floats as
// Python prints them (3.0), booleans True/False, dates YYYY-MM-DD, date-times YYYY-MM-DD HH:MM:SS with
// ".ffffff" only when there are microseconds. Rows are written as they are, whatever their length.
std::string write_list_to_csv(const std::vector<CsvRow>& rows, const std::vector<std::string>& titles);

// One field's text before quoting.
std::string csv_field_text(const CellValue& value);

}  // namespace qelvora
