/*
 * Builds one hospital's statistics record and lays lists of such records out as a workbook. Field
 * positions tie it together: fields() fixes the order of names and titles, count_field turns a
 * position into a member, and values(), value() and set_count() rely on both.
 * get_calculation_result_statistic_dto fills the record from session queries, the per-sheet
 * identity sets and the two results' counts; the export then puts values() under the fields()
 * columns. Adding or moving a field means changing the field list, the index constants and the
 * pointer table together.
 */
#include "output/calculation_statistic_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "store/record_crud.hpp"
#include "util/text.hpp"

namespace qelvora {

namespace {

// Fields before the per-sheet ones, and the first of them that holds a count after the two times.
constexpr std::size_t kLeadingFieldCount = 13;
// From here each sheet key takes two positions, calculated first and then missing, so 13 + 2 × 11
// gives the 35 fields.
constexpr std::size_t kFirstSheetField = kLeadingFieldCount;

// The integer members among the leading fields from medical_staff_count on, in field order.
constexpr std::int64_t CalculationStatisticDTO::*kLeadingCounts[] = {
    &CalculationStatisticDTO::medical_staff_count,
    &CalculationStatisticDTO::multi_org_dep_staff_count,
    &CalculationStatisticDTO::calculation_1_calculated_staff_count,
    &CalculationStatisticDTO::calculation_1_missing_staff_count,
    &CalculationStatisticDTO::calculation_1_multi_org_dep_staff_count,
    &CalculationStatisticDTO::calculation_2_calculated_staff_count,
    &CalculationStatisticDTO::calculation_2_missing_staff_count,
    &CalculationStatisticDTO::calculation_2_multi_org_dep_staff_count,
};
// Subtracting this from positions 5 to 12 gives the entry of kLeadingCounts: position 7 is entry
// 2, calculation_1_calculated_staff_count.
constexpr std::size_t kFirstLeadingCount = 5;

// The field list, the per-sheet counts and the exclusion list all take their names from here, so
// lookups by name keep matching. Key "A" with missing set gives sheet_A_missing_staff_count.
std::string sheet_field_name(std::string_view key, bool missing) {
    return fmt::format("sheet_{}_{}_staff_count", key, missing ? "missing" : "calculated");
}

// The count field at that position of fields(), or null for a text or time field.
std::int64_t* count_field(CalculationStatisticDTO& dto, std::size_t index) {
    // Position 2 stands outside the table because the two times at 3 and 4 interrupt the run of
    // counts.
    if (index == 2) return &dto.diagnostic_record_count;
    if (index >= kFirstLeadingCount && index < kLeadingFieldCount) return &(dto.*kLeadingCounts[index - kFirstLeadingCount]);
    if (index >= kFirstSheetField && index < kFirstSheetField + 2 * calculation_statistic_sheet_keys.size()) {
        // Position 30 is 17 past the start, so sheet 8 (key "A"), and the odd remainder picks its
        // missing count.
        const std::size_t sheet = (index - kFirstSheetField) / 2;
        return (index - kFirstSheetField) % 2 == 0 ? &dto.sheet_calculated_staff_count[sheet]
                                                   : &dto.sheet_missing_staff_count[sheet];
    }
    return nullptr;
}

std::size_t field_index(std::string_view field) {
    const auto& fields = CalculationStatisticDTO::fields();
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const RecordField& f) { return f.key == field; });
    if (it == fields.end()) throw std::out_of_range("CalculationStatisticDTO has no field " + std::string(field));
    return static_cast<std::size_t>(it - fields.begin());
}

// An absent time still yields a value, std::monostate, so the columns after it don't shift to the
// left.
CellValue optional_time(const std::optional<DateTime>& time) {
    if (time) return *time;
    return std::monostate{};
}

}  // namespace

const std::vector<RecordField>& CalculationStatisticDTO::fields() {
    // Built once, on the first call; callers may keep the reference, and positions in it stay
    // fixed for the whole run.
    static const std::vector<RecordField> fields = [] {
        std::vector<RecordField> out = {
            {"org_id", "组织机构代码"},
            {"org_name", "医疗机构名称"},
            {"diagnostic_record_count", "导入病案数据量"},
            {"diagnostic_record_start_time", "病案数据开始时间"},
            {"diagnostic_record_end_time", "病案数据截止时间"},
            {"medical_staff_count", "导入人员数据量（按执业证号去重）"},
            {"multi_org_dep_staff_count", "转医院科室人员数据量"},
            {"calculation_1_calculated_staff_count", "表1-8完成人数"},
            {"calculation_1_missing_staff_count", "表1-8无结果人数"},
            {"calculation_1_multi_org_dep_staff_count", "表1-8转医院科室记录数（已合并至其他医院或科室参与计算）"},
            {"calculation_2_calculated_staff_count", "表1-C完成人数"},
            {"calculation_2_missing_staff_count", "表1-C无结果人数"},
            {"calculation_2_multi_org_dep_staff_count", "表1-C转医院科室记录数（已合并至其他医院或科室参与计算）"},
        };
        // The order within each pair matters: count_field takes even offsets as calculated and odd
        // ones as missing.
        for (const std::string_view key : calculation_statistic_sheet_keys) {
            out.push_back({sheet_field_name(key, false), fmt::format("表{}完成人数", key)});
            out.push_back({sheet_field_name(key, true), fmt::format("表{}无结果人数", key)});
        }
        return out;
    }();
    return fields;
}

RecordRow CalculationStatisticDTO::values() const {
    RecordRow row;
    row.reserve(fields().size());
    row.emplace_back(org_id);
    row.emplace_back(org_name);
    // Starts after the two texts already added. Each position has to push exactly one value, or
    // the row no longer lines up with fields().
    for (std::size_t i = 2; i < fields().size(); ++i) {
        if (i == 3) {
            row.push_back(optional_time(diagnostic_record_start_time));
        } else if (i == 4) {
            row.push_back(optional_time(diagnostic_record_end_time));
        } else {
            // The positions that get here are 2 and 5 to 34, all of them counts, so the pointer is
            // not null. The const_cast lets one lookup serve reading and writing; here it is only
            // read.
            row.emplace_back(*count_field(const_cast<CalculationStatisticDTO&>(*this), i));
        }
    }
    return row;
}

// Builds the whole row to pick one cell, so code that needs many fields does better to call
// values() once.
CellValue CalculationStatisticDTO::value(std::string_view field) const { return values().at(field_index(field)); }

void CalculationStatisticDTO::set_count(std::string_view field, std::int64_t count) {
    std::int64_t* slot = count_field(*this, field_index(field));
    // Known names of text or time fields end here, with the same exception type as unknown names;
    // the record is left unchanged.
    if (slot == nullptr) throw std::out_of_range("CalculationStatisticDTO field is not a count: " + std::string(field));
    *slot = count;
}

void CalculationStatisticDTO::validate() const {
    // The limits are in characters, not bytes.
    if (utf8_length(org_id) > 22) throw std::invalid_argument("org_id: at most 22 characters: " + org_id);
    if (utf8_length(org_name) > 80) throw std::invalid_argument("org_name: at most 80 characters: " + org_name);
}

ResultStaffCounts ResultStaffCounts::of(const CalculationResultDTO& result) {
    // The initializers follow the member order calculated, missing, merged; merged staff are not
    // part of missing.
    return {result.get_calculated_result_staff_count(), result.get_missing_result_staff_count(),
            result.get_multi_org_dep_staff_count()};
}

OrderedMap<std::string, std::int64_t> get_sheet_1_to_c_staff_count_dict(
    const CalculatedIdentitySetDict& calculated_identity_sets, std::int64_t total) {
    OrderedMap<std::string, std::int64_t> counts;
    for (const std::string_view key : calculation_statistic_sheet_keys) {
        // A sheet without a set counts as nobody calculated, so its missing count is the full
        // total. With a total of 40, a set of 12 gives 12 and 28.
        const auto it = calculated_identity_sets.find(fmt::format("表{}", key));
        const auto calculated =
            it == calculated_identity_sets.end() ? std::int64_t{0} : static_cast<std::int64_t>(it->second.size());
        counts[sheet_field_name(key, false)] = calculated;
        counts[sheet_field_name(key, true)] = total - calculated;
    }
    return counts;
}

CalculationStatisticDTO get_calculation_result_statistic_dto(Session& session, const std::string& org_id,
                                                             const std::string& org_name,
                                                             const CalculatedIdentitySetDict& calculated_identity_sets,
                                                             const ResultStaffCounts& result_1,
                                                             const ResultStaffCounts& result_2) {
    CalculationStatisticDTO dto;
    dto.org_id = org_id;
    dto.org_name = org_name;
    // Checked before the first query, so an overlong code or name throws without touching the
    // database.
    dto.validate();
    // One criterion serves the three queries, so the count and both times describe the same set of
    // records.
    const Criterion of_hospital = {column_eq("A01", org_id)};
    dto.diagnostic_record_count = get_db_dw_diagnostic_records_count(session, of_hospital);
    dto.diagnostic_record_start_time = get_min_discharge_time_from_dw_diagnostic_records(session, of_hospital);
    dto.diagnostic_record_end_time = get_max_discharge_time_from_dw_diagnostic_records(session, of_hospital);
    // Merged staff are left out: 90 calculated, 8 missing and 2 merged give 98. This has to be set
    // before the loop, which uses it as the total of every sheet.
    dto.medical_staff_count = result_2.calculated + result_2.missing;
    for (const auto& [field, count] : get_sheet_1_to_c_staff_count_dict(calculated_identity_sets, dto.medical_staff_count)) {
        dto.set_count(field, count);
    }
    dto.calculation_1_calculated_staff_count = result_1.calculated;
    dto.calculation_1_missing_staff_count = result_1.missing;
    dto.calculation_1_multi_org_dep_staff_count = result_1.merged;
    dto.calculation_2_calculated_staff_count = result_2.calculated;
    dto.calculation_2_missing_staff_count = result_2.missing;
    dto.calculation_2_multi_org_dep_staff_count = result_2.merged;
    dto.multi_org_dep_staff_count = result_2.merged;
    return dto;
}

const std::vector<std::string>& calculation_1_excluded_statistic_fields() {
    static const std::vector<std::string> fields = [] {
        std::vector<std::string> out;
        for (const std::string_view key : {"A", "B", "C"}) {
            out.push_back(sheet_field_name(key, false));
            out.push_back(sheet_field_name(key, true));
        }
        // Result 2's merged count is not listed and stays in the workbook. With the six sheet
        // fields this makes 8 names, leaving 27 of the 35 columns.
        out.emplace_back("calculation_2_calculated_staff_count");
        out.emplace_back("calculation_2_missing_staff_count");
        return out;
    }();
    return fields;
}

std::string generate_excel_stream_calculation_statistic_dto_list(const std::vector<CalculationStatisticDTO>& list,
                                                                 const std::vector<std::string>& excluded_fields) {
    const RecordList records = RecordList::of(CalculationStatisticDTO::fields(), list,
                                              [](const CalculationStatisticDTO& dto, RecordRow& values) {
                                                  // The row carries all 35 values even when columns
                                                  // are excluded; the exclusion goes by field name
                                                  // through the options, so fields and values stay
                                                  // aligned here.
                                                  RecordRow row = dto.values();
                                                  values.insert(values.end(), row.begin(), row.end());
                                              });
    RecordListOptions options;
    options.excluded_fields = excluded_fields;
    return generate_excel_stream_of_record_list(records, options);
}

}  // namespace qelvora
