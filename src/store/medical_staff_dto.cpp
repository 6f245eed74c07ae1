#include "store/medical_staff_dto.hpp"

#include <stdexcept>

#include "store/medical_staff_fields.hpp"
#include "util/digest.hpp"

namespace qelvora {
namespace {

FieldSpec spec_of(const MedicalStaffField& field) {
    return FieldSpec{std::string(field.name), field.required, field.max_length, field.minimum, field.maximum};
}

// The member of the record that holds a field, visited with its type.
template <class F>
void with_member(MedicalStaffDTO& r, std::string_view name, F&& f) {
    if (name == "org_id") return f(r.org_id);
    if (name == "org_name") return f(r.org_name);
    if (name == "name") return f(r.name);
    if (name == "type") return f(r.type);
    if (name == "sex") return f(r.sex);
    if (name == "birthday") return f(r.birthday);
    if (name == "education") return f(r.education);
    if (name == "senior_exam_score") return f(r.senior_exam_score);
    if (name == "dep") return f(r.dep);
    if (name == "license") return f(r.license);
    if (name == "declare_major") return f(r.declare_major);
    if (name == "title_level") return f(r.title_level);
    if (name == "order_time") return f(r.order_time);
    if (name == "deadline") return f(r.deadline);
    if (name == "diag_start_time") return f(r.diag_start_time);
    if (name == "diag_end_time") return f(r.diag_end_time);
    if (name == "create_by") return f(r.create_by);
    throw std::out_of_range("MedicalStaffDTO has no stored field " + std::string(name));
}

}  // namespace

std::string MedicalStaffDTO::uuid() const { return "uuid_" + md5_hex(fuzzy_identity_key().json_text()).substr(0, 20); }

SqlValue MedicalStaffDTO::column_value(std::string_view field) const {
    SqlValue out;
    with_member(const_cast<MedicalStaffDTO&>(*this), field, [&](const auto& member) {
        if (member) out = *member;
    });
    return out;
}

MedicalStaffConversion convert_medical_staff_values(const std::function<SqlValue(std::string_view)>& value_of) {
    MedicalStaffConversion out;
    MedicalStaffDTO record;
    for (const auto& field : medical_staff_dto_fields) {
        if (!field.is_column) continue;
        const SqlValue input = value_of(field.name);
        const FieldSpec spec = spec_of(field);
        with_member(record, field.name, [&](auto& member) {
            using T = typename std::decay_t<decltype(member)>::value_type;
            if constexpr (std::is_same_v<T, std::string>) {
                member = convert_text(input, spec, out.failures);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                member = convert_integer(input, spec, out.failures);
            } else {
                member = convert_strict_datetime(input, spec, out.failures);
            }
        });
    }
    if (out.failures.empty()) out.record = std::move(record);
    return out;
}

MedicalStaffConversion convert_medical_staff(const OdsMedicalStaffDO& row) {
    return convert_medical_staff_values([&](std::string_view name) -> SqlValue {
        // diag_start_time and diag_end_time are not raw columns.
        if (!OdsMedicalStaffDO::table_info().has_column(name)) return {};
        return row.get(name);
    });
}

MedicalStaffDTO medical_staff_from_checked(const DwMedicalStaffDO& row) {
    auto conversion = convert_medical_staff_values([&](std::string_view name) { return row.get(name); });
    if (!conversion.record) {
        std::string fields;
        for (const auto& f : conversion.failures) fields += (fields.empty() ? "" : ", ") + f.field;
        throw std::logic_error("checked staff row " + std::to_string(row.id()) + " does not convert: " + fields);
    }
    return *conversion.record;
}

}  // namespace qelvora
