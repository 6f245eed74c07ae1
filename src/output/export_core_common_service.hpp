#pragma once
// What every exporter shares: merging one person's accumulators across years and roles, the person
// columns, person ordering and the period texts of the year blocks.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "calc/staff_role_actions.hpp"
#include "core/timing.hpp"
#include "io/cell_value.hpp"
#include "io/xlsx_book.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

using CellRow = std::vector<CellValue>;
using CellRows = std::vector<CellRow>;

// The merge of every present accumulator, each the left operand of the running result (so the last
// present one gives the fields that are not collections); none when none is present.
template <class Acc>
std::optional<Acc> safe_merge_for_none_serveral_calculation_excel_sheet(const std::vector<const Acc*>& accumulators) {
    std::optional<Acc> merged;
    for (const Acc* accumulator : accumulators) {
        if (!accumulator) continue;
        merged = *accumulator | (merged ? &*merged : nullptr);
    }
    return merged;
}

// year → (role → accumulator) to role → the role's accumulators merged over all years. A role that
// never occurs is not in the result.
template <class Role, class Acc>
OrderedMap<Role, Acc> get_merged_enum_doctor_dict_in_several_years(const OrderedMap<int, OrderedMap<Role, Acc>>* years) {
    OrderedMap<Role, Acc> out;
    if (!years) return out;
    for (const auto& [year, roles] : *years) {
        for (const auto& [role, accumulator] : roles) {
            auto it = out.find(role);
            if (it == out.end()) {
                out.insert({role, accumulator | static_cast<const Acc*>(nullptr)});
            } else {
                it.value() = accumulator | &it->second;
            }
        }
    }
    return out;
}

// The entry of a map or null (never adds the key).
template <class Map, class Key>
const typename Map::mapped_type* find_or_null(const Map* map, const Key& key) {
    if (!map) return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}
template <class Map, class Key>
const typename Map::mapped_type* find_or_null(const Map& map, const Key& key) {
    return find_or_null(&map, key);
}

// The four person columns of an accumulator; empty for none.
OrderedMap<std::string, std::string> export_calculation_excel_sheet_base_basic_property_as_dict(
    const CalculationCoreSheetInterfaceService* accumulator);
CellRow export_calculation_excel_sheet_base_basic_property_as_list(const CalculationCoreSheetInterfaceService* accumulator);

// The persons of one title level in export order: by hospital code, then name (code point order);
// persons equal in both keep the result map's order.
template <class PersonMap>
std::vector<const typename PersonMap::value_type*> sorted_persons(const PersonMap& persons) {
    std::vector<const typename PersonMap::value_type*> out;
    out.reserve(persons.size());
    for (const auto& entry : persons) out.push_back(&entry);
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return out;
}

// Calls visit(person entry) for the persons of each title level, 正高 then 副高, in person order.
template <class ResultMap, class Visit>
void for_each_person_by_level(const ResultMap& result, Visit&& visit) {
    for (const TitleLevelEnum level : all_title_levels) {
        const auto* persons = find_or_null(result, level);
        if (!persons) continue;
        for (const auto* person : sorted_persons(*persons)) visit(*person);
    }
}

inline void append_cells(CellRow& row, const CellRow& cells) { row.insert(row.end(), cells.begin(), cells.end()); }

// The entries of a map keyed by codes, in code point order.
template <class CodeMap>
auto sorted_codes(const CodeMap& codes) {
    return sorted_persons(codes);
}

// The label of a person's total row on the sheets without years.
inline constexpr std::string_view kPersonTotalLabel = "本人合计";

// One group of a person on the sheets without years, from its role map (role → accumulator): the
// total row over the merge of all its roles, so its values are over the union of their records and
// not sums, then one row per role present, in role order. row(total, shown, label) builds a row with
// the person columns and keys of the total and the values of shown.
template <class RoleMap, class Roles, class Row>
void append_total_and_role_rows(CellRows& rows, const RoleMap& roles, const Roles& role_order, Row&& row) {
    using Acc = typename RoleMap::mapped_type;
    std::vector<const Acc*> all;
    for (const auto& entry : roles) all.push_back(&entry.second);
    const std::optional<Acc> total = safe_merge_for_none_serveral_calculation_excel_sheet(all);
    if (!total) return;
    rows.push_back(row(*total, *total, std::string(kPersonTotalLabel)));
    for (const auto role : role_order) {
        if (const Acc* shown = find_or_null(roles, role)) rows.push_back(row(*total, *shown, std::string(value_text(role))));
    }
}

// Smallest and largest key of a year map (which keeps insertion order, not year order).
template <class YearMap>
std::pair<int, int> year_span(const YearMap& years) {
    int lo = years.begin()->first, hi = lo;
    for (const auto& entry : years) {
        lo = std::min(lo, entry.first);
        hi = std::max(hi, entry.first);
    }
    return {lo, hi};
}

// 2021年06月.
std::string get_period_time_str(const DateTime& t);
// 1 January (tag 1) or 31 December (tag 2) of the year at midnight; none for another tag.
std::optional<DateTime> get_range_datetime(int year, int tag);

// The roles whose accumulator gives a year's period texts, first choice first.
template <class Role>
std::array<Role, 2> period_preferred_roles(TitleLevelEnum level) {
    if constexpr (std::is_same_v<Role, NurseTypeEnum>) {
        return {NurseTypeEnum::PrimaryNurse, NurseTypeEnum::QualityControlNurse};
    } else if constexpr (std::is_same_v<Role, SurgeryDoctorTypeEnum>) {
        return meta_surgery_doctor_type_list;
    } else {
        return meta_title_level_doctor_type_list(level);
    }
}

namespace detail {
std::optional<std::string> period_text_of(int tag, const CalculationCoreSheetInterfaceService& accumulator);
std::optional<std::string> gap_year_period_text(int tag, int year);
}  // namespace detail

// The start (tag 1) or end (tag 2) text of year Y of a year map year → role → accumulator: the period
// of the first preferred role's accumulator of that year, else the second's; a year without entry
// gives January or December of Y. The preferred roles follow from the map's role kind: nurses 责任护士
// then 质控护师, operations 主刀 then Ⅰ助, doctors the level's two roles.
template <class Role, class Acc>
std::optional<std::string> cal_period_time_str(int tag, const OrderedMap<int, OrderedMap<Role, Acc>>& years, int year,
                                               TitleLevelEnum level) {
    const auto it = years.find(year);
    if (it != years.end()) {
        for (const Role role : period_preferred_roles<Role>(level)) {
            if (const Acc* accumulator = find_or_null(it->second, role)) return detail::period_text_of(tag, *accumulator);
        }
        return std::nullopt;
    }
    if (year == 0) return std::nullopt;
    return detail::gap_year_period_text(tag, year);
}

// The same where the year map holds one accumulator per year.
template <class Acc>
std::optional<std::string> cal_period_time_3and4_str(int tag, const OrderedMap<int, Acc>& years, int year) {
    const auto it = years.find(year);
    if (it != years.end()) return detail::period_text_of(tag, it->second);
    return detail::gap_year_period_text(tag, year);
}

// A text cell, or an absent one for none.
inline CellValue text_cell(const std::optional<std::string>& text) {
    return text ? CellValue(*text) : CellValue(std::monostate{});
}
inline CellValue count_cell(std::size_t n) { return CellValue(static_cast<std::int64_t>(n)); }

// One code's year block where the year map is year → role → accumulator (表5 to 表8): an overall row
// over the roles merged across the years, then one row per year from the smallest to the largest, gap
// years included. Every row is the person columns and head(lead) of the overall row's lead accumulator
// (that of roles[0], else of roles[1]), the year's period texts, then counts(first, second) of the two
// roles' accumulators of the row (either may be null). A year map whose merge is empty adds nothing.
template <class Role, class Acc, class Head, class Counts>
void add_role_year_block(CellRows& rows, const OrderedMap<int, OrderedMap<Role, Acc>>& years,
                         const std::array<Role, 2>& roles, TitleLevelEnum level, Head&& head, Counts&& counts) {
    const auto merged = get_merged_enum_doctor_dict_in_several_years(&years);
    if (merged.empty()) return;
    const Acc* m1 = find_or_null(merged, roles[0]);
    const Acc* m2 = find_or_null(merged, roles[1]);
    const Acc* lead = m1 ? m1 : m2 ? m2 : &merged.begin()->second;
    CellRow fixed = export_calculation_excel_sheet_base_basic_property_as_list(lead);
    append_cells(fixed, head(*lead));
    const auto row = [&](int start_year, int end_year, const Acc* a1, const Acc* a2) {
        CellRow out = fixed;
        out.push_back(text_cell(cal_period_time_str(1, years, start_year, level)));
        out.push_back(text_cell(cal_period_time_str(2, years, end_year, level)));
        append_cells(out, counts(a1, a2));
        return out;
    };
    const auto [first_year, last_year] = year_span(years);
    rows.push_back(row(first_year, last_year, m1, m2));
    for (int y = first_year; y <= last_year; ++y) {
        const auto* of_year = find_or_null(years, y);
        rows.push_back(row(y, y, find_or_null(of_year, roles[0]), find_or_null(of_year, roles[1])));
    }
}

// Writes the 副高 rows from row 3 and the 正高 rows directly below them, without a gap.
template <class RowsOfLevel>
void set_vice_then_archiater_rows_on_worksheet(XlsxSheet& sheet, RowsOfLevel&& rows_of_level) {
    const CellRows vice = rows_of_level(TitleLevelEnum::Vice);
    set_list_on_worksheet(sheet, vice, 3, 1);
    set_list_on_worksheet(sheet, rows_of_level(TitleLevelEnum::Archiater), 3 + static_cast<std::uint32_t>(vice.size()), 1);
}

// The exporter of one sheet: the driver's entry (the result its calculator returned) and the timed
// write into the sheet named after the calculator. Rows::write_sheet(worksheet, map) writes the rows.
template <class Rows, class Sheet, class Map>
class SheetExporter : public Rows {
public:
    void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const override {
        export_excel_sheet(workbook, sheet_result_map<Map>(result));
    }
    static void export_excel_sheet(XlsxBook& workbook, const Map& result) {
        timer(std::string("export_excel_sheet - ") + std::string(Sheet::get_sheet_name()), [&] {
            XlsxSheet worksheet = workbook.sheet(Sheet::get_sheet_name());
            Rows::write_sheet(worksheet, result);
        });
    }
    static const SheetExporter& instance() {
        static const SheetExporter exporter;
        return exporter;
    }
};

}  // namespace qelvora
