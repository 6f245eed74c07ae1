#pragma once
// The front-page record's fields: the one list from which the raw and checked table columns, the SQL
// column lists, the upload contract and the typed conversion are derived.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qelvora {

// Type of a column in ods_diagnostic_record.
enum class RawColumnType { Text255, Text50, LongText, Integer, Json };
// Type of a column in dw_diagnostic_record.
enum class CheckedColumnType { Text, LongText, Integer, DateTime, Real, Json };
// How a loaded checked row treats the column.
enum class Loading {
    Eager,             // read with the row
    DeferredRaise,     // not read; reading it through a loaded row is a programming error
    DeferredOnAccess,  // not read; fetched with an extra query when asked for
};
// Type of the field in the typed record of the check.
enum class DtoType { Text, Integer, Decimal, DateTime, JsonTexts, JsonDateTimes };

struct DiagnosticRecordField {
    std::string_view code;         // column and field name, e.g. A01
    std::string_view description;  // Chinese name; the workbook title of an own column
    RawColumnType raw_type;
    CheckedColumnType checked_type;
    int max_length;  // characters of a text field (checked width; 65535 for long text), else 0
    int precision;   // declared digits of a money column, else 0
    Loading loading;
    DtoType dto_type;
    bool required;                        // the typed conversion fails when absent
    std::optional<std::int64_t> minimum;  // inclusive range of integer and decimal fields
    std::optional<std::int64_t> maximum;
    bool not_none_flag;  // an empty value is a finding of the check
};

namespace detail {
using F = DiagnosticRecordField;
using R = RawColumnType;
using C = CheckedColumnType;
using L = Loading;
using D = DtoType;
constexpr std::int64_t k24 = 8388608;            // 2**23: a MEDIUMINT
constexpr std::int64_t k48 = 140737488355328;    // 2**47: a 6-byte integer
constexpr F text(std::string_view code, std::string_view desc, int width, L loading, bool required = false,
                 bool flag = false) {
    return F{code, desc, R::LongText, C::Text, width, 0, loading, D::Text, required, {}, {}, flag};
}
constexpr F long_text(std::string_view code, std::string_view desc, L loading) {
    return F{code, desc, R::LongText, C::LongText, 65535, 0, loading, D::Text, false, {}, {}, false};
}
constexpr F datetime(std::string_view code, std::string_view desc, L loading, bool required = false,
                     bool flag = false) {
    return F{code, desc, R::LongText, C::DateTime, 0, 0, loading, D::DateTime, required, {}, {}, flag};
}
constexpr F integer(std::string_view code, std::string_view desc, L loading, std::optional<std::int64_t> lo = {},
                    std::optional<std::int64_t> hi = {}) {
    return F{code, desc, R::LongText, C::Integer, 0, 0, loading, D::Integer, false, lo, hi, false};
}
constexpr F json(std::string_view code, std::string_view desc, L loading, D kind = D::JsonTexts) {
    return F{code, desc, R::Json, C::Json, 0, 0, loading, kind, false, {}, {}, false};
}
constexpr F money(std::string_view code, std::string_view desc, int precision, std::int64_t hi) {
    return F{code, desc, R::LongText, C::Real, 0, precision, L::Eager, D::Decimal, false, 0, hi, false};
}
constexpr F weight(std::string_view code, std::string_view desc) {
    return F{code, desc, R::Integer, C::Integer, 0, 0, L::Eager, D::Decimal, false, 100, 9999, false};
}
}  // namespace detail

// Every data column of both tables, in declaration order (after id, create_time, update_time and,
// in the raw table, index; the raw table ends with filename after these).
inline constexpr std::array diagnostic_record_fields = {
    detail::F{"A01", "组织机构代码", detail::R::Text255, detail::C::Text, 22, 0, detail::L::Eager, detail::D::Text, true,
              {}, {}, false},
    detail::text("A02", "医疗机构名称", 80, detail::L::Eager, true),
    detail::text("A48", "病案号", 50, detail::L::DeferredRaise, true),
    detail::integer("A49", "住院次数", detail::L::DeferredRaise, 0),
    detail::datetime("B12", "入院时间", detail::L::DeferredRaise, true),
    detail::datetime("B15", "出院时间", detail::L::Eager, false, true),
    detail::text("A11", "姓名", 40, detail::L::DeferredRaise),
    detail::integer("A12C", "性别", detail::L::DeferredRaise),
    detail::integer("A14", "年龄（岁）", detail::L::Eager, -detail::k24, detail::k24 - 1),
    detail::text("A20N", "证件类别", 1, detail::L::DeferredRaise),
    detail::text("A20", "证件号码", 18, detail::L::DeferredRaise),
    detail::integer("B20", "实际住院（天）", detail::L::Eager, -detail::k48, detail::k48 - 1),
    detail::text("C03C", "出院主要诊断编码", 20, detail::L::Eager, false, true),
    detail::text("C04N", "出院主要诊断名称", 100, detail::L::Eager),
    detail::text("C05C", "出院主要诊断入院病情", 1, detail::L::DeferredRaise),
    detail::text("C06x01C", "出院其他诊断编码1", 20, detail::L::Eager),
    detail::json("C06x02C_40C", "出院其他诊断编码2_40", detail::L::Eager),
    detail::long_text("C07x01N", "出院其他诊断名称1", detail::L::DeferredRaise),
    detail::json("C07x02N_40N", "出院其他诊断名称2_40", detail::L::DeferredRaise),
    detail::text("C08x01C", "出院其他诊断入院病情1", 1, detail::L::Eager),
    detail::json("C08x02C_40C", "出院其他诊断入院病情2_40", detail::L::Eager),
    detail::text("B22C", "科主任编码", 30, detail::L::DeferredRaise),
    detail::text("B22", "科主任", 40, detail::L::DeferredRaise),
    detail::text("B23C", "主（副主）任医师编码", 30, detail::L::DeferredOnAccess),
    detail::text("B23", "主（副主）任医师", 40, detail::L::Eager),
    detail::text("B24C", "主治医师编码", 30, detail::L::DeferredRaise),
    detail::text("B24", "主治医师", 40, detail::L::Eager),
    detail::text("B25C", "住院医师编码", 30, detail::L::DeferredRaise),
    detail::text("B25", "住院医师", 40, detail::L::Eager),
    detail::text("B26C", "责任护士编码", 30, detail::L::DeferredRaise),
    detail::text("B26", "责任护士", 40, detail::L::Eager),
    detail::text("B27", "进修医师", 40, detail::L::DeferredRaise),
    detail::text("B28", "实习医师", 40, detail::L::DeferredRaise),
    detail::text("B32", "质控护师", 40, detail::L::Eager),
    detail::datetime("B33", "质控日期", detail::L::DeferredRaise),
    detail::text("C14x01C", "主要手术操作编码", 20, detail::L::Eager),
    detail::text("C15x01N", "主要手术操作名称", 100, detail::L::Eager),
    detail::datetime("C16x01", "主要手术操作日期", detail::L::DeferredRaise),
    detail::text("C17x01", "主要手术操作级别", 1, detail::L::DeferredRaise),
    detail::text("C18x01", "主要手术操作术者", 40, detail::L::Eager),
    detail::text("C19x01", "主要手术操作Ⅰ助", 40, detail::L::Eager),
    detail::text("C20x01", "主要手术操作Ⅱ助", 40, detail::L::DeferredRaise),
    detail::text("C21x01C", "主要手术操作切口愈合等级", 2, detail::L::DeferredRaise),
    detail::text("C22x01C", "主要手术操作麻醉方式", 6, detail::L::DeferredRaise),
    detail::text("C23x01", "主要手术操作麻醉医师", 40, detail::L::DeferredRaise),
    detail::text("C35x01C", "其他手术操作编码1", 20, detail::L::Eager),
    detail::json("C35x02C_40C", "其他手术操作编码2_40", detail::L::Eager),
    detail::long_text("C36x01N", "其他手术操作名称1", detail::L::Eager),
    detail::json("C36x02N_40N", "其他手术操作名称2_40", detail::L::Eager),
    detail::datetime("C37x01", "其他手术操作日期1", detail::L::DeferredRaise),
    detail::json("C37x02_40", "其他手术操作日期2_40", detail::L::DeferredRaise, detail::D::JsonDateTimes),
    detail::text("C38x01", "其他手术操作级别1", 1, detail::L::DeferredRaise),
    detail::json("C38x02_40", "其他手术操作级别2_40", detail::L::DeferredRaise),
    detail::text("C39x01", "其他手术操作术者1", 40, detail::L::Eager),
    detail::json("C39x02_40", "其他手术操作术者2_40", detail::L::Eager),
    detail::text("C40x01", "其他手术操作Ⅰ助1", 40, detail::L::Eager),
    detail::json("C40x02_40", "其他手术操作Ⅰ助2_40", detail::L::Eager),
    detail::text("C41x01", "其他手术操作Ⅱ助1", 40, detail::L::DeferredRaise),
    detail::json("C41x02_40", "其他手术操作Ⅱ助2_40", detail::L::DeferredOnAccess),
    detail::text("C42x01C", "其他手术操作切口愈合等级1", 2, detail::L::DeferredRaise),
    detail::json("C42x02C_40C", "其他手术操作切口愈合等级2_40", detail::L::DeferredRaise),
    detail::text("C43x01C", "其他手术操作麻醉方式1", 6, detail::L::DeferredRaise),
    detail::json("C43x02C_40C", "其他手术操作麻醉方式2_40", detail::L::DeferredRaise),
    detail::text("C44x01", "其他手术操作麻醉医师1", 40, detail::L::DeferredRaise),
    detail::json("C44x02_40", "其他手术操作麻醉医师2_40", detail::L::DeferredRaise),
    detail::integer("A16", "年龄不足1周岁的年龄（天）", detail::L::DeferredRaise, -detail::k24, detail::k24 - 1),
    detail::weight("A17", "新生儿入院体重（克）"),
    detail::weight("A18x01", "新生儿出生体重（克）"),
    detail::json("A18x02_05", "新生儿出生体重（克）2_5", detail::L::DeferredRaise),
    detail::money("D01", "住院总费用", 11, 99999999999),
    detail::text("B38", "是否为日间手术", 1, detail::L::Eager),
    detail::text("B11C", "入院途径", 1, detail::L::Eager),
    detail::text("B16C", "出院科别", 6, detail::L::Eager),
    detail::text("C01C", "门（急）诊诊断编码", 20, detail::L::Eager),
    detail::text("C02N", "门（急）诊诊断名称", 100, detail::L::Eager),
    detail::text("C09C", "病理诊断编码", 20, detail::L::Eager),
    detail::text("C10N", "病理诊断名称", 100, detail::L::Eager),
    detail::text("C12C", "损伤、中毒外部原因编码", 20, detail::L::Eager),
    detail::text("C13N", "损伤、中毒外部原因名称", 100, detail::L::Eager),
    detail::text("B30C", "病案质量", 1, detail::L::Eager),
    detail::integer("C47", "有创呼吸机使用时间", detail::L::Eager, -detail::k48, detail::k48 - 1),
    detail::text("C48x01C", "重症监护室名称1", 2, detail::L::Eager),
    detail::json("C48x02C_05C", "重症监护室名称2_5", detail::L::Eager),
    detail::datetime("C49x01", "进入时间1", detail::L::Eager),
    detail::json("C49x02_05", "进入时间2_5", detail::L::Eager, detail::D::JsonDateTimes),
    detail::datetime("C50x01", "退出时间1", detail::L::Eager),
    detail::json("C50x02_05", "退出时间2_5", detail::L::Eager, detail::D::JsonDateTimes),
    detail::text("B34C", "离院方式", 1, detail::L::Eager),
    detail::money("D20", "手术治疗费", 10, 9999999999),
    detail::money("D20x01", "麻醉费", 10, 9999999999),
    detail::money("D20x02", "手术费", 10, 9999999999),
    detail::money("D26", "血费", 10, 9999999999),
    detail::money("D33", "手术用一次性医用材料费", 10, 9999999999),
    detail::F{"create_by", "创建人", detail::R::Text50, detail::C::Text, 50, 0, detail::L::DeferredRaise,
              detail::D::Text, false, {}, {}, false},
};

inline constexpr std::size_t diagnostic_record_field_count = diagnostic_record_fields.size();

// Position of a field in diagnostic_record_fields; in a constant expression an unknown code does
// not compile, at run time it throws std::out_of_range.
constexpr std::size_t diagnostic_field_index(std::string_view code) {
    for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
        if (diagnostic_record_fields[i].code == code) return i;
    }
    throw std::out_of_range("unknown front-page field");
}
constexpr std::optional<std::size_t> find_diagnostic_field(std::string_view code) {
    for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
        if (diagnostic_record_fields[i].code == code) return i;
    }
    return std::nullopt;
}
// The field's index, checked at compile time: row.text(diag_field("B23")).
consteval std::size_t diag_field(std::string_view code) { return diagnostic_field_index(code); }

// One repeated group: the first slot has its own column, slots 2..slot_count one JSON column.
struct RepeatedGroup {
    std::string_view keep_column_name;      // C06x01C
    std::string_view remove_regex_pattern;  // C06x: matched as a substring of a column name
    std::string_view combined_column_name;  // C06x02C_40C
    std::string_view stem;                  // C06x
    std::string_view suffix;                // C, N or empty
    int slot_count;                         // 40 or 5
    std::string_view base_title;            // workbook title without the slot number
    std::string_view first_slot_title;      // title of slot 1 (irregular for the newborn weight)
};

// The 17 groups, in the order in which the import merges them.
inline constexpr std::array<RepeatedGroup, 17> diagnostic_record_repeated_groups = {{
    {"A18x01", "A18x", "A18x02_05", "A18x", "", 5, "新生儿出生体重（克）", "新生儿出生体重（克）"},
    {"C06x01C", "C06x", "C06x02C_40C", "C06x", "C", 40, "出院其他诊断编码", "出院其他诊断编码1"},
    {"C07x01N", "C07x", "C07x02N_40N", "C07x", "N", 40, "出院其他诊断名称", "出院其他诊断名称1"},
    {"C08x01C", "C08x", "C08x02C_40C", "C08x", "C", 40, "出院其他诊断入院病情", "出院其他诊断入院病情1"},
    {"C35x01C", "C35x", "C35x02C_40C", "C35x", "C", 40, "其他手术操作编码", "其他手术操作编码1"},
    {"C36x01N", "C36x", "C36x02N_40N", "C36x", "N", 40, "其他手术操作名称", "其他手术操作名称1"},
    {"C37x01", "C37x", "C37x02_40", "C37x", "", 40, "其他手术操作日期", "其他手术操作日期1"},
    {"C38x01", "C38x", "C38x02_40", "C38x", "", 40, "其他手术操作级别", "其他手术操作级别1"},
    {"C39x01", "C39x", "C39x02_40", "C39x", "", 40, "其他手术操作术者", "其他手术操作术者1"},
    {"C40x01", "C40x", "C40x02_40", "C40x", "", 40, "其他手术操作Ⅰ助", "其他手术操作Ⅰ助1"},
    {"C41x01", "C41x", "C41x02_40", "C41x", "", 40, "其他手术操作Ⅱ助", "其他手术操作Ⅱ助1"},
    {"C42x01C", "C42x", "C42x02C_40C", "C42x", "C", 40, "其他手术操作切口愈合等级", "其他手术操作切口愈合等级1"},
    {"C43x01C", "C43x", "C43x02C_40C", "C43x", "C", 40, "其他手术操作麻醉方式", "其他手术操作麻醉方式1"},
    {"C44x01", "C44x", "C44x02_40", "C44x", "", 40, "其他手术操作麻醉医师", "其他手术操作麻醉医师1"},
    {"C48x01C", "C48x", "C48x02C_05C", "C48x", "C", 5, "重症监护室名称", "重症监护室名称1"},
    {"C49x01", "C49x", "C49x02_05", "C49x", "", 5, "进入时间", "进入时间1"},
    {"C50x01", "C50x", "C50x02_05", "C50x", "", 5, "退出时间", "退出时间1"},
}};

// Code of slot n (1-based) of the group: stem, two digits, suffix (C06x + 07 + C = C06x07C).
std::string slot_key(const RepeatedGroup& group, int slot);
// Workbook title of slot n: the first-slot title for 1, else base title and n without leading zero.
std::string slot_title(const RepeatedGroup& group, int slot);
// The group whose combined or first-slot column this is, if any.
const RepeatedGroup* find_repeated_group(std::string_view column);

// Columns of the two tables in declaration order, id first.
const std::vector<std::string>& ods_diagnostic_record_columns();
const std::vector<std::string>& dw_diagnostic_record_columns();

}  // namespace qelvora
