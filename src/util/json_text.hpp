#pragma once
// The JSON text that the program stores and digests: separators ", " and ": ", ISO dates and
// date-times, and either characters as they are or \u escapes for everything outside ASCII.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/datetime.hpp"

namespace qelvora {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
// Members in insertion order.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;
// Raw bytes have no JSON form; writing them fails as an unsupported type does.
struct JsonBytes {
    std::string data;
};

struct JsonValue {
    using Variant = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Date, DateTime, JsonArray,
                                 JsonObject, JsonBytes>;
    Variant value;

    JsonValue() : value(nullptr) {}
    JsonValue(std::nullptr_t) : value(nullptr) {}
    JsonValue(bool v) : value(v) {}
    JsonValue(int v) : value(static_cast<std::int64_t>(v)) {}
    JsonValue(std::int64_t v) : value(v) {}
    JsonValue(double v) : value(v) {}
    JsonValue(const char* v) : value(std::string(v)) {}
    JsonValue(std::string v) : value(std::move(v)) {}
    JsonValue(Date v) : value(v) {}
    JsonValue(DateTime v) : value(v) {}
    JsonValue(JsonArray v) : value(std::move(v)) {}
    JsonValue(JsonObject v) : value(std::move(v)) {}
    JsonValue(JsonBytes v) : value(std::move(v)) {}
};

enum class JsonEscape {
    NonAsciiAsIs,   // stored JSON columns
    AsciiOnly,      // identity-key texts: \uXXXX (lower-case hex, surrogate pairs) outside ASCII
};

// Throws std::invalid_argument("Type bytes not serializable") for a value JSON cannot hold.
std::string to_json_text(const JsonValue& value, JsonEscape escape = JsonEscape::NonAsciiAsIs);

// A JSON string literal of the text, quotes included.
std::string json_quote(std::string_view text, JsonEscape escape = JsonEscape::NonAsciiAsIs);

}  // namespace qelvora
