#include "check/medical_staff_validation_core_service.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/log.hpp"
#include "core/timing.hpp"
#include "store/medical_staff_fields.hpp"
#include "store/record_crud.hpp"
#include "util/render.hpp"
#include "util/text.hpp"

namespace qelvora {

using Counter = MedicalStaffErrorCounterDTO;

namespace {

// A group of texts as one hash key; absent members differ from empty ones.
std::string group_key(std::initializer_list<const std::optional<std::string>*> parts) {
    std::string key;
    for (const auto* part : parts) {
        if (*part) key.append("+").append(**part);
        key.push_back('\x1f');
    }
    return key;
}

std::optional<std::string> text_of(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    return display_text(value);
}

// Rule 9 and 10 count over the whole raw staff table (every organisation); the groups are read
// once per pass instead of one query per row.
std::unordered_set<std::string> repeated_name_license_deadline_groups(Session& db_session) {
    SQLite::Statement& statement = db_session.prepare(
        "SELECT \"name\", \"license\", \"deadline\" FROM ods_medical_staff "
        "GROUP BY \"name\", \"license\", \"deadline\" HAVING count(*) > 1");
    std::unordered_set<std::string> out;
    while (statement.executeStep()) {
        const auto name = text_of(read_value(statement, 0));
        const auto license = text_of(read_value(statement, 1));
        const auto deadline = text_of(read_value(statement, 2));
        out.insert(group_key({&name, &license, &deadline}));
    }
    statement.reset();
    return out;
}

std::unordered_set<std::string> licenses_with_several_names(Session& db_session) {
    SQLite::Statement& statement = db_session.prepare(
        "SELECT \"license\" FROM ods_medical_staff WHERE \"license\" IS NOT NULL "
        "GROUP BY \"license\" HAVING count(DISTINCT \"name\") > 1");
    std::unordered_set<std::string> out;
    while (statement.executeStep()) out.insert(display_text(read_value(statement, 0)));
    statement.reset();
    return out;
}

std::vector<std::string> set_values(const std::set<std::string>& set) { return {set.begin(), set.end()}; }

}  // namespace

struct MedicalStaffValidationCoreService::PassState {
    const PreloadService& dictionaries;
    std::set<std::optional<std::string>> department_set;
    NameRelationDict relations;
    std::unordered_set<std::string> repeated_deadline_groups;
    std::unordered_set<std::string> shared_licenses;
    Counter counter;
    std::vector<SingleValidationDTO> findings;
    std::unordered_set<std::string> seen_full;          // (org_id, name, license, dep)
    std::unordered_set<std::string> seen_org_dep_name;  // (org_id, dep, name)
};

NameRelationDict get_name_relation_dict(Session& db_session, const Criterion& criterion) {
    constexpr std::size_t kNames = 9, kB15 = 9, kB16C = 10, kA01 = 11;
    NameRelationDict relations;
    for (const PrecheckedFields& fields :
         yield_prechecked_fields_from_diagnostic_record(db_session, criterion)) {
        const std::optional<DateTime> discharge =
            fields[kB15] ? parse_strict_datetime(py_strip(*fields[kB15])) : std::nullopt;
        for (std::size_t n = 0; n < kNames; ++n) {
            if (!fields[n]) continue;
            std::string name = py_strip(*fields[n]);
            if (name.empty()) continue;
            auto [it, created] = relations.try_emplace(std::move(name));
            MedicalStaffPrecheckedRelationDTO& relation = it->second;
            if (created) {
                relation.date_range.start_time = DateTime::from_parts(9999, 12, 31, 23, 59, 59);
                relation.date_range.end_time = DateTime::from_parts(1, 1, 1);
            }
            if (discharge) {
                relation.date_range.start_time = std::min(*relation.date_range.start_time, *discharge);
                relation.date_range.end_time = std::max(*relation.date_range.end_time, *discharge);
            }
            if (fields[kB16C] && !fields[kB16C]->empty()) relation.dep_set.insert(*fields[kB16C]);
            if (fields[kA01] && !fields[kA01]->empty()) relation.org_id_set.insert(*fields[kA01]);
        }
    }
    return relations;
}

std::optional<std::string> get_name_relation_failure_reason(
    const MedicalStaffDTO& record, const MedicalStaffPrecheckedRelationDTO* relation) {
    if (!relation) return "姓名，不在病案首页表的候选姓名列中";
    const DateTime start = *relation->date_range.start_time;
    const DateTime end = *relation->date_range.end_time;
    if (!(record.order_time && record.deadline && *record.order_time <= end && *record.deadline >= start))
        return fmt::format("评价周期，不在病案首页表候选 出院时间 范围中: {} - {}", start.display(),
                           end.display());
    if (!record.dep || record.dep->empty() || !relation->dep_set.contains(*record.dep))
        return "科室，不在病案首页的候选 所管病人出院科别 范围中: " +
               render_set(set_values(relation->dep_set));
    if (!record.org_id || record.org_id->empty() || !relation->org_id_set.contains(*record.org_id))
        return "组织机构代码，不在候选医疗机构代码范围中: " + render_set(set_values(relation->org_id_set));
    return std::nullopt;
}

const MedicalStaffValidationCoreService& MedicalStaffValidationCoreService::instance() {
    static const MedicalStaffValidationCoreService service;
    return service;
}

const TableInfo& MedicalStaffValidationCoreService::_raw_table_info() const {
    return OdsMedicalStaffDO::table_info();
}

ValidationCoreInterfaceService::PassResult MedicalStaffValidationCoreService::_validate_from_ods_to_dw(
    Session& db_session, const ChainProgressDTO& chain_progress, const std::string& org_id) const {
    Criterion diagnostic_criterion;
    Criterion staff_criterion;
    if (!org_id.empty()) {
        diagnostic_criterion.push_back(column_eq("A01", org_id));
        staff_criterion.push_back(column_eq("org_id", org_id));
    }
    PassState state{get_preload_service_instance(),
                    get_department_set_from_diagnostic_record(db_session, diagnostic_criterion),
                    timer("get_name_relation_dict",
                          [&] { return get_name_relation_dict(db_session, diagnostic_criterion); }),
                    repeated_name_license_deadline_groups(db_session),
                    licenses_with_several_names(db_session),
                    {},
                    {},
                    {},
                    {}};

    db_session.atomic([&] { delete_all_dw_medical_staffs(db_session, staff_criterion, FreedPages::Reused); });
    const std::int64_t raw_count = get_db_ods_medical_staff_count(db_session, staff_criterion);

    auto insert = [](Session& session, std::vector<MedicalStaffDTO>& kept) {
        session.atomic([&] { insert_medical_staff_dto(session, kept); });
    };
    auto per_row = [&](const OdsMedicalStaffDO& row, std::vector<MedicalStaffDTO>& kept) {
        state.counter.increment_property(Counter::medical_staff_total_count);
        const std::string excel_filename = row.text("filename").value_or("");
        const std::int64_t excel_row = as_integer(row.get("index")).value_or(0);
        MedicalStaffConversion conversion = convert_medical_staff(row);
        if (!conversion.record) {
            _raw_validation_post_process(row, excel_row, excel_filename, state.findings, state.counter,
                                         conversion.failures);
            return false;
        }
        apply_rules(row, *conversion.record, excel_filename, excel_row, state);
        kept.push_back(std::move(*conversion.record));
        return true;
    };
    run_pass_loop<OdsMedicalStaffDO, MedicalStaffDTO>(
        db_session, chain_progress, raw_count, staff_criterion, per_row, insert,
        [&](std::int64_t i) { return fmt::format("机构{}检测申报人员至第{}条", org_id, i); },
        fmt::format("机构{}检测申报人员完成", org_id));

    PassResult result;
    result.findings = std::move(state.findings);
    result.counter = std::make_unique<Counter>(std::move(state.counter));
    return result;
}

void MedicalStaffValidationCoreService::apply_rules(const OdsMedicalStaffDO& raw, MedicalStaffDTO& record,
                                                    const std::string& file, std::int64_t row,
                                                    PassState& state) const {
    const PreloadService& dict = state.dictionaries;
    Counter& counter = state.counter;
    auto& out = state.findings;
    auto add = [&](std::string label, std::optional<std::string> value, std::size_t field,
                   std::optional<std::string> description = std::nullopt) {
        _add_single_validation(file, row, std::move(label), std::move(value), field, out, counter,
                               std::move(description));
    };
    auto is_key = [](const CodeNameDict& d, const std::optional<std::string>& code) {
        return code && d.find(*code) != d.end();
    };
    const auto org_id = raw.text("org_id");
    const auto name = raw.text("name");
    const auto type = raw.text("type");
    const auto dep = raw.text("dep");
    const auto license = raw.text("license");
    const auto declare_major = raw.text("declare_major");
    const auto deadline = raw.text("deadline");
    const std::string dep_text = dep.value_or("");
    const std::string name_text = name.value_or("");

    // 1
    if (!state.department_set.contains(dep))
        add("所管病人出院科别, 姓名", dep_text + ", " + name_text,
            Counter::medical_dep_not_in_diag_dep_warning_count);
    // 2a, 2b
    if (!is_key(dict.global_dim_declare_major_code_value_dict, declare_major)) {
        add("申报专业", declare_major, Counter::declare_major_not_in_set_count);
    } else {
        const auto flag =
            PreloadService::lookup(dict.global_dim_declare_major_code_staff_type_dict, declare_major);
        if (type != flag) add("申报专业", declare_major, Counter::declare_major_not_match_staff_type);
    }
    // 3–7
    if (!is_key(dict.global_dim_department_code_value_dict, dep))
        add("所管病人出院科别, 姓名", "所管病人出院科别:" + dep_text + ",姓名:" + name_text,
            Counter::dep_not_in_set_count);
    if (!is_key(dict.global_dim_staff_type_code_type_dict, type))
        add("人员类别", type, Counter::type_not_in_set_count);
    if (const auto sex = raw.text("sex"); !is_key(dict.global_dim_sex_key_value_dict, sex))
        add("性别", sex, Counter::sex_not_in_set_count);
    if (const auto education = raw.text("education");
        !is_key(dict.global_dim_education_key_value_dict, education))
        add("学历", education, Counter::education_not_in_set_count);
    if (const auto level = raw.text("title_level"); !is_key(dict.global_dim_title_key_value_dict, level))
        add("拟申报级别", level, Counter::title_level_not_in_set_count);
    // 8
    if (!state.seen_full.insert(group_key({&org_id, &name, &license, &dep})).second)
        add("组织机构代码、姓名、执业证书编码、科室",
            render_value_group({org_id.value_or(""), name_text, license.value_or(""), dep_text}),
            Counter::duplicate_error_count_full);
    // 9, 10: every row of an affected group, the first included
    if (state.repeated_deadline_groups.contains(group_key({&name, &license, &deadline})))
        add("姓名、执业证书编码、提取工作量数据截止时间",
            render_value_group({name_text, license.value_or(""), deadline.value_or("")}),
            Counter::duplicate_medical_staff_deadline_count);
    if (license && state.shared_licenses.contains(*license))
        add("姓名、执业证书编码", render_value_group({name_text, *license}),
            Counter::duplicate_medical_staff_license_count);
    // 11: 18 years counted as 18 × 365 days, leap days not counted
    if (record.birthday && record.order_time &&
        record.birthday->tp + std::chrono::days(6570) > record.order_time->tp)
        add("出生日期、聘任时间",
            render_value_group({render_value(record.birthday), render_value(record.order_time)}),
            Counter::birthday_order_time_error_count);
    // 12
    auto day = [](const std::optional<DateTime>& t) { return t ? t->date().iso() : std::string(); };
    if (record.deadline && record.order_time && *record.deadline < *record.order_time)
        add("现专业技术职务聘任时间，提取工作量数据截止时间",
            "现专业技术职务聘任时间:" + day(record.order_time) +
                ",提取工作量数据截止时间:" + day(record.deadline),
            Counter::order_time_logic_error_counter);
    // 13
    const MedicalStaffPrecheckedRelationDTO* relation = nullptr;
    if (record.name) {
        if (auto it = state.relations.find(*record.name); it != state.relations.end()) relation = &it->second;
    }
    if (auto reason = get_name_relation_failure_reason(record, relation)) {
        const CounterFieldMeta& meta =
            counter.fields()[Counter::medical_staff_prechecked_relation_failed_count];
        add("组织机构代码, 姓名, 科室, 评价周期",
            fmt::format("组织机构代码:{},姓名:{},科室:{},评价周期:{}-{}", record.org_id.value_or(""),
                        record.name.value_or(""), record.dep.value_or(""), day(record.order_time),
                        day(record.deadline)),
            Counter::medical_staff_prechecked_relation_failed_count,
            string_format_add_placeholder_one(meta.description) + " - 可能的原因:" + *reason);
    }
    if (relation) {
        record.diag_start_time = relation->date_range.start_time;
        record.diag_end_time = relation->date_range.end_time;
    }
    // 14
    if (!state.seen_org_dep_name.insert(group_key({&org_id, &dep, &name})).second)
        add("组织机构代码、科室、姓名", render_value_group({org_id.value_or(""), dep_text, name_text}),
            Counter::duplicate_org_id_dep_name_count);
}

std::string MedicalStaffValidationCoreService::_get_alias_error_field_in_raw_validation(
    const TableRow&, const std::string& field) const {
    const MedicalStaffField* f = find_medical_staff_dto_field(field);
    return f ? std::string(f->description) : field;
}

}  // namespace qelvora
