#pragma once
// Multi-row INSERT of many rows into one table with prepared statements.
#include <functional>
#include <string>
#include <vector>

#include "store/session.hpp"
#include "store/table_info.hpp"

namespace qelvora {

// Rows to insert: every row has one value per column; columns left out get their defaults (null,
// or the insertion time for create_time and update_time).
struct InsertBatch {
    std::vector<std::string> columns;
    std::vector<std::vector<SqlValue>> rows;
};

// Inserts all rows, as many per statement as SQLite's parameter limit allows, as one atomic write
// (committed at once in an auto-commit session). Throws std::invalid_argument for a column the table
// lacks, for id, or for a row of the wrong width; nothing is written then.
void insert_rows(Session& session, const TableInfo& table, const InsertBatch& batch);

// The same with the values bound by the caller: bind_row(statement, r, position) binds row r's value of
// each column in order from position on and returns the next position; the values must stay until the
// call returns. Lets a caller insert its own records without copying them into an InsertBatch.
using RowBinder = std::function<int(sqlite3_stmt* statement, std::size_t row, int position)>;
void insert_bound_rows(Session& session, const TableInfo& table, const std::vector<std::string>& columns,
                       std::size_t row_count, const RowBinder& bind_row);

// Appends imported rows to ods_diagnostic_record; JSON columns carry the text of to_json_text.
void insert_ods_diagnostic_records(Session& session, const InsertBatch& batch);
// Appends imported rows to ods_medical_staff.
void insert_ods_medical_staffs(Session& session, const InsertBatch& batch);

}  // namespace qelvora
