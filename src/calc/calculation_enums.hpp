#pragma once
// The calculation's enumerations with their texts. Members of one enumeration order by value (texts by
// code point), which is the order the exporters sort role and type keys in; the enum order below is
// already that order, so comparing two members with < compares their values.
#include <array>
#include <cstdint>
#include <string_view>

#include "store/enums.hpp"

namespace qelvora {

// Values "主任/副主任医师" < "主治医师" < "住院医师" by code point.
enum class DoctorTypeEnum : std::uint8_t { Chief, AttendingPhysician, Resident };
// "责任护士" < "质控护师".
enum class NurseTypeEnum : std::uint8_t { PrimaryNurse, QualityControlNurse };
// "Ⅰ助" (U+2160) < "主刀".
enum class SurgeryDoctorTypeEnum : std::uint8_t { Assistant, Chief };
// "主要" < "次要".
enum class SurgeryOrderTypeEnum : std::uint8_t { Primary, Secondary };
// "损伤、中毒外部原因" < "病理诊断" < "门（急）诊诊断".
enum class ExtraDiagnosticTypeEnum : std::uint8_t { InjuryPoisoning, Pathological, OutpatientEmergency };
enum class ExportExcelAction : std::uint8_t { CountCodeAction = 1, CountPeopleAction = 2 };

inline constexpr std::array<DoctorTypeEnum, 3> all_doctor_types = {
    DoctorTypeEnum::Chief, DoctorTypeEnum::AttendingPhysician, DoctorTypeEnum::Resident};
inline constexpr std::array<NurseTypeEnum, 2> all_nurse_types = {NurseTypeEnum::PrimaryNurse,
                                                                 NurseTypeEnum::QualityControlNurse};
inline constexpr std::array<SurgeryDoctorTypeEnum, 2> all_surgery_doctor_types = {SurgeryDoctorTypeEnum::Assistant,
                                                                                  SurgeryDoctorTypeEnum::Chief};
inline constexpr std::array<SurgeryOrderTypeEnum, 2> all_surgery_order_types = {SurgeryOrderTypeEnum::Primary,
                                                                                SurgeryOrderTypeEnum::Secondary};
inline constexpr std::array<ExtraDiagnosticTypeEnum, 3> all_extra_diagnostic_types = {
    ExtraDiagnosticTypeEnum::InjuryPoisoning, ExtraDiagnosticTypeEnum::Pathological,
    ExtraDiagnosticTypeEnum::OutpatientEmergency};
// Iteration order of the stored enumerations: as declared (Archiater, Vice; Base, Puzzle).
inline constexpr std::array<TitleLevelEnum, 2> all_title_levels = {TitleLevelEnum::Archiater, TitleLevelEnum::Vice};
inline constexpr std::array<DiseaseTypeEnum, 2> all_disease_types = {DiseaseTypeEnum::Base, DiseaseTypeEnum::Puzzle};
inline constexpr std::array<SurgeryTypeEnum, 2> all_surgery_types = {SurgeryTypeEnum::Base, SurgeryTypeEnum::Puzzle};

constexpr std::string_view value_text(DoctorTypeEnum v) {
    switch (v) {
        case DoctorTypeEnum::Chief: return "主任/副主任医师";
        case DoctorTypeEnum::AttendingPhysician: return "主治医师";
        case DoctorTypeEnum::Resident: return "住院医师";
    }
    return {};
}
constexpr std::string_view value_text(NurseTypeEnum v) {
    return v == NurseTypeEnum::PrimaryNurse ? "责任护士" : "质控护师";
}
constexpr std::string_view value_text(SurgeryDoctorTypeEnum v) {
    return v == SurgeryDoctorTypeEnum::Chief ? "主刀" : "Ⅰ助";
}
constexpr std::string_view value_text(SurgeryOrderTypeEnum v) {
    return v == SurgeryOrderTypeEnum::Primary ? "主要" : "次要";
}
constexpr std::string_view value_text(ExtraDiagnosticTypeEnum v) {
    switch (v) {
        case ExtraDiagnosticTypeEnum::OutpatientEmergency: return "门（急）诊诊断";
        case ExtraDiagnosticTypeEnum::Pathological: return "病理诊断";
        case ExtraDiagnosticTypeEnum::InjuryPoisoning: return "损伤、中毒外部原因";
    }
    return {};
}
// 正高 / 副高.
constexpr std::string_view title_level_text(TitleLevelEnum v) { return v == TitleLevelEnum::Archiater ? "正高" : "副高"; }

}  // namespace qelvora
