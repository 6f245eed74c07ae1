#include "store/criterion.hpp"

#include <stdexcept>

namespace qelvora {

namespace {
Condition make(std::string column, ConditionOp op, std::vector<SqlValue> values) {
    return Condition{std::move(column), op, std::move(values)};
}
}  // namespace

Condition column_eq(std::string c, SqlValue v) { return make(std::move(c), ConditionOp::Equal, {std::move(v)}); }
Condition column_ne(std::string c, SqlValue v) { return make(std::move(c), ConditionOp::NotEqual, {std::move(v)}); }
Condition column_lt(std::string c, SqlValue v) { return make(std::move(c), ConditionOp::Less, {std::move(v)}); }
Condition column_le(std::string c, SqlValue v) { return make(std::move(c), ConditionOp::LessEqual, {std::move(v)}); }
Condition column_gt(std::string c, SqlValue v) { return make(std::move(c), ConditionOp::Greater, {std::move(v)}); }
Condition column_ge(std::string c, SqlValue v) { return make(std::move(c), ConditionOp::GreaterEqual, {std::move(v)}); }
Condition column_in(std::string c, std::vector<SqlValue> v) { return make(std::move(c), ConditionOp::In, std::move(v)); }
Condition column_in(std::string c, const std::vector<std::string>& v) {
    return make(std::move(c), ConditionOp::In, std::vector<SqlValue>(v.begin(), v.end()));
}
Condition column_not_in(std::string c, std::vector<SqlValue> v) {
    return make(std::move(c), ConditionOp::NotIn, std::move(v));
}
Condition column_is_null(std::string c) { return make(std::move(c), ConditionOp::IsNull, {}); }
Condition column_is_not_null(std::string c) { return make(std::move(c), ConditionOp::IsNotNull, {}); }

std::string build_conditions(const TableInfo& table, const Criterion& criterion, std::vector<SqlValue>& binds) {
    std::string sql;
    for (const auto& condition : criterion) {
        if (!table.has_column(condition.column)) {
            throw std::invalid_argument("unknown column " + condition.column + " of " + table.table_name);
        }
        const std::string column = quote_identifier(condition.column);
        std::string part;
        auto single = [&](const char* op) {
            if (condition.values.size() != 1) {
                throw std::invalid_argument("condition on " + condition.column + " needs exactly one value");
            }
            part = column + " " + op + " ?";
            binds.push_back(condition.values.front());
        };
        switch (condition.op) {
            case ConditionOp::Equal: single("="); break;
            case ConditionOp::NotEqual: single("!="); break;
            case ConditionOp::Less: single("<"); break;
            case ConditionOp::LessEqual: single("<="); break;
            case ConditionOp::Greater: single(">"); break;
            case ConditionOp::GreaterEqual: single(">="); break;
            case ConditionOp::In:
            case ConditionOp::NotIn: {
                const bool negate = condition.op == ConditionOp::NotIn;
                if (condition.values.empty()) {
                    part = negate ? "1" : "0";
                    break;
                }
                part = column + (negate ? " NOT IN (" : " IN (");
                for (std::size_t i = 0; i < condition.values.size(); ++i) {
                    part += i ? ", ?" : "?";
                    binds.push_back(condition.values[i]);
                }
                part += ")";
                break;
            }
            case ConditionOp::IsNull: part = column + " IS NULL"; break;
            case ConditionOp::IsNotNull: part = column + " IS NOT NULL"; break;
        }
        if (!sql.empty()) sql += " AND ";
        sql += "(" + part + ")";
    }
    return sql;
}

WhereClause build_where(const TableInfo& table, const Criterion& criterion) {
    WhereClause out;
    const std::string conditions = build_conditions(table, criterion, out.binds);
    if (!conditions.empty()) out.sql = "WHERE " + conditions;
    return out;
}

}  // namespace qelvora
