#pragma once
// Sheets 表3 (basic disease list) and 表4 (difficult disease list): per physician, each main diagnosis
// of the list of the declared major and title level, with patients, geometric mean stay and cost and
// the patients with a complication, per role and year of discharge.
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/record_set.hpp"

namespace qelvora {

// level → real identity → main diagnosis code → doctor role → year of discharge → accumulator. The
// role stands before the year, since the exporter writes one block per role.
template <class Sheet>
using Sheet3And4ResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<std::string, OrderedMap<DoctorTypeEnum, OrderedMap<int, Sheet>>>>>;

// The accumulator and calculation both sheets share; the sheets differ in their list and name.
class CalculationCoreSheet3And4Service : public CalculationCoreSheetInterfaceService {
public:
    // The period is narrowed to the year of discharge; pool holds the texts of the records counted.
    CalculationCoreSheet3And4Service(const StaffBaseFields& base, const DateTime& discharged, DoctorTypeEnum role,
                                     std::string disease_code, std::optional<std::string> disease_name,
                                     const StringPool& pool);

    std::string doctor_type_str;
    std::string disease_code;
    std::optional<std::string> disease_name;  // the national dictionary's name; none when it lacks the code
    RecordSet patience_set;

    // Geometric means over the records, absent, zero and negative values left out; two decimals.
    std::string average_str_length_of_stay() const;
    std::string average_str_cost_of_discharged_patients() const;
    // Records with at least one complication (each record counts once).
    std::size_t complication_count() const;

    void unite_collections(const CalculationCoreSheet3And4Service& other);

protected:
    template <class Sheet>
    static Sheet3And4ResultMap<Sheet> sheet3and4_get_calculation_result(DiseaseTypeEnum disease_type,
                                                                       CalculationRecordSource& records,
                                                                       const CalculationStaff& staff,
                                                                       ChainProgressDTO& progress);

private:
    const StringPool* pool_;
};

// Whether other diagnosis 1, or else one of 2 to 40, was a complication present on admission ("4")
// whose code is in the complication dictionary.
bool has_complication(const CalcRecord& record, const StringPool& pool);

class CalculationCoreSheet3Service final : public CalculationCoreSheet3And4Service {
public:
    using CalculationCoreSheet3And4Service::CalculationCoreSheet3And4Service;
    static std::string_view get_sheet_name() { return "表3"; }
    static Sheet3And4ResultMap<CalculationCoreSheet3Service> get_calculation_result(CalculationRecordSource& records,
                                                                                   const CalculationStaff& staff,
                                                                                   ChainProgressDTO& progress);
};

class CalculationCoreSheet4Service final : public CalculationCoreSheet3And4Service {
public:
    using CalculationCoreSheet3And4Service::CalculationCoreSheet3And4Service;
    static std::string_view get_sheet_name() { return "表4"; }
    static Sheet3And4ResultMap<CalculationCoreSheet4Service> get_calculation_result(CalculationRecordSource& records,
                                                                                   const CalculationStaff& staff,
                                                                                   ChainProgressDTO& progress);
};

using Sheet3ResultMap = Sheet3And4ResultMap<CalculationCoreSheet3Service>;
using Sheet4ResultMap = Sheet3And4ResultMap<CalculationCoreSheet4Service>;

}  // namespace qelvora
