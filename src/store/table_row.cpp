#include "store/table_row.hpp"

#include <algorithm>
#include <stdexcept>

namespace qelvora {

std::size_t row_position(const TableInfo& table, std::string_view column) {
    const auto it = std::find(table.row_columns.begin(), table.row_columns.end(), column);
    if (it == table.row_columns.end()) {
        throw std::out_of_range("column " + std::string(column) + " is not loaded with a " + table.model_name + " row");
    }
    return static_cast<std::size_t>(it - table.row_columns.begin());
}

std::vector<SqlValue> read_row_values(const SQLite::Statement& statement, std::size_t count) {
    std::vector<SqlValue> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(read_value(statement, static_cast<int>(i)));
    return values;
}

void read_row_values_into(sqlite3_stmt* statement, std::size_t count, std::vector<SqlValue>& values) {
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i) read_value_into(statement, static_cast<int>(i), values[i]);
}

OrderedMap<std::string, SqlValue> row_as_dict(const TableInfo& table, const TableRow& row) {
    OrderedMap<std::string, SqlValue> out;
    for (std::size_t i = 0; i < table.row_columns.size() && i < row.values.size(); ++i) {
        out[table.row_columns[i]] = row.values[i];
    }
    return out;
}

}  // namespace qelvora
