#include "importer/sheet_table.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "util/py_float.hpp"

namespace qelvora {

std::vector<int> SheetTable::live_columns() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!dropped[i]) out.push_back(static_cast<int>(i));
    return out;
}

std::vector<std::string> SheetTable::live_column_names() const {
    std::vector<std::string> out;
    for (const int i : live_columns()) out.push_back(columns[static_cast<std::size_t>(i)]);
    return out;
}

std::optional<int> SheetTable::find_column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!dropped[i] && columns[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

int SheetTable::add_column(std::string name) {
    columns.push_back(std::move(name));
    dropped.push_back(0);
    return static_cast<int>(columns.size() - 1);
}

namespace {
template <class Row>
auto find_cell(Row& row, int column_index) {
    const int column = column_index + 1;
    auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                               [](const XlsxCell& c, int col) { return c.column < col; });
    return (it != row.cells.end() && it->column == column) ? &*it : nullptr;
}
}  // namespace

const XlsxValue* SheetTable::cell(const XlsxRow& row, int column_index) {
    const XlsxCell* c = find_cell(row, column_index);
    return c && !is_empty_cell(c->value) ? &c->value : nullptr;
}

XlsxValue* SheetTable::cell(XlsxRow& row, int column_index) {
    XlsxCell* c = find_cell(row, column_index);
    return c && !is_empty_cell(c->value) ? &c->value : nullptr;
}

void SheetTable::set_cell(XlsxRow& row, int column_index, XlsxValue value) {
    const int column = column_index + 1;
    auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                               [](const XlsxCell& c, int col) { return c.column < col; });
    const bool empty = is_empty_cell(value);
    if (it != row.cells.end() && it->column == column) {
        if (empty)
            row.cells.erase(it);
        else
            it->value = std::move(value);
    } else if (!empty) {
        row.cells.insert(it, XlsxCell{column, std::move(value)});
    }
}

bool is_empty_cell(const XlsxValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return true;
    if (const auto* text = std::get_if<std::string>(&value)) return text->empty();
    return false;
}

std::string decimal_text(double value) {
    std::string text = py_float_repr(value);
    if (text.find('e') == std::string::npos || !std::isfinite(value)) return text;
    // Spell out the exponent: enough fixed digits for the shortest form, trailing zeros removed.
    text = fmt::format("{:.17f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text += '0';
    return text;
}

std::string cell_text(const XlsxValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return decimal_text(v); }
        std::string operator()(const DateTime& v) const {
            return v.microsecond() ? fmt::format("{}.{:06d}", v.display(), v.microsecond()) : v.display();
        }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(const XlsxError& v) const { return v.text; }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace qelvora
