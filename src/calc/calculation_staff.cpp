/*
 * Resolves each declared staff row once, in the constructor, and then attributes a record's role
 * by one lookup of three interned ids. The constructor needs the same StringPool the records were
 * interned into, as the lookup compares ids, not texts. Entries point into the staff dictionaries
 * passed in, so these must outlive the object unchanged. An attribution found by attribute is what
 * base_fields takes to fill its cache for that person.
 */
#include "calc/calculation_staff.hpp"

#include "core/doctor_exception.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

StaffBaseFields init_calculation_excel_sheet_common_parameters_by_medical_staff(const MedicalStaffDTO& staff) {
    const PreloadService& preload = get_preload_service_instance();
    const auto major = PreloadService::lookup(preload.global_dim_declare_major_code_value_dict, staff.declare_major);
    // The dictionary is keyed by the level's decimal text, so level 2 looks up "2". A missing or
    // empty text from either dictionary throws below.
    const auto level = PreloadService::lookup(
        preload.global_dim_title_key_value_dict,
        staff.title_level ? std::optional<std::string>(std::to_string(*staff.title_level)) : std::nullopt);
    if (!major || major->empty() || !level || level->empty()) {
        throw DoctorException("人员信息（" + staff.org_id.value_or("") + " - " + staff.name.value_or("") + " - " +
                              staff.dep.value_or("") + "）的申报专业（" + staff.declare_major.value_or("") +
                              "）或申报级别（" +
                              (staff.title_level ? std::to_string(*staff.title_level) : std::string()) +
                              "）不在字典中，无法计算。");
    }
    return StaffBaseFields{staff.org_name.value_or(""), staff.uuid(), staff.name.value_or(""), *major, *level,
                           staff.license.value_or(""), staff.period_start_time(), staff.period_end_time()};
}

CalculationStaff::CalculationStaff(const TitleLevelFuzzyIdentityStaffDict& all_staff_dict,
                                   const TitleLevelFuzzyIdentityStaffDict& this_staff_dict,
                                   const StaffIdentityDict& staff_identity_dict, StringPool& pool)
    : all_staff_dict_(all_staff_dict),
      this_staff_dict_(this_staff_dict),
      staff_identity_dict_(staff_identity_dict),
      pool_(pool) {
    // Entries keep this string's address, so it must outlive the constructor.
    static const std::string no_major;
    for (const auto& [level, staff_map] : all_staff_dict_) {
        auto& index = index_[static_cast<std::size_t>(level) - 1];
        const auto this_level = this_staff_dict_.find(level);
        for (const auto& [identity, staff] : staff_map) {
            const FuzzyIdentityKeyDTO& real = identity.get_real_id(staff_identity_dict_);
            // One stored copy per real identity, so rows that share one also share its pointer.
            auto& stored_real = real_identities_[real];
            if (!stored_real) stored_real = std::make_unique<FuzzyIdentityKeyDTO>(real);
            // Also guards the at(real) below, which throws for an absent key.
            const bool real_in_this = this_level != this_staff_dict_.end() && this_level->second.contains(real);
            // this_staff_dict's rows are all in all_staff_dict under the same level.
            const MedicalStaffDTO* real_staff = real_in_this ? &staff_map.at(real) : nullptr;
            Entry entry{StaffAttribution{&staff, staff.declare_major ? &*staff.declare_major : &no_major,
                                         stored_real.get(), real_staff},
                        staff.period_start_time().tp.time_since_epoch().count(),
                        staff.period_end_time().tp.time_since_epoch().count(), staff.type, real_in_this};
            index.insert_or_assign(Key{pool.intern_optional(identity.org_id), pool.intern_optional(identity.name),
                                       pool.intern_optional(identity.dep)},
                                   entry);
        }
    }
}

// Expects an attribution returned by attribute, whose real_staff is never null. If the dictionary
// lookup throws, the empty cache slot stays and the next call tries again.
const StaffBaseFields& CalculationStaff::base_fields(const StaffAttribution& attribution) const {
    auto& fields = base_fields_[attribution.real_staff];
    if (!fields) {
        fields = std::make_unique<StaffBaseFields>(
            init_calculation_excel_sheet_common_parameters_by_medical_staff(*attribution.real_staff));
    }
    return *fields;
}

const StaffAttribution* CalculationStaff::attribute(const CalcRecord& record, TextId name, TitleLevelEnum level,
                                                    std::optional<StaffTypeEnum> staff_type) const {
    if (pool_.is_empty(name)) return nullptr;
    const auto& index = index_[static_cast<std::size_t>(level) - 1];
    const auto it = index.find(Key{record.text(cf::A01), name, record.text(cf::B16C)});
    if (it == index.end()) return nullptr;
    const Entry& entry = it->second;
    const std::int64_t discharged = record.datetimes[cf::B15.slot];
    // A missing discharge time holds a sentinel, which must not reach the period comparison.
    if (discharged == CalcRecord::kNoInteger) return nullptr;
    if (discharged < entry.period_start || discharged > entry.period_end) return nullptr;
    // A row without a type never equals a requested one, so it is rejected whenever a type is
    // given.
    if (staff_type && entry.type != static_cast<std::int64_t>(*staff_type)) return nullptr;
    if (!entry.real_in_this) return nullptr;
    return &entry.attribution;
}

}  // namespace qelvora
