#pragma once
// Sheets 表1 (disease lists) and 表2 (operation lists): codes of the declared major's basic and
// difficult lists covered, and the patients treated, per year of discharge and role.
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/record_set.hpp"

namespace qelvora {

// The fields and derived values both sheets share.
class CodeAndPatientAccumulator : public CalculationCoreSheetInterfaceService {
public:
    using CalculationCoreSheetInterfaceService::CalculationCoreSheetInterfaceService;

    SortedCodeSet code_set;  // the distinct codes covered
    RecordSet age_all_set;   // the records counted

    std::size_t code_count() const { return code_set.size(); }
    std::size_t age_all_count() const { return age_all_set.size(); }
    // Share of the records aged 65 to 80 inclusive (an age of 0 or none counts in neither group).
    std::string age_65_percent() const;
    // Share of the records aged over 80.
    std::string age_80_percent() const;

    void unite_collections(const CodeAndPatientAccumulator& other);
};

class CalculationCoreSheet1Service;
class CalculationCoreSheet2Service;
// 表1: level → real identity → disease type → year of discharge → doctor role → accumulator.
using Sheet1ResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<DiseaseTypeEnum, OrderedMap<int, OrderedMap<DoctorTypeEnum, CalculationCoreSheet1Service>>>>>;
// 表2: level → real identity → operation type → year → operation role → accumulator.
using Sheet2ResultMap = OrderedMap<
    TitleLevelEnum,
    OrderedMap<FuzzyIdentityKeyDTO,
               OrderedMap<SurgeryTypeEnum,
                          OrderedMap<int, OrderedMap<SurgeryDoctorTypeEnum, CalculationCoreSheet2Service>>>>>;

class CalculationCoreSheet1Service final : public CodeAndPatientAccumulator {
public:
    using CodeAndPatientAccumulator::CodeAndPatientAccumulator;
    void unite_collections(const CalculationCoreSheet1Service& other) { CodeAndPatientAccumulator::unite_collections(other); }

    static std::string_view get_sheet_name() { return "表1"; }
    static Sheet1ResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
    static CalculationCoreSheet1Service& init_calculation_excel_sheet1(Sheet1ResultMap& result, TitleLevelEnum level,
                                                                       const FuzzyIdentityKeyDTO& real_identity,
                                                                       DiseaseTypeEnum disease_type,
                                                                       const DateTime& discharged, DoctorTypeEnum role,
                                                                       const StaffBaseFields& base);
};

class CalculationCoreSheet2Service final : public CodeAndPatientAccumulator {
public:
    using CodeAndPatientAccumulator::CodeAndPatientAccumulator;
    void unite_collections(const CalculationCoreSheet2Service& other) { CodeAndPatientAccumulator::unite_collections(other); }

    static std::string_view get_sheet_name() { return "表2"; }
    static Sheet2ResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
    static CalculationCoreSheet2Service& init_calculation_excel_sheet2(Sheet2ResultMap& result, TitleLevelEnum level,
                                                                       const FuzzyIdentityKeyDTO& real_identity,
                                                                       SurgeryTypeEnum surgery_type,
                                                                       const DateTime& discharged,
                                                                       SurgeryDoctorTypeEnum role,
                                                                       const StaffBaseFields& base);
};

}  // namespace qelvora
