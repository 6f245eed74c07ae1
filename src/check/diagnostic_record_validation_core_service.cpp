#include "check/diagnostic_record_validation_core_service.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "core/log.hpp"
#include "importer/upload_contract.hpp"
#include "util/py_float.hpp"
#include "util/render.hpp"
#include "util/text.hpp"

namespace qelvora {

using Counter = DiagnosticRecordsErrorCounterDTO;

struct DiagnosticRecordValidationCoreService::PassState {
    const PreloadService& dictionaries;
    Counter counter;
    std::vector<SingleValidationDTO> findings;
    std::unordered_set<std::string> seen;
};

namespace {

constexpr std::size_t kA01 = diag_field("A01");
constexpr std::size_t kA48 = diag_field("A48");
constexpr std::size_t kB12 = diag_field("B12");
constexpr std::size_t kA14 = diag_field("A14");
constexpr std::size_t kA16 = diag_field("A16");
constexpr std::size_t kB16C = diag_field("B16C");
constexpr std::size_t kB23 = diag_field("B23");
constexpr std::size_t kB24 = diag_field("B24");
constexpr std::size_t kB25 = diag_field("B25");
constexpr std::size_t kB26 = diag_field("B26");
constexpr std::size_t kB32 = diag_field("B32");
constexpr std::size_t kC03C = diag_field("C03C");
constexpr std::size_t kC14x01C = diag_field("C14x01C");
constexpr std::size_t kC18x01 = diag_field("C18x01");
constexpr std::size_t kC35x01C = diag_field("C35x01C");
constexpr std::size_t kD01 = diag_field("D01");

bool is_key(const CodeNameDict& dict, const std::optional<std::string>& code) {
    return code && dict.find(*code) != dict.end();
}

bool equal_ignoring_case(char a, char b) { return (a | 0x20) == (b | 0x20); }

// The slot number of an other-operation code key: C35x, digits, C (letters in any case).
std::optional<int> other_surgery_position(const std::string& key) {
    if (key.size() < 6 || !equal_ignoring_case(key[0], 'C') || key[1] != '3' || key[2] != '5' ||
        !equal_ignoring_case(key[3], 'x') || !equal_ignoring_case(key.back(), 'C'))
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 4; i + 1 < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9' || number > 1000000) return std::nullopt;
        number = number * 10 + (key[i] - '0');
    }
    return number;
}

// The value of an empty-check: absent, empty text or zero.
bool is_empty_value(const SqlValue& value) {
    if (is_null(value)) return true;
    if (const auto* s = std::get_if<std::string>(&value)) return s->empty();
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i == 0;
    if (const auto* d = std::get_if<double>(&value)) return *d == 0.0;
    return false;
}

std::optional<std::string> value_text(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    if (const auto* t = std::get_if<DateTime>(&value)) return t->display();
    if (const auto* d = std::get_if<double>(&value)) return py_float_repr(*d);
    return display_text(value);
}

// The group whose JSON column holds the slot code (C37x05 → C37x02_40), if any.
const RepeatedGroup* group_of_slot(const std::string& code) {
    for (const RepeatedGroup& group : diagnostic_record_repeated_groups) {
        if (!starts_with(code, group.stem)) continue;
        for (int slot = 2; slot <= group.slot_count; ++slot) {
            if (slot_key(group, slot) == code) return &group;
        }
    }
    return nullptr;
}

}  // namespace

const DiagnosticRecordValidationCoreService& DiagnosticRecordValidationCoreService::instance() {
    static const DiagnosticRecordValidationCoreService service;
    return service;
}

const TableInfo& DiagnosticRecordValidationCoreService::_raw_table_info() const {
    return OdsDiagnosticRecordDO::table_info();
}

ValidationCoreInterfaceService::PassResult DiagnosticRecordValidationCoreService::_validate_from_ods_to_dw(
    Session& db_session, const ChainProgressDTO& chain_progress, const std::string& org_id) const {
    PassState state{get_preload_service_instance(), {}, {}, {}};
    Criterion criterion;
    if (!org_id.empty()) criterion.push_back(column_eq("A01", org_id));

    db_session.atomic([&] { delete_all_dw_diagnostic_records(db_session, criterion, FreedPages::Reused); });
    const std::int64_t raw_count = get_db_ods_diagnostic_records_count(db_session, criterion);

    DiagnosticRecordDTO record;
    ConversionFailures failures;
    auto insert = [](Session& session, std::vector<DiagnosticRecordValues>& kept) {
        session.atomic([&] { insert_diagnostic_records_dto_list(session, kept); });
    };
    auto per_row = [&](const OdsDiagnosticRecordDO& row, std::vector<DiagnosticRecordValues>& kept) {
        state.counter.increment_property(Counter::total_diagnostic_record_count);
        const std::string excel_filename = row.filename().value_or("");
        const std::int64_t excel_row = row.index().value_or(0);
        failures.clear();
        if (!convert_diagnostic_record(row, record, failures)) {
            _raw_validation_post_process(row, excel_row, excel_filename, state.findings, state.counter,
                                         failures);
            return false;
        }
        if (apply_rules(record, excel_filename, excel_row, state)) kept.push_back(std::move(record.values));
        return true;
    };
    run_pass_loop<OdsDiagnosticRecordDO, DiagnosticRecordValues>(
        db_session, chain_progress, raw_count, criterion, per_row, insert,
        [&](std::int64_t i) { return fmt::format("机构{}检测病案首页至第{}条", org_id, i); },
        fmt::format("机构{}检测病案首页完成", org_id));

    PassResult result;
    result.findings = std::move(state.findings);
    result.counter = std::make_unique<Counter>(std::move(state.counter));
    return result;
}

bool DiagnosticRecordValidationCoreService::apply_rules(const DiagnosticRecordDTO& r, const std::string& file,
                                                        std::int64_t row, PassState& state) const {
    const PreloadService& dict = state.dictionaries;
    Counter& counter = state.counter;
    auto& out = state.findings;
    auto add = [&](std::string label, std::optional<std::string> value, std::size_t field,
                   std::optional<std::string> description = std::nullopt) {
        _add_single_validation(file, row, std::move(label), std::move(value), field, out, counter,
                               std::move(description));
    };

    // 1–4: names, cost, age
    if (r.is_empty_text(kB23) || r.is_empty_text(kB24) || r.is_empty_text(kB25))
        add("主（副主）医师、主治医师、住院医师", std::nullopt, Counter::name_lost_warning_count);
    const auto cost = r.decimal(kD01);
    if (!cost || *cost == 0.0)
        add("住院总费用", cost ? std::optional(py_float_repr(*cost)) : std::nullopt,
            Counter::cost_lost_warning_count);
    if (is_null(r.get(kA14)) && is_null(r.get(kA16)))
        add("年龄、年龄不足1周岁的年龄（天），至少填一个", std::nullopt, Counter::not_none_error_count);
    if (r.is_empty_text(kB26) || r.is_empty_text(kB32))
        add("责任护士、质控护师", std::nullopt, Counter::nurse_name_lost_warning_count);

    // 5–6: main diagnosis and main operation codes
    if (!r.is_empty_text(kC03C)) {
        counter.increment_property(Counter::disease_code_total_count);
        const auto code = r.text(kC03C);
        if (!is_key(dict.global_2_0_disease_code_name_dict, code))
            add("出院主要诊断编码 (C03C)", code, Counter::disease_code_warning_count);
    }
    const bool has_main_surgery = !r.is_empty_text(kC14x01C);
    if (has_main_surgery) {
        counter.increment_property(Counter::surgery_code_total_count);
        const auto code = r.text(kC14x01C);
        if (!is_key(dict.global_3_0_surgery_code_name_dict, code))
            add("主要手术操作编码 (C14x01C)", code, Counter::surgery_code_warning_count);
    }

    // 7: other operation codes, numbered slots in key order, slot 1 last
    {
        std::vector<std::optional<std::string>> values;
        values.reserve(r.other_surgery_codes.size() + 1);
        std::vector<int> numbers;
        numbers.reserve(r.other_surgery_codes.size() + 1);
        for (const auto& [key, code] : r.other_surgery_codes) {
            if (auto number = other_surgery_position(key)) {
                numbers.push_back(*number);
                values.emplace_back(code);
            }
        }
        numbers.push_back(1);
        values.push_back(r.text(kC35x01C));
        bool any = false;
        for (const auto& v : values) any = any || (v && !v->empty());
        if (any) {
            for (std::size_t p = 0; p < values.size(); ++p) {
                counter.increment_property(Counter::secondary_surgery_total_count);
                if (values[p] && !is_key(dict.global_3_0_surgery_code_name_dict, values[p]))
                    add(fmt::format("其他手术操作编码 (C35x{:02d}C)", numbers[p]), values[p],
                        Counter::secondary_surgery_warning_count);
            }
        }
    }

    // 8–9: department, operator
    const auto dep = r.text(kB16C);
    if (!is_key(dict.global_dim_department_code_value_dict, dep))
        add("出院科别", "出院科别:" + dep.value_or(""), Counter::dep_not_in_set_count);
    if (has_main_surgery && r.is_empty_text(kC18x01))
        add("主要手术操作术者 (C18x01C)", r.text(kC18x01), Counter::surgery_operator_warning_count);

    // 10: flagged fields
    _add_not_none_of_check(r, file, row, out, counter);

    // 11: repeats
    const auto a48 = r.text(kA48).value_or("");
    const auto b12 = r.datetime(kB12);
    const auto a01 = r.text(kA01).value_or("");
    const auto c03c = r.text(kC03C);
    std::string key;
    key.reserve(a48.size() + a01.size() + 48);
    key.append(a48).push_back('\x1f');
    key.append(b12 ? std::to_string(b12->tp.time_since_epoch().count()) : std::string()).push_back('\x1f');
    key.append(a01).push_back('\x1f');
    if (c03c) key.append("+").append(*c03c);
    if (!state.seen.insert(std::move(key)).second) {
        add("病案号、入院时间、组织机构代码、出院主要诊断编码",
            render_value_group({a48, b12 ? b12->display() : std::string(), a01, c03c.value_or("")}),
            Counter::duplicate_a48_b12_a01_c03c_warning_count);
        return false;
    }
    return true;
}

void DiagnosticRecordValidationCoreService::_add_not_none_of_check(
    const DiagnosticRecordDTO& typed_record, const std::string& excel_filename, std::int64_t excel_row,
    std::vector<SingleValidationDTO>& validation_dto_list, ErrorCounterDTO& error_counter) {
    for (std::size_t i = 0; i < diagnostic_record_field_count; ++i) {
        const DiagnosticRecordField& field = diagnostic_record_fields[i];
        if (!field.not_none_flag || !is_empty_value(typed_record.get(i))) continue;
        _add_single_validation(excel_filename, excel_row, std::string(field.description),
                               value_text(typed_record.get(i)), Counter::not_none_error_count,
                               validation_dto_list, error_counter,
                               fmt::format("对于字段 {}， 提供的值不能为空", field.description));
    }
}

bool DiagnosticRecordValidationCoreService::_is_add_error_in_raw_validation(const TableRow&,
                                                                            const std::string& field) const {
    return UploadExcelDiagnosticRecordsDTO::contract().is_code(field);
}

std::optional<std::string> DiagnosticRecordValidationCoreService::_get_excel_value_in_raw_validation(
    const TableRow& raw_row, const std::string& field) const {
    const auto& row = static_cast<const OdsDiagnosticRecordDO&>(raw_row);
    if (const auto index = find_diagnostic_field(field)) {
        const SqlValue& value = row.field(*index);
        if (is_null(value)) return std::nullopt;
        return display_text(value);
    }
    const RepeatedGroup* group = group_of_slot(field);
    if (!group) return std::nullopt;
    const SqlValue& json = row.field(group->combined_column_name);
    if (is_null(json)) return std::nullopt;
    try {
        for (auto& [key, value] : parse_json_slots(display_text(json))) {
            if (key == field) return value;
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return std::nullopt;
}

std::string DiagnosticRecordValidationCoreService::_get_alias_error_field_in_raw_validation(
    const TableRow&, const std::string& field) const {
    const UploadContract& contract = UploadExcelDiagnosticRecordsDTO::contract();
    if (!contract.is_code(field)) {
        // A JSON column itself, reported only when its object could not be read at all.
        if (const auto index = find_diagnostic_field(field))
            return std::string(diagnostic_record_fields[*index].description) + " (" + field + ")";
    }
    return contract.description_of(field) + " (" + field + ")";
}

}  // namespace qelvora
