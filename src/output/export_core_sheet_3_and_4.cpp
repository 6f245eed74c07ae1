/*
 * Builds the rows of the two diagnosis sheets with one set of templates, instantiated for each
 * sheet's accumulator. For a title level it walks the sorted persons and their sorted codes, and
 * writes one block of rows for each role found. While doing so it gathers the same accumulators by
 * year into a combined map, which then goes through the same block writer as if it were another
 * role. Both the blocks and the overall row rest on merging accumulators, not on adding up
 * finished cells.
 */
#include "output/export_core_sheet_3_and_4.hpp"

namespace qelvora {

CellRow ExportCoreSheet3And4Service::get_sheet3and4_common_parameters(const CalculationCoreSheet3And4Service& accumulator) {
    return {accumulator.disease_code, text_cell(accumulator.disease_name)};
}

CellRow ExportCoreSheet3And4Service::get_sheet3and4_customized_parameters(
    const CalculationCoreSheet3And4Service* accumulator) {
    // A year without an accumulator still yields four cells, so the row stays as wide as its
    // neighbours.
    if (!accumulator) return {CellValue(std::int64_t{0}), std::string("0"), std::string("0"), std::string("0")};
    return {count_cell(accumulator->patience_set.size()), accumulator->average_str_length_of_stay(),
            accumulator->average_str_cost_of_discharged_patients(), count_cell(accumulator->complication_count())};
}

// Appends one block to rows. With data for 2020 and 2022 it adds four rows: 2020 to 2022 overall,
// 2020, 2021 with zeros, and 2022.
template <class Sheet>
void ExportCoreSheet3And4Service::add_year_entry_to_row_data(const std::string& role_text,
                                                             const OrderedMap<int, Sheet>& years, CellRows& rows) {
    // An empty map must stop here: there would be nothing to merge, and the result of the merge is
    // dereferenced without a check.
    if (years.empty()) return;
    std::vector<const Sheet*> all;
    for (const auto& entry : years) all.push_back(&entry.second);
    // The overall row's means are computed from this merged accumulator, not averaged from the
    // yearly means, so years with more patients aren't underweighted.
    const Sheet merged = *safe_merge_for_none_serveral_calculation_excel_sheet(all);
    CellRow head = export_calculation_excel_sheet_base_basic_property_as_list(&merged);
    head.emplace_back(role_text);
    const auto [first_year, last_year] = year_span(years);
    // Each call copies head, so the person and role cells stay the same through the block while
    // the period, code and values change.
    const auto row = [&](int start_year, int end_year, const CellRow& code_and_name, const Sheet* values) {
        CellRow out = head;
        out.push_back(text_cell(cal_period_time_3and4_str(1, years, start_year)));
        out.push_back(text_cell(cal_period_time_3and4_str(2, years, end_year)));
        append_cells(out, code_and_name);
        append_cells(out, get_sheet3and4_customized_parameters(values));
        return out;
    };
    CellRow code_and_name = get_sheet3and4_common_parameters(merged);
    rows.push_back(row(first_year, last_year, code_and_name, &merged));
    // Counting through the span, instead of iterating the map, is what brings in the gap years and
    // keeps the rows in year order whatever order the map holds.
    for (int y = first_year; y <= last_year; ++y) {
        const Sheet* of_year = find_or_null(years, y);
        // A gap year keeps the previous row's code and name.
        if (of_year) code_and_name = get_sheet3and4_common_parameters(*of_year);
        rows.push_back(row(y, y, code_and_name, of_year));
    }
}

template <class Sheet>
CellRows ExportCoreSheet3And4Service::export_excel_sheet3and4_for_title_level(TitleLevelEnum level,
                                                                               const Sheet3And4ResultMap<Sheet>& result) {
    const auto* persons = find_or_null(result, level);
    if (!persons) return {};
    const auto [r1, r2] = meta_title_level_doctor_type_list(level);
    const std::string combined_text = std::string(value_text(r1)) + "/" + std::string(value_text(r2));
    CellRows rows;
    for (const auto* person : sorted_persons(*persons)) {
        for (const auto* code : sorted_codes(person->second)) {
            const auto& roles = code->second;
            // Starts afresh for each code, so the combined block never mixes diagnoses.
            OrderedMap<int, Sheet> combined;
            for (const DoctorTypeEnum role : all_doctor_types) {
                const auto* years = find_or_null(roles, role);
                if (!years) continue;
                add_year_entry_to_row_data(std::string(value_text(role)), *years, rows);
                for (const auto& [year, accumulator] : *years) {
                    auto it = combined.find(year);
                    if (it == combined.end()) {
                        // Merging with a null partner gives the first role's accumulator in the
                        // form the map stores.
                        combined.insert({year, accumulator | static_cast<const Sheet*>(nullptr)});
                    } else {
                        // Folds a further role into the year's entry. The old value is read
                        // through it->second, but it has to be written through it.value(), which
                        // gives the mutable access.
                        it.value() = accumulator | &it->second;
                    }
                }
            }
            // Runs even when only one role is present; the combined block then covers that role's
            // data alone. If no role was found the map is empty and no rows are added.
            add_year_entry_to_row_data(combined_text, combined, rows);
        }
    }
    return rows;
}

template <class Sheet>
void ExportCoreSheet3And4Service::export_excel_sheet3and4(XlsxSheet& worksheet, const Sheet3And4ResultMap<Sheet>& result) {
    set_vice_then_archiater_rows_on_worksheet(
        worksheet, [&](TitleLevelEnum level) { return export_excel_sheet3and4_for_title_level<Sheet>(level, result); });
}

// The template bodies live in this source file, so other files can link only against the
// instantiations listed here. A further sheet type needs its own lines.
template void ExportCoreSheet3And4Service::export_excel_sheet3and4(XlsxSheet&, const Sheet3ResultMap&);
template void ExportCoreSheet3And4Service::export_excel_sheet3and4(XlsxSheet&, const Sheet4ResultMap&);
template CellRows ExportCoreSheet3And4Service::export_excel_sheet3and4_for_title_level(TitleLevelEnum, const Sheet3ResultMap&);
template CellRows ExportCoreSheet3And4Service::export_excel_sheet3and4_for_title_level(TitleLevelEnum, const Sheet4ResultMap&);

}  // namespace qelvora
