#pragma once
// Sheets 表7 (every operation a physician performed as operator or first assistant, main and other
// operations apart) and 表8 (nurses: the main diagnoses of their patients as primary or quality-control
// nurse), patients per year of discharge and role.
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_5_and_6.hpp"

namespace qelvora {

class CalculationCoreSheet7Service;
class CalculationCoreSheet8Service;
// 表7: level → real identity → operation code → main/other → year → operation role → accumulator.
using Sheet7ResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<std::string,
                          OrderedMap<SurgeryOrderTypeEnum,
                                     OrderedMap<int, OrderedMap<SurgeryDoctorTypeEnum, CalculationCoreSheet7Service>>>>>>;
// 表8: level → real identity → main diagnosis code → year → nurse role → accumulator.
using Sheet8ResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<std::string, OrderedMap<int, OrderedMap<NurseTypeEnum, CalculationCoreSheet8Service>>>>>;

class CalculationCoreSheet7Service final : public PatienceKeyAccumulator {
public:
    CalculationCoreSheet7Service(const StaffBaseFields& base, const DateTime& discharged, std::string surgery_code,
                                 std::optional<std::string> surgery_name, SurgeryOrderTypeEnum surgery_order_type)
        : PatienceKeyAccumulator(base, discharged),
          surgery_code(std::move(surgery_code)),
          surgery_name(std::move(surgery_name)),
          surgery_order_type(surgery_order_type) {}

    std::string surgery_code;
    // The operation dictionary's name, else the name the creating record gives at the same index.
    std::optional<std::string> surgery_name;
    SurgeryOrderTypeEnum surgery_order_type;

    static std::string_view get_sheet_name() { return "表7"; }
    static Sheet7ResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
};

class CalculationCoreSheet8Service final : public DiagnosisPatienceAccumulator {
public:
    using DiagnosisPatienceAccumulator::DiagnosisPatienceAccumulator;

    static std::string_view get_sheet_name() { return "表8"; }
    static Sheet8ResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
};

}  // namespace qelvora
