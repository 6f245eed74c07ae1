/*
 * Groups record ids by title level, person, kind of additional diagnosis, diagnosis code and
 * physician role. For each record the scan first collects the code and name of all three kinds,
 * and only then attributes the physicians, so the diagnoses are read once however many physicians
 * match. Each attributed physician is then combined with each filled kind, and the id goes into
 * the leaf for that combination.
 */
#include "calc/calculation_core_sheet_b.hpp"

#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

CalculationCoreSheetBService& CalculationCoreSheetBService::init_calculation_excel_sheetb(
    SheetBResultMap& result, TitleLevelEnum level, const FuzzyIdentityKeyDTO& real_identity,
    ExtraDiagnosticTypeEnum kind, const std::string& code, DoctorTypeEnum role, const StaffBaseFields& base,
    const std::optional<std::string>& default_name) {
    // The kind is part of the key, so one code recorded under two kinds gives two leaves, each
    // with its own ids, although both take their name from the same dictionary.
    return get_or_create_leaf(result, level, real_identity, kind, code, role, [&] {
        auto name = PreloadService::lookup(get_preload_service_instance().global_2_0_disease_code_name_dict, code);
        return CalculationCoreSheetBService(base, code, name ? std::move(name) : default_name);
    });
}

SheetBResultMap CalculationCoreSheetBService::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    static constexpr std::array<ExtraDiagnosticTypeEnum, 3> kinds = {ExtraDiagnosticTypeEnum::OutpatientEmergency,
                                                                     ExtraDiagnosticTypeEnum::Pathological,
                                                                     ExtraDiagnosticTypeEnum::InjuryPoisoning};
    const StringPool& pool = records.pool();
    SheetBResultMap result;
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        std::array<std::pair<TextId, TextId>, kinds.size()> diagnoses;
        bool any = false;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            // Each pair is the code, then the name. Slot k must stay in step with kinds[k],
            // because the inner loop below takes the kind from the same index.
            diagnoses[k] = get_field_from_diagnostic_record_by_extra_diagnostic_type(record, kinds[k]);
            any = any || !pool.is_empty(diagnoses[k].first);
        }
        // Attribution has no effect of its own, so a record without any additional diagnosis skips it.
        if (any) {
            for_each_attributed_doctor_action(record, pool, staff, std::nullopt, [&](const auto& action, const auto& who) {
                for (std::size_t k = 0; k < kinds.size(); ++k) {
                    const auto [code, default_name] = diagnoses[k];
                    // One filled kind is enough to get here, so the others may be empty. With only
                    // the pathological code present, k = 0 and k = 2 are skipped and each
                    // attributed physician gets one insertion.
                    if (pool.is_empty(code)) continue;
                    auto& accumulator = init_calculation_excel_sheetb(
                        result, action.get_title_level(), *who.real_identity, kinds[k], std::string(pool.view(code)),
                        action.get_doctor_type(), staff.base_fields(who), pool.optional_text(default_name));
                    // Only the id is kept, so the record need not be pinned to outlive this step.
                    accumulator.patience_key_set.insert(record.id);
                }
            });
        }
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

}  // namespace qelvora
