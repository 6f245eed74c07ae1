#include "calc/calculation_core_sheet_b.hpp"

#include <algorithm>
#include <iterator>

#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

void RecordIdSet::insert(std::int64_t id) {
    if (ids_.empty() || ids_.back() < id) {
        ids_.push_back(id);
        return;
    }
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (*at != id) ids_.insert(at, id);
}

RecordIdSet RecordIdSet::united(const RecordIdSet& other) const {
    RecordIdSet out;
    out.ids_.reserve(ids_.size() + other.ids_.size());
    std::set_union(ids_.begin(), ids_.end(), other.ids_.begin(), other.ids_.end(), std::back_inserter(out.ids_));
    return out;
}

CalculationCoreSheetBService& CalculationCoreSheetBService::init_calculation_excel_sheetb(
    SheetBResultMap& result, TitleLevelEnum level, const FuzzyIdentityKeyDTO& real_identity,
    ExtraDiagnosticTypeEnum kind, const std::string& code, DoctorTypeEnum role, const StaffBaseFields& base,
    const std::optional<std::string>& default_name) {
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
            diagnoses[k] = get_field_from_diagnostic_record_by_extra_diagnostic_type(record, kinds[k]);
            any = any || !pool.is_empty(diagnoses[k].first);
        }
        // Attribution has no effect of its own, so a record without any additional diagnosis skips it.
        if (any) {
            for (const auto* action : TitleLevelDoctorTypeActionService::get_register_sub_action_set()) {
                const TextId name = action->get_doctor_name_from_diagnostic_record(record);
                if (pool.is_empty(name)) continue;
                const TitleLevelEnum level = action->get_title_level();
                const StaffAttribution* who = staff.attribute(record, name, level, std::nullopt);
                if (!who) continue;
                for (std::size_t k = 0; k < kinds.size(); ++k) {
                    const auto [code, default_name] = diagnoses[k];
                    if (pool.is_empty(code)) continue;
                    auto& accumulator = init_calculation_excel_sheetb(
                        result, level, *who->real_identity, kinds[k], std::string(pool.view(code)),
                        action->get_doctor_type(), staff.base_fields(*who), pool.optional_text(default_name));
                    accumulator.patience_key_set.insert(record.id);
                }
            }
        }
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

}  // namespace qelvora
