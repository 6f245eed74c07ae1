#include "util/render.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace qelvora {
namespace {

std::string quoted_sequence(const std::vector<std::string>& values, char open, char close) {
    std::string out(1, open);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += py_repr(values[i]);
    }
    out += close;
    return out;
}

}  // namespace

std::string render_list(const std::vector<std::string>& values) { return quoted_sequence(values, '[', ']'); }
std::string render_value_group(const std::vector<std::string>& values) { return quoted_sequence(values, '(', ')'); }
std::string render_set(const std::vector<std::string>& values) { return quoted_sequence(values, '{', '}'); }

std::string print_fraction_in_str_percentage(double numerator, double denominator) {
    if (denominator == 0) return "-";
    return print_num_in_str_percentage(numerator / denominator);
}

std::string print_num_in_str_percentage(double fraction) { return fmt::format("{:.2f}%", fraction * 100.0); }

std::string string_format_add_placeholder_one(std::string_view message) { return string_format_count(message, 1); }

std::string string_format_count(std::string_view message, long long count) {
    return replace_all(message, "{count}", std::to_string(count));
}

}  // namespace qelvora
