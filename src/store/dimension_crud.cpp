#include "store/dimension_crud.hpp"

#include <stdexcept>

#include "core/settings.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

// Table and column names are the program's own constants, never outside input.
CodeNameDict code_value_dict(Session& session, std::string_view table, std::string_view key, std::string_view value) {
    SQLite::Statement& statement = session.prepare("SELECT \"" + std::string(key) + "\", \"" + std::string(value) +
                                                   "\" FROM \"" + std::string(table) + "\" ORDER BY \"id\"");
    CodeNameDict out;
    while (statement.executeStep()) {
        const SqlValue k = read_value(statement, 0);
        if (is_null(k)) continue;
        out.insert_or_assign(display_text(k), display_text(read_value(statement, 1)));
    }
    statement.reset();
    return out;
}

std::vector<std::string> code_list(Session& session, const std::string& sql, const std::vector<SqlValue>& binds) {
    SQLite::Statement& statement = session.prepare(sql);
    bind_all(statement, binds);
    std::vector<std::string> out;
    while (statement.executeStep()) {
        const SqlValue code = read_value(statement, 0);
        if (!is_null(code)) out.push_back(display_text(code));
    }
    statement.reset();
    return out;
}

std::string flag_list_sql(std::string_view table, std::string_view prefix) {
    const std::string p(prefix);
    return "SELECT \"combined_code\" FROM \"" + std::string(table) + "\" WHERE \"declare_major\" = ? AND \"" + p +
           "_base\" = ? AND \"" + p + "_puzzle\" = ? ORDER BY \"id\"";
}

}  // namespace

CodeNameDict get_all_declare_major_code_value_dict(Session& s) { return code_value_dict(s, "dim_declare_major", "code", "value"); }
CodeNameDict get_all_declare_major_code_staff_type_dict(Session& s) {
    return code_value_dict(s, "dim_declare_major", "code", "staff_type_flag");
}
CodeNameDict get_all_department_code_value_dict(Session& s) { return code_value_dict(s, "dim_department", "code", "value"); }
CodeNameDict get_all_sex_key_value_dict(Session& s) { return code_value_dict(s, "dim_sex", "key", "value"); }
CodeNameDict get_all_education_key_value_dict(Session& s) { return code_value_dict(s, "dim_education", "key", "value"); }
CodeNameDict get_all_dim_title_key_value_dict(Session& s) { return code_value_dict(s, "dim_title", "key", "value"); }
CodeNameDict get_all_staff_type_code_type_dict(Session& s) { return code_value_dict(s, "dim_staff_type", "code", "type"); }
CodeNameDict get_all_complication_code_name_dict(Session& s) {
    return code_value_dict(s, "dim_complication", "combined_code", "name");
}
CodeNameDict get_all_2_0_disease_code_name_dict(Session& s) {
    return code_value_dict(s, "dim_2_0_disease", "combined_code", "name");
}
CodeNameDict get_all_3_0_surgery_code_name_dict(Session& s) {
    return code_value_dict(s, "dim_3_0_surgery", "combined_code", "name");
}

std::vector<std::string> get_all_full_disease_code_list_by_major_code(Session& session, const std::string& major_code) {
    return code_list(session, "SELECT \"combined_code\" FROM dim_full_disease WHERE \"declare_major\" = ? ORDER BY \"id\"",
                     {major_code});
}

std::vector<std::string> get_all_professional_vice_disease_code_list_by_major_code_and_vice_info(
    Session& session, const std::string& major_code, const std::string& vice_base, const std::string& vice_puzzle) {
    return code_list(session, flag_list_sql("dim_professional_disease", "vice"), {major_code, vice_base, vice_puzzle});
}

std::vector<std::string> get_all_professional_archiater_disease_code_list_by_major_code_and_archiater_info(
    Session& session, const std::string& major_code, const std::string& archiater_base,
    const std::string& archiater_puzzle) {
    return code_list(session, flag_list_sql("dim_professional_disease", "archiater"),
                     {major_code, archiater_base, archiater_puzzle});
}

std::vector<std::string> get_all_professional_vice_surgery_code_list_by_major_code_and_vice_info(
    Session& session, const std::string& major_code, const std::string& vice_base, const std::string& vice_puzzle) {
    return code_list(session, flag_list_sql("dim_professional_surgery", "vice"), {major_code, vice_base, vice_puzzle});
}

std::vector<std::string> get_all_professional_archiater_surgery_code_list_by_major_code_and_archiater_info(
    Session& session, const std::string& major_code, const std::string& archiater_base,
    const std::string& archiater_puzzle) {
    return code_list(session, flag_list_sql("dim_professional_surgery", "archiater"),
                     {major_code, archiater_base, archiater_puzzle});
}


std::optional<std::string> encode_string_as_base64(const std::optional<std::string>& text) {
    if (!text || text->empty()) return text;
    return base64_encode(*text);
}

std::optional<std::string> decode_string_from_base64(const std::optional<std::string>& text) {
    if (!text || text->empty()) return text;
    auto decoded = base64_decode(*text);
    if (!decoded || !is_valid_utf8(*decoded)) {
        throw std::invalid_argument("stored code is not Base64 of UTF-8 text: " + *text);
    }
    return decoded;
}

std::optional<std::string> decode_string_if_sensitive_data_encoded_enabled(const std::optional<std::string>& text,
                                                                            bool sensitive_data_encoded) {
    if (!sensitive_data_encoded) return text;
    return decode_string_from_base64(text);
}

std::optional<std::string> decode_string_if_sensitive_data_encoded_enabled(const std::optional<std::string>& text) {
    return decode_string_if_sensitive_data_encoded_enabled(text, settings().is_sensitive_data_encoded);
}

}  // namespace qelvora
