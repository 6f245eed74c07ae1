#include "app/database_builder.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include "util/text.hpp"
#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "store/dimension_crud.hpp"

namespace qelvora {
namespace {

// The one table that a dictionary folder may leave out (it is carried, never read).
constexpr std::string_view kOptionalTable = "dim_external_declare_major";
const std::set<std::string> kEncodedTables{"dim_full_disease", "dim_professional_disease", "dim_professional_surgery"};

[[noreturn]] void reject(const std::string& name, std::size_t line, const std::string& reason) {
    throw DoctorException(fmt::format("{} 第{}行: {}", name, line, reason));
}

struct TableColumn {
    std::string name;
    std::string type;
    bool not_null;
};

std::vector<std::string> dimension_tables(SQLite::Database& db) {
    SQLite::Statement statement(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'dim\\_%' "
                                    "ESCAPE '\\' ORDER BY rowid");
    std::vector<std::string> out;
    while (statement.executeStep()) out.push_back(statement.getColumn(0).getString());
    return out;
}

std::vector<TableColumn> data_columns(SQLite::Database& db, const std::string& table) {
    SQLite::Statement statement(db, "SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid");
    statement.bind(1, table);
    std::vector<TableColumn> out;
    while (statement.executeStep()) {
        std::string name = statement.getColumn(0).getString();
        if (name == "id" || name == "create_time" || name == "update_time") continue;
        out.push_back({std::move(name), statement.getColumn(1).getString(), statement.getColumn(2).getInt() != 0});
    }
    return out;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DoctorException("无法读取文件: " + path.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::int64_t load_table(SQLite::Database& db, const std::string& table, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const CsvTable csv = parse_csv(read_file(file), name);
    const auto columns = data_columns(db, table);
    std::vector<const TableColumn*> targets;
    std::set<std::string> seen;
    for (const auto& title : csv.header) {
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.name == title; });
        if (it == columns.end()) reject(name, 1, fmt::format("列 {} 不是表 {} 的列", title, table));
        if (!seen.insert(title).second) reject(name, 1, fmt::format("列 {} 重复", title));
        targets.push_back(&*it);
    }
    for (const auto& column : columns) {
        if (column.not_null && !seen.contains(column.name)) reject(name, 1, fmt::format("缺少必需的列 {}", column.name));
    }
    std::string sql = "INSERT INTO \"" + table + "\" (";
    for (std::size_t i = 0; i < targets.size(); ++i) sql += (i ? ", \"" : "\"") + targets[i]->name + "\"";
    sql += ") VALUES (";
    for (std::size_t i = 0; i < targets.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    SQLite::Statement insert(db, sql);
    const bool encoded = kEncodedTables.contains(table);
    for (const auto& [line, cells] : csv.records) {
        if (cells.size() != targets.size()) {
            reject(name, line, fmt::format("有{}个字段，表头有{}列", cells.size(), targets.size()));
        }
        insert.reset();
        insert.clearBindings();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto& column = *targets[i];
            const std::string& cell = cells[i];
            const int position = static_cast<int>(i + 1);
            if (cell.empty()) continue;  // NULL
            if (column.type == "INTEGER") {
                std::int64_t value = 0;
                const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
                if (error != std::errc() || end != cell.data() + cell.size()) {
                    reject(name, line, fmt::format("列 {} 的值 {} 不是整数", column.name, cell));
                }
                insert.bind(position, static_cast<int64_t>(value));
            } else if (encoded && column.name == "combined_code") {
                insert.bind(position, *encode_string_as_base64(cell));
            } else {
                insert.bind(position, cell);
            }
        }
        try {
            insert.exec();
        } catch (const SQLite::Exception& e) {
            reject(name, line, e.what());
        }
    }
    return static_cast<std::int64_t>(csv.records.size());
}

void remove_database_files(const std::filesystem::path& path, bool keep_main = false) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (keep_main && *suffix == '\0') continue;
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

}  // namespace

CsvTable parse_csv(const std::string& text, const std::string& name) {
    if (!is_valid_utf8(text)) reject(name, 1, "文件不是 UTF-8 编码");
    std::size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::size_t line = 1;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> starts;
    std::vector<std::string> row;
    std::string field;
    std::size_t row_start = 1;
    bool row_open = false;
    auto end_row = [&] {
        row.push_back(std::move(field));
        field.clear();
        // A line with nothing on it (such as a trailing blank line) is not a record.
        if (!(row.size() == 1 && row[0].empty())) {
            rows.push_back(std::move(row));
            starts.push_back(row_start);
        }
        row.clear();
        row_open = false;
    };
    while (i < text.size()) {
        if (!row_open) {
            row_start = line;
            row_open = true;
        }
        const char c = text[i];
        if (c == '"') {
            if (!field.empty()) reject(name, line, "引号只能出现在字段开头");
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (text[i] == '\n') ++line;
                field += text[i++];
            }
            if (!closed) reject(name, row_start, "引号没有闭合");
            if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                reject(name, line, "右引号后面只能是逗号或换行");
            }
            continue;
        }
        if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) reject(name, line, "单独的回车符");
            i += c == '\r' ? 2 : 1;
            end_row();
            ++line;
        } else {
            field += c;
            ++i;
        }
    }
    if (row_open) end_row();
    if (rows.empty()) reject(name, 1, "缺少表头行");
    CsvTable out;
    out.header = std::move(rows.front());
    for (std::size_t r = 1; r < rows.size(); ++r) out.records.emplace_back(starts[r], std::move(rows[r]));
    return out;
}

BuildDatabaseReport build_database(const BuildDatabaseOptions& options) {
    if (std::filesystem::exists(options.out) && !options.force) {
        throw DoctorException("数据库文件已存在: " + options.out.string() + "（使用 --force 覆盖）");
    }
    if (!std::filesystem::is_directory(options.dictionaries)) {
        throw DoctorException("字典文件夹不存在: " + options.dictionaries.string());
    }
    const std::string schema = read_file(options.schema);
    if (!options.out.parent_path().empty()) std::filesystem::create_directories(options.out.parent_path());
    const auto temp = options.out.parent_path() /
                      (options.out.filename().string() + ".building-" + std::to_string(::getpid()));
    remove_database_files(temp);
    BuildDatabaseReport report;
    try {
        {
            SQLite::Database db(temp, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("BEGIN");
            db.exec(schema);
            for (const auto& table : dimension_tables(db)) {
                const auto file = options.dictionaries / (table + ".csv");
                if (!std::filesystem::exists(file)) {
                    if (table == kOptionalTable) {
                        report.rows_per_table.emplace_back(table, 0);
                        continue;
                    }
                    throw DoctorException("缺少字典文件: " + file.string());
                }
                report.rows_per_table.emplace_back(table, load_table(db, table, file));
            }
            db.exec("COMMIT");
        }
        // An old file's journal beside the new file would be applied to it: remove it first.
        remove_database_files(options.out, true);
        std::filesystem::rename(temp, options.out);
    } catch (...) {
        remove_database_files(temp);
        throw;
    }
    for (const auto& [table, rows] : report.rows_per_table) QLOG_INFO("build-db: {} rows in {}", rows, table);
    return report;
}

}  // namespace qelvora
