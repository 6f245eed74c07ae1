#include "store/preload_service.hpp"

#include <fmt/format.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/timing.hpp"

namespace qelvora {
namespace {

const MajorCodeSetDict kEmptyMajorDict;

std::mutex g_instance_mutex;
std::shared_ptr<const PreloadService> g_instance;

struct CodeRow {
    std::string major;
    std::string code;
    std::array<std::string, 4> flags;  // vice_base, vice_puzzle, archiater_base, archiater_puzzle
};

// All rows of a code table in table order; the flag columns only where the table has them.
std::vector<CodeRow> read_code_rows(Session& session, const std::string& table, bool with_flags) {
    std::string sql = "SELECT \"declare_major\", \"combined_code\"";
    if (with_flags) sql += ", \"vice_base\", \"vice_puzzle\", \"archiater_base\", \"archiater_puzzle\"";
    sql += " FROM \"" + table + "\" ORDER BY \"id\"";
    SQLite::Statement& statement = session.prepare(sql);
    std::vector<CodeRow> rows;
    while (statement.executeStep()) {
        const SqlValue major = read_value(statement, 0);
        const SqlValue code = read_value(statement, 1);
        if (is_null(major) || is_null(code)) continue;
        CodeRow row{display_text(major), display_text(code), {}};
        if (with_flags) {
            for (int i = 0; i < 4; ++i) row.flags[i] = display_text(read_value(statement, 2 + i));
        }
        rows.push_back(std::move(row));
    }
    statement.reset();
    return rows;
}

// Fills the map per major in the order of the declared majors, decoding each code; returns how many
// decoded codes the name map lacks. Codes of unknown majors are not loaded.
template <class Keep>
std::int64_t fill_major_dict(MajorCodeSetDict& dict, const std::vector<CodeRow>& rows, const CodeNameDict& majors,
                             const CodeNameDict& names, bool encoded, Keep&& keep) {
    std::unordered_map<std::string, std::vector<const CodeRow*>> by_major;
    for (const auto& row : rows) {
        if (keep(row)) by_major[row.major].push_back(&row);
    }
    std::int64_t missing = 0;
    for (const auto& [major, unused] : majors) {
        const auto it = by_major.find(major);
        if (it == by_major.end()) continue;
        CodeSet& set = dict[major];
        for (const CodeRow* row : it->second) {
            std::string code = *decode_string_if_sensitive_data_encoded_enabled(row->code, encoded);
            if (!names.contains(code)) ++missing;
            set.insert(std::move(code));
        }
    }
    return missing;
}

}  // namespace

std::string get_brief_dict_info(const CodeNameDict& sample_dict) {
    if (sample_dict.empty()) return "sample_dict is empty";
    std::string out = fmt::format("len(sample_dict): {} - First 10 elements: ", sample_dict.size());
    int shown = 0;
    for (const auto& [key, value] : sample_dict) {
        if (shown++ == 10) break;
        out += fmt::format(" [{}:{}]", key, value);
    }
    return out;
}

PreloadService::PreloadService(Session& session, bool sensitive_data_encoded) {
    timer("PreloadService.__init__", [&] { build(session, sensitive_data_encoded); });
}

PreloadService::PreloadService(Session& session) : PreloadService(session, settings().is_sensitive_data_encoded) {}

void PreloadService::build(Session& session, bool encoded) {
    auto small = [&](CodeNameDict& dict, CodeNameDict value, const char* label) {
        dict = std::move(value);
        QLOG_INFO("{}: {}", label, get_brief_dict_info(dict));
    };
    small(global_dim_declare_major_code_value_dict, get_all_declare_major_code_value_dict(session),
          "global_dim_declare_major_code_value_dict");
    small(global_dim_declare_major_code_staff_type_dict, get_all_declare_major_code_staff_type_dict(session),
          "global_dim_declare_major_code_value_dict_with_flag");
    small(global_dim_department_code_value_dict, get_all_department_code_value_dict(session),
          "global_dim_department_code_value_dict");
    small(global_dim_sex_key_value_dict, get_all_sex_key_value_dict(session), "global_dim_sex_key_value_dict");
    small(global_dim_education_key_value_dict, get_all_education_key_value_dict(session),
          "global_dim_education_key_value_dict");
    small(global_dim_title_key_value_dict, get_all_dim_title_key_value_dict(session), "global_dim_title_key_value_dict");
    small(global_dim_staff_type_code_type_dict, get_all_staff_type_code_type_dict(session),
          "global_dim_staff_type_code_type_dict");
    small(global_dim_complication_code_name_dict, get_all_complication_code_name_dict(session),
          "global_dim_complication_code_name_dict");
    small(global_2_0_disease_code_name_dict, get_all_2_0_disease_code_name_dict(session),
          "global_2_0_disease_code_name_dict");

    const auto& majors = global_dim_declare_major_code_value_dict;
    const auto full_rows = read_code_rows(session, "dim_full_disease", false);
    const auto missing_full = fill_major_dict(global_major_full_disease_dict, full_rows, majors,
                                              global_2_0_disease_code_name_dict, encoded, [](const CodeRow&) { return true; });
    QLOG_INFO("missing_major_full_disease_combined_code_in_2_0_disease_code_count: {}", missing_full);

    struct ListSpec {
        MajorCodeSetDict* dict;
        int base_flag;  // index of the *_base flag; *_puzzle follows it
        const char* base;
        const char* puzzle;
    };
    auto fill_lists = [&](const std::vector<CodeRow>& rows, const CodeNameDict& names, const std::array<ListSpec, 4>& lists,
                          const char* kind, const char* name_map) {
        for (const auto& list : lists) {
            const auto missing =
                fill_major_dict(*list.dict, rows, majors, names, encoded, [&](const CodeRow& row) {
                    return row.flags[list.base_flag] == list.base && row.flags[list.base_flag + 1] == list.puzzle;
                });
            const bool vice = list.base_flag == 0;
            QLOG_INFO("missing_{}_{}_combined_code_in_{}_code_count: {}, {}_base: {}, {}_puzzle: {}",
                      vice ? "vice" : "archiater", kind, name_map, missing, vice ? "vice" : "archiater", list.base,
                      vice ? "vice" : "archiater", list.puzzle);
        }
    };
    const auto disease_rows = read_code_rows(session, "dim_professional_disease", true);
    fill_lists(disease_rows, global_2_0_disease_code_name_dict,
               {{{&vice_base_disease_, 0, "1", "NA"},
                 {&vice_puzzle_disease_, 0, "NA", "1"},
                 {&archiater_base_disease_, 2, "1", "NA"},
                 {&archiater_puzzle_disease_, 2, "NA", "1"}}},
               "disease", "2_0_disease");

    small(global_3_0_surgery_code_name_dict, get_all_3_0_surgery_code_name_dict(session),
          "global_3_0_surgery_code_name_dict");
    const auto surgery_rows = read_code_rows(session, "dim_professional_surgery", true);
    fill_lists(surgery_rows, global_3_0_surgery_code_name_dict,
               {{{&vice_base_surgery_, 0, "1", "NA"},
                 {&vice_puzzle_surgery_, 0, "NA", "1"},
                 {&archiater_base_surgery_, 2, "1", "NA"},
                 {&archiater_puzzle_surgery_, 2, "NA", "1"}}},
               "surgery", "3_0_surgery");
}

const MajorCodeSetDict& PreloadService::get_major_professional_disease_dict(TitleLevelEnum title_level,
                                                                           DiseaseTypeEnum disease_type) const {
    if (title_level == TitleLevelEnum::Vice && disease_type == DiseaseTypeEnum::Base) return vice_base_disease_;
    if (title_level == TitleLevelEnum::Vice && disease_type == DiseaseTypeEnum::Puzzle) return vice_puzzle_disease_;
    if (title_level == TitleLevelEnum::Archiater && disease_type == DiseaseTypeEnum::Base) return archiater_base_disease_;
    if (title_level == TitleLevelEnum::Archiater && disease_type == DiseaseTypeEnum::Puzzle) {
        return archiater_puzzle_disease_;
    }
    return kEmptyMajorDict;
}

const MajorCodeSetDict& PreloadService::get_major_professional_surgery_dict(TitleLevelEnum title_level,
                                                                           SurgeryTypeEnum surgery_type) const {
    if (title_level == TitleLevelEnum::Vice && surgery_type == SurgeryTypeEnum::Base) return vice_base_surgery_;
    if (title_level == TitleLevelEnum::Vice && surgery_type == SurgeryTypeEnum::Puzzle) return vice_puzzle_surgery_;
    if (title_level == TitleLevelEnum::Archiater && surgery_type == SurgeryTypeEnum::Base) return archiater_base_surgery_;
    if (title_level == TitleLevelEnum::Archiater && surgery_type == SurgeryTypeEnum::Puzzle) {
        return archiater_puzzle_surgery_;
    }
    return kEmptyMajorDict;
}

std::optional<std::string> PreloadService::lookup(const CodeNameDict& dict, const std::optional<std::string>& code) {
    if (!code || code->empty()) return std::nullopt;
    const auto it = dict.find(*code);
    if (it == dict.end()) return std::nullopt;
    return it->second;
}

bool PreloadService::contains(const MajorCodeSetDict& dict, const std::string& major, const std::string& code) {
    const auto it = dict.find(major);
    return it != dict.end() && it->second.contains(code);
}

void create_preload_service_instance() {
    auto instance = get_db_session([](Session& session) { return std::make_shared<const PreloadService>(session); });
    install_preload_service_instance(std::move(instance));
}

const PreloadService& get_preload_service_instance() {
    std::lock_guard lock(g_instance_mutex);
    if (!g_instance) throw std::logic_error("the dictionaries have not been loaded");
    return *g_instance;
}

void install_preload_service_instance(std::shared_ptr<const PreloadService> instance) {
    std::lock_guard lock(g_instance_mutex);
    g_instance = std::move(instance);
}

}  // namespace qelvora
