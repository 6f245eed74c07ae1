#pragma once
// The statistics record of one hospital's calculation: its checked front pages, its staff per result and
// per sheet, and the workbook that shows it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculation_types.hpp"
#include "io/record_list_writer.hpp"
#include "output/calculation_result_dto.hpp"
#include "store/session.hpp"
#include "util/datetime.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

// The sheet keys of the per-sheet fields, in field order: the sheet "表{key}".
inline constexpr std::array<std::string_view, 11> calculation_statistic_sheet_keys = {"1", "2", "3", "4", "5", "6",
                                                                                      "7", "8", "A", "B", "C"};

struct CalculationStatisticDTO {
    std::string org_id;    // at most 22 characters
    std::string org_name;  // at most 80 characters
    std::int64_t diagnostic_record_count = 0;
    std::optional<DateTime> diagnostic_record_start_time;
    std::optional<DateTime> diagnostic_record_end_time;
    std::int64_t medical_staff_count = 0;
    std::int64_t multi_org_dep_staff_count = 0;
    std::int64_t calculation_1_calculated_staff_count = 0;
    std::int64_t calculation_1_missing_staff_count = 0;
    std::int64_t calculation_1_multi_org_dep_staff_count = 0;
    std::int64_t calculation_2_calculated_staff_count = 0;
    std::int64_t calculation_2_missing_staff_count = 0;
    std::int64_t calculation_2_multi_org_dep_staff_count = 0;
    // Per sheet key k (calculation_statistic_sheet_keys): sheet_{k}_calculated_staff_count and
    // sheet_{k}_missing_staff_count.
    std::array<std::int64_t, 11> sheet_calculated_staff_count{};
    std::array<std::int64_t, 11> sheet_missing_staff_count{};

    // The 35 fields (name and column title) in order.
    static const std::vector<RecordField>& fields();
    // The values in field order.
    RecordRow values() const;
    // A field's value by its name; an unknown name is std::out_of_range.
    CellValue value(std::string_view field) const;
    // Sets one of the integer fields by name; an unknown name is std::out_of_range.
    void set_count(std::string_view field, std::int64_t count);

    // Throws std::invalid_argument naming the field when org_id or org_name is longer than allowed.
    void validate() const;
};

// The three counts of a result, as the statistics take them.
struct ResultStaffCounts {
    std::int64_t calculated = 0;
    std::int64_t missing = 0;
    std::int64_t merged = 0;
    static ResultStaffCounts of(const CalculationResultDTO& result);
};

// The 22 per-sheet fields → count: calculated = size of the set stored under "表{key}" (0 without one),
// missing = total − calculated.
OrderedMap<std::string, std::int64_t> get_sheet_1_to_c_staff_count_dict(
    const CalculatedIdentitySetDict& calculated_identity_sets, std::int64_t total);

// The record of one hospital: its checked front pages (count and first and last discharge time), its staff
// (result 2's calculated + missing), the two results' counts and the per-sheet counts.
CalculationStatisticDTO get_calculation_result_statistic_dto(Session& session, const std::string& org_id,
                                                             const std::string& org_name,
                                                             const CalculatedIdentitySetDict& calculated_identity_sets,
                                                             const ResultStaffCounts& result_1,
                                                             const ResultStaffCounts& result_2);

// Result 1's statistics workbook leaves out the fields of 表A–表C and result 2's calculated and missing counts.
const std::vector<std::string>& calculation_1_excluded_statistic_fields();

// The statistics workbook: a header of the titles (without the excluded fields) and one row per record;
// the two times as dates.
std::string generate_excel_stream_calculation_statistic_dto_list(const std::vector<CalculationStatisticDTO>& list,
                                                                 const std::vector<std::string>& excluded_fields = {});

}  // namespace qelvora
