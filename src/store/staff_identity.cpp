#include "store/staff_identity.hpp"

#include <unordered_map>

#include "store/model_query.hpp"

namespace qelvora {

StaffIdentityDict get_staff_identity_dict(Session& session) {
    const TableInfo& table = DwMedicalStaffDO::table_info();
    const std::string sql = "SELECT " + quoted_column_list(table.row_columns) +
                            ", first_value(\"id\") OVER (PARTITION BY \"license\" ORDER BY \"deadline\" DESC, "
                            "\"id\" DESC) AS first_id FROM dw_medical_staff ORDER BY \"id\"";
    SQLite::Statement& statement = session.prepare(sql);
    std::vector<std::pair<FuzzyIdentityKeyDTO, std::int64_t>> rows;
    std::unordered_map<std::int64_t, FuzzyIdentityKeyDTO> key_by_id;
    const int first_id_column = static_cast<int>(table.row_columns.size());
    while (statement.executeStep()) {
        const DwMedicalStaffDO row = DwMedicalStaffDO::from_statement(statement);
        FuzzyIdentityKeyDTO key = medical_staff_from_checked(row).fuzzy_identity_key();
        key_by_id.emplace(row.id(), key);
        rows.emplace_back(std::move(key), statement.getColumn(first_id_column).getInt64());
    }
    statement.reset();
    StaffIdentityDict out;
    for (const auto& [key, first_id] : rows) out.insert_or_assign(key, key_by_id.at(first_id));
    return out;
}

TitleLevelFuzzyIdentityStaffDict get_calculation_staff_list(Session& session, const Criterion& criterion,
                                                            const StaffIdentityDict& staff_identity_dict) {
    TitleLevelFuzzyIdentityStaffDict out;
    for (const auto& row : query_all<DwMedicalStaffDO>(session, criterion)) {
        MedicalStaffDTO record = medical_staff_from_checked(row);
        const FuzzyIdentityKeyDTO key = record.fuzzy_identity_key();
        if (!(key.get_real_id(staff_identity_dict) == key)) record.multi_org_dep_flag = true;
        const auto level = record.title_level ? title_level_from_value(*record.title_level) : std::nullopt;
        if (!level) continue;
        out[*level].insert_or_assign(key, std::move(record));
    }
    return out;
}

std::vector<std::string> get_org_id_list_by_all_staff(Session& session, const std::string& org_id) {
    SQLite::Statement& statement = session.prepare(
        "SELECT \"org_id\" FROM dw_medical_staff WHERE \"license\" IN "
        "(SELECT \"license\" FROM dw_medical_staff WHERE \"org_id\" = ?) GROUP BY \"org_id\" ORDER BY min(\"id\")");
    statement.bind(1, org_id);
    std::vector<std::string> out;
    while (statement.executeStep()) out.push_back(statement.getColumn(0).getString());
    statement.reset();
    return out;
}

}  // namespace qelvora
