#pragma once
// Reads of the dimension (dictionary) tables and the Base64 form of the encoded codes. Map keys from
// integer columns are their decimal text; when two rows give one key, the later row's value wins.
// A NULL value reads as empty text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/session.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

using CodeNameDict = OrderedMap<std::string, std::string>;

CodeNameDict get_all_declare_major_code_value_dict(Session& session);
CodeNameDict get_all_declare_major_code_staff_type_dict(Session& session);
CodeNameDict get_all_department_code_value_dict(Session& session);
CodeNameDict get_all_sex_key_value_dict(Session& session);
CodeNameDict get_all_education_key_value_dict(Session& session);
CodeNameDict get_all_dim_title_key_value_dict(Session& session);
CodeNameDict get_all_staff_type_code_type_dict(Session& session);
CodeNameDict get_all_complication_code_name_dict(Session& session);
CodeNameDict get_all_2_0_disease_code_name_dict(Session& session);
CodeNameDict get_all_3_0_surgery_code_name_dict(Session& session);

// combined_code as stored (NULL codes left out), in table order.
std::vector<std::string> get_all_full_disease_code_list_by_major_code(Session& session, const std::string& major_code);
std::vector<std::string> get_all_professional_vice_disease_code_list_by_major_code_and_vice_info(
    Session& session, const std::string& major_code, const std::string& vice_base, const std::string& vice_puzzle);
std::vector<std::string> get_all_professional_archiater_disease_code_list_by_major_code_and_archiater_info(
    Session& session, const std::string& major_code, const std::string& archiater_base,
    const std::string& archiater_puzzle);
std::vector<std::string> get_all_professional_vice_surgery_code_list_by_major_code_and_vice_info(
    Session& session, const std::string& major_code, const std::string& vice_base, const std::string& vice_puzzle);
std::vector<std::string> get_all_professional_archiater_surgery_code_list_by_major_code_and_archiater_info(
    Session& session, const std::string& major_code, const std::string& archiater_base,
    const std::string& archiater_puzzle);

// Empty or absent text unchanged; otherwise the Base64 text of its UTF-8 bytes.
std::optional<std::string> encode_string_as_base64(const std::optional<std::string>& text);
// Empty or absent text unchanged; otherwise the decoded text. Throws std::invalid_argument when the
// text is not Base64 of UTF-8 text.
std::optional<std::string> decode_string_from_base64(const std::optional<std::string>& text);
// The text unchanged when codes are not encoded (or it is empty), else decoded.
std::optional<std::string> decode_string_if_sensitive_data_encoded_enabled(const std::optional<std::string>& text,
                                                                            bool sensitive_data_encoded);
// The same with settings().is_sensitive_data_encoded.
std::optional<std::string> decode_string_if_sensitive_data_encoded_enabled(const std::optional<std::string>& text);


}  // namespace qelvora
