#include "store/field_conversion.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "util/py_float.hpp"
#include "util/strict_datetime.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

void fail(const FieldSpec& spec, ConversionFailureKind kind, std::string message, ConversionFailures& failures) {
    failures.push_back(ConversionFailure{spec.field, std::nullopt, kind, std::move(message)});
}

bool absent(const SqlValue& input, const FieldSpec& spec, ConversionFailures& failures) {
    if (!is_null(input)) return false;
    if (spec.required) fail(spec, ConversionFailureKind::Missing, "字段为必填项，不能为空", failures);
    return true;
}

template <class T>
bool in_range(T value, const FieldSpec& spec, ConversionFailures& failures) {
    const bool low = spec.minimum && value < static_cast<T>(*spec.minimum);
    const bool high = spec.maximum && value > static_cast<T>(*spec.maximum);
    if (!low && !high) return true;
    std::string message;
    if (spec.minimum && spec.maximum) {
        message = fmt::format("数值应在{}到{}之间（含）", *spec.minimum, *spec.maximum);
    } else if (spec.minimum) {
        message = fmt::format("数值应大于或等于{}", *spec.minimum);
    } else {
        message = fmt::format("数值应小于或等于{}", *spec.maximum);
    }
    fail(spec, ConversionFailureKind::OutOfRange, message, failures);
    return false;
}

std::optional<std::int64_t> parse_integer_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parse_decimal_text(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> convert_text(const SqlValue& input, const FieldSpec& spec, ConversionFailures& failures) {
    if (absent(input, spec, failures)) return std::nullopt;
    std::string text = py_strip(display_text(input));
    if (spec.max_length > 0 && utf8_length(text) > static_cast<std::size_t>(spec.max_length)) {
        fail(spec, ConversionFailureKind::TooLong, fmt::format("文本长度不能超过{}个字符", spec.max_length), failures);
        return std::nullopt;
    }
    return text;
}

std::optional<std::int64_t> convert_integer(const SqlValue& input, const FieldSpec& spec,
                                            ConversionFailures& failures) {
    if (absent(input, spec, failures)) return std::nullopt;
    std::optional<std::int64_t> value;
    if (const auto* i = std::get_if<std::int64_t>(&input)) {
        value = *i;
    } else if (const auto* d = std::get_if<double>(&input)) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) value = static_cast<std::int64_t>(*d);
    } else if (const auto* s = std::get_if<std::string>(&input)) {
        value = parse_integer_text(py_strip(*s));
    }
    if (!value) {
        fail(spec, ConversionFailureKind::NotInteger, "不是有效的整数", failures);
        return std::nullopt;
    }
    if (!in_range(*value, spec, failures)) return std::nullopt;
    return value;
}

std::optional<double> convert_decimal(const SqlValue& input, const FieldSpec& spec, ConversionFailures& failures) {
    if (absent(input, spec, failures)) return std::nullopt;
    std::optional<double> value;
    if (const auto* i = std::get_if<std::int64_t>(&input)) {
        value = static_cast<double>(*i);
    } else if (const auto* d = std::get_if<double>(&input)) {
        if (std::isfinite(*d)) value = *d;
    } else if (const auto* s = std::get_if<std::string>(&input)) {
        value = parse_decimal_text(py_strip(*s));
    }
    if (!value) {
        fail(spec, ConversionFailureKind::NotNumber, "不是有效的数字", failures);
        return std::nullopt;
    }
    if (!in_range(*value, spec, failures)) return std::nullopt;
    return value;
}

std::optional<DateTime> convert_strict_datetime(const SqlValue& input, const FieldSpec& spec,
                                                ConversionFailures& failures) {
    if (absent(input, spec, failures)) return std::nullopt;
    if (const auto* t = std::get_if<DateTime>(&input)) return *t;
    if (const auto* s = std::get_if<std::string>(&input)) {
        if (auto parsed = parse_strict_datetime(py_strip(*s))) return parsed;
    }
    fail(spec, ConversionFailureKind::NotDateTime, "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式", failures);
    return std::nullopt;
}

}  // namespace qelvora
