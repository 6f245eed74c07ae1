#include "store/bulk_insert.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "store/diagnostic_record_do.hpp"
#include "store/medical_staff_do.hpp"

namespace qelvora {
namespace {

// Rows per statement also stay below this, so one statement's text stays small.
constexpr std::size_t kMaxRowsPerStatement = 500;

std::string insert_sql(const TableInfo& table, const std::vector<std::string>& columns, std::size_t rows) {
    std::string group = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) group += i ? ", ?" : "?";
    group += ")";
    std::string sql = "INSERT INTO " + quote_identifier(table.table_name) + " (" + quoted_column_list(columns) +
                      ") VALUES ";
    sql.reserve(sql.size() + rows * (group.size() + 2));
    for (std::size_t r = 0; r < rows; ++r) {
        if (r) sql += ", ";
        sql += group;
    }
    return sql;
}

}  // namespace

void insert_bound_rows(Session& session, const TableInfo& table, const std::vector<std::string>& columns,
                       std::size_t row_count, const RowBinder& bind_row) {
    if (row_count == 0) return;
    if (columns.empty()) throw std::invalid_argument("an insert into " + table.table_name + " names no column");
    for (const auto& column : columns) {
        if (column == "id" || !table.has_column(column)) {
            throw std::invalid_argument("cannot insert column " + column + " into " + table.table_name);
        }
    }
    // The insertion time is bound once per batch: SQLite's own default converts to local time on
    // every row, which costs more than the rest of a wide row's insert.
    std::vector<std::string> all_columns = columns;
    std::size_t stamped = 0;
    for (const char* column : {"create_time", "update_time"}) {
        if (table.has_column(column) && std::find(columns.begin(), columns.end(), column) == columns.end()) {
            all_columns.emplace_back(column);
            ++stamped;
        }
    }
    // Bound as the stored text itself, formatted once rather than per row.
    const SqlValue now = DateTime::now().db_text();
    const auto limit = static_cast<std::size_t>(
        sqlite3_limit(session.database().getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    const std::size_t per_statement = std::clamp<std::size_t>(limit / all_columns.size(), 1, kMaxRowsPerStatement);
    auto write = [&] {
        std::size_t next = 0;
        while (next < row_count) {
            const std::size_t count = std::min(per_statement, row_count - next);
            sqlite3_stmt* statement = session.prepare_raw(insert_sql(table, all_columns, count));
            int position = 1;
            for (std::size_t r = next; r < next + count; ++r) {
                position = bind_row(statement, r, position);
                for (std::size_t k = 0; k < stamped; ++k) bind_value(statement, position++, now);
            }
            Session::step(statement);
            sqlite3_reset(statement);
            next += count;
        }
    };
    // Outside a transaction a batch of one statement is atomic by itself. Inside one, SQLite also keeps
    // a statement journal (a temporary file of the pages the statement changes) to undo just that
    // statement, which a batch insert of wide rows pays for with a file and a megabyte written per batch.
    if (row_count <= per_statement && session.mode() == SessionMode::Autocommit && !session.in_transaction()) {
        write();
    } else {
        session.atomic(write);
    }
}

void insert_rows(Session& session, const TableInfo& table, const InsertBatch& batch) {
    for (const auto& row : batch.rows) {
        if (row.size() != batch.columns.size()) {
            throw std::invalid_argument("an inserted row of " + table.table_name + " has " +
                                        std::to_string(row.size()) + " values for " +
                                        std::to_string(batch.columns.size()) + " columns");
        }
    }
    insert_bound_rows(session, table, batch.columns, batch.rows.size(),
                      [&](sqlite3_stmt* statement, std::size_t r, int position) {
                          for (const auto& value : batch.rows[r]) bind_value(statement, position++, value);
                          return position;
                      });
}

void insert_ods_diagnostic_records(Session& session, const InsertBatch& batch) {
    insert_rows(session, OdsDiagnosticRecordDO::table_info(), batch);
}

void insert_ods_medical_staffs(Session& session, const InsertBatch& batch) {
    insert_rows(session, OdsMedicalStaffDO::table_info(), batch);
}

}  // namespace qelvora
