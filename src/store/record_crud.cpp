#include "store/record_crud.hpp"

#include "core/log.hpp"
#include "core/timing.hpp"
#include "store/bulk_insert.hpp"
#include "store/medical_staff_fields.hpp"
#include "store/model_query.hpp"

namespace qelvora {

std::int64_t count_rows(Session& session, const TableInfo& table, const Criterion& criterion) {
    const WhereClause where = build_where(table, criterion);
    std::string sql = "SELECT count(*) FROM " + quote_identifier(table.table_name);
    if (!where.sql.empty()) sql += " " + where.sql;
    return as_integer(session.query_scalar(sql, where.binds)).value_or(0);
}

void delete_rows(Session& session, const TableInfo& table, const Criterion& criterion, FreedPages freed) {
    const WhereClause where = build_where(table, criterion);
    std::string sql = "DELETE FROM " + quote_identifier(table.table_name);
    if (!where.sql.empty()) sql += " " + where.sql;
    std::optional<ConnectionPragmaScope> keep_freed_pages;
    if (freed == FreedPages::Reused) keep_freed_pages.emplace(session, "secure_delete", "FAST");
    session.execute(sql, where.binds);
}

namespace {

std::optional<DateTime> discharge_time(Session& session, const Criterion& criterion, const char* aggregate) {
    const WhereClause where = build_where(DwDiagnosticRecordDO::table_info(), criterion);
    std::string sql = std::string("SELECT ") + aggregate + "(\"B15\") FROM dw_diagnostic_record";
    if (!where.sql.empty()) sql += " " + where.sql;
    return as_datetime(session.query_scalar(sql, where.binds));
}

template <class Model>
std::vector<Model> page_of(Session& session, std::int64_t page, std::int64_t page_size) {
    const std::int64_t offset = std::max<std::int64_t>(page - 1, 0) * page_size;
    SQLite::Statement& statement = session.prepare(select_rows_sql<Model>("ORDER BY \"id\" LIMIT ? OFFSET ?"));
    statement.bind(1, static_cast<int64_t>(page_size));
    statement.bind(2, static_cast<int64_t>(offset));
    std::vector<Model> rows;
    while (statement.executeStep()) rows.push_back(Model::from_statement(statement));
    statement.reset();
    return rows;
}

}  // namespace

std::int64_t get_db_ods_diagnostic_records_count(Session& session, const Criterion& criterion) {
    return timer("get_db_ods_diagnostic_records_count",
                 [&] { return count_rows(session, OdsDiagnosticRecordDO::table_info(), criterion); });
}

std::int64_t get_db_dw_diagnostic_records_count(Session& session, const Criterion& criterion) {
    return timer("get_db_dw_diagnostic_records_count",
                 [&] { return count_rows(session, DwDiagnosticRecordDO::table_info(), criterion); });
}

std::optional<DateTime> get_min_discharge_time_from_dw_diagnostic_records(Session& session,
                                                                          const Criterion& criterion) {
    return timer("get_min_discharge_time_from_dw_diagnostic_records",
                 [&] { return discharge_time(session, criterion, "min"); });
}

std::optional<DateTime> get_max_discharge_time_from_dw_diagnostic_records(Session& session,
                                                                          const Criterion& criterion) {
    return timer("get_max_discharge_time_from_dw_diagnostic_records",
                 [&] { return discharge_time(session, criterion, "max"); });
}

void delete_all_ods_diagnostic_records(Session& session, const Criterion& criterion) {
    timer("delete_all_ods_diagnostic_records",
          [&] { delete_rows(session, OdsDiagnosticRecordDO::table_info(), criterion); });
}

void delete_all_dw_diagnostic_records(Session& session, const Criterion& criterion, FreedPages freed) {
    timer("delete_all_dw_diagnostic_records",
          [&] { delete_rows(session, DwDiagnosticRecordDO::table_info(), criterion, freed); });
}

void delete_all_diagnostic_data_crud(Session& session) {
    delete_all_ods_diagnostic_records(session);
    delete_all_dw_diagnostic_records(session);
}

void insert_diagnostic_records_dto_list(Session& session, const std::vector<DiagnosticRecordValues>& records) {
    timer("insert_diagnostic_records_dto_list", [&] {
        // The columns that any record sets; a record sends NULL for the others, which is what the
        // column holds when it is left out (no data column has another default).
        std::vector<std::size_t> used;
        for (std::size_t f = 0; f < diagnostic_record_field_count; ++f) {
            for (const auto& record : records) {
                if (!is_null(record[f])) {
                    used.push_back(f);
                    break;
                }
            }
        }
        if (used.empty()) used.push_back(diagnostic_field_index("A01"));
        std::vector<std::string> columns;
        for (auto f : used) columns.emplace_back(diagnostic_record_fields[f].code);
        insert_bound_rows(session, DwDiagnosticRecordDO::table_info(), columns, records.size(),
                          [&](sqlite3_stmt* statement, std::size_t r, int position) {
                              for (auto f : used) bind_value(statement, position++, records[r][f]);
                              return position;
                          });
    });
}

std::set<std::optional<std::string>> get_department_set_from_diagnostic_record(Session& session,
                                                                               const Criterion& criterion) {
    const WhereClause where = build_where(OdsDiagnosticRecordDO::table_info(), criterion);
    std::string sql = "SELECT DISTINCT \"B16C\" FROM ods_diagnostic_record";
    if (!where.sql.empty()) sql += " " + where.sql;
    SQLite::Statement& statement = session.prepare(sql);
    bind_all(statement, where.binds);
    std::set<std::optional<std::string>> out;
    while (statement.executeStep()) out.insert(as_text(read_value(statement, 0)));
    statement.reset();
    return out;
}

std::vector<PrecheckedFields> yield_prechecked_fields_from_diagnostic_record(Session& session,
                                                                             const Criterion& criterion) {
    const WhereClause where = build_where(OdsDiagnosticRecordDO::table_info(), criterion);
    std::vector<std::string> columns(prechecked_field_codes.begin(), prechecked_field_codes.end());
    std::string sql = "SELECT " + quoted_column_list(columns) + " FROM ods_diagnostic_record";
    if (!where.sql.empty()) sql += " " + where.sql;
    sql += " ORDER BY \"id\"";
    SQLite::Statement& statement = session.prepare(sql);
    bind_all(statement, where.binds);
    std::vector<PrecheckedFields> out;
    while (statement.executeStep()) {
        PrecheckedFields fields;
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = as_text(read_value(statement, static_cast<int>(i)));
        out.push_back(std::move(fields));
    }
    statement.reset();
    return out;
}

std::vector<OdsDiagnosticRecordDO> get_diagnostic_record_do_list(Session& session, std::int64_t page,
                                                                 std::int64_t page_size) {
    return page_of<OdsDiagnosticRecordDO>(session, page, page_size);
}

std::int64_t get_db_ods_medical_staff_count(Session& session, const Criterion& criterion) {
    return timer("get_db_ods_medical_staff_count",
                 [&] { return count_rows(session, OdsMedicalStaffDO::table_info(), criterion); });
}

std::int64_t get_db_dw_medical_staff_count(Session& session, const Criterion& criterion) {
    return timer("get_db_dw_medical_staff_count",
                 [&] { return count_rows(session, DwMedicalStaffDO::table_info(), criterion); });
}

void delete_all_ods_medical_staffs(Session& session, const Criterion& criterion) {
    timer("delete_all_ods_medical_staffs", [&] { delete_rows(session, OdsMedicalStaffDO::table_info(), criterion); });
}

void delete_all_dw_medical_staffs(Session& session, const Criterion& criterion, FreedPages freed) {
    timer("delete_all_dw_medical_staffs",
          [&] { delete_rows(session, DwMedicalStaffDO::table_info(), criterion, freed); });
}

void delete_all_staff_data_crud(Session& session) {
    delete_all_ods_medical_staffs(session);
    delete_all_dw_medical_staffs(session);
}

void insert_medical_staff_dto(Session& session, const std::vector<MedicalStaffDTO>& records) {
    timer("insert_medical_staff_dto", [&] {
        std::vector<std::string_view> used;
        for (const auto& field : medical_staff_dto_fields) {
            if (!field.is_column) continue;
            for (const auto& record : records) {
                if (!is_null(record.column_value(field.name))) {
                    used.push_back(field.name);
                    break;
                }
            }
        }
        if (used.empty()) return;
        InsertBatch batch;
        for (auto name : used) batch.columns.emplace_back(name);
        for (const auto& record : records) {
            std::vector<SqlValue> row;
            for (auto name : used) row.push_back(record.column_value(name));
            batch.rows.push_back(std::move(row));
        }
        insert_rows(session, DwMedicalStaffDO::table_info(), batch);
    });
}

std::vector<OdsMedicalStaffDO> get_medical_staff_do_list(Session& session, std::int64_t page,
                                                         std::int64_t page_size) {
    return page_of<OdsMedicalStaffDO>(session, page, page_size);
}

OrderedMap<std::string, std::string> get_unique_org_id_org_name_dict_in_both_dw_diagnostic_and_medical(
    Session& session) {
    OrderedMap<std::string, std::string> out;
    auto collect = [&](const std::string& sql, const char* model) {
        SQLite::Statement& statement = session.prepare(sql);
        while (statement.executeStep()) {
            const std::string org_id = display_text(read_value(statement, 0));
            const std::string org_name = display_text(read_value(statement, 1));
            QLOG_INFO("In {} - org_id: {}, org_name: {}", model, org_id, org_name);
            out.insert_or_assign(org_id, org_name);
        }
        statement.reset();
    };
    // The first row of each code, codes in order of first appearance.
    collect("SELECT \"org_id\", \"org_name\" FROM dw_medical_staff WHERE \"id\" IN "
            "(SELECT min(\"id\") FROM dw_medical_staff GROUP BY \"org_id\") ORDER BY \"id\"",
            "DwMedicalStaffDO");
    collect("SELECT \"A01\", \"A02\" FROM dw_diagnostic_record WHERE \"id\" IN "
            "(SELECT min(\"id\") FROM dw_diagnostic_record GROUP BY \"A01\") ORDER BY \"id\"",
            "DwDiagnosticRecordDO");
    return out;
}

std::unordered_map<std::string, std::int64_t> get_dw_diagnostic_record_count_by_org_id(Session& session) {
    std::unordered_map<std::string, std::int64_t> out;
    SQLite::Statement& statement =
        session.prepare("SELECT \"A01\", count(*) FROM dw_diagnostic_record GROUP BY \"A01\"");
    while (statement.executeStep()) {
        out[display_text(read_value(statement, 0))] += statement.getColumn(1).getInt64();
    }
    statement.reset();
    return out;
}

}  // namespace qelvora
