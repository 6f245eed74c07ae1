#pragma once
// 表A: per operation code and operation role over the whole staff period, the patients and the mean
// operation-related fees. Main and other operations of one code share an accumulator.
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/record_set.hpp"

namespace qelvora {

class CalculationCoreSheetAService;
// level → real identity → operation code → operation role → accumulator.
using SheetAResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<std::string, OrderedMap<SurgeryDoctorTypeEnum, CalculationCoreSheetAService>>>>;

class CalculationCoreSheetAService final : public CalculationCoreSheetInterfaceService {
public:
    CalculationCoreSheetAService(const StaffBaseFields& base, std::string code, std::optional<std::string> name)
        : CalculationCoreSheetInterfaceService(base), surgery_code(std::move(code)), surgery_name(std::move(name)) {}

    std::string surgery_code;
    // The dictionary's name of the code, else the name the first counted record gave the operation.
    std::optional<std::string> surgery_name;
    RecordSet patience_set;

    std::size_t patience_count() const { return patience_set.size(); }
    // Means over the records with the fee (absent and zero left out), two decimals.
    std::string average_str_treatment_cost_of_surgery() const;                 // D20
    std::string average_str_anesthesia_cost_of_surgery() const;                // D20x01
    std::string average_str_cost_of_surgery() const;                           // D20x02
    std::string average_str_disposable_medical_materials_cost_of_surgery() const;  // D33

    void unite_collections(const CalculationCoreSheetAService& other) {
        patience_set = patience_set.united(other.patience_set);
    }

    static std::string_view get_sheet_name() { return "表A"; }
    static SheetAResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
    // The leaf at (level, identity, code, role); a new one takes the code's dictionary name, else
    // default_name.
    static CalculationCoreSheetAService& init_calculation_excel_sheeta(SheetAResultMap& result, TitleLevelEnum level,
                                                                       const FuzzyIdentityKeyDTO& real_identity,
                                                                       const std::string& code,
                                                                       SurgeryDoctorTypeEnum role,
                                                                       const StaffBaseFields& base,
                                                                       const std::optional<std::string>& default_name);
};

}  // namespace qelvora
