#pragma once
// What every sheet class shares: the accumulator base (person columns and period), the calculator
// contract, result maps that keep insertion order, get-or-create of a leaf and progress reporting.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "calc/calculation_record_source.hpp"
#include "calc/calculation_staff.hpp"
#include "calc/calculation_types.hpp"
#include "core/progress_chain.hpp"
#include "core/timing.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

// Codes covered, sorted by code point.
using SortedCodeSet = std::set<std::string, std::less<>>;


// The accumulator base: the person's fields, shared by all accumulators of the person and set only at
// creation, and the period this accumulator covers.
class CalculationCoreSheetInterfaceService {
public:
    CalculationCoreSheetInterfaceService() = default;
    explicit CalculationCoreSheetInterfaceService(const StaffBaseFields& base)
        : base_(&base), period_start_time(base.period_start_time), period_end_time(base.period_end_time) {}

    const std::string& org_name() const { return base_->org_name; }
    const std::string& uuid() const { return base_->uuid; }
    const std::string& name() const { return base_->name; }
    const std::string& declare_major() const { return base_->declare_major; }
    const std::string& declare_level() const { return base_->declare_level; }
    const std::string& license() const { return base_->license; }

    // org_name, uuid (the name when is_show_name_instead_of_uuid), declare_major, declare_level.
    OrderedMap<std::string, std::string> export_basic_property_as_dict() const;

    // Narrows the period to the calendar year of the discharge time t (at t's time of day).
    void revise_period_range(const DateTime& t);

private:
    const StaffBaseFields* base_ = nullptr;

public:
    std::optional<DateTime> period_start_time;
    std::optional<DateTime> period_end_time;
};

// Notified once per record at index i: every update_progress_batch records the chain's tail moves to i
// with "计算{sheet}至第{i}条".
void notify_calculation_progress_to_external(ChainProgressDTO& progress, std::size_t index,
                                             std::string_view sheet_name);

// A calculator's result map whatever its sheet: the real identities it holds.
class SheetCalculationResult {
public:
    virtual ~SheetCalculationResult() = default;
    // The union, over all title levels, of the identities the map holds.
    virtual FuzzyIdentitySet calculated_identities() const = 0;
};

template <class ResultMap>
class TypedSheetCalculationResult final : public SheetCalculationResult {
public:
    explicit TypedSheetCalculationResult(ResultMap map) : map(std::move(map)) {}
    FuzzyIdentitySet calculated_identities() const override {
        FuzzyIdentitySet out;
        for (const auto& [level, persons] : map) {
            for (const auto& entry : persons) out.insert(entry.first);
        }
        return out;
    }
    ResultMap map;
};

// The calculator side of a sheet class, as the pair list holds it: a stateless object.
class CalculationCoreSheetCalculator {
public:
    virtual ~CalculationCoreSheetCalculator() = default;
    virtual std::string get_sheet_name() const = 0;
    // Runs the sheet's get_calculation_result (timed) and returns its map.
    virtual std::unique_ptr<SheetCalculationResult> calculate(CalculationRecordSource& records,
                                                              const CalculationStaff& staff,
                                                              ChainProgressDTO& progress) const = 0;
};

// The calculator of a sheet class Sheet with static get_sheet_name() and
// get_calculation_result(records, staff, progress) → its result map.
template <class Sheet>
class SheetCalculator final : public CalculationCoreSheetCalculator {
public:
    std::string get_sheet_name() const override { return std::string(Sheet::get_sheet_name()); }
    std::unique_ptr<SheetCalculationResult> calculate(CalculationRecordSource& records,
                                                      const CalculationStaff& staff,
                                                      ChainProgressDTO& progress) const override {
        using Map = decltype(Sheet::get_calculation_result(records, staff, progress));
        return timer("get_calculation_result - " + get_sheet_name(), [&] {
            return std::make_unique<TypedSheetCalculationResult<Map>>(
                Sheet::get_calculation_result(records, staff, progress));
        });
    }
    static const SheetCalculator& instance() {
        static const SheetCalculator calculator;
        return calculator;
    }
};

// The leaf at the keys, created by make() when absent. Intermediate levels are created on the way;
// ordered maps keep the order in which keys first appear.
template <class Map, class Key, class Make>
auto& get_or_create_leaf(Map& map, const Key& key, Make&& make) {
    auto it = map.find(key);
    if (it == map.end()) it = map.try_emplace(key, make()).first;
    return it.value();
}
template <class Map, class Key, class... Rest>
auto& get_or_create_leaf(Map& map, const Key& key, const Rest&... rest)
    requires(sizeof...(Rest) >= 2)
{
    return get_or_create_leaf(map[key], rest...);
}

}  // namespace qelvora

namespace qelvora {

// a | b: a copy of a whose collections also hold b's (b absent: a plain copy); the other fields are
// a's. A sheet class provides unite_collections(other). Operands are never changed; merging two
// different sheet classes does not compile.
template <class T>
    requires std::is_base_of_v<CalculationCoreSheetInterfaceService, T> &&
             requires(T& t, const T& o) { t.unite_collections(o); }
T operator|(const T& a, const T* b) {
    T out = a;
    if (b) out.unite_collections(*b);
    return out;
}

}  // namespace qelvora
