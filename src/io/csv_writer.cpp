#include "io/csv_writer.hpp"

#include <fmt/format.h>

#include "util/py_float.hpp"

namespace qelvora {

namespace {

void append_field(std::string& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

template <class Fields, class ToText>
void append_line(std::string& out, const Fields& fields, ToText to_text) {
    bool first = true;
    for (const auto& field : fields) {
        if (!first) out += ',';
        first = false;
        append_field(out, to_text(field));
    }
    out += "\r\n";
}

}  // namespace

std::string csv_field_text(const CellValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(std::int64_t v) const { return fmt::format("{}", v); }
        std::string operator()(double v) const { return py_float_repr(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const Date& v) const { return v.iso(); }
        std::string operator()(const DateTime& v) const {
            return v.microsecond() == 0 ? v.display() : fmt::format("{}.{:06}", v.display(), v.microsecond());
        }
    };
    return std::visit(Visitor{}, value);
}

std::string write_list_to_csv(const std::vector<CsvRow>& rows, const std::vector<std::string>& titles) {
    std::string out;
    append_line(out, titles, [](const std::string& title) -> const std::string& { return title; });
    for (const auto& row : rows)
        append_line(out, row, [](const CellValue& value) { return csv_field_text(value); });
    return out;
}

}  // namespace qelvora
