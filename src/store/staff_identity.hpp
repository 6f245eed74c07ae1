#pragma once
// Staff identities across hospitals and departments, and the staff of one calculation.
#include <string>
#include <vector>

#include "store/criterion.hpp"
#include "store/enums.hpp"
#include "store/fuzzy_identity_key.hpp"
#include "store/medical_staff_dto.hpp"
#include "store/session.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

using FuzzyIdentityStaff = OrderedMap<FuzzyIdentityKeyDTO, MedicalStaffDTO>;
// Levels in the order in which their first row was read.
using TitleLevelFuzzyIdentityStaffDict = OrderedMap<TitleLevelEnum, FuzzyIdentityStaff>;

// Every dw_medical_staff row's identity → the identity of its licence's representative row (latest
// deadline, then highest id), read with a window function. Where two rows share an identity, the
// row with the higher id decides its entry.
StaffIdentityDict get_staff_identity_dict(Session& session);

// The qualifying dw_medical_staff rows of title level 1 or 2, filed by level and identity; a row
// whose identity maps to another one carries multi_org_dep_flag.
TitleLevelFuzzyIdentityStaffDict get_calculation_staff_list(Session& session, const Criterion& criterion,
                                                            const StaffIdentityDict& staff_identity_dict);

// The distinct org_ids (by first appearance) of all rows whose licence occurs among the rows of
// org_id; empty for a hospital without staff rows.
std::vector<std::string> get_org_id_list_by_all_staff(Session& session, const std::string& org_id);

}  // namespace qelvora
