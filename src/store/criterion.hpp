#pragma once
// Filter conditions of the record operations. A condition names a column of the table it filters
// (checked against that table's columns) and carries its bound values; values never enter SQL text.
#include <string>
#include <vector>

#include "store/sql_value.hpp"
#include "store/table_info.hpp"

namespace qelvora {

enum class ConditionOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In, NotIn, IsNull, IsNotNull };

struct Condition {
    std::string column;
    ConditionOp op = ConditionOp::Equal;
    std::vector<SqlValue> values;  // one for comparisons, any number for In / NotIn, none for the null tests
};

// All conditions must hold; empty means every row.
using Criterion = std::vector<Condition>;

Condition column_eq(std::string column, SqlValue value);
Condition column_ne(std::string column, SqlValue value);
Condition column_lt(std::string column, SqlValue value);
Condition column_le(std::string column, SqlValue value);
Condition column_gt(std::string column, SqlValue value);
Condition column_ge(std::string column, SqlValue value);
Condition column_in(std::string column, std::vector<SqlValue> values);
Condition column_in(std::string column, const std::vector<std::string>& values);
Condition column_not_in(std::string column, std::vector<SqlValue> values);
Condition column_is_null(std::string column);
Condition column_is_not_null(std::string column);

struct WhereClause {
    std::string sql;              // "" or "WHERE ..."
    std::vector<SqlValue> binds;  // in placeholder order
};

// The WHERE clause for the table; throws std::invalid_argument naming an unknown column or a
// condition with the wrong number of values. An empty In list matches no row, an empty NotIn every row.
WhereClause build_where(const TableInfo& table, const Criterion& criterion);

// The conditions alone, joined with AND ("" when there are none), for callers that add their own.
std::string build_conditions(const TableInfo& table, const Criterion& criterion, std::vector<SqlValue>& binds);

}  // namespace qelvora
