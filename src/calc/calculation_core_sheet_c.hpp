#pragma once
// 表C: per physician role over the whole staff period, counts and means over all patients: day
// surgery, emergency admission, intensive care and its hours, invasive ventilation, transfusion, and
// the distributions of discharge method and record quality.
#include <optional>
#include <string>
#include <string_view>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "calc/calculation_counters.hpp"
#include "calc/calculation_enums.hpp"
#include "calc/record_set.hpp"

namespace qelvora {

class CalculationCoreSheetCService;
// level → real identity → doctor role → accumulator.
using SheetCResultMap =
    OrderedMap<TitleLevelEnum, OrderedMap<FuzzyIdentityKeyDTO, OrderedMap<DoctorTypeEnum, CalculationCoreSheetCService>>>;

// The intensive-care hours of a record: the sum over its stays with an entry and an exit time of exit
// minus entry, in hours; none without a first entry or a first exit. A stay that exits before it
// enters counts negative. A stored stay time that is not a date-time text is an error.
std::optional<double> icu_hours_of_record(const CalcRecord& record, const StringPool& pool);

class CalculationCoreSheetCService final : public CalculationCoreSheetInterfaceService {
public:
    // The pool holds the texts of the records counted here; it outlives the accumulator.
    CalculationCoreSheetCService(const StaffBaseFields& base, const StringPool& pool)
        : CalculationCoreSheetInterfaceService(base), pool_(&pool) {}

    RecordSet patience_set;

    std::size_t day_surgery_count() const;          // B38 is 1
    std::size_t emergency_admission_count() const;  // B11C is 1
    std::size_t icu_count() const;                  // a first unit, or any of units 2 to 5
    std::string average_str_icu_time() const;
    std::size_t invasive_ventilator_count() const;  // C47 not zero
    std::string average_str_invasive_ventilator_time() const;
    std::size_t blood_count_of_surgery() const;     // D26 not zero
    std::string average_str_blood_cost_of_surgery() const;
    DischargeMethodCounter discharge_method_counter() const { return DischargeMethodCounter::of(patience_set, *pool_); }
    RecordQualityCounter record_quality_counter() const { return RecordQualityCounter::of(patience_set, *pool_); }

    void unite_collections(const CalculationCoreSheetCService& other) {
        patience_set = patience_set.united(other.patience_set);
    }

    static std::string_view get_sheet_name() { return "表C"; }
    static SheetCResultMap get_calculation_result(CalculationRecordSource& records, const CalculationStaff& staff,
                                                  ChainProgressDTO& progress);
    static CalculationCoreSheetCService& init_calculation_excel_sheetc(SheetCResultMap& result, TitleLevelEnum level,
                                                                       const FuzzyIdentityKeyDTO& real_identity,
                                                                       DoctorTypeEnum role, const StaffBaseFields& base,
                                                                       const StringPool& pool);

private:
    const StringPool* pool_;
};

}  // namespace qelvora
