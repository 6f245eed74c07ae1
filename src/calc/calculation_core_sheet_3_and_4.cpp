/*
 * Builds 表3 and 表4 with one template: the disease type picks the list to test, the sheet class
 * gives the name and the leaf type. A main diagnosis on the list of the doctor's declared major
 * puts the pinned record into the leaf of its code, role and year. Mean stay, mean cost and
 * complications are worked out later from those records, so the records and the text pool must
 * still exist when the results are read.
 */
#include "calc/calculation_core_sheet_3_and_4.hpp"

#include <algorithm>

#include "calc/calculation_core_common_rules_service.hpp"
#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"

namespace qelvora {
namespace {

// The admission condition of a complication that arose in hospital.
constexpr std::string_view kComplicationCondition = "4";

bool is_complication_code(std::string_view code) {
    if (code.empty()) return false;
    return get_preload_service_instance().global_dim_complication_code_name_dict.contains(std::string(code));
}

}  // namespace

// Tries the pair with its own columns first, then the numbered pairs; the first hit ends the
// search, so a record with several complications gives a single true.
bool has_complication(const CalcRecord& record, const StringPool& pool) {
    if (pool.view(record.text(cf::C08x01C)) == kComplicationCondition &&
        is_complication_code(pool.view(record.text(cf::C06x01C)))) {
        return true;
    }
    const auto conditions = record.numbered_values(cf::C08x02C_40C);
    const auto codes = record.numbered_values(cf::C06x02C_40C);
    if (conditions.empty() || codes.empty()) return false;
    for (const NumberedValue& condition : conditions) {
        // With conditions at 2 and 7 and codes at 2, 3 and 7, condition 7 is second in its list
        // but its code is third, hence the match by index and not by position. A pair that fails
        // leaves the loop running for later conditions.
        if (pool.view(condition.value) != kComplicationCondition) continue;
        // C08x07C pairs with C06x07C: the same index.
        const auto code = std::find_if(codes.begin(), codes.end(),
                                       [&](const NumberedValue& c) { return c.index == condition.index; });
        if (code != codes.end() && is_complication_code(pool.view(code->value))) return true;
    }
    return false;
}

// Keeps the address of pool, not a copy, so the pool must outlive the accumulator and its copies.
// In the initialisers the moved names are the parameters, which hide the members.
CalculationCoreSheet3And4Service::CalculationCoreSheet3And4Service(const StaffBaseFields& base,
                                                                   const DateTime& discharged, DoctorTypeEnum role,
                                                                   std::string disease_code,
                                                                   std::optional<std::string> disease_name,
                                                                   const StringPool& pool)
    : CalculationCoreSheetInterfaceService(base),
      doctor_type_str(value_text(role)),
      disease_code(std::move(disease_code)),
      disease_name(std::move(disease_name)),
      pool_(&pool) {
    revise_period_range(discharged);
}

// Log mode makes this the geometric mean: stays of 2 and 8 give 4.00 where the plain mean is 5.00,
// and a stay of 0 is left out instead of pulling the result to 0.
std::string CalculationCoreSheet3And4Service::average_str_length_of_stay() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::B20), true);
}

std::string CalculationCoreSheet3And4Service::average_str_cost_of_discharged_patients() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::D01), true);
}

// Counted afresh from the records on each call, so the number follows a merge by
// unite_collections.
std::size_t CalculationCoreSheet3And4Service::complication_count() const {
    std::size_t n = 0;
    for (const CalcRecord* record : patience_set) {
        if (has_complication(*record, *pool_)) ++n;
    }
    return n;
}

// Later means come from the joined records, not from two finished means. Code and role are not
// compared, so the caller has to pair matching accumulators.
void CalculationCoreSheet3And4Service::unite_collections(const CalculationCoreSheet3And4Service& other) {
    patience_set = patience_set.united(other.patience_set);
}

template <class Sheet>
Sheet3And4ResultMap<Sheet> CalculationCoreSheet3And4Service::sheet3and4_get_calculation_result(
    DiseaseTypeEnum disease_type, CalculationRecordSource& records, const CalculationStaff& staff,
    ChainProgressDTO& progress) {
    const PreloadService& preload = get_preload_service_instance();
    const StringPool& pool = records.pool();
    Sheet3And4ResultMap<Sheet> result;
    const auto notify = [&](std::size_t i) {
        notify_calculation_progress_to_external(progress, i, Sheet::get_sheet_name());
    };
    for_each_main_diagnosis_doctor(records, staff, notify, [&](const CalcRecord& record, const std::string& code,
                                                               const TitleLevelDoctorTypeActionService& action,
                                                               const StaffAttribution& who) {
        const TitleLevelEnum level = action.get_title_level();
        if (!is_disease_code_in_major_professional_disease_dict(
                code, *who.declare_major_code, preload.get_major_professional_disease_dict(level, disease_type))) {
            return;
        }
        const DoctorTypeEnum role = action.get_doctor_type();
        const DateTime discharged = *record.datetime(cf::B15);
        // The role precedes the year in this key path, unlike in 表1; the argument order must
        // follow Sheet3And4ResultMap.
        Sheet& accumulator = get_or_create_leaf(result, level, *who.real_identity, code, role, discharged.year(), [&] {
            return Sheet(staff.base_fields(who), discharged, role, code,
                         PreloadService::lookup(preload.global_2_0_disease_code_name_dict, code), pool);
        });
        accumulator.patience_set.insert(records.pin(record));
    });
    return result;
}

Sheet3ResultMap CalculationCoreSheet3Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    return sheet3and4_get_calculation_result<CalculationCoreSheet3Service>(DiseaseTypeEnum::Base, records, staff,
                                                                           progress);
}

// Puzzle selects the difficult list; list and sheet class must be changed together, as the
// template does not check that they agree.
Sheet4ResultMap CalculationCoreSheet4Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    return sheet3and4_get_calculation_result<CalculationCoreSheet4Service>(DiseaseTypeEnum::Puzzle, records, staff,
                                                                           progress);
}

}  // namespace qelvora
