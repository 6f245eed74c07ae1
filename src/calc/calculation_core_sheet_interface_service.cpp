/*
 * Holds the parts shared by the sheet accumulators that need the settings or date arithmetic:
 * exporting the person columns, fitting the period to a discharge year and reporting progress.
 */
#include "calc/calculation_core_sheet_interface_service.hpp"

#include <fmt/format.h>

#include "core/settings.hpp"

namespace qelvora {

OrderedMap<std::string, std::string> CalculationCoreSheetInterfaceService::export_basic_property_as_dict() const {
    OrderedMap<std::string, std::string> out;
    out["org_name"] = org_name();
    if (settings().is_show_name_instead_of_uuid) {
        out["name"] = name();
    } else {
        out["uuid"] = uuid();
    }
    out["declare_major"] = declare_major();
    out["declare_level"] = declare_level();
    return out;
}

void CalculationCoreSheetInterfaceService::revise_period_range(const DateTime& t) {
    if (!period_start_time) return;
    const int year = t.year();
    const auto at = [&](unsigned month, unsigned day) {
        return DateTime::from_parts(year, month, day, t.hour(), t.minute(), t.second(), t.microsecond());
    };
    // Each end moves only if it lies in another year. For a period from March 2020 to June 2022, a
    // discharge in 2020 keeps the start and moves the end to 31 December 2020.
    if (period_start_time->year() != year) period_start_time = at(1, 1);
    if (period_end_time && period_end_time->year() != year) period_end_time = at(12, 31);
}

void notify_calculation_progress_to_external(ChainProgressDTO& progress, std::size_t index,
                                             std::string_view sheet_name) {
    // At least 1, since a batch of 0 would make the remainder below undefined. Index 0 passes the
    // test, so the first record is reported too.
    const auto batch = static_cast<std::size_t>(std::max(1LL, settings().update_progress_batch));
    if (index % batch != 0) return;
    progress.set_tail_current_progress(static_cast<long long>(index));
    progress.notify_external(fmt::format("计算{}至第{}条", sheet_name, index));
}

}  // namespace qelvora
