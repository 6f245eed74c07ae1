#include "store/fuzzy_identity_key.hpp"

#include <tuple>

#include "util/json_text.hpp"

namespace qelvora {

bool FuzzyIdentityKeyDTO::operator<(const FuzzyIdentityKeyDTO& other) const {
    return std::tie(org_id, name) < std::tie(other.org_id, other.name);
}

const FuzzyIdentityKeyDTO& FuzzyIdentityKeyDTO::get_real_id(
    const std::unordered_map<FuzzyIdentityKeyDTO, FuzzyIdentityKeyDTO>& staff_identity_dict) const {
    const auto it = staff_identity_dict.find(*this);
    return it == staff_identity_dict.end() ? *this : it->second;
}

std::string FuzzyIdentityKeyDTO::json_text() const {
    auto member = [](const std::optional<std::string>& v) { return v ? JsonValue(*v) : JsonValue(nullptr); };
    return to_json_text(JsonValue(JsonObject{{"org_id", member(org_id)}, {"name", member(name)}, {"dep", member(dep)}}),
                        JsonEscape::AsciiOnly);
}

}  // namespace qelvora

std::size_t std::hash<qelvora::FuzzyIdentityKeyDTO>::operator()(const qelvora::FuzzyIdentityKeyDTO& key) const noexcept {
    const std::hash<std::optional<std::string>> h;
    std::size_t seed = h(key.org_id);
    seed ^= h(key.name) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= h(key.dep) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
