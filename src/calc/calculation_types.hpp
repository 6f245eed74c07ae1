#pragma once
// Types that the calculation hands to the steps after it (exporters, post-calculation, packaging).
#include <string>
#include <unordered_set>

#include "store/fuzzy_identity_key.hpp"
#include "store/staff_identity.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

using FuzzyIdentitySet = std::unordered_set<FuzzyIdentityKeyDTO>;
// Sheet name ("表1") → the real identities that received at least one accumulator on that sheet, under
// either title level; a sheet without result maps to an empty set. In pair-list order.
using CalculatedIdentitySetDict = OrderedMap<std::string, FuzzyIdentitySet>;
// The hospital staff map: every declared staff member of the hospital being calculated, in the
// driver's order (FuzzyIdentityStaff, identity → MedicalStaffDTO).
using HospitalStaffDict = FuzzyIdentityStaff;

}  // namespace qelvora
