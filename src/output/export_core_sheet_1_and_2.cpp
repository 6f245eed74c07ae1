/*
 * Builds the rows of 表1 and 表2 from result maps nested as level, person, list type, year and role,
 * and writes them from row 3 down. One template, year_block_rows, walks the maps for both sheets,
 * and a layout struct gives it the roles, list types, texts and row builders. Those builders go
 * through the exporters' static combine functions, which put a head of person, item and period
 * cells before groups of three value cells. The group for both roles is computed from a merged
 * accumulator, not by adding the two role groups.
 */
#include "output/export_core_sheet_1_and_2.hpp"

#include "core/timing.hpp"
#include "util/render.hpp"

namespace qelvora {
namespace {

// Fills a cell whose column has no value for that kind of row, so that it differs from a counted
// zero.
const CellValue kDash = std::string("-");

void append(CellRow& row, const CellRow& cells) { row.insert(row.end(), cells.begin(), cells.end()); }

// A role's three cells of a codes-covered or patients row.
CellRow count_group(ExportExcelAction action, const CodeAndPatientAccumulator* x) {
    // The two age shares describe patients, so a codes row has a number in its first cell only. A
    // role without accumulator still counts as 0 here.
    if (action == ExportExcelAction::CountCodeAction) {
        return {x ? count_cell(x->code_count()) : CellValue(std::int64_t{0}), kDash, kDash};
    }
    // A missing role gives zeros and keeps the group three cells wide; fewer cells would move the
    // later groups to the left.
    if (!x) return {CellValue(std::int64_t{0}), std::string("0%"), std::string("0%")};
    return {count_cell(x->age_all_count()), x->age_65_percent(), x->age_80_percent()};
}

// Skips a null side, so one present role gives that role's values and two nulls give an empty
// optional.
template <class Acc>
std::optional<Acc> merge_two(const Acc* a, const Acc* b) {
    return safe_merge_for_none_serveral_calculation_excel_sheet<Acc>({a, b});
}
// The pointer leads into the optional itself, so the caller must keep the merged value in a local
// for as long as the pointer is used.
template <class Acc>
const Acc* ptr(const std::optional<Acc>& value) {
    return value ? &*value : nullptr;
}

// Adds three cells after the person columns. A missing period text still takes up its cell, which
// keeps the value groups in their columns.
CellRow row_head(const CellRow& person, const std::string& item, const std::optional<std::string>& start,
                 const std::optional<std::string>& end) {
    CellRow row = person;
    row.emplace_back(item);
    row.push_back(text_cell(start));
    row.push_back(text_cell(end));
    return row;
}

// The rows of one title level: per person, per list type the codes and patients blocks, then the
// difficult-share block. Sheet supplies the roles, items and the column layout of a row's groups.
template <class Sheet>
CellRows year_block_rows(TitleLevelEnum level, const typename Sheet::PersonMap& persons) {
    using Acc = typename Sheet::Acc;
    using Role = typename Sheet::Role;
    using YearMap = OrderedMap<int, OrderedMap<Role, Acc>>;
    // The order matters: r1 fills the first role group of every row and r2 the second.
    const auto [r1, r2] = Sheet::roles(level);
    CellRows rows;
    for (const auto* person : sorted_persons(persons)) {
        const auto& types = person->second;
        for (const auto type : Sheet::types()) {
            const YearMap* years = find_or_null(types, type);
            // A list type the person has no entry for gives no rows at all, whereas a gap year
            // inside a present type gives rows with zeros.
            if (!years) continue;
            const auto merged = get_merged_enum_doctor_dict_in_several_years(years);
            if (merged.empty()) continue;
            const Acc* m1 = find_or_null(merged, r1);
            const Acc* m2 = find_or_null(merged, r2);
            // The first role's merged accumulator names the person, and the second's does when the
            // first role never occurs. The same cells are then used for all rows of this list
            // type.
            const CellRow person_columns = export_calculation_excel_sheet_base_basic_property_as_list(m1 ? m1 : m2);
            const auto [first_year, last_year] = year_span(*years);
            // All codes rows of the list type come first, then all its patients rows. With entries
            // for 2019 and 2021, each action gives four rows (overall, 2019, 2020, 2021), so the
            // type gives eight.
            for (const auto action : {ExportExcelAction::CountCodeAction, ExportExcelAction::CountPeopleAction}) {
                const std::string item = Sheet::item(action, type);
                // The overall row takes the accumulators merged over the years, so it need not
                // equal the sum of the yearly rows below it. Its period runs from the start text
                // of the first year to the end text of the last.
                rows.push_back(Sheet::row(action, person_columns, m1, m2, item, level,
                                          cal_period_time_str(1, *years, first_year, level),
                                          cal_period_time_str(2, *years, last_year, level)));
                for (int y = first_year; y <= last_year; ++y) {
                    // Null for a gap year. The null passes through the role lookups and ends as
                    // zero counts, while the period texts become January and December of that
                    // year.
                    const auto* roles = find_or_null(*years, y);
                    rows.push_back(Sheet::row(action, person_columns, find_or_null(roles, r1), find_or_null(roles, r2),
                                              item, level, cal_period_time_str(1, *years, y, level),
                                              cal_period_time_str(2, *years, y, level)));
                }
            }
        }
        // The share block comes once per person, after the blocks of all list types, and only when
        // the person has difficult entries. Basic entries alone give no share row.
        const YearMap* puzzle = find_or_null(types, Sheet::puzzle_type);
        if (!puzzle) continue;
        // May be null when the person has no basic entries; the merge then gives an empty map and
        // the lookups give null, which the share counts as 0 basic patients.
        const YearMap* base = find_or_null(types, Sheet::base_type);
        const auto merged_puzzle = get_merged_enum_doctor_dict_in_several_years(puzzle);
        if (merged_puzzle.empty()) continue;
        const auto merged_base = get_merged_enum_doctor_dict_in_several_years(base);
        const Acc* p1 = find_or_null(merged_puzzle, r1);
        const Acc* p2 = find_or_null(merged_puzzle, r2);
        const CellRow person_columns = export_calculation_excel_sheet_base_basic_property_as_list(p1 ? p1 : p2);
        // The difficult entries alone set the years and period texts of this block. If they cover
        // 2020 and 2021 and the basic ones start in 2019, there is no share row for 2019.
        const auto [first_year, last_year] = year_span(*puzzle);
        rows.push_back(Sheet::share_row(person_columns, p1, p2, find_or_null(merged_base, r1),
                                        find_or_null(merged_base, r2), level,
                                        cal_period_time_str(1, *puzzle, first_year, level),
                                        cal_period_time_str(2, *puzzle, last_year, level)));
        for (int y = first_year; y <= last_year; ++y) {
            const auto* puzzle_roles = find_or_null(*puzzle, y);
            // The two maps are looked up separately, since a year can be present in one and absent
            // from the other.
            const auto* base_roles = find_or_null(base, y);
            rows.push_back(Sheet::share_row(person_columns, find_or_null(puzzle_roles, r1),
                                            find_or_null(puzzle_roles, r2), find_or_null(base_roles, r1),
                                            find_or_null(base_roles, r2), level,
                                            cal_period_time_str(1, *puzzle, y, level),
                                            cal_period_time_str(2, *puzzle, y, level)));
        }
    }
    return rows;
}

// What year_block_rows needs to know about 表1. A layout must offer the same member names as
// Sheet2Layout, because the template reaches them by name only.
struct Sheet1Layout {
    using Acc = CalculationCoreSheet1Service;
    using Role = DoctorTypeEnum;
    using PersonMap = Sheet1ResultMap::mapped_type;
    static constexpr DiseaseTypeEnum base_type = DiseaseTypeEnum::Base;
    static constexpr DiseaseTypeEnum puzzle_type = DiseaseTypeEnum::Puzzle;
    // The order of this list is the order of a person's blocks on the sheet.
    static const auto& types() { return all_disease_types; }
    // On 表1 the two roles depend on the title level, which is why the level is also passed on to
    // the row builders: it decides where the dash group goes.
    static std::array<Role, 2> roles(TitleLevelEnum level) { return meta_title_level_doctor_type_list(level); }
    static std::string item(ExportExcelAction action, DiseaseTypeEnum type) {
        return ExportCoreSheet1Service::get_sheet1_count_type_msg(action, type);
    }
    static CellRow row(ExportExcelAction action, const CellRow& person, const Acc* a1, const Acc* a2,
                       const std::string& item, TitleLevelEnum level, const std::optional<std::string>& start,
                       const std::optional<std::string>& end) {
        return ExportCoreSheet1Service::combine_2_enum_doctor_type_as_sheet1_row_data(action, person, a1, a2, item,
                                                                                      level, start, end);
    }
    static CellRow share_row(const CellRow& person, const Acc* p1, const Acc* p2, const Acc* b1, const Acc* b2,
                             TitleLevelEnum level, const std::optional<std::string>& start,
                             const std::optional<std::string>& end) {
        return ExportCoreSheet1Service::combine_puzzle_people_ratio_as_row_data(person, p1, p2, b1, b2,
                                                                                "疑难疾病诊疗人数占比", start, end, level);
    }
};

// The 表2 counterpart. Both title levels use the same two operation roles and the same columns, so
// the level arguments are accepted for the template's sake and left unused.
struct Sheet2Layout {
    using Acc = CalculationCoreSheet2Service;
    using Role = SurgeryDoctorTypeEnum;
    using PersonMap = Sheet2ResultMap::mapped_type;
    static constexpr SurgeryTypeEnum base_type = SurgeryTypeEnum::Base;
    static constexpr SurgeryTypeEnum puzzle_type = SurgeryTypeEnum::Puzzle;
    static const auto& types() { return all_surgery_types; }
    static std::array<Role, 2> roles(TitleLevelEnum) { return meta_surgery_doctor_type_list; }
    static std::string item(ExportExcelAction action, SurgeryTypeEnum type) {
        // The arguments are in the reverse order of the 表1 function.
        return ExportCoreSheet2Service::get_sheet2_count_type_msg(type, action);
    }
    static CellRow row(ExportExcelAction action, const CellRow& person, const Acc* a1, const Acc* a2,
                       const std::string& item, TitleLevelEnum, const std::optional<std::string>& start,
                       const std::optional<std::string>& end) {
        return ExportCoreSheet2Service::combine_2_enum_doctor_type_as_sheet2_row_data(action, person, a1, a2, item,
                                                                                      start, end);
    }
    static CellRow share_row(const CellRow& person, const Acc* p1, const Acc* p2, const Acc* b1, const Acc* b2,
                             TitleLevelEnum, const std::optional<std::string>& start,
                             const std::optional<std::string>& end) {
        return ExportCoreSheet2Service::combine_puzzle_people_ratio_as_row_data(person, p1, p2, b1, b2,
                                                                                "疑难手术诊疗人数占比", start, end);
    }
};

// As wide as one role's group. It copies kDash, so it must stay below it: constants of one file
// are initialised in the order of their definition.
const CellRow kDashGroup = {kDash, kDash, kDash};

using RowGroups = std::array<CellRow, 3>;  // first role, second role, both roles

template <class Acc>
RowGroups count_groups(ExportExcelAction action, const Acc* r1, const Acc* r2) {
    // Merging first makes a record that both roles share count once: with records 1, 2, 3 for one
    // role and 3, 4 for the other, the third group shows 4 patients, not 5.
    const auto both = merge_two(r1, r2);
    return {count_group(action, r1), count_group(action, r2), count_group(action, ptr(both))};
}

template <class Acc>
RowGroups share_groups(const Acc* puzzle_r1, const Acc* puzzle_r2, const Acc* base_r1, const Acc* base_r2);

// A 表1 row: 副高 has no 主任/副主任医师 group (first), 正高 no 住院医师 group (third).
CellRow sheet1_row(CellRow row, const RowGroups& groups, TitleLevelEnum level) {
    // Both levels end up with four groups, twelve cells after the head. 副高 gives dashes, first,
    // second, both; 正高 gives first, second, dashes, both. The group for both roles is therefore in
    // cells 10 to 12 either way.
    if (level == TitleLevelEnum::Vice) append(row, kDashGroup);
    append(row, groups[0]);
    append(row, groups[1]);
    if (level == TitleLevelEnum::Archiater) append(row, kDashGroup);
    append(row, groups[2]);
    return row;
}

// Three groups, nine cells after the head, without a dash group because the columns are the same
// for both levels.
CellRow sheet2_row(CellRow row, const RowGroups& groups) {
    for (const auto& group : groups) append(row, group);
    return row;
}

}  // namespace

// The share of difficult patients among basic and difficult ones together. The denominator is the
// sum of the two counts: 15 basic and 5 difficult patients give 5 of 20, a quarter. The last two
// cells are dashes since the share has no age columns.
CellRow get_puzzle_ratio_arg_parameters_from_base_and_puzzle_sheet(const CodeAndPatientAccumulator* base,
                                                                   const CodeAndPatientAccumulator* puzzle) {
    // Without difficult patients the share is 0% whatever the basic count is, so base is not
    // looked at.
    if (!puzzle) return {std::string("0%"), kDash, kDash};
    const auto difficult = static_cast<double>(puzzle->age_all_count());
    const double basic = base ? static_cast<double>(base->age_all_count()) : 0.0;
    return {print_fraction_in_str_percentage(difficult, basic + difficult), kDash, kDash};
}

namespace {
template <class Acc>
RowGroups share_groups(const Acc* puzzle_r1, const Acc* puzzle_r2, const Acc* base_r1, const Acc* base_r2) {
    // Each list is merged over the roles before the division, so the third share is not the mean
    // of the other two. With no shared records, 1 of 2 and 1 of 8 give 2 of 10, which is 20%,
    // where the mean would be 31.25%.
    const auto puzzle_both = merge_two(puzzle_r1, puzzle_r2);
    const auto base_both = merge_two(base_r1, base_r2);
    return {get_puzzle_ratio_arg_parameters_from_base_and_puzzle_sheet(base_r1, puzzle_r1),
            get_puzzle_ratio_arg_parameters_from_base_and_puzzle_sheet(base_r2, puzzle_r2),
            get_puzzle_ratio_arg_parameters_from_base_and_puzzle_sheet(ptr(base_both), ptr(puzzle_both))};
}
}  // namespace

// --- 表1 ---

std::string ExportCoreSheet1Service::get_sheet1_count_type_msg(ExportExcelAction action, DiseaseTypeEnum type) {
    // Any type other than Base gets the wording for difficult diseases.
    const bool base = type == DiseaseTypeEnum::Base;
    if (action == ExportExcelAction::CountCodeAction) return base ? "基本疾病覆盖种数" : "疑难疾病覆盖种数";
    return base ? "基本疾病诊疗人数" : "疑难疾病诊疗人数";
}

CellRow ExportCoreSheet1Service::combine_2_enum_doctor_type_as_sheet1_row_data(
    ExportExcelAction action, const CellRow& person, const CalculationCoreSheet1Service* r1,
    const CalculationCoreSheet1Service* r2, const std::string& item, TitleLevelEnum level,
    const std::optional<std::string>& start, const std::optional<std::string>& end) {
    return sheet1_row(row_head(person, item, start, end), count_groups(action, r1, r2), level);
}

CellRow ExportCoreSheet1Service::combine_puzzle_people_ratio_as_row_data(
    const CellRow& person, const CalculationCoreSheet1Service* puzzle_r1, const CalculationCoreSheet1Service* puzzle_r2,
    const CalculationCoreSheet1Service* base_r1, const CalculationCoreSheet1Service* base_r2, const std::string& item,
    const std::optional<std::string>& start, const std::optional<std::string>& end, TitleLevelEnum level) {
    return sheet1_row(row_head(person, item, start, end), share_groups(puzzle_r1, puzzle_r2, base_r1, base_r2),
                      level);
}

CellRows ExportCoreSheet1Service::export_excel_sheet1_for_title_level(TitleLevelEnum level,
                                                                       const Sheet1ResultMap& result) {
    // A level without persons gives an empty list, which also lets the other level's rows start
    // directly at row 3.
    const auto* persons = find_or_null(result, level);
    if (!persons) return {};
    return year_block_rows<Sheet1Layout>(level, *persons);
}

void ExportCoreSheet1Service::export_excel_sheet(XlsxBook& workbook, const Sheet1ResultMap& result) {
    timer("ExportCoreSheet1Service.export_excel_sheet", [&] {
        const CellRows vice = export_excel_sheet1_for_title_level(TitleLevelEnum::Vice, result);
        const CellRows archiater = export_excel_sheet1_for_title_level(TitleLevelEnum::Archiater, result);
        XlsxSheet sheet = workbook.sheet("表1");
        set_list_on_worksheet(sheet, vice, 3, 1);
        // The start row follows from the number of 副高 rows: with 10 of them in rows 3 to 12, the
        // 正高 rows begin at row 13.
        set_list_on_worksheet(sheet, archiater, 3 + static_cast<std::uint32_t>(vice.size()), 1);
    });
}

// The driver's entry: it takes the 表1 map out of the general result, so the result must come from
// the 表1 calculator.
void ExportCoreSheet1Service::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    export_excel_sheet(workbook, sheet_result_map<Sheet1ResultMap>(result));
}

const ExportCoreSheet1Service& ExportCoreSheet1Service::instance() {
    // Created at the first call and shared by all later ones; the language makes this first
    // creation happen once even with several threads.
    static const ExportCoreSheet1Service exporter;
    return exporter;
}

// --- 表2 ---

std::string ExportCoreSheet2Service::get_sheet2_count_type_msg(SurgeryTypeEnum type, ExportExcelAction action) {
    const bool base = type == SurgeryTypeEnum::Base;
    if (action == ExportExcelAction::CountCodeAction) return base ? "基本手术覆盖种数" : "疑难手术覆盖种数";
    return base ? "基本手术诊疗人数" : "疑难手术诊疗人数";
}

CellRow ExportCoreSheet2Service::combine_2_enum_doctor_type_as_sheet2_row_data(
    ExportExcelAction action, const CellRow& person, const CalculationCoreSheet2Service* r1,
    const CalculationCoreSheet2Service* r2, const std::string& item, const std::optional<std::string>& start,
    const std::optional<std::string>& end) {
    return sheet2_row(row_head(person, item, start, end), count_groups(action, r1, r2));
}

CellRow ExportCoreSheet2Service::combine_puzzle_people_ratio_as_row_data(
    const CellRow& person, const CalculationCoreSheet2Service* puzzle_r1, const CalculationCoreSheet2Service* puzzle_r2,
    const CalculationCoreSheet2Service* base_r1, const CalculationCoreSheet2Service* base_r2, const std::string& item,
    const std::optional<std::string>& start, const std::optional<std::string>& end) {
    return sheet2_row(row_head(person, item, start, end), share_groups(puzzle_r1, puzzle_r2, base_r1, base_r2));
}

CellRows ExportCoreSheet2Service::export_excel_sheet2_for_all_title_level(const Sheet2ResultMap& result) {
    CellRows rows;
    // The levels follow all_title_levels here, while 表1 puts 副高 first. One list is enough because
    // both levels have the same columns.
    for (const TitleLevelEnum level : all_title_levels) {
        const auto* persons = find_or_null(result, level);
        if (!persons) continue;
        CellRows level_rows = year_block_rows<Sheet2Layout>(level, *persons);
        // Moves the rows instead of copying their cells; level_rows is not used again afterwards.
        rows.insert(rows.end(), std::make_move_iterator(level_rows.begin()), std::make_move_iterator(level_rows.end()));
    }
    return rows;
}

void ExportCoreSheet2Service::export_excel_sheet(XlsxBook& workbook, const Sheet2ResultMap& result) {
    timer("ExportCoreSheet2Service.export_excel_sheet", [&] {
        XlsxSheet sheet = workbook.sheet("表2");
        set_list_on_worksheet(sheet, export_excel_sheet2_for_all_title_level(result), 3, 1);
    });
}

void ExportCoreSheet2Service::export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const {
    // Expects the result of the 表2 calculator, as the map type is fixed here.
    export_excel_sheet(workbook, sheet_result_map<Sheet2ResultMap>(result));
}

const ExportCoreSheet2Service& ExportCoreSheet2Service::instance() {
    static const ExportCoreSheet2Service exporter;
    return exporter;
}

}  // namespace qelvora
