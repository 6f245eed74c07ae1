#pragma once
// 表B: per kind of additional diagnosis, diagnosis code and physician role over the whole staff
// period, the patients (record ids).
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/patience_key_set.hpp"

namespace qelvora {

class CalculationCoreSheetBService;
// level → real identity → additional-diagnosis kind → diagnosis code → doctor role → accumulator.
using SheetBResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<ExtraDiagnosticTypeEnum,
                          OrderedMap<std::string, OrderedMap<DoctorTypeEnum, CalculationCoreSheetBService>>>>>;

class CalculationCoreSheetBService final : public CalculationCoreSheetInterfaceService {
public:
    CalculationCoreSheetBService(const StaffBaseFields& base, std::string code, std::optional<std::string> name)
        : CalculationCoreSheetInterfaceService(base), disease_code(std::move(code)), disease_name(std::move(name)) {}

    std::string disease_code;
    // The dictionary's name of the code, else the kind's name column of the first counted record.
    std::optional<std::string> disease_name;
    PatienceKeySet patience_key_set;

    std::size_t patience_key_count() const { return patience_key_set.size(); }

    void unite_collections(const CalculationCoreSheetBService& other) {
        patience_key_set = patience_key_set.united(other.patience_key_set);
    }

    static std::string_view get_sheet_name() { return "表B"; }
    static SheetBResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
    // The leaf at (level, identity, kind, code, role); a new one takes the code's dictionary name, else
    // default_name.
    static CalculationCoreSheetBService& init_calculation_excel_sheetb(SheetBResultMap& result, TitleLevelEnum level,
                                                                       const FuzzyIdentityKeyDTO& real_identity,
                                                                       ExtraDiagnosticTypeEnum kind,
                                                                       const std::string& code, DoctorTypeEnum role,
                                                                       const StaffBaseFields& base,
                                                                       const std::optional<std::string>& default_name);
};

}  // namespace qelvora
