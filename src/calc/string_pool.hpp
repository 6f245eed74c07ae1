#pragma once
// Texts stored once: a hospital group's records repeat a few thousand names, departments and codes
// hundreds of thousands of times, so records hold 4-byte ids and equal texts compare as equal ids.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qelvora {

using TextId = std::uint32_t;
inline constexpr TextId kNullText = 0;  // the absent value; every other id is a text (the empty one included)

class StringPool {
public:
    StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    TextId intern(std::string_view text);
    TextId intern_optional(const std::optional<std::string>& text) { return text ? intern(*text) : kNullText; }
    // The id of a text already held, without adding it.
    std::optional<TextId> find(std::string_view text) const;

    // The text of an id; the view lives as long as the pool. kNullText gives the empty view.
    std::string_view view(TextId id) const { return texts_[id]; }
    std::optional<std::string> optional_text(TextId id) const {
        return id == kNullText ? std::nullopt : std::optional<std::string>(texts_[id]);
    }
    // True for the absent value and the empty text.
    bool is_empty(TextId id) const { return id == kNullText || id == empty_; }
    std::size_t size() const { return texts_.size(); }

private:
    std::deque<std::string> texts_;  // a deque keeps the views valid while the pool grows
    std::unordered_map<std::string_view, TextId> ids_;
    TextId empty_ = kNullText;
};

}  // namespace qelvora
