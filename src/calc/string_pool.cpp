#include "calc/string_pool.hpp"

#include <limits>
#include <stdexcept>

namespace qelvora {

StringPool::StringPool() {
    texts_.emplace_back();  // id 0: the absent value
    empty_ = intern(std::string_view{});
}

TextId StringPool::intern(std::string_view text) {
    if (auto it = ids_.find(text); it != ids_.end()) return it->second;
    if (texts_.size() >= std::numeric_limits<TextId>::max()) throw std::length_error("string pool is full");
    const auto id = static_cast<TextId>(texts_.size());
    const std::string& stored = texts_.emplace_back(text);
    ids_.emplace(std::string_view(stored), id);
    return id;
}

std::optional<TextId> StringPool::find(std::string_view text) const {
    if (auto it = ids_.find(text); it != ids_.end()) return it->second;
    return std::nullopt;
}

}  // namespace qelvora
