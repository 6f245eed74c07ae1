#include "store/medical_staff_do.hpp"

#include "store/medical_staff_fields.hpp"

namespace qelvora {

const TableInfo& OdsMedicalStaffDO::table_info() {
    static const TableInfo info{"ods_medical_staff", "OdsMedicalStaffDO", ods_medical_staff_columns(),
                                ods_medical_staff_columns()};
    return info;
}

OdsMedicalStaffDO OdsMedicalStaffDO::from_statement(const SQLite::Statement& statement) {
    OdsMedicalStaffDO row;
    row.values = read_row_values(statement, table_info().row_columns.size());
    return row;
}

const TableInfo& DwMedicalStaffDO::table_info() {
    static const TableInfo info{"dw_medical_staff", "DwMedicalStaffDO", dw_medical_staff_columns(),
                                dw_medical_staff_columns()};
    return info;
}

DwMedicalStaffDO DwMedicalStaffDO::from_statement(const SQLite::Statement& statement) {
    DwMedicalStaffDO row;
    row.values = read_row_values(statement, table_info().row_columns.size());
    return row;
}

}  // namespace qelvora
