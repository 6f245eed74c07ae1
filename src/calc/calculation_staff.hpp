#pragma once
// The declared staff of one hospital's calculation and the attribution of a record's role to them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "calc/calculation_record.hpp"
#include "calc/string_pool.hpp"
#include "store/enums.hpp"
#include "store/staff_identity.hpp"

namespace qelvora {

// The person columns and names every accumulator of one person carries, looked up once per person.
struct StaffBaseFields {
    std::string org_name;
    std::string uuid;
    std::string name;
    std::string declare_major;  // the major's name
    std::string declare_level;  // the title level's text
    std::string license;
    DateTime period_start_time;
    DateTime period_end_time;
};

// The base fields of a staff record: names from the record, the declared major's name and the title
// level's text from the dictionaries; a code without a dictionary entry is an error naming the person.
StaffBaseFields init_calculation_excel_sheet_common_parameters_by_medical_staff(const MedicalStaffDTO& staff);

// A role of a record that counts for a declared person of the hospital being calculated.
struct StaffAttribution {
    const MedicalStaffDTO* matched_staff;       // the row under the record's own identity
    const std::string* declare_major_code;      // that row's declared major (empty text when absent)
    const FuzzyIdentityKeyDTO* real_identity;   // the licence's representative row's identity
    const MedicalStaffDTO* real_staff;          // that row, as all_staff_dict holds it
};

// all_staff_dict, this_staff_dict and the staff identity map of one hospital, with a lookup of every
// identity of all_staff_dict by the pool ids of its three texts, so attributing a role costs one hash
// lookup of three integers and two comparisons of date-times.
class CalculationStaff {
public:
    CalculationStaff(const TitleLevelFuzzyIdentityStaffDict& all_staff_dict,
                     const TitleLevelFuzzyIdentityStaffDict& this_staff_dict,
                     const StaffIdentityDict& staff_identity_dict, StringPool& pool);
    CalculationStaff(const CalculationStaff&) = delete;
    CalculationStaff& operator=(const CalculationStaff&) = delete;

    const TitleLevelFuzzyIdentityStaffDict& all_staff_dict() const { return all_staff_dict_; }
    const TitleLevelFuzzyIdentityStaffDict& this_staff_dict() const { return this_staff_dict_; }
    const StaffIdentityDict& staff_identity_dict() const { return staff_identity_dict_; }

    // The attribution steps for one name read from the record in one role: the identity (A01, name,
    // B16C) is a staff row of all_staff_dict at the level, the record was discharged within that row's
    // period (both ends included), the row has the staff type when one is given, and the identity's
    // real identity is a staff row of this hospital at the level. Null when any step fails.
    const StaffAttribution* attribute(const CalcRecord& record, TextId name, TitleLevelEnum level,
                                      std::optional<StaffTypeEnum> staff_type) const;

    // The base fields of the attribution's real row, looked up when first asked for (so only a person
    // who gets an accumulator needs the dictionaries' entries).
    const StaffBaseFields& base_fields(const StaffAttribution& attribution) const;

private:
    struct Key {
        TextId org_id, name, dep;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            std::uint64_t h = k.org_id;
            h = h * 0x9E3779B97F4A7C15ull ^ k.name;
            h = h * 0x9E3779B97F4A7C15ull ^ k.dep;
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    struct Entry {
        StaffAttribution attribution;
        std::int64_t period_start;  // µs
        std::int64_t period_end;
        std::optional<std::int64_t> type;
        bool real_in_this;
    };

    const TitleLevelFuzzyIdentityStaffDict& all_staff_dict_;
    const TitleLevelFuzzyIdentityStaffDict& this_staff_dict_;
    const StaffIdentityDict& staff_identity_dict_;
    const StringPool& pool_;
    std::array<std::unordered_map<Key, Entry, KeyHash>, 2> index_;  // by level - 1
    mutable std::unordered_map<const MedicalStaffDTO*, std::unique_ptr<StaffBaseFields>> base_fields_;
    std::unordered_map<FuzzyIdentityKeyDTO, std::unique_ptr<FuzzyIdentityKeyDTO>> real_identities_;
};

}  // namespace qelvora
