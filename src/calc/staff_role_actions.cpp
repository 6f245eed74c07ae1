/*
 * Reads who filled which role out of a record's columns. Small stateless action objects each cover
 * one combination of title level and doctor role, one nurse type, or one combination of operation
 * order and surgical role, and callers reach them as fixed lists through the base interfaces.
 * RecordOperations::read runs the surgical ones and joins names, codes and default names by
 * operation index. Names are compared as pool ids, so the texts of one record must come from one
 * pool.
 */
#include "calc/staff_role_actions.hpp"

namespace qelvora {

// Returns the first match, and kNullText both for an absent index and for one stored as null.
TextId indexed_text_at(const IndexedTexts& texts, int index) {
    for (const auto& [i, text] : texts) {
        if (i == index) return text;
    }
    return kNullText;
}

// Index 1 comes from its own column and the rest from the numbered map; an entry 1 in the map is
// overridden, even by a null. Otherwise it goes to the end, so out is not sorted by index: x with
// {2:a, 3:b} gives (2,a), (3,b), (1,x).
void get_common_02_nth_dict(TextId first_value, std::span<const NumberedValue> numbered, IndexedTexts& out) {
    out.clear();
    for (const NumberedValue& value : numbered) out.emplace_back(value.index, value.value);
    for (auto& [index, text] : out) {
        if (index == 1) {
            text = first_value;
            return;
        }
    }
    out.emplace_back(1, first_value);
}

namespace {

// Level and role are template arguments, so a subclass adds only the column it reads.
template <TitleLevelEnum Level, DoctorTypeEnum Role>
class DoctorAction : public TitleLevelDoctorTypeActionService {
public:
    TitleLevelEnum get_title_level() const override { return Level; }
    DoctorTypeEnum get_doctor_type() const override { return Role; }
};

// 正高 as chief physician: B23.
class DoctorArchiaterChiefActionService final
    : public DoctorAction<TitleLevelEnum::Archiater, DoctorTypeEnum::Chief> {
public:
    TextId get_doctor_name_from_diagnostic_record(const CalcRecord& r) const override { return r.text(cf::B23); }
};
// 正高 as attending physician: B24, unless the chief column names the same person.
class DoctorArchiaterAttendingPhysicianActionService final
    : public DoctorAction<TitleLevelEnum::Archiater, DoctorTypeEnum::AttendingPhysician> {
public:
    TextId get_doctor_name_from_diagnostic_record(const CalcRecord& r) const override {
        // Without this test one person named in both columns would be returned for both roles at
        // this level.
        return r.text(cf::B24) == r.text(cf::B23) ? kNullText : r.text(cf::B24);
    }
};
// 副高 as attending physician: B24.
class DoctorViceAttendingPhysicianActionService final
    : public DoctorAction<TitleLevelEnum::Vice, DoctorTypeEnum::AttendingPhysician> {
public:
    TextId get_doctor_name_from_diagnostic_record(const CalcRecord& r) const override { return r.text(cf::B24); }
};
// 副高 as resident: B25, unless the attending column names the same person.
class DoctorViceResidentActionService final : public DoctorAction<TitleLevelEnum::Vice, DoctorTypeEnum::Resident> {
public:
    TextId get_doctor_name_from_diagnostic_record(const CalcRecord& r) const override {
        // The same rule one step down: a name in both B24 and B25 counts as attending physician
        // only.
        return r.text(cf::B25) == r.text(cf::B24) ? kNullText : r.text(cf::B25);
    }
};

// Unlike the doctor actions, the two nurse actions do not compare their columns, so a name in both
// B32 and B26 is returned by each.
class NurseQualityControlActionService final : public NurseTypeActionService {
public:
    NurseTypeEnum get_nurse_type() const override { return NurseTypeEnum::QualityControlNurse; }
    TextId get_nurse_name_from_diagnostic_record(const CalcRecord& r) const override { return r.text(cf::B32); }
};
class NursePrimaryActionService final : public NurseTypeActionService {
public:
    NurseTypeEnum get_nurse_type() const override { return NurseTypeEnum::PrimaryNurse; }
    TextId get_nurse_name_from_diagnostic_record(const CalcRecord& r) const override { return r.text(cf::B26); }
};

// The main operation: index 1 only.
class SurgeryOrderPrimaryActionInterfaceService : public SurgeryOrderDoctorTypeActionInterfaceService {
public:
    SurgeryOrderTypeEnum get_surgery_order_type() const override { return SurgeryOrderTypeEnum::Primary; }
    void get_surgery_code_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        // One entry is made whatever the column holds; RecordOperations::read later drops
        // operations with an empty code.
        out.assign({{1, r.text(cf::C14x01C)}});
    }
    void get_default_name_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        out.assign({{1, r.text(cf::C15x01N)}});
    }
};
// The other operations: indexes 1 to 40 from the first column and the numbered map.
class SurgeryOrderSecondaryActionInterfaceService : public SurgeryOrderDoctorTypeActionInterfaceService {
public:
    SurgeryOrderTypeEnum get_surgery_order_type() const override { return SurgeryOrderTypeEnum::Secondary; }
    void get_surgery_code_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        // Codes, default names and surgeons all go through the same helper, which numbers the
        // first column 1, so index n means the same operation in each list.
        get_common_02_nth_dict(r.text(cf::C35x01C), r.numbered_values(cf::C35x02C_40C), out);
    }
    void get_default_name_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        get_common_02_nth_dict(r.text(cf::C36x01N), r.numbered_values(cf::C36x02N_40N), out);
    }
};

class SurgeryOrderPrimaryChiefActionService final : public SurgeryOrderPrimaryActionInterfaceService {
public:
    SurgeryDoctorTypeEnum get_surgery_doctor_type() const override { return SurgeryDoctorTypeEnum::Chief; }
    void get_name_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        out.assign({{1, r.text(cf::C18x01)}});
    }
};
class SurgeryOrderPrimaryAssistantActionService final : public SurgeryOrderPrimaryActionInterfaceService {
public:
    SurgeryDoctorTypeEnum get_surgery_doctor_type() const override { return SurgeryDoctorTypeEnum::Assistant; }
    void get_name_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        out.clear();
        // When both columns hold the same id, out stays empty and this action yields no operation;
        // that includes both being null.
        if (r.text(cf::C19x01) != r.text(cf::C18x01)) out.emplace_back(1, r.text(cf::C19x01));
    }
};
class SurgeryOrderSecondaryChiefActionService final : public SurgeryOrderSecondaryActionInterfaceService {
public:
    SurgeryDoctorTypeEnum get_surgery_doctor_type() const override { return SurgeryDoctorTypeEnum::Chief; }
    void get_name_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        get_common_02_nth_dict(r.text(cf::C39x01), r.numbered_values(cf::C39x02_40), out);
    }
};
class SurgeryOrderSecondaryAssistantAction final : public SurgeryOrderSecondaryActionInterfaceService {
public:
    SurgeryDoctorTypeEnum get_surgery_doctor_type() const override { return SurgeryDoctorTypeEnum::Assistant; }
    void get_name_from_diagnostic_record(const CalcRecord& r, IndexedTexts& out) const override {
        // The action object is shared and const, so the scratch list is kept per thread; its
        // capacity is reused from record to record.
        thread_local IndexedTexts operators;
        get_common_02_nth_dict(r.text(cf::C39x01), r.numbered_values(cf::C39x02_40), operators);
        get_common_02_nth_dict(r.text(cf::C40x01), r.numbered_values(cf::C40x02_40), out);
        // An index whose first assistant is its operator credits only the operator; an index without an
        // operator keeps its assistant.
        std::erase_if(out, [&](const std::pair<int, TextId>& entry) {
            // Operators (2,a), (3,b), (1,x) and assistants (2,a), (3,c), (1,x) leave only (3,c). A
            // named assistant beside a null operator stays, as the ids differ.
            for (const auto& [index, name] : operators) {
                if (index == entry.first) return name == entry.second;
            }
            return false;
        });
    }
};

}  // namespace

// The actions and the list are built on the first call and live until the program ends, so callers
// may keep the pointers.
const std::vector<const TitleLevelDoctorTypeActionService*>& TitleLevelDoctorTypeActionService::
    get_register_sub_action_set() {
    static const DoctorArchiaterChiefActionService chief;
    static const DoctorArchiaterAttendingPhysicianActionService archiater_attending;
    static const DoctorViceAttendingPhysicianActionService vice_attending;
    static const DoctorViceResidentActionService resident;
    static const std::vector<const TitleLevelDoctorTypeActionService*> actions = {&chief, &archiater_attending,
                                                                                  &vice_attending, &resident};
    return actions;
}

const std::vector<const NurseTypeActionService*>& NurseTypeActionService::get_register_nurse_sub_action_set() {
    static const NurseQualityControlActionService quality_control;
    static const NursePrimaryActionService primary;
    static const std::vector<const NurseTypeActionService*> actions = {&quality_control, &primary};
    return actions;
}

const std::vector<const SurgeryOrderDoctorTypeActionInterfaceService*>&
SurgeryOrderDoctorTypeActionInterfaceService::get_register_sub_action_set() {
    static const SurgeryOrderPrimaryChiefActionService primary_chief;
    static const SurgeryOrderPrimaryAssistantActionService primary_assistant;
    static const SurgeryOrderSecondaryChiefActionService secondary_chief;
    static const SurgeryOrderSecondaryAssistantAction secondary_assistant;
    // The position here is also the position in RecordOperations::operations_, so reordering this
    // list changes which role each entry there stands for.
    static const std::vector<const SurgeryOrderDoctorTypeActionInterfaceService*> actions = {
        &primary_chief, &primary_assistant, &secondary_chief, &secondary_assistant};
    return actions;
}

// Fills one list of operations per surgical action and returns whether any list got an entry.
// Names (2,a), (3,b), (1,x) with codes (2,K), (1,L) give a with K and x with L; b is dropped for
// want of a code.
bool RecordOperations::read(const CalcRecord& record, const StringPool& pool) {
    const auto& actions = SurgeryOrderDoctorTypeActionInterfaceService::get_register_sub_action_set();
    // Only the first call grows this; later records reuse the inner vectors, which are cleared in
    // the loop.
    operations_.resize(actions.size());
    bool any = false;
    for (std::size_t a = 0; a < actions.size(); ++a) {
        actions[a]->get_name_from_diagnostic_record(record, names_);
        actions[a]->get_surgery_code_from_diagnostic_record(record, codes_);
        actions[a]->get_default_name_from_diagnostic_record(record, default_names_);
        auto& out = operations_[a];
        out.clear();
        for (const auto& [index, name] : names_) {
            const TextId code = indexed_text_at(codes_, index);
            // Only the code decides. A null name is still stored, so users of the list must be
            // ready for one.
            if (!pool.is_empty(code)) out.push_back({name, code, indexed_text_at(default_names_, index)});
        }
        any = any || !out.empty();
    }
    return any;
}

std::pair<TextId, TextId> get_field_from_diagnostic_record_by_extra_diagnostic_type(const CalcRecord& record,
                                                                                   ExtraDiagnosticTypeEnum type) {
    switch (type) {
        case ExtraDiagnosticTypeEnum::OutpatientEmergency: return {record.text(cf::C01C), record.text(cf::C02N)};
        case ExtraDiagnosticTypeEnum::Pathological: return {record.text(cf::C09C), record.text(cf::C10N)};
        case ExtraDiagnosticTypeEnum::InjuryPoisoning: return {record.text(cf::C12C), record.text(cf::C13N)};
    }
    // Reached only by a value outside the cases above. With no default case there, a compiler can
    // warn when an enumerator is added.
    throw std::invalid_argument("unknown additional-diagnosis kind");
}

// These pairs repeat the level and role combinations of the registered doctor actions, so a change
// to one needs the other. Any level but Vice gets the second list.
const std::array<DoctorTypeEnum, 2>& meta_title_level_doctor_type_list(TitleLevelEnum level) {
    static constexpr std::array<DoctorTypeEnum, 2> vice = {DoctorTypeEnum::AttendingPhysician,
                                                           DoctorTypeEnum::Resident};
    static constexpr std::array<DoctorTypeEnum, 2> archiater = {DoctorTypeEnum::Chief,
                                                                DoctorTypeEnum::AttendingPhysician};
    return level == TitleLevelEnum::Vice ? vice : archiater;
}

}  // namespace qelvora
