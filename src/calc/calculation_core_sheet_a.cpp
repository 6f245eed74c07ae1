/*
 * Groups records by title level, person, operation code and role, and averages their fees on
 * request. The scan reads the operations of one record, then tries those of each role against each
 * title level. Where a person is attributed, the leaf is found or created and the record joins its
 * set. No mean is worked out during the scan: the fee methods go through the set later, so its
 * records must still be readable then.
 */
#include "calc/calculation_core_sheet_a.hpp"

#include "calc/calculation_core_common_rules_service.hpp"
#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

std::string CalculationCoreSheetAService::average_str_treatment_cost_of_surgery() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::D20));
}
std::string CalculationCoreSheetAService::average_str_anesthesia_cost_of_surgery() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::D20x01));
}
std::string CalculationCoreSheetAService::average_str_cost_of_surgery() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::D20x02));
}
std::string CalculationCoreSheetAService::average_str_disposable_medical_materials_cost_of_surgery() const {
    return avg_str_of_a_field_in_diagnostic_record(patience_set, read_field(cf::D33));
}

CalculationCoreSheetAService& CalculationCoreSheetAService::init_calculation_excel_sheeta(
    SheetAResultMap& result, TitleLevelEnum level, const FuzzyIdentityKeyDTO& real_identity, const std::string& code,
    SurgeryDoctorTypeEnum role, const StaffBaseFields& base, const std::optional<std::string>& default_name) {
    // The lambda runs only when the leaf is missing, so the dictionary is searched once per leaf,
    // and the base fields and default name passed with later records are ignored.
    return get_or_create_leaf(result, level, real_identity, code, role, [&] {
        auto name = PreloadService::lookup(get_preload_service_instance().global_3_0_surgery_code_name_dict, code);
        return CalculationCoreSheetAService(base, code, name ? std::move(name) : default_name);
    });
}

SheetAResultMap CalculationCoreSheetAService::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    const StringPool& pool = records.pool();
    const auto& actions = SurgeryOrderDoctorTypeActionInterfaceService::get_register_sub_action_set();
    RecordOperations operations;
    SheetAResultMap result;
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        if (operations.read(record, pool)) {
            for (const TitleLevelEnum level : all_title_levels) {
                for (std::size_t a = 0; a < actions.size(); ++a) {
                    // Index a ties the two lists together: operations.of(a) must hold the
                    // operations of the role that actions[a] reports, or people would be filed
                    // under the wrong role.
                    for (const RoleOperation& op : operations.of(a)) {
                        const StaffAttribution* who = staff.attribute(record, op.name, level, std::nullopt);
                        if (!who) continue;
                        auto& accumulator = init_calculation_excel_sheeta(
                            result, level, *who->real_identity, std::string(pool.view(op.code)),
                            actions[a]->get_surgery_doctor_type(), staff.base_fields(*who),
                            pool.optional_text(op.default_name));
                        // The fee means read the records after the scan has moved on, so the set
                        // takes the pinned record and not the loop's reference.
                        accumulator.patience_set.insert(records.pin(record));
                    }
                }
            }
        }
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

}  // namespace qelvora
