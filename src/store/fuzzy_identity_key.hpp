#pragma once
// The identity of a declared staff member in the calculation: hospital, name, department.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace qelvora {

struct FuzzyIdentityKeyDTO {
    std::optional<std::string> org_id;  // 组织机构代码
    std::optional<std::string> name;    // 医师姓名
    std::optional<std::string> dep;     // 所管病人出院科别

    // Equal when all three are equal.
    bool operator==(const FuzzyIdentityKeyDTO& other) const = default;

    // Orders by (org_id, name) only: keys that differ only in dep are unordered with respect to each
    // other, so a stable sort keeps their order. An absent value sorts before any text.
    bool operator<(const FuzzyIdentityKeyDTO& other) const;

    // The real identity: the map's value for this key, else this key.
    const FuzzyIdentityKeyDTO& get_real_id(
        const std::unordered_map<FuzzyIdentityKeyDTO, FuzzyIdentityKeyDTO>& staff_identity_dict) const;

    // {"org_id": ..., "name": ..., "dep": ...} with ", " and ": ", non-ASCII as \u escapes, null for absent.
    std::string json_text() const;
};

}  // namespace qelvora

template <>
struct std::hash<qelvora::FuzzyIdentityKeyDTO> {
    std::size_t operator()(const qelvora::FuzzyIdentityKeyDTO& key) const noexcept;
};

namespace qelvora {
// Identity key of every checked staff row → identity key of its licence's representative row.
using StaffIdentityDict = std::unordered_map<FuzzyIdentityKeyDTO, FuzzyIdentityKeyDTO>;
}  // namespace qelvora
