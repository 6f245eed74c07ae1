#include "importer/import_excel_interface_service.hpp"

#include <algorithm>
#include <future>
#include <map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/memory.hpp"
#include "importer/row_ranges.hpp"
#include "store/session.hpp"
#include "util/json_text.hpp"
#include "util/render.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

constexpr std::size_t kShownExtraColumns = 10;

bool is_falsy(const SheetValue& value) {
    if (is_empty_cell(value)) return true;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i == 0;
    if (const auto* d = std::get_if<double>(&value)) return *d == 0.0;
    if (const auto* b = std::get_if<bool>(&value)) return !*b;
    return false;
}

JsonValue to_json_value(const SheetValue& value) {
    struct Visitor {
        JsonValue operator()(std::monostate) const { return nullptr; }
        JsonValue operator()(std::string_view v) const { return std::string(v); }
        JsonValue operator()(std::int64_t v) const { return v; }
        JsonValue operator()(double v) const { return v; }
        JsonValue operator()(const DateTime& v) const { return v; }
        JsonValue operator()(bool v) const { return v; }
        JsonValue operator()(const SheetError& v) const { return std::string(v.text); }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace

std::int64_t ImportExcelInterfaceService::main(std::string_view file_contents, const std::string& filename,
                                               Session& db_session, const ChainProgressDTO& chain_progress,
                                               const std::vector<std::string>& skip_org_id_tuple) const {
    ChainProgressDTO progress = chain_progress.create_sub_chain_progress(4);
    progress.set_tail_current_progress(1).notify_external("正在分析Excel文件: " + filename);
    SheetTable table = analyze_excel_file(file_contents);

    progress.set_tail_current_progress(2).notify_external("正在处理Excel数据: " + filename);
    ProcessedSheet sheet = process_excel_data(std::move(table), filename, skip_org_id_tuple);
    if (sheet.removed_row_num > 0)
        throw DoctorException(
            fmt::format("由于上传数据中，有{}条数据属于已冻结机构，取消本次上传任务", sheet.removed_row_num));

    progress.set_tail_current_progress(3).notify_external("正在向数据库插入病案首页数据: " + filename);
    insert_into_db(sheet, db_session);

    progress.set_tail_completed_progress().notify_external("完成分析和插入病案首页数据: " + filename);
    return sheet.row_num;
}

SheetTable ImportExcelInterfaceService::analyze_excel_file(std::string_view file_contents) const {
    return read_sheet_table(file_contents);
}

SheetTable read_sheet_table(std::string_view file_contents) {
    SheetTable table;
    XlsxReader reader = XlsxReader::open_bytes(file_contents);
    std::size_t width = 0;
    bool first = true;
    XlsxRow row;
    // Rows go straight into the compact table; the reader's row is only a buffer.
    while (reader.next_row(row)) {
        if (first && row.row_number == 1) {
            for (const XlsxCell& cell : row.cells) {
                if (static_cast<std::size_t>(cell.column) > table.columns.size())
                    table.columns.resize(static_cast<std::size_t>(cell.column));
                table.columns[static_cast<std::size_t>(cell.column - 1)] = cell_text(cell.value);
            }
        } else {
            if (!row.cells.empty()) width = std::max(width, static_cast<std::size_t>(row.cells.back().column));
            table.append_row(row);
        }
        first = false;
    }
    if (table.columns.size() < width) table.columns.resize(width);
    table.dropped.assign(table.columns.size(), 0);
    // A column without a title is named as a spreadsheet tool would show it, so the rejection can point at
    // it.
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].empty()) table.columns[i] = fmt::format("Unnamed: {}", i);
    return table;
}

void drop_blank_rows(SheetTable& table) {
    std::erase_if(table.rows, [&](const SheetRow& row) {
        const auto cells = table.cells_of(row);
        return std::all_of(cells.begin(), cells.end(),
                           [&](const SheetCell& c) { return is_empty_cell(table.value(c)); });
    });
}

void normalize_titles(SheetTable& table, const std::vector<std::pair<std::string, std::string>>& aliases) {
    for (std::string& title : table.columns) {
        title = py_strip(title);
        for (const auto& [spelling, replacement] : aliases)
            if (title == spelling) title = replacement;
    }
}

void drop_titled_columns(SheetTable& table, const std::vector<std::string>& titles) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (std::find(titles.begin(), titles.end(), table.columns[i]) != titles.end()) table.dropped[i] = 1;
}

void map_titles_to_codes(SheetTable& table, const UploadContract& contract) {
    std::vector<std::string> extra;
    std::vector<std::string> repeated;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (table.dropped[i]) continue;
        const auto code = contract.code_for_title(table.columns[i]);
        if (!code) {
            extra.push_back(table.columns[i]);
            continue;
        }
        if (!seen.insert(*code).second) repeated.push_back(table.columns[i]);
        table.columns[i] = *code;
    }
    if (!extra.empty()) {
        if (extra.size() > kShownExtraColumns) extra.resize(kShownExtraColumns);
        throw DoctorException(
            fmt::format("上传的Excel中存在不允许的表头列: {}。请下载Excel样表，并参照修改后重新上传",
                        render_list(extra)));
    }
    // Two columns for one field would leave no way to tell which value counts.
    if (!repeated.empty())
        throw DoctorException(
            fmt::format("上传的Excel中存在重复的表头列: {}。请下载Excel样表，并参照修改后重新上传",
                        render_list(repeated)));
}

int ensure_column(SheetTable& table, const std::string& code) {
    if (const auto found = table.find_column(code)) return *found;
    return table.add_column(code);
}

void column_to_trimmed_text(SheetTable& table, int column) {
    for (const SheetRow& row : table.rows) {
        SheetCell* cell = table.find(row, column);
        if (cell == nullptr) continue;
        const SheetValue value = table.value(*cell);
        if (is_empty_cell(value)) continue;
        // Texts that are already trimmed, most of them, are left where they are.
        if (const auto* text = std::get_if<std::string_view>(&value)) {
            const std::string trimmed = py_strip(*text);
            if (trimmed.size() != text->size()) table.set(*cell, trimmed.empty() ? SheetValue{} : SheetValue{trimmed});
            continue;
        }
        const std::string text = py_strip(cell_text(value));
        table.set(*cell, text.empty() ? SheetValue{} : SheetValue{std::string_view(text)});
    }
}

void check_empty_and_length(const SheetTable& table, const std::vector<int>& columns,
                            const UploadContract& contract) {
    std::vector<std::string> empty_titles;
    std::vector<std::string> long_titles;
    for (const int column : columns) {
        bool has_empty = false;
        bool has_long = false;
        for (const SheetRow& row : table.rows) {
            const SheetValue value = table.cell(row, column);
            if (is_empty_cell(value)) {
                has_empty = true;
                continue;
            }
            const std::size_t length = std::holds_alternative<std::string_view>(value)
                                           ? utf8_length(std::get<std::string_view>(value))
                                           : utf8_length(cell_text(value));
            if (length == 0) has_empty = true;
            if (length > kMaxCellLength) has_long = true;
        }
        const std::string title = contract.description_of(table.columns[static_cast<std::size_t>(column)]);
        if (has_empty) empty_titles.push_back(title);
        if (has_long) long_titles.push_back(title);
    }
    if (!empty_titles.empty())
        throw DoctorException(
            fmt::format("上传的Excel中{}列存在空值。请补齐后重新上传", render_list(empty_titles)));
    if (!long_titles.empty())
        throw DoctorException(
            fmt::format("上传的Excel中{}长度严重超限。请修改后重新上传", render_list(long_titles)));
}

std::int64_t remove_frozen_rows(SheetTable& table, int column,
                                const std::vector<std::string>& skip_org_id_tuple) {
    if (skip_org_id_tuple.empty()) return 0;
    const std::unordered_set<std::string> frozen(skip_org_id_tuple.begin(), skip_org_id_tuple.end());
    const std::size_t before = table.rows.size();
    std::erase_if(table.rows, [&](const SheetRow& row) {
        const SheetValue value = table.cell(row, column);
        return !is_empty_cell(value) && frozen.count(py_strip(cell_text(value))) > 0;
    });
    return static_cast<std::int64_t>(before - table.rows.size());
}

void drop_empty_columns(SheetTable& table) {
    std::vector<char> used(table.columns.size(), 0);
    for (const SheetRow& row : table.rows)
        for (const SheetCell& cell : table.cells_of(row))
            if (!is_empty_cell(table.value(cell))) used[cell.column] = 1;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (!used[i]) table.dropped[i] = 1;
}

void merge_columns_into_json(SheetTable& table, const std::string& keep_column_name,
                             const std::string& remove_regex_pattern,
                             const std::string& combined_column_name) {
    // The group, in ascending order of the column names (position order, since slots have two digits).
    std::vector<std::pair<std::string, int>> group;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string& name = table.columns[i];
        if (!table.dropped[i] && name != keep_column_name &&
            name.find(remove_regex_pattern) != std::string::npos)
            group.emplace_back(name, static_cast<int>(i));
    }
    if (group.empty() || table.rows.empty()) return;
    std::sort(group.begin(), group.end());

    std::vector<std::string> texts(table.rows.size());
    for_row_ranges(table.rows.size(), [&](std::size_t begin, std::size_t end) {
        JsonObject object;
        for (std::size_t r = begin; r < end; ++r) {
            object.clear();
            for (const auto& [name, column] : group) {
                const SheetValue value = table.cell(table.rows[r], column);
                if (!is_falsy(value)) object.emplace_back(name, to_json_value(value));
            }
            texts[r] = to_json_text(object);
        }
    });
    // Objects repeat a lot (the empty one above all): the pool keeps each once.
    std::vector<std::uint32_t> values(table.rows.size());
    for (std::size_t r = 0; r < texts.size(); ++r) values[r] = table.texts.intern(std::exchange(texts[r], {}));
    // The group's cells stay in the rows until compact_dropped_cells, so the merges cost one pass each.
    for (const auto& entry : group) table.dropped[static_cast<std::size_t>(entry.second)] = 1;
    table.added_columns.push_back(combined_column_name);
    table.added_values.push_back(std::move(values));
}

void compact_dropped_cells(SheetTable& table) {
    // Within each row's own run: nothing moves between rows, and nothing is allocated.
    for (SheetRow& row : table.rows) {
        const auto cells = table.cells_of(row);
        const auto kept = std::remove_if(cells.begin(), cells.end(), [&](const SheetCell& c) {
            return c.column >= table.dropped.size() || table.dropped[c.column];
        });
        row.count = static_cast<std::uint32_t>(kept - cells.begin());
    }
}

void insert_in_chunks(Session& db_session, const std::vector<std::string>& columns, std::size_t row_count,
                      const RowFiller& fill, std::size_t chunk_rows,
                      void (*insert)(Session&, const InsertBatch&)) {
    if (row_count == 0) return;
    if (chunk_rows == 0) chunk_rows = row_count;
    const auto fill_chunk = [&](InsertBatch& batch, std::size_t start) {
        const std::size_t n = std::min(chunk_rows, row_count - start);
        batch.rows.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            batch.rows[r].assign(columns.size(), SqlValue{});
            fill(start + r, batch.rows[r]);
        }
    };
    // The next chunk's values are made while the database takes this one; only the caller's thread
    // touches the session.
    InsertBatch batches[2];
    batches[0].columns = columns;
    batches[1].columns = columns;
    fill_chunk(batches[0], 0);
    for (std::size_t start = 0, k = 0; start < row_count; start += chunk_rows, ++k) {
        std::future<void> ahead;
        if (start + chunk_rows < row_count)
            ahead = std::async(std::launch::async, fill_chunk, std::ref(batches[(k + 1) % 2]), start + chunk_rows);
        try {
            insert(db_session, batches[k % 2]);
        } catch (...) {
            if (ahead.valid()) ahead.wait();
            throw;
        }
        if (ahead.valid()) ahead.get();
    }
}

void log_table_memory(const SheetTable& table, std::string_view stage) {
    QLOG_INFO("{} - memory_info: {}", stage, get_app_current_memory_str_in_mb());
    if (table.rows.empty()) {
        QLOG_INFO("{} - table memory: empty", stage);
        return;
    }
    // A cell's own 16 bytes, and a pooled text's bytes for every cell that refers to it.
    std::vector<std::size_t> bytes(table.columns.size(), 0);
    for (const SheetRow& row : table.rows) {
        for (const SheetCell& cell : table.cells_of(row)) {
            std::size_t size = sizeof(SheetCell);
            if (cell.size == SheetCell::kPooled) {
                const SheetValue value = table.value(cell);
                if (const auto* text = std::get_if<std::string_view>(&value)) size += text->size();
            }
            bytes[cell.column] += size;
        }
    }
    std::vector<std::pair<std::size_t, std::string>> per_column;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (!table.dropped[i]) per_column.emplace_back(bytes[i], table.columns[i]);
    for (std::size_t k = 0; k < table.added_columns.size(); ++k) {
        std::size_t size = 0;
        for (const std::uint32_t id : table.added_values[k])
            size += sizeof(id) + (id != SheetTable::kNull ? table.texts.get(id).size() : 0);
        per_column.emplace_back(size, table.added_columns[k]);
    }
    std::sort(per_column.begin(), per_column.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string listing;
    for (const auto& [size, name] : per_column)
        listing += fmt::format("{}{}: {:.2f}M", listing.empty() ? "" : ", ", name,
                               static_cast<double>(size) / 1048576.0);
    QLOG_INFO("{} - table memory by column: {}", stage, listing);
    QLOG_INFO("{} - table memory held: cells {:.2f}M, texts {:.2f}M ({} distinct)", stage,
              static_cast<double>(table.cells.memory_bytes()) / 1048576.0,
              static_cast<double>(table.texts.memory_bytes()) / 1048576.0, table.texts.size());
}

}  // namespace qelvora
