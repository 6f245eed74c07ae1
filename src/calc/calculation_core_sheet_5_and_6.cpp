/*
 * Counts the patients of each main diagnosis per doctor for 表5 and 表6 through one shared template.
 * The variant decides whether the full disease list filters the diagnoses; after that both sheets
 * take the same path, from the attributed doctor to a leaf that collects record ids.
 */
#include "calc/calculation_core_sheet_5_and_6.hpp"

#include "calc/calculation_core_common_rules_service.hpp"
#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

// A none from the dictionary falls back to the text of C04N, which matters for 表6, since that
// sheet also accepts codes the dictionary may lack.
std::optional<std::string> disease_name_or_record_name(const std::string& code, const CalcRecord& record,
                                                       const StringPool& pool) {
    auto name = PreloadService::lookup(get_preload_service_instance().global_2_0_disease_code_name_dict, code);
    return name ? name : pool.optional_text(record.text(cf::C04N));
}

template <class Sheet>
Sheet5And6ResultMap<Sheet> CalculationCoreSheet5And6Service::sheet5and6_get_calculation_result(
    Sheet5OrSheet6 variant, CalculationRecordSource& records, const CalculationStaff& staff,
    ChainProgressDTO& progress) {
    const StringPool& pool = records.pool();
    Sheet5And6ResultMap<Sheet> result;
    const auto notify = [&](std::size_t i) {
        notify_calculation_progress_to_external(progress, i, Sheet::get_sheet_name());
    };
    for_each_main_diagnosis_doctor(records, staff, notify, [&](const CalcRecord& record, const std::string& code,
                                                               const TitleLevelDoctorTypeActionService& action,
                                                               const StaffAttribution& who) {
        // The variant is tested first, so 表6 does not consult the list: a code outside it is
        // dropped for 表5 but counted for 表6.
        if (variant == Sheet5OrSheet6::Sheet5 && !is_disease_and_major_in_full_disease_dict(code, *who.declare_major_code)) {
            return;
        }
        const DateTime discharged = *record.datetime(cf::B15);
        // The name is fixed by the record that creates the leaf; a later record with another C04N
        // text just adds its id.
        Sheet& accumulator = get_or_create_leaf(
            result, action.get_title_level(), *who.real_identity, code,
            discharged.year(), action.get_doctor_type(),
            [&] { return Sheet(staff.base_fields(who), discharged, code, disease_name_or_record_name(code, record, pool)); });
        // The id is enough for a count, so the record itself is not pinned.
        accumulator.patience_key_set.insert(record.id);
    });
    return result;
}

Sheet5ResultMap CalculationCoreSheet5Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    return sheet5and6_get_calculation_result<CalculationCoreSheet5Service>(Sheet5OrSheet6::Sheet5, records, staff,
                                                                           progress);
}

// The variant and the sheet class have to agree: the first picks the test, the second the sheet
// name and the leaf type.
Sheet6ResultMap CalculationCoreSheet6Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    return sheet5and6_get_calculation_result<CalculationCoreSheet6Service>(Sheet5OrSheet6::Sheet6, records, staff,
                                                                           progress);
}

}  // namespace qelvora
