/*
 * Turns an accumulator's person data into cells and period bounds into year-and-month texts for
 * the exporters. A bound comes from the accumulator's own times or, for a year without entry, from
 * that year's January or December, and both paths end in the same formatter. Tag 1 stands for the
 * start and tag 2 for the end throughout.
 */
#include "output/export_core_common_service.hpp"

#include <fmt/format.h>

namespace qelvora {

OrderedMap<std::string, std::string> export_calculation_excel_sheet_base_basic_property_as_dict(
    const CalculationCoreSheetInterfaceService* accumulator) {
    // No accumulator gives no cells at all, not blank ones, so a caller that needs fixed columns
    // must pass a present one.
    if (!accumulator) return {};
    return accumulator->export_basic_property_as_dict();
}

CellRow export_calculation_excel_sheet_base_basic_property_as_list(const CalculationCoreSheetInterfaceService* accumulator) {
    CellRow out;
    for (const auto& [key, value] : export_calculation_excel_sheet_base_basic_property_as_dict(accumulator)) {
        out.emplace_back(value);
    }
    return out;
}

std::string get_period_time_str(const DateTime& t) {
    const Date d = t.date();
    return fmt::format("{:04d}年{:02d}月", d.year(), d.month());
}

std::optional<DateTime> get_range_datetime(int year, int tag) {
    if (tag == 1) return DateTime::from_parts(year, 1, 1);
    if (tag == 2) return DateTime::from_parts(year, 12, 31);
    return std::nullopt;
}

namespace detail {

std::optional<std::string> period_text_of(int tag, const CalculationCoreSheetInterfaceService& accumulator) {
    std::optional<DateTime> t;
    if (tag == 1) t = accumulator.period_start_time;
    if (tag == 2) t = accumulator.period_end_time;
    if (!t) return std::nullopt;
    return get_period_time_str(*t);
}

std::optional<std::string> gap_year_period_text(int tag, int year) {
    const auto t = get_range_datetime(year, tag);
    if (!t) return std::nullopt;
    return get_period_time_str(*t);
}

}  // namespace detail
}  // namespace qelvora
