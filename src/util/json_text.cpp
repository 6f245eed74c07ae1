#include "util/json_text.hpp"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "util/py_float.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

void append_escaped(std::string& out, char32_t cp, JsonEscape escape) {
    switch (cp) {
        case U'"': out += "\\\""; return;
        case U'\\': out += "\\\\"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        case U'\b': out += "\\b"; return;
        case U'\f': out += "\\f"; return;
        default: break;
    }
    if (cp < 0x20) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    } else if (escape == JsonEscape::AsciiOnly && cp >= 0x7F) {
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += fmt::format("\\u{:04x}\\u{:04x}", static_cast<unsigned>(0xD800 + (v >> 10)),
                               static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        } else {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        }
    } else {
        utf8_append(out, cp);
    }
}

void write(std::string& out, const JsonValue& value, JsonEscape escape);

struct Writer {
    std::string& out;
    JsonEscape escape;

    void operator()(std::nullptr_t) const { out += "null"; }
    void operator()(bool v) const { out += v ? "true" : "false"; }
    void operator()(std::int64_t v) const { out += std::to_string(v); }
    void operator()(double v) const {
        if (std::isnan(v)) out += "NaN";
        else if (std::isinf(v)) out += v > 0 ? "Infinity" : "-Infinity";
        else out += py_float_repr(v);
    }
    void operator()(const std::string& v) const { out += json_quote(v, escape); }
    void operator()(const Date& v) const { out += json_quote(v.iso(), escape); }
    void operator()(const DateTime& v) const { out += json_quote(v.iso(), escape); }
    void operator()(const JsonArray& v) const {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            write(out, v[i], escape);
        }
        out += ']';
    }
    void operator()(const JsonObject& v) const {
        out += '{';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            out += json_quote(v[i].first, escape);
            out += ": ";
            write(out, v[i].second, escape);
        }
        out += '}';
    }
    void operator()(const JsonBytes&) const { throw std::invalid_argument("Type bytes not serializable"); }
};

void write(std::string& out, const JsonValue& value, JsonEscape escape) { std::visit(Writer{out, escape}, value.value); }

}  // namespace

std::string json_quote(std::string_view text, JsonEscape escape) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    if (escape == JsonEscape::NonAsciiAsIs) {
        // Bytes of multi-byte characters are copied as they are; only ASCII needs a look.
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && c != '"' && c != '\\') out += c;
            else append_escaped(out, byte, escape);
        }
    } else {
        for (const char32_t cp : utf8_decode(text)) append_escaped(out, cp, escape);
    }
    out += '"';
    return out;
}

std::string to_json_text(const JsonValue& value, JsonEscape escape) {
    std::string out;
    write(out, value, escape);
    return out;
}

}  // namespace qelvora
