#pragma once
// Rows of ods_medical_staff and dw_medical_staff, loaded whole; columns are reached by name.
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Statement.h>

#include "store/table_info.hpp"
#include "store/table_row.hpp"

namespace qelvora {

struct OdsMedicalStaffDO : TableRow {
    static const TableInfo& table_info();
    static OdsMedicalStaffDO from_statement(const SQLite::Statement& statement);
    const SqlValue& get(std::string_view column) const { return values[row_position(table_info(), column)]; }
    std::optional<std::string> text(std::string_view column) const { return as_text(get(column)); }
};

struct DwMedicalStaffDO : TableRow {
    static const TableInfo& table_info();
    static DwMedicalStaffDO from_statement(const SQLite::Statement& statement);
    const SqlValue& get(std::string_view column) const { return values[row_position(table_info(), column)]; }
    std::optional<std::string> text(std::string_view column) const { return as_text(get(column)); }
};

}  // namespace qelvora
