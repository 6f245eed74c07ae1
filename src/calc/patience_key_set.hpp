#pragma once
// A set of record ids held by an accumulator that counts patients only: kept sorted, so a pass (which
// visits records in id order) appends, and two sets unite in one merge pass.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace qelvora {

class PatienceKeySet {
public:
    void insert(std::int64_t id) {
        if (ids_.empty() || ids_.back() < id) {
            ids_.push_back(id);
            return;
        }
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (at == ids_.end() || *at != id) ids_.insert(at, id);
    }
    bool contains(std::int64_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    auto begin() const { return ids_.begin(); }
    auto end() const { return ids_.end(); }

    PatienceKeySet united(const PatienceKeySet& other) const {
        PatienceKeySet out;
        out.ids_.reserve(ids_.size() + other.ids_.size());
        std::set_union(ids_.begin(), ids_.end(), other.ids_.begin(), other.ids_.end(), std::back_inserter(out.ids_));
        return out;
    }

private:
    std::vector<std::int64_t> ids_;
};

}  // namespace qelvora
