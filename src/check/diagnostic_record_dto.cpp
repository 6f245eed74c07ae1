#include "check/diagnostic_record_dto.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "util/json_text.hpp"
#include "util/py_float.hpp"
#include "util/strict_datetime.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

using Specs = std::array<FieldSpec, diagnostic_record_field_count>;

// The conversion kinds have no "not a text"; the check only tells Missing from the rest.
constexpr auto kNotText = ConversionFailureKind::NotNumber;

const Specs& field_specs() {
    static const Specs specs = [] {
        Specs out;
        for (std::size_t i = 0; i < diagnostic_record_field_count; ++i) {
            const DiagnosticRecordField& f = diagnostic_record_fields[i];
            out[i] = FieldSpec{std::string(f.code), f.required,
                               f.dto_type == DtoType::Text ? f.max_length : 0, f.minimum, f.maximum};
        }
        return out;
    }();
    return specs;
}

void fail_json(const DiagnosticRecordField& field, std::optional<std::string> key, ConversionFailureKind kind,
               std::string message, ConversionFailures& failures) {
    failures.push_back(ConversionFailure{std::string(field.code), std::move(key), kind, std::move(message)});
}

// The first or last code point of non-empty UTF-8 text (U+FFFD for a broken sequence).
char32_t edge_code_point(std::string_view text, bool last) {
    std::size_t i = 0;
    if (last) {
        i = text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return 0xFFFD;
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return cp;
}

// Whether stripping would leave the text unchanged: no white space at either end.
bool has_plain_ends(std::string_view text) {
    return text.empty() || (!is_py_whitespace(edge_code_point(text, false)) &&
                            !is_py_whitespace(edge_code_point(text, true)));
}

// Texts are converted without a new allocation when they need no trimming and are short enough; the
// rest take the general conversion, which also words the failure.
std::optional<std::string> fast_text(const SqlValue& input, const FieldSpec& spec,
                                     ConversionFailures& failures) {
    if (const auto* s = std::get_if<std::string>(&input); s && has_plain_ends(*s)) {
        if (spec.max_length <= 0 || s->size() <= static_cast<std::size_t>(spec.max_length) ||
            utf8_length(*s) <= static_cast<std::size_t>(spec.max_length))
            return *s;
    }
    return convert_text(input, spec, failures);
}

// Reads an object in the exact form that to_json_text stores ({"k": "v", "k2": "v2"}, strings without
// escapes); false for anything else, which then takes the general parser.
bool scan_stored_object(std::string_view text,
                        std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    pairs.clear();
    std::size_t i = 0;
    auto string_at = [&](std::string_view& out) {
        if (i >= text.size() || text[i] != '"') return false;
        const std::size_t start = ++i;
        while (i < text.size() && text[i] != '"') {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '\\' || c < 0x20) return false;
            ++i;
        }
        if (i >= text.size()) return false;
        out = text.substr(start, i - start);
        ++i;
        return true;
    };
    auto literal = [&](std::string_view what) {
        if (text.substr(i, what.size()) != what) return false;
        i += what.size();
        return true;
    };
    if (!literal("{")) return false;
    if (literal("}")) return i == text.size();
    while (true) {
        std::string_view key, value;
        if (!string_at(key) || !literal(": ") || !string_at(value)) return false;
        pairs.emplace_back(key, value);
        if (literal("}")) return i == text.size() && is_valid_utf8(text);
        if (!literal(", ")) return false;
    }
}

// One value of a JSON object of texts: texts trimmed, numbers and booleans written as text.
std::optional<std::string> json_value_text(const nlohmann::ordered_json& value) {
    if (value.is_string()) return py_strip(value.get_ref<const std::string&>());
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) return py_float_repr(value.get<double>());
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return std::nullopt;
}

// Converts a stored JSON object; sets out to its stored text or records failures.
void convert_json(const DiagnosticRecordField& field, const SqlValue& input, SqlValue& out,
                  std::vector<std::pair<std::string, std::string>>* keep, ConversionFailures& failures) {
    if (is_null(input)) return;
    // Nearly every stored object is already in its checked form: trimmed texts, ISO date-times.
    if (const auto* text = std::get_if<std::string>(&input)) {
        thread_local std::vector<std::pair<std::string_view, std::string_view>> pairs;
        if (scan_stored_object(*text, pairs)) {
            bool unchanged = true;
            for (const auto& [key, v] : pairs) {
                if (field.dto_type == DtoType::JsonDateTimes) {
                    const auto t = parse_strict_datetime(v);
                    unchanged = t && t->iso() == v;
                } else {
                    unchanged = has_plain_ends(v);
                }
                if (!unchanged) break;
            }
            if (unchanged) {
                if (keep)
                    for (const auto& [key, v] : pairs) keep->emplace_back(key, v);
                out = *text;
                return;
            }
        }
    }
    const auto parsed = nlohmann::ordered_json::parse(display_text(input), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        fail_json(field, std::nullopt, kNotText, "不是有效的JSON对象", failures);
        return;
    }
    const bool datetimes = field.dto_type == DtoType::JsonDateTimes;
    JsonObject object;
    object.reserve(parsed.size());
    bool ok = true;
    for (const auto& [key, value] : parsed.items()) {
        if (datetimes) {
            std::optional<DateTime> t;
            if (value.is_string()) t = parse_strict_datetime(py_strip(value.get_ref<const std::string&>()));
            if (!t) {
                fail_json(field, key, ConversionFailureKind::NotDateTime,
                          "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式", failures);
                ok = false;
                continue;
            }
            object.emplace_back(key, *t);
        } else {
            auto text = json_value_text(value);
            if (!text) {
                fail_json(field, key, kNotText, "不是有效的文本", failures);
                ok = false;
                continue;
            }
            if (keep) keep->emplace_back(key, *text);
            object.emplace_back(key, std::move(*text));
        }
    }
    if (ok) out = to_json_text(object);
}

}  // namespace

bool DiagnosticRecordDTO::is_empty_text(std::size_t field_index) const {
    const SqlValue& v = values[field_index];
    if (is_null(v)) return true;
    const auto* s = std::get_if<std::string>(&v);
    return s && s->empty();
}

bool convert_diagnostic_record(const OdsDiagnosticRecordDO& row, DiagnosticRecordDTO& out,
                               ConversionFailures& failures) {
    static constexpr std::size_t kOtherSurgeryCodes = diag_field("C35x02C_40C");
    const Specs& specs = field_specs();
    const std::size_t failures_before = failures.size();
    out.other_surgery_codes.clear();
    for (std::size_t i = 0; i < diagnostic_record_field_count; ++i) {
        const DiagnosticRecordField& field = diagnostic_record_fields[i];
        const SqlValue& input = row.field(i);
        SqlValue& value = out.values[i];
        value = SqlValue{};
        switch (field.dto_type) {
            case DtoType::Text:
                if (auto v = fast_text(input, specs[i], failures)) value = std::move(*v);
                break;
            case DtoType::Integer:
                if (auto v = convert_integer(input, specs[i], failures)) value = *v;
                break;
            case DtoType::Decimal:
                if (auto v = convert_decimal(input, specs[i], failures)) value = *v;
                break;
            case DtoType::DateTime:
                if (auto v = convert_strict_datetime(input, specs[i], failures)) value = *v;
                break;
            case DtoType::JsonTexts:
            case DtoType::JsonDateTimes:
                convert_json(field, input, value,
                             i == kOtherSurgeryCodes ? &out.other_surgery_codes : nullptr, failures);
                break;
        }
    }
    return failures.size() == failures_before;
}

}  // namespace qelvora
