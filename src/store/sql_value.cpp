#include "store/sql_value.hpp"

#include <SQLiteCpp/Column.h>
#include <sqlite3.h>

#include <stdexcept>

#include "util/py_float.hpp"
#include "util/strict_datetime.hpp"

namespace qelvora {

void bind_value(SQLite::Statement& statement, int position, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                statement.bind(position);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                statement.bind(position, static_cast<int64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                statement.bind(position, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                statement.bindNoCopy(position, v);
            } else {
                statement.bind(position, v.db_text());
            }
        },
        value);
}

SqlValue read_value(const SQLite::Statement& statement, int column) {
    const SQLite::Column c = statement.getColumn(column);
    switch (c.getType()) {
        case SQLITE_NULL:
            return std::monostate{};
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(c.getInt64());
        case SQLITE_FLOAT:
            return c.getDouble();
        default: {
            const auto* bytes = static_cast<const char*>(c.getBlob());
            return bytes ? std::string(bytes, static_cast<std::size_t>(c.getBytes())) : std::string();
        }
    }
}

void bind_value(sqlite3_stmt* statement, int position, const SqlValue& value) {
    const int rc = std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return sqlite3_bind_null(statement, position);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(statement, position, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, position, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return sqlite3_bind_text64(statement, position, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
            } else {
                const std::string text = v.db_text();
                return sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            }
        },
        value);
    if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_db_handle(statement), rc);
}

void read_value_into(sqlite3_stmt* statement, int column, SqlValue& value) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            value = std::monostate{};
            return;
        case SQLITE_INTEGER:
            value = static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
            return;
        case SQLITE_FLOAT:
            value = sqlite3_column_double(statement, column);
            return;
        default: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            if (auto* text = std::get_if<std::string>(&value)) {
                text->assign(bytes ? bytes : "", bytes ? size : 0);
            } else {
                value = bytes ? std::string(bytes, size) : std::string();
            }
        }
    }
}

namespace {
[[noreturn]] void wrong_kind(const char* wanted) {
    throw std::logic_error(std::string("stored value is not ") + wanted);
}
}  // namespace

std::optional<std::string> as_text(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return display_text(value);
}

std::optional<std::int64_t> as_integer(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    wrong_kind("an integer");
}

std::optional<double> as_real(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    wrong_kind("a number");
}

std::optional<DateTime> as_datetime(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    if (const auto* t = std::get_if<DateTime>(&value)) return *t;
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (auto parsed = parse_db_datetime(*s)) return parsed;
    }
    wrong_kind("a date-time");
}

std::string display_text(const SqlValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return py_float_repr(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else {
                return v.db_text();
            }
        },
        value);
}

}  // namespace qelvora
