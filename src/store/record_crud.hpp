#pragma once
// Record operations on the front-page and staff tables. Each runs inside the caller's session (and
// transaction); none commits by itself. Operations marked "timed" write the records of timer().
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/criterion.hpp"
#include "store/diagnostic_record_do.hpp"
#include "store/diagnostic_record_fields.hpp"
#include "store/medical_staff_do.hpp"
#include "store/medical_staff_dto.hpp"
#include "store/session.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

// What a deletion does with the pages it frees. SQLite as built here overwrites them with zeros, which
// journals and writes every page of the deleted rows once more. The check's rebuild of a checked table
// frees copies of raw rows that stay in the database and fills the pages again at once, so it leaves
// their content (pages the deletion rewrites anyway are still cleared).
enum class FreedPages { Cleared, Reused };

// Generic set-based statements over one table.
std::int64_t count_rows(Session& session, const TableInfo& table, const Criterion& criterion = {});
void delete_rows(Session& session, const TableInfo& table, const Criterion& criterion = {},
                 FreedPages freed = FreedPages::Cleared);

// --- front-page tables ---
std::int64_t get_db_ods_diagnostic_records_count(Session& session, const Criterion& criterion = {});  // timed
std::int64_t get_db_dw_diagnostic_records_count(Session& session, const Criterion& criterion = {});   // timed
// Earliest / latest B15 of the qualifying checked rows (nulls ignored); none when there is none. Timed.
std::optional<DateTime> get_min_discharge_time_from_dw_diagnostic_records(Session& session,
                                                                          const Criterion& criterion = {});
std::optional<DateTime> get_max_discharge_time_from_dw_diagnostic_records(Session& session,
                                                                          const Criterion& criterion = {});
void delete_all_ods_diagnostic_records(Session& session, const Criterion& criterion = {});  // timed
void delete_all_dw_diagnostic_records(Session& session, const Criterion& criterion = {},
                                      FreedPages freed = FreedPages::Cleared);  // timed
// All raw rows, then all checked rows.
void delete_all_diagnostic_data_crud(Session& session);

// One checked front-page record by field (index in diagnostic_record_fields): NULL for a field that
// is not set. JSON fields carry the text of to_json_text, date-times DateTime values.
using DiagnosticRecordValues = std::array<SqlValue, diagnostic_record_field_count>;
// Inserts one checked row per record in one batch, with the fields that are set (timed).
void insert_diagnostic_records_dto_list(Session& session, const std::vector<DiagnosticRecordValues>& records);

// The distinct B16C values of the qualifying raw rows; a null B16C is the absent member.
std::set<std::optional<std::string>> get_department_set_from_diagnostic_record(Session& session,
                                                                               const Criterion& criterion = {});

// The columns of yield_prechecked_fields_from_diagnostic_record, in tuple order.
inline constexpr std::array<std::string_view, 12> prechecked_field_codes = {
    "B23", "B24", "B25", "C39x01", "C40x01", "C18x01", "C19x01", "B26", "B32", "B15", "B16C", "A01"};
using PrecheckedFields = std::array<std::optional<std::string>, 12>;
// For every qualifying raw row in table order, its twelve pre-check columns as text; read in one
// query of those columns only.
std::vector<PrecheckedFields> yield_prechecked_fields_from_diagnostic_record(Session& session,
                                                                             const Criterion& criterion = {});

// Raw rows of one page in table order: skip (page - 1) * page_size rows, take page_size.
std::vector<OdsDiagnosticRecordDO> get_diagnostic_record_do_list(Session& session, std::int64_t page = 1,
                                                                 std::int64_t page_size = 100);

// --- staff tables ---
std::int64_t get_db_ods_medical_staff_count(Session& session, const Criterion& criterion = {});  // timed
std::int64_t get_db_dw_medical_staff_count(Session& session, const Criterion& criterion = {});   // timed
void delete_all_ods_medical_staffs(Session& session, const Criterion& criterion = {});           // timed
void delete_all_dw_medical_staffs(Session& session, const Criterion& criterion = {},
                                  FreedPages freed = FreedPages::Cleared);  // timed
// All raw staff rows, then all checked staff rows.
void delete_all_staff_data_crud(Session& session);
// One checked staff row per record in one batch, with the fields that are set (timed);
// multi_org_dep_flag is never stored.
void insert_medical_staff_dto(Session& session, const std::vector<MedicalStaffDTO>& records);
std::vector<OdsMedicalStaffDO> get_medical_staff_do_list(Session& session, std::int64_t page = 1,
                                                         std::int64_t page_size = 100);

// --- hospitals ---
// org_id → org_name of the hospitals of both checked tables: first those of dw_medical_staff (name of
// their first row), then those only in dw_diagnostic_record; a code of both takes the A02 of its
// first front-page row and keeps its place. Each code in order of first appearance.
OrderedMap<std::string, std::string> get_unique_org_id_org_name_dict_in_both_dw_diagnostic_and_medical(
    Session& session);

// The checked front pages of each hospital code (A01 as get_unique_org_id_org_name_dict_in_both_… reads it).
std::unordered_map<std::string, std::int64_t> get_dw_diagnostic_record_count_by_org_id(Session& session);

}  // namespace qelvora
