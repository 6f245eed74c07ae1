#pragma once
// Sheets 表5 (diagnoses of the declared major's full disease list) and 表6 (every main diagnosis): per
// physician, the patients of each main diagnosis, per year of discharge and role.
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/patience_key_set.hpp"

namespace qelvora {

// The accumulator base of the sheets that count patients only (表5 to 表8): the ids of the records.
class PatienceKeyAccumulator : public CalculationCoreSheetInterfaceService {
public:
    // The period is narrowed to the year of discharge.
    PatienceKeyAccumulator(const StaffBaseFields& base, const DateTime& discharged)
        : CalculationCoreSheetInterfaceService(base) {
        revise_period_range(discharged);
    }

    PatienceKeySet patience_key_set;
    std::size_t patience_key_count() const { return patience_key_set.size(); }

    void unite_collections(const PatienceKeyAccumulator& other) {
        patience_key_set = patience_key_set.united(other.patience_key_set);
    }
};

// A patients-only accumulator of one main diagnosis (表5, 表6, 表8).
class DiagnosisPatienceAccumulator : public PatienceKeyAccumulator {
public:
    DiagnosisPatienceAccumulator(const StaffBaseFields& base, const DateTime& discharged, std::string disease_code,
                                 std::optional<std::string> disease_name)
        : PatienceKeyAccumulator(base, discharged),
          disease_code(std::move(disease_code)),
          disease_name(std::move(disease_name)) {}

    std::string disease_code;
    std::optional<std::string> disease_name;
};

// The name of a main diagnosis: the national dictionary's, else the record's own C04N.
std::optional<std::string> disease_name_or_record_name(const std::string& code, const CalcRecord& record,
                                                       const StringPool& pool);

enum class Sheet5OrSheet6 : std::uint8_t { Sheet5, Sheet6 };
constexpr std::string_view value_text(Sheet5OrSheet6 v) { return v == Sheet5OrSheet6::Sheet5 ? "表5" : "表6"; }

// level → real identity → main diagnosis code → year of discharge → doctor role → accumulator.
template <class Sheet>
using Sheet5And6ResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO, OrderedMap<std::string, OrderedMap<int, OrderedMap<DoctorTypeEnum, Sheet>>>>>;

class CalculationCoreSheet5And6Service : public DiagnosisPatienceAccumulator {
public:
    using DiagnosisPatienceAccumulator::DiagnosisPatienceAccumulator;

protected:
    // 表5 counts a diagnosis only on the full list of the matched row's declared major; 表6 every one.
    template <class Sheet>
    static Sheet5And6ResultMap<Sheet> sheet5and6_get_calculation_result(Sheet5OrSheet6 variant,
                                                                       CalculationRecordSource& records,
                                                                       const CalculationStaff& staff,
                                                                       ChainProgressDTO& progress);
};

class CalculationCoreSheet5Service final : public CalculationCoreSheet5And6Service {
public:
    using CalculationCoreSheet5And6Service::CalculationCoreSheet5And6Service;
    static std::string_view get_sheet_name() { return value_text(Sheet5OrSheet6::Sheet5); }
    static Sheet5And6ResultMap<CalculationCoreSheet5Service> get_calculation_result(CalculationRecordSource& records,
                                                                                   const CalculationStaff& staff,
                                                                                   ChainProgressDTO& progress);
};

class CalculationCoreSheet6Service final : public CalculationCoreSheet5And6Service {
public:
    using CalculationCoreSheet5And6Service::CalculationCoreSheet5And6Service;
    static std::string_view get_sheet_name() { return value_text(Sheet5OrSheet6::Sheet6); }
    static Sheet5And6ResultMap<CalculationCoreSheet6Service> get_calculation_result(CalculationRecordSource& records,
                                                                                   const CalculationStaff& staff,
                                                                                   ChainProgressDTO& progress);
};

using Sheet5ResultMap = Sheet5And6ResultMap<CalculationCoreSheet5Service>;
using Sheet6ResultMap = Sheet5And6ResultMap<CalculationCoreSheet6Service>;

}  // namespace qelvora
