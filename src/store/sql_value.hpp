#pragma once
// One value as it goes into or comes out of a statement. Date-times are bound as their stored text.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <SQLiteCpp/Statement.h>

#include "util/datetime.hpp"

struct sqlite3_stmt;

namespace qelvora {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, DateTime>;

inline bool is_null(const SqlValue& value) { return std::holds_alternative<std::monostate>(value); }

// Binds to the 1-based parameter position.
void bind_value(SQLite::Statement& statement, int position, const SqlValue& value);

// The column as SQLite holds it: NULL, INTEGER, REAL or TEXT (a BLOB is read as text).
SqlValue read_value(const SQLite::Statement& statement, int column);

// The same on SQLite's own handle. Texts are bound without a copy, so the value must stay until the
// statement has run; a failure throws SQLite::Exception.
void bind_value(sqlite3_stmt* statement, int position, const SqlValue& value);
// Reads the column into value, reusing the buffer of a text it already holds.
void read_value_into(sqlite3_stmt* statement, int column, SqlValue& value);

// Optional views; a value of another kind is a programming error (std::logic_error).
std::optional<std::string> as_text(const SqlValue& value);
std::optional<std::int64_t> as_integer(const SqlValue& value);
std::optional<double> as_real(const SqlValue& value);
std::optional<DateTime> as_datetime(const SqlValue& value);

// The value's text as a preview or export shows it: empty for NULL, decimal digits for numbers,
// the stored form for date-times.
std::string display_text(const SqlValue& value);

}  // namespace qelvora
