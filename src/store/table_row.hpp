#pragma once
// A loaded row: the values of the table's row columns (TableInfo::row_columns), id first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "store/sql_value.hpp"
#include "store/table_info.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

struct TableRow {
    std::vector<SqlValue> values;

    std::int64_t id() const { return as_integer(values.front()).value_or(0); }
};

// Position of a column among the table's row columns; throws std::out_of_range naming the column
// when the row does not carry it.
std::size_t row_position(const TableInfo& table, std::string_view column);

// Reads the first count columns of the statement's current row as SQLite holds them.
std::vector<SqlValue> read_row_values(const SQLite::Statement& statement, std::size_t count);
// The same into values, reusing its texts' buffers (paged reading refills the rows of its page).
void read_row_values_into(sqlite3_stmt* statement, std::size_t count, std::vector<SqlValue>& values);

// Column name → value of every column the row carries, in declaration order.
OrderedMap<std::string, SqlValue> row_as_dict(const TableInfo& table, const TableRow& row);

}  // namespace qelvora
