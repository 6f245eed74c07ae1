#include "importer/import_medical_staff_excel_service.hpp"

#include "core/log.hpp"
#include "core/settings.hpp"

namespace qelvora {

const ImportMedicalStaffExcelService& ImportMedicalStaffExcelService::instance() {
    static const ImportMedicalStaffExcelService service;
    return service;
}

ProcessedSheet ImportMedicalStaffExcelService::process_excel_data(
    SheetTable table, const std::string& filename, const std::vector<std::string>& skip_org_id_tuple) const {
    const UploadContract& contract = UploadExcelMedicalStaffDTO::contract();
    drop_blank_rows(table);
    normalize_titles(table);
    drop_titled_columns(table, UploadExcelMedicalStaffDTO::discarded_titles());
    map_titles_to_codes(table, contract);
    const int org = ensure_column(table, "org_id");

    const std::vector<int> live = table.live_columns();
    for (const int column : live) column_to_trimmed_text(table, column);
    check_empty_and_length(table, live, contract);

    ProcessedSheet sheet;
    sheet.removed_row_num = remove_frozen_rows(table, org, skip_org_id_tuple);
    sheet.row_num = static_cast<std::int64_t>(table.rows.size());
    sheet.filename = filename;
    sheet.table = std::move(table);
    return sheet;
}

void ImportMedicalStaffExcelService::insert_into_db(const ProcessedSheet& sheet, Session& db_session) const {
    const SheetTable& table = sheet.table;
    const std::vector<int> sheet_columns = table.live_columns();
    std::vector<std::string> columns = table.live_column_names();
    columns.push_back("index");
    columns.push_back("filename");
    const std::size_t own = sheet_columns.size();
    insert_in_chunks(
        db_session, columns, table.rows.size(),
        [&](std::size_t r, std::vector<SqlValue>& values) {
            const SheetRow& row = table.rows[r];
            for (std::size_t k = 0; k < own; ++k)
                if (const SheetValue value = table.cell(row, sheet_columns[k]); !is_empty_cell(value))
                    values[k] = cell_text(value);
            values[own] = std::int64_t{row.row_number};
            values[own + 1] = sheet.filename;
        },
        static_cast<std::size_t>(settings().low_batch_size), &insert_ods_medical_staffs);
    QLOG_INFO("人员信息插入完成, 插入行数: {}", table.rows.size());
}

}  // namespace qelvora
