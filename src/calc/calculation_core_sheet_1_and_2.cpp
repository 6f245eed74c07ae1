/*
 * Builds the result maps of 表1 and 表2. Each calculation walks the records, takes the doctor
 * attributed at a title level and keeps a code if the list of that doctor's declared major holds
 * it. An accepted code goes into the leaf of its key path together with the pinned record. The
 * leaves hold sets rather than totals, so counts and age shares are derived on request and a merge
 * does not count a shared code twice.
 */
#include "calc/calculation_core_sheet_1_and_2.hpp"

#include "calc/staff_role_actions.hpp"
#include "store/preload_service.hpp"
#include "util/render.hpp"

namespace qelvora {

// Ages 65, 80, 81 and none give n = 2 over a total of 4: both bounds count, and a record without
// an age still weighs in the denominator.
std::string CodeAndPatientAccumulator::age_65_percent() const {
    std::size_t n = 0;
    for (const CalcRecord* record : age_all_set) {
        const auto age = record->integer(cf::A14);
        if (age && *age != 0 && *age >= 65 && *age <= 80) ++n;
    }
    return print_fraction_in_str_percentage(static_cast<double>(n), static_cast<double>(age_all_count()));
}

// Starts at 81, as age 80 belongs to age_65_percent; the same four records give 1 over 4 here, so
// the two shares need not add up to the whole.
std::string CodeAndPatientAccumulator::age_80_percent() const {
    std::size_t n = 0;
    for (const CalcRecord* record : age_all_set) {
        const auto age = record->integer(cf::A14);
        if (age && *age > 80) ++n;
    }
    return print_fraction_in_str_percentage(static_cast<double>(n), static_cast<double>(age_all_count()));
}

// Code sets {A, B} and {B, C} give three codes, not four. The person's fields and the period stay
// those of this accumulator.
void CodeAndPatientAccumulator::unite_collections(const CodeAndPatientAccumulator& other) {
    code_set.insert(other.code_set.begin(), other.code_set.end());
    age_all_set = age_all_set.united(other.age_all_set);
}

namespace {

// The new accumulator of a leaf whose key path has a year: the person's fields, the period narrowed
// to the year of discharge.
template <class Sheet>
Sheet new_year_accumulator(const StaffBaseFields& base, const DateTime& discharged) {
    Sheet accumulator(base);
    // The date of the first record is enough, since the year is part of the leaf's key and later
    // records of the leaf share it.
    accumulator.revise_period_range(discharged);
    return accumulator;
}

}  // namespace

CalculationCoreSheet1Service& CalculationCoreSheet1Service::init_calculation_excel_sheet1(
    Sheet1ResultMap& result, TitleLevelEnum level, const FuzzyIdentityKeyDTO& real_identity,
    DiseaseTypeEnum disease_type, const DateTime& discharged, DoctorTypeEnum role, const StaffBaseFields& base) {
    // The key takes just the year, so discharges on 5 January and 30 December of one year meet in
    // the same leaf. The reference returned points into result.
    return get_or_create_leaf(result, level, real_identity, disease_type, discharged.year(), role, [&] {
        return new_year_accumulator<CalculationCoreSheet1Service>(base, discharged);
    });
}

Sheet1ResultMap CalculationCoreSheet1Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    const PreloadService& preload = get_preload_service_instance();
    Sheet1ResultMap result;
    const auto notify = [&](std::size_t i) { notify_calculation_progress_to_external(progress, i, get_sheet_name()); };
    for_each_main_diagnosis_doctor(records, staff, notify, [&](const CalcRecord& record, const std::string& code,
                                                               const TitleLevelDoctorTypeActionService& action,
                                                               const StaffAttribution& who) {
        const TitleLevelEnum level = action.get_title_level();
        // A code on the lists of more than one type is counted under each of them, so the loop
        // goes on after a match.
        for (const DiseaseTypeEnum type : all_disease_types) {
            if (!PreloadService::contains(preload.get_major_professional_disease_dict(level, type),
                                          *who.declare_major_code, code)) {
                continue;
            }
            auto& accumulator = init_calculation_excel_sheet1(result, level, *who.real_identity, type,
                                                              *record.datetime(cf::B15), action.get_doctor_type(),
                                                              staff.base_fields(who));
            accumulator.code_set.insert(code);
            // The ages are read from the set after the walk, through pointers, so the record must
            // outlive this callback; pin supplies what the set keeps.
            accumulator.age_all_set.insert(records.pin(record));
        }
    });
    return result;
}

CalculationCoreSheet2Service& CalculationCoreSheet2Service::init_calculation_excel_sheet2(
    Sheet2ResultMap& result, TitleLevelEnum level, const FuzzyIdentityKeyDTO& real_identity,
    SurgeryTypeEnum surgery_type, const DateTime& discharged, SurgeryDoctorTypeEnum role,
    const StaffBaseFields& base) {
    return get_or_create_leaf(result, level, real_identity, surgery_type, discharged.year(), role, [&] {
        return new_year_accumulator<CalculationCoreSheet2Service>(base, discharged);
    });
}

Sheet2ResultMap CalculationCoreSheet2Service::get_calculation_result(CalculationRecordSource& records,
                                                                     const CalculationStaff& staff,
                                                                     ChainProgressDTO& progress) {
    const PreloadService& preload = get_preload_service_instance();
    const StringPool& pool = records.pool();
    const auto& actions = SurgeryOrderDoctorTypeActionInterfaceService::get_register_sub_action_set();
    RecordOperations operations;
    Sheet2ResultMap result;
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        if (operations.read(record, pool)) {
            for (const TitleLevelEnum level : all_title_levels) {
                for (const SurgeryTypeEnum type : all_surgery_types) {
                    const MajorCodeSetDict& list = preload.get_major_professional_surgery_dict(level, type);
                    // The index ties a registered action to its operations, so operations.of must
                    // follow the order of the registered set.
                    for (std::size_t a = 0; a < actions.size(); ++a) {
                        for (const RoleOperation& op : operations.of(a)) {
                            const StaffAttribution* who = staff.attribute(record, op.name, level, StaffTypeEnum::Doctor);
                            if (!who) continue;
                            const std::string code(pool.view(op.code));
                            if (!PreloadService::contains(list, *who->declare_major_code, code)) continue;
                            auto& accumulator = init_calculation_excel_sheet2(
                                result, level, *who->real_identity, type, *record.datetime(cf::B15),
                                actions[a]->get_surgery_doctor_type(), staff.base_fields(*who));
                            // A doctor with two listed codes of one type in the same record and
                            // role gains two codes but one record.
                            accumulator.code_set.insert(code);
                            accumulator.age_all_set.insert(records.pin(record));
                        }
                    }
                }
            }
        }
        // Stands outside the test so that records without operations move the progress on too.
        notify_calculation_progress_to_external(progress, i, get_sheet_name());
    });
    return result;
}

}  // namespace qelvora
