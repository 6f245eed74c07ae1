#pragma once
// Rows of ods_diagnostic_record (imported text, loaded whole) and dw_diagnostic_record (checked
// values, loaded with the eager columns only).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "store/diagnostic_record_fields.hpp"
#include "store/table_info.hpp"
#include "store/table_row.hpp"

namespace qelvora {

class Session;

// Reading a column through a loaded checked row that the row does not load.
class DeferredColumnError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A JSON column's object: slot key → value text, in stored order. Texts are kept as they are;
// other JSON values as their JSON text.
using JsonSlots = std::vector<std::pair<std::string, std::string>>;
// Parses a stored JSON object; throws std::invalid_argument for text that is not a JSON object.
JsonSlots parse_json_slots(const std::string& text);

struct OdsDiagnosticRecordDO : TableRow {
    static constexpr std::size_t kFieldOffset = 4;  // id, create_time, update_time, index

    static const TableInfo& table_info();
    static OdsDiagnosticRecordDO from_statement(const SQLite::Statement& statement);

    // A data field by its index in diagnostic_record_fields, as stored (text, integer or JSON text).
    const SqlValue& field(std::size_t field_index) const { return values[kFieldOffset + field_index]; }
    const SqlValue& field(std::string_view code) const { return field(diagnostic_field_index(code)); }
    std::optional<std::string> text(std::size_t field_index) const { return as_text(field(field_index)); }
    std::optional<std::int64_t> index() const { return as_integer(values[3]); }
    std::optional<std::string> filename() const { return as_text(values.back()); }
};

// Index of each field among the eager columns of a checked row, or -1.
inline constexpr std::array<int, diagnostic_record_field_count> dw_eager_slots = [] {
    std::array<int, diagnostic_record_field_count> slots{};
    int next = 0;
    for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
        slots[i] = diagnostic_record_fields[i].loading == Loading::Eager ? next++ : -1;
    }
    return slots;
}();

struct DwDiagnosticRecordDO {
    std::int64_t id = 0;
    std::vector<SqlValue> eager;  // eager columns in field order; date-times as DateTime

    static const TableInfo& table_info();
    static DwDiagnosticRecordDO from_statement(const SQLite::Statement& statement);

    // An eager field; a deferred one throws DeferredColumnError.
    const SqlValue& get(std::size_t field_index) const;
    const SqlValue& get(std::string_view code) const { return get(diagnostic_field_index(code)); }
    std::optional<std::string> text(std::size_t field_index) const { return as_text(get(field_index)); }
    std::optional<std::int64_t> integer(std::size_t field_index) const { return as_integer(get(field_index)); }
    std::optional<double> real(std::size_t field_index) const { return as_real(get(field_index)); }
    std::optional<DateTime> datetime(std::size_t field_index) const { return as_datetime(get(field_index)); }
    // A JSON field's object; null when the column is null.
    std::optional<JsonSlots> json(std::size_t field_index) const;

    // A "load on access" field (B23C, C41x02_40), fetched with one query through the session that loaded
    // the row; an eager field is returned directly; any other throws DeferredColumnError.
    SqlValue load(Session& session, std::size_t field_index) const;

    // Identity is the id: two loaded copies of one row are equal and hash alike.
    bool operator==(const DwDiagnosticRecordDO& other) const { return id == other.id; }
};

}  // namespace qelvora

template <>
struct std::hash<qelvora::DwDiagnosticRecordDO> {
    std::size_t operator()(const qelvora::DwDiagnosticRecordDO& row) const noexcept {
        return std::hash<std::int64_t>{}(row.id);
    }
};
