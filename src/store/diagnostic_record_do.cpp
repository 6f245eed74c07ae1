#include "store/diagnostic_record_do.hpp"

#include <nlohmann/json.hpp>

#include "store/session.hpp"
#include "util/strict_datetime.hpp"

namespace qelvora {

JsonSlots parse_json_slots(const std::string& text) {
    const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        throw std::invalid_argument("stored JSON column is not an object: " + text);
    }
    JsonSlots slots;
    slots.reserve(parsed.size());
    for (const auto& [key, value] : parsed.items()) {
        slots.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return slots;
}

const TableInfo& OdsDiagnosticRecordDO::table_info() {
    static const TableInfo info{"ods_diagnostic_record", "OdsDiagnosticRecordDO", ods_diagnostic_record_columns(),
                                ods_diagnostic_record_columns()};
    return info;
}

OdsDiagnosticRecordDO OdsDiagnosticRecordDO::from_statement(const SQLite::Statement& statement) {
    OdsDiagnosticRecordDO row;
    row.values = read_row_values(statement, table_info().row_columns.size());
    return row;
}

const TableInfo& DwDiagnosticRecordDO::table_info() {
    static const TableInfo info = [] {
        TableInfo out{"dw_diagnostic_record", "DwDiagnosticRecordDO", dw_diagnostic_record_columns(), {"id"}};
        for (const auto& field : diagnostic_record_fields) {
            if (field.loading == Loading::Eager) out.row_columns.emplace_back(field.code);
        }
        return out;
    }();
    return info;
}

DwDiagnosticRecordDO DwDiagnosticRecordDO::from_statement(const SQLite::Statement& statement) {
    DwDiagnosticRecordDO row;
    row.id = statement.getColumn(0).getInt64();
    const auto& columns = table_info().row_columns;
    row.eager.reserve(columns.size() - 1);
    int column = 1;
    for (const auto& field : diagnostic_record_fields) {
        if (field.loading != Loading::Eager) continue;
        SqlValue value = read_value(statement, column++);
        if (field.checked_type == CheckedColumnType::DateTime) {
            if (const auto* s = std::get_if<std::string>(&value)) {
                if (auto parsed = parse_db_datetime(*s)) value = *parsed;
            }
        }
        row.eager.push_back(std::move(value));
    }
    return row;
}

const SqlValue& DwDiagnosticRecordDO::get(std::size_t field_index) const {
    const int slot = dw_eager_slots.at(field_index);
    if (slot < 0) {
        throw DeferredColumnError("column " + std::string(diagnostic_record_fields[field_index].code) +
                                  " is not loaded with a DwDiagnosticRecordDO row");
    }
    return eager[static_cast<std::size_t>(slot)];
}

std::optional<JsonSlots> DwDiagnosticRecordDO::json(std::size_t field_index) const {
    const SqlValue& value = get(field_index);
    if (is_null(value)) return std::nullopt;
    return parse_json_slots(display_text(value));
}

SqlValue DwDiagnosticRecordDO::load(Session& session, std::size_t field_index) const {
    const auto& field = diagnostic_record_fields.at(field_index);
    if (field.loading == Loading::Eager) return get(field_index);
    if (field.loading != Loading::DeferredOnAccess) get(field_index);  // throws
    return session.query_scalar("SELECT " + quote_identifier(field.code) + " FROM dw_diagnostic_record WHERE id = ?",
                                {SqlValue{id}});
}

}  // namespace qelvora

#include "store/model_query.hpp"

namespace qelvora {

OrderedMap<std::string, SqlValue> model_as_dict(const DwDiagnosticRecordDO& row) {
    OrderedMap<std::string, SqlValue> out;
    out["id"] = SqlValue{row.id};
    for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
        if (dw_eager_slots[i] >= 0) out[std::string(diagnostic_record_fields[i].code)] = row.eager[dw_eager_slots[i]];
    }
    return out;
}

}  // namespace qelvora
