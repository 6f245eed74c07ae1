#include "app/database_builder.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "util/text.hpp"
#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/platform.hpp"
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

// The code columns of the code tables, in the form the import gives the records' codes (diagnosis
// codes upper case with † as +, operation codes lower case): every lookup of a record's code is exact.
enum class CodeForm { None, Diagnosis, Operation };

CodeForm code_form(const std::string& table) {
    static const std::set<std::string> diagnosis{"dim_2_0_disease", "dim_full_disease", "dim_professional_disease",
                                                 "dim_complication"};
    static const std::set<std::string> operation{"dim_3_0_surgery", "dim_professional_surgery"};
    if (diagnosis.contains(table)) return CodeForm::Diagnosis;
    if (operation.contains(table)) return CodeForm::Operation;
    return CodeForm::None;
}

std::string normalised_code(const std::string& code, CodeForm form) {
    if (form == CodeForm::Diagnosis) return ascii_upper(replace_all(code, "†", "+"));
    if (form == CodeForm::Operation) return ascii_lower(code);
    return code;
}

// The column sets of the table's unique constraints (the primary key left out).
std::vector<std::vector<std::string>> unique_keys(SQLite::Database& db, const std::string& table) {
    SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?) WHERE \"unique\" AND origin <> 'pk'");
    indexes.bind(1, table);
    std::vector<std::vector<std::string>> out;
    while (indexes.executeStep()) {
        SQLite::Statement columns(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        columns.bind(1, indexes.getColumn(0).getString());
        auto& key = out.emplace_back();
        while (columns.executeStep()) key.push_back(columns.getColumn(0).getString());
    }
    return out;
}

// Rows of a code table whose keys are equal once the codes are normalised: a row equal to an earlier
// one in every column is dropped, any other is refused with both lines. A table without a unique
// constraint is keyed by the whole row.
class CodeRowMerger {
  public:
    CodeRowMerger(SQLite::Database& db, const std::string& table, const std::vector<const TableColumn*>& targets) {
        for (const auto* t : targets) names_.push_back(t->name);
        const auto keys = unique_keys(db, table);
        if (keys.empty()) {
            std::vector<std::size_t> all(targets.size());
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
            keys_.push_back({std::move(all), {}});
        }
        for (const auto& key : keys) {
            std::vector<std::size_t> positions;
            for (const auto& column : key) {
                const auto it = std::find(names_.begin(), names_.end(), column);
                if (it == names_.end()) break;  // a column not given is NULL in every row: never equal
                positions.push_back(static_cast<std::size_t>(it - names_.begin()));
            }
            if (positions.size() == key.size()) keys_.push_back({std::move(positions), {}});
        }
    }

    // Whether the row is new; throws for a row that repeats a key with other values.
    bool add(const std::string& file, std::size_t line, const std::vector<std::string>& cells) {
        const std::size_t index = rows_.size();
        for (auto& key : keys_) {
            std::vector<std::string> values;
            bool has_null = false;
            for (const std::size_t p : key.positions) {
                has_null = has_null || cells[p].empty();
                values.push_back(cells[p]);
            }
            if (has_null) continue;  // NULLs are never equal
            const auto [it, inserted] = key.seen.emplace(std::move(values), index);
            if (inserted) continue;
            const auto& [first_line, first_cells] = rows_[it->second];
            if (first_cells == cells) return false;
            std::string columns;
            std::string shown;
            for (const std::size_t p : key.positions) {
                columns += (columns.empty() ? "" : ", ") + names_[p];
                shown += (shown.empty() ? "" : ", ") + cells[p];
            }
            reject(file, line, fmt::format("与第{}行的 {} 相同（{}），其他列却不同", first_line, columns, shown));
        }
        rows_.emplace_back(line, cells);
        return true;
    }

  private:
    struct Key {
        std::vector<std::size_t> positions;
        std::map<std::vector<std::string>, std::size_t> seen;
    };
    std::vector<Key> keys_;
    std::vector<std::string> names_;
    std::vector<std::pair<std::size_t, std::vector<std::string>>> rows_;
};

std::int64_t load_table(SQLite::Database& db, const std::string& table, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    CsvTable csv = parse_csv(read_file(file), name);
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
    const CodeForm form = code_form(table);
    std::optional<CodeRowMerger> merger;
    if (form != CodeForm::None) merger.emplace(db, table, targets);
    std::int64_t inserted = 0;
    for (auto& [line, cells] : csv.records) {
        if (cells.size() != targets.size()) {
            reject(name, line, fmt::format("有{}个字段，表头有{}列", cells.size(), targets.size()));
        }
        if (merger) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (targets[i]->name == "combined_code" || targets[i]->name == "code")
                    cells[i] = normalised_code(cells[i], form);
            }
            if (!merger->add(name, line, cells)) continue;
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
        ++inserted;
    }
    return inserted;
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
                      (options.out.filename().string() + ".building-" + std::to_string(current_process_id()));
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
