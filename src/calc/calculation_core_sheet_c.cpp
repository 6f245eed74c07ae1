/*
 * Collects the records of each physician role per title level and person, and derives counts and
 * means from them on request. The scan only fills the record sets; every figure is worked out
 * afterwards by going through a set again. Texts are resolved through the pool each accumulator
 * points to, so the pool and the records must both still be there when a figure is asked for.
 * Intensive-care hours are the one figure computed from several fields, by pairing entry and exit
 * times by stay number.
 */
#include "calc/calculation_core_sheet_c.hpp"

#include <stdexcept>

#include "calc/calculation_core_common_rules_service.hpp"
#include "calc/staff_role_actions.hpp"
#include "util/strict_datetime.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

template <class Test>
std::size_t count_records(const RecordSet& records, Test&& test) {
    std::size_t n = 0;
    for (const CalcRecord* record : records) {
        if (test(*record)) ++n;
    }
    return n;
}

// Compares text, not numbers: " 1 " matches once stripped, while "01" and "1.0" do not.
bool trimmed_is_one(const CalcRecord& record, TextField field, const StringPool& pool) {
    return py_strip(pool.view(record.text(field))) == "1";
}

// Absent and zero both mean no, while a negative value counts as present.
bool is_non_zero(const std::optional<double>& value) { return value && *value != 0; }

// An empty stored value is no time; any other text must be a date-time.
std::optional<DateTime> stay_time(TextId text, const StringPool& pool) {
    if (pool.is_empty(text)) return std::nullopt;
    const auto t = parse_strict_datetime(pool.view(text));
    if (!t) throw std::runtime_error("重症监护时间不是有效的日期时间: " + std::string(pool.view(text)));
    return *t;
}

// index → time of a repeated stay time: the numbered values converted, then index 1 the first value.
void stay_times(const std::optional<DateTime>& first, std::span<const NumberedValue> numbered, const StringPool& pool,
                std::vector<std::pair<int, std::optional<DateTime>>>& out) {
    out.clear();
    for (const NumberedValue& value : numbered) {
        // Index 1 belongs to the separate first field, so a numbered value with that index is
        // dropped, without being parsed, and cannot add the first stay a second time.
        if (value.index != 1) out.emplace_back(value.index, stay_time(value.value, pool));
    }
    out.emplace_back(1, first);
}

}  // namespace

std::optional<double> icu_hours_of_record(const CalcRecord& record, const StringPool& pool) {
    const auto first_entry = record.datetime(cf::C49x01);
    const auto first_exit = record.datetime(cf::C50x01);
    // Checked before any numbered time is parsed: without a complete first stay, later stays give
    // no hours and a malformed text among them raises no error.
    if (!first_entry || !first_exit) return std::nullopt;
    // The buffers are reused by later calls on the same thread. This relies on stay_times clearing
    // them first, or stays of an earlier record would be added to this one.
    thread_local std::vector<std::pair<int, std::optional<DateTime>>> entries, exits;
    stay_times(first_entry, record.numbered_values(cf::C49x02_05), pool, entries);
    stay_times(first_exit, record.numbered_values(cf::C50x02_05), pool, exits);
    std::int64_t micros = 0;
    for (const auto& [index, entry] : entries) {
        if (!entry) continue;
        for (const auto& [exit_index, exit] : exits) {
            // Stays are matched by index, not by position, since either list may have gaps. With
            // stay 1 from 08:00 to 20:00, stay 2 without an exit and stay 3 from 10:00 to 13:00,
            // the sum is 12 + 0 + 3 = 15 hours.
            if (exit_index == index && exit) micros += (exit->tp - entry->tp).count();
        }
    }
    // The sum stays in whole microseconds until this one division; an hour has 3,600,000,000 of
    // them.
    return static_cast<double>(micros) / 3'600'000'000.0;
}

std::size_t CalculationCoreSheetCService::day_surgery_count() const {
    return count_records(patience_set, [&](const CalcRecord& r) { return trimmed_is_one(r, cf::B38, *pool_); });
}

std::size_t CalculationCoreSheetCService::emergency_admission_count() const {
    return count_records(patience_set, [&](const CalcRecord& r) { return trimmed_is_one(r, cf::B11C, *pool_); });
}

std::size_t CalculationCoreSheetCService::icu_count() const {
    return count_records(patience_set, [&](const CalcRecord& r) {
        // A record with both a first and a later unit counts once. The test looks at units and not
        // at times, so a record counted here may still have no hours for the mean.
        return !pool_->is_empty(r.text(cf::C48x01C)) || is_json_value_exist(r.numbered_values(cf::C48x02C_05C), *pool_);
    });
}

std::string CalculationCoreSheetCService::average_str_icu_time() const {
    const StringPool& pool = *pool_;
    // Stay times are parsed here and not during the scan, so a malformed one throws when the mean
    // is requested.
    return avg_str_of_a_field_in_diagnostic_record(
        patience_set, [&pool](const CalcRecord& r) { return icu_hours_of_record(r, pool); });
}

std::size_t CalculationCoreSheetCService::invasive_ventilator_count() const {
    const auto c47 = read_field(cf::C47);
    return count_records(patience_set, [&](const CalcRecord& r) { return is_non_zero(c47(r)); });
}

std::string CalculationCoreSheetCService::average_str_invasive_ventilator_time() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::C47));
}

std::size_t CalculationCoreSheetCService::blood_count_of_surgery() const {
    return count_records(patience_set, [&](const CalcRecord& r) { return is_non_zero(r.real(cf::D26)); });
}

std::string CalculationCoreSheetCService::average_str_blood_cost_of_surgery() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::D26));
}

CalculationCoreSheetCService& CalculationCoreSheetCService::init_calculation_excel_sheetc(
    SheetCResultMap& result, TitleLevelEnum level, const FuzzyIdentityKeyDTO& real_identity, DoctorTypeEnum role,
    const StaffBaseFields& base, const StringPool& pool) {
    // A new leaf keeps a pointer to the pool, so the caller must pass the pool its records were
    // read with.
    return get_or_create_leaf(result, level, real_identity, role,
                              [&] { return CalculationCoreSheetCService(base, pool); });
}

SheetCResultMap CalculationCoreSheetCService::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    const StringPool& pool = records.pool();
    SheetCResultMap result;
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        for_each_attributed_doctor_action(record, pool, staff, std::nullopt, [&](const auto& action, const auto& who) {
            // A person attributed in several roles on one record gets it in the leaf of each role,
            // so counts of different roles can overlap and must not be added up as patients.
            init_calculation_excel_sheetc(result, action.get_title_level(), *who.real_identity, action.get_doctor_type(),
                                          staff.base_fields(who), pool)
                .patience_set.insert(records.pin(record));
        });
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

}  // namespace qelvora
