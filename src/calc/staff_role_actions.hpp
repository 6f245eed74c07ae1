#pragma once
// Which staff member a record names in a role, and which title level and role the credit goes to.
// Actions are stateless singletons; each family lists its members with get_register_sub_action_set.
#include <utility>
#include <vector>

#include "calc/calculation_enums.hpp"
#include "calc/calculation_record.hpp"
#include "calc/calculation_record_source.hpp"
#include "calc/calculation_staff.hpp"

namespace qelvora {

// index → text, in the order the index first appeared (repeated operations 1 to 40).
using IndexedTexts = std::vector<std::pair<int, TextId>>;

// The text at the index, or the absent value.
TextId indexed_text_at(const IndexedTexts& texts, int index);

// First value and numbered-column map to index → value: the map's values under their indexes, then
// index 1 set to the first value (in place when the map named index 1 too). out is refilled.
void get_common_02_nth_dict(TextId first_value, std::span<const NumberedValue> numbered, IndexedTexts& out);

class TitleLevelDoctorTypeActionService {
public:
    virtual ~TitleLevelDoctorTypeActionService() = default;
    virtual TitleLevelEnum get_title_level() const = 0;
    virtual DoctorTypeEnum get_doctor_type() const = 0;
    // The name in the role's column, or kNullText when the action names nobody on this record.
    virtual TextId get_doctor_name_from_diagnostic_record(const CalcRecord& record) const = 0;
    // The four doctor actions: 正高 chief and attending, 副高 attending and resident.
    static const std::vector<const TitleLevelDoctorTypeActionService*>& get_register_sub_action_set();
};

class NurseTypeActionService {
public:
    virtual ~NurseTypeActionService() = default;
    virtual NurseTypeEnum get_nurse_type() const = 0;
    virtual TextId get_nurse_name_from_diagnostic_record(const CalcRecord& record) const = 0;
    // Quality-control nurse (B32), primary nurse (B26).
    static const std::vector<const NurseTypeActionService*>& get_register_nurse_sub_action_set();
};

class SurgeryOrderDoctorTypeActionInterfaceService {
public:
    virtual ~SurgeryOrderDoctorTypeActionInterfaceService() = default;
    virtual SurgeryOrderTypeEnum get_surgery_order_type() const = 0;
    virtual SurgeryDoctorTypeEnum get_surgery_doctor_type() const = 0;
    // Names, operation codes and operation names by operation index; each refills out.
    virtual void get_name_from_diagnostic_record(const CalcRecord& record, IndexedTexts& out) const = 0;
    virtual void get_surgery_code_from_diagnostic_record(const CalcRecord& record, IndexedTexts& out) const = 0;
    virtual void get_default_name_from_diagnostic_record(const CalcRecord& record, IndexedTexts& out) const = 0;
    // Main operation operator and first assistant, other operations operator and first assistant.
    static const std::vector<const SurgeryOrderDoctorTypeActionInterfaceService*>& get_register_sub_action_set();
};

// Calls visit(action, attribution) for each doctor action that names somebody on the record whom the
// attribution steps credit at the action's title level (with the staff type when one is given).
template <class Visit>
void for_each_attributed_doctor_action(const CalcRecord& record, const StringPool& pool, const CalculationStaff& staff,
                                       std::optional<StaffTypeEnum> staff_type, Visit&& visit) {
    for (const auto* action : TitleLevelDoctorTypeActionService::get_register_sub_action_set()) {
        const TextId name = action->get_doctor_name_from_diagnostic_record(record);
        if (pool.is_empty(name)) continue;
        if (const StaffAttribution* who = staff.attribute(record, name, action->get_title_level(), staff_type)) {
            visit(*action, *who);
        }
    }
}

// Walks the records: for each with a main diagnosis (C03C), visit(record, code, action, attribution) for
// every doctor role on it that the attribution steps credit as a doctor; progress after each record.
template <class Source, class Progress, class Visit>
void for_each_main_diagnosis_doctor(Source& records, const CalculationStaff& staff, Progress&& notify, Visit&& visit) {
    const StringPool& pool = records.pool();
    for_each_calculation_record(records, [&](const CalcRecord& record, std::size_t i) {
        const TextId diagnosis = record.text(cf::C03C);
        if (!pool.is_empty(diagnosis)) {
            const std::string code(pool.view(diagnosis));
            for_each_attributed_doctor_action(record, pool, staff, StaffTypeEnum::Doctor,
                                              [&](const TitleLevelDoctorTypeActionService& action,
                                                  const StaffAttribution& who) { visit(record, code, action, who); });
        }
        notify(i);
    });
}

// One operation of a record in one operation action's role: the name, the code and the record's own
// operation name at one operation index; only operations with a code.
struct RoleOperation {
    TextId name;
    TextId code;
    TextId default_name;
};

// The operations of a record, per registered operation action (in the order of that set), read once
// per record; the buffers are reused from record to record.
class RecordOperations {
public:
    // Refills from the record; false when no action has an operation with a code.
    bool read(const CalcRecord& record, const StringPool& pool);
    const std::vector<RoleOperation>& of(std::size_t action) const { return operations_[action]; }

private:
    IndexedTexts names_, codes_, default_names_;
    std::vector<std::vector<RoleOperation>> operations_;
};

// (code, name) of the record's additional diagnosis of that kind.
std::pair<TextId, TextId> get_field_from_diagnostic_record_by_extra_diagnostic_type(const CalcRecord& record,
                                                                                   ExtraDiagnosticTypeEnum type);

// The two roles of each title level, first and second column of the exporters.
const std::array<DoctorTypeEnum, 2>& meta_title_level_doctor_type_list(TitleLevelEnum level);
inline constexpr std::array<SurgeryDoctorTypeEnum, 2> meta_surgery_doctor_type_list = {
    SurgeryDoctorTypeEnum::Chief, SurgeryDoctorTypeEnum::Assistant};

}  // namespace qelvora
