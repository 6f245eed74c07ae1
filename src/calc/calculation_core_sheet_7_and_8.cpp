/*
 * Counts patients per operation for doctors (表7) and per main diagnosis for nurses (表8). Both walk
 * the records, ask the staff table for an attribution at each title level and add the record's id
 * to the leaf found or created for the key path. 表7 takes its codes from the operations read for
 * each doctor role, while 表8 tests the one diagnosis code first and then goes through the nurse
 * roles.
 */
#include "calc/calculation_core_sheet_7_and_8.hpp"

#include "calc/calculation_core_common_rules_service.hpp"
#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

Sheet7ResultMap CalculationCoreSheet7Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    const PreloadService& preload = get_preload_service_instance();
    const StringPool& pool = records.pool();
    const auto& actions = SurgeryOrderDoctorTypeActionInterfaceService::get_register_sub_action_set();
    RecordOperations operations;
    Sheet7ResultMap result;
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        // Progress is reported before the early return, so a record without operations still
        // counts as handled.
        if (!operations.read(record, pool)) {
            notify_calculation_progress_to_external(progress, i, get_sheet_name());
            return;
        }
        // Levels are tested independently: an operation whose doctor is matched at two levels is
        // entered in two branches of the result.
        for (const TitleLevelEnum level : all_title_levels) {
            for (std::size_t a = 0; a < actions.size(); ++a) {
                for (const RoleOperation& op : operations.of(a)) {
                    const StaffAttribution* who = staff.attribute(record, op.name, level, StaffTypeEnum::Doctor);
                    if (!who) continue;
                    const std::string code(pool.view(op.code));
                    const SurgeryOrderTypeEnum order = actions[a]->get_surgery_order_type();
                    const DateTime discharged = *record.datetime(cf::B15);
                    // The order type comes before the year and the role in this key path, so one
                    // code under two order types fills two leaves.
                    auto& accumulator = get_or_create_leaf(
                        result, level, *who->real_identity, code, order, discharged.year(),
                        actions[a]->get_surgery_doctor_type(), [&] {
                            // Looked up while the leaf is built; when the dictionary lacks the
                            // code, the operation that creates the leaf supplies the name.
                            auto surgery_name = PreloadService::lookup(preload.global_3_0_surgery_code_name_dict, code);
                            if (!surgery_name) {
                                surgery_name = pool.optional_text(op.default_name);
                            }
                            return CalculationCoreSheet7Service(staff.base_fields(*who), discharged, code,
                                                                std::move(surgery_name), order);
                        });
                    // The same code, order type and role twice in one record count one patient for
                    // the doctor; two different codes count one in each leaf.
                    accumulator.patience_key_set.insert(record.id);
                }
            }
        }
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

Sheet8ResultMap CalculationCoreSheet8Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    const StringPool& pool = records.pool();
    Sheet8ResultMap result;
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        // Only diagnoses of the national classification count; tested once, before any role.
        const std::string code(pool.view(record.text(cf::C03C)));
        // The test is false for an empty code, so a record without C03C enters no leaf.
        if (is_disease_in_2_0_disease_dict(code)) {
            for (const auto* action : NurseTypeActionService::get_register_nurse_sub_action_set()) {
                // The nurse's name does not depend on the level, so it is read once per action.
                const TextId name = action->get_nurse_name_from_diagnostic_record(record);
                // Each level is tested with the identity formed from the record, never with the real
                // identity another level found.
                for (const TitleLevelEnum level : all_title_levels) {
                    const StaffAttribution* who = staff.attribute(record, name, level, StaffTypeEnum::Nurse);
                    if (!who) continue;
                    const DateTime discharged = *record.datetime(cf::B15);
                    // A nurse recorded in two roles of one record is counted once in the leaf of
                    // each role.
                    auto& accumulator = get_or_create_leaf(
                        result, level, *who->real_identity, code, discharged.year(), action->get_nurse_type(), [&] {
                            return CalculationCoreSheet8Service(staff.base_fields(*who), discharged, code,
                                                                disease_name_or_record_name(code, record, pool));
                        });
                    accumulator.patience_key_set.insert(record.id);
                }
            }
        }
        // Reached whether or not the diagnosis passed, so the progress covers the whole walk.
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

}  // namespace qelvora
