#pragma once
// A set of records held by an accumulator: handles from the record source, kept sorted by id, so a
// record is held once and two sets unite in one merge pass.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "calc/calculation_record.hpp"

namespace qelvora {

class RecordSet {
public:
    // Adds the record unless held. A pass visits records in id order, so this is an append.
    void insert(const CalcRecord* record) {
        if (records_.empty() || records_.back()->id < record->id) {
            records_.push_back(record);
            return;
        }
        const auto at = std::lower_bound(records_.begin(), records_.end(), record->id,
                                         [](const CalcRecord* r, std::int64_t id) { return r->id < id; });
        if (at == records_.end() || (*at)->id != record->id) records_.insert(at, record);
    }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

    // The union of both sets.
    RecordSet united(const RecordSet& other) const {
        RecordSet out;
        out.records_.reserve(records_.size() + other.records_.size());
        std::set_union(records_.begin(), records_.end(), other.records_.begin(), other.records_.end(),
                       std::back_inserter(out.records_),
                       [](const CalcRecord* a, const CalcRecord* b) { return a->id < b->id; });
        return out;
    }

private:
    std::vector<const CalcRecord*> records_;
};

}  // namespace qelvora
