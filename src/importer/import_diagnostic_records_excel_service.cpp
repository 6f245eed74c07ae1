#include "importer/import_diagnostic_records_excel_service.hpp"

#include "core/log.hpp"
#include "core/settings.hpp"
#include "store/diagnostic_record_fields.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

const std::string kOrgId = "A01";

bool name_contains_any(const std::string& name, std::initializer_list<std::string_view> parts) {
    for (const auto part : parts)
        if (name.find(part) != std::string::npos) return true;
    return false;
}

// Turns every non-empty cell of the matching columns into text and rewrites it.
template <class Rewrite>
void rewrite_code_columns(SheetTable& table, std::initializer_list<std::string_view> parts, Rewrite rewrite) {
    std::vector<int> columns;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (!table.dropped[i] && name_contains_any(table.columns[i], parts))
            columns.push_back(static_cast<int>(i));
    if (columns.empty()) return;
    for (const SheetRow& row : table.rows) {
        for (const int column : columns) {
            SheetCell* cell = table.find(row, column);
            if (cell == nullptr) continue;
            const SheetValue value = table.value(*cell);
            if (is_empty_cell(value)) continue;
            table.set(*cell, SheetValue{std::string_view(rewrite(cell_text(value)))});
        }
    }
}

}  // namespace

DateTime round_to_second(const DateTime& value) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(value.tp);
    const auto rest = value.tp - whole;
    auto result = whole;
    if (rest > microseconds(500000) ||
        (rest == microseconds(500000) && (whole.time_since_epoch().count() % 2 != 0)))
        result += seconds(1);
    return DateTime{result};
}

const ImportDiagnosticRecordsExcelService& ImportDiagnosticRecordsExcelService::instance() {
    static const ImportDiagnosticRecordsExcelService service;
    return service;
}

ProcessedSheet ImportDiagnosticRecordsExcelService::process_excel_data(
    SheetTable table, const std::string& filename, const std::vector<std::string>& skip_org_id_tuple) const {
    const UploadContract& contract = UploadExcelDiagnosticRecordsDTO::contract();
    log_table_memory(table, "病案首页Excel读取后");
    drop_blank_rows(table);
    normalize_titles(table, UploadExcelDiagnosticRecordsDTO::cost_title_aliases());
    map_titles_to_codes(table, contract);

    const int org = ensure_column(table, kOrgId);
    column_to_trimmed_text(table, org);
    check_empty_and_length(table, {org}, contract);

    ProcessedSheet sheet;
    sheet.removed_row_num = remove_frozen_rows(table, org, skip_org_id_tuple);
    drop_empty_columns(table);

    for (const SheetRow& row : table.rows)
        for (SheetCell& cell : table.cells_of(row))
            if (cell.kind == CellKind::DateTime)
                table.set(cell, round_to_second(std::get<DateTime>(table.value(cell))));

    rewrite_code_columns(table, {"C03C", "C06x"},
                         [](const std::string& text) { return ascii_upper(replace_all(text, "†", "+")); });
    rewrite_code_columns(table, {"C14x01C", "C35x"}, [](const std::string& text) { return ascii_lower(text); });

    for (const RepeatedGroup& group : diagnostic_record_repeated_groups)
        merge_columns_into_json(table, std::string(group.keep_column_name),
                                std::string(group.remove_regex_pattern),
                                std::string(group.combined_column_name));
    compact_dropped_cells(table);

    sheet.row_num = static_cast<std::int64_t>(table.rows.size());
    sheet.filename = filename;
    sheet.table = std::move(table);
    return sheet;
}

void ImportDiagnosticRecordsExcelService::insert_into_db(const ProcessedSheet& sheet,
                                                         Session& db_session) const {
    const SheetTable& table = sheet.table;
    log_table_memory(table, "病案首页数据插入前");

    const std::vector<int> sheet_columns = table.live_columns();
    std::vector<std::string> columns = table.live_column_names();
    for (const auto& name : table.added_columns) columns.push_back(name);
    columns.push_back("index");
    columns.push_back("filename");

    const std::size_t own = sheet_columns.size();
    const std::size_t added = table.added_columns.size();
    insert_in_chunks(
        db_session, columns, table.rows.size(),
        [&](std::size_t r, std::vector<SqlValue>& values) {
            const SheetRow& row = table.rows[r];
            // Cells and sheet columns are both in column order: one merge pass.
            std::size_t k = 0;
            for (const SheetCell& cell : table.cells_of(row)) {
                const int index = cell.column;
                while (k < own && sheet_columns[k] < index) ++k;
                if (k >= own || sheet_columns[k] != index) continue;
                const SheetValue value = table.value(cell);
                if (!is_empty_cell(value)) values[k] = cell_text(value);
            }
            for (std::size_t a = 0; a < added; ++a)
                if (const std::uint32_t id = table.added_values[a][r]; id != SheetTable::kNull)
                    values[own + a] = std::string(table.texts.get(id));
            values[own + added] = std::int64_t{row.row_number};
            values[own + added + 1] = sheet.filename;
        },
        static_cast<std::size_t>(settings().low_batch_size), &insert_ods_diagnostic_records);
    QLOG_INFO("病案首页数据插入完成, 插入行数: {}", table.rows.size());
}

}  // namespace qelvora
