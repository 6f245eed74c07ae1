#pragma once
// The dictionaries in memory: every dimension table read once at start-up, encoded codes decoded,
// keyed for the questions of the check and the calculation. Read-only after construction, so any
// thread may read it without locks; lookups never insert.
#include <memory>
#include <string>
#include <unordered_set>

#include "store/dimension_crud.hpp"
#include "store/enums.hpp"
#include "store/session.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

using MajorCode = std::string;
using DiseaseCode = std::string;
using SurgeryCode = std::string;
using CodeSet = std::unordered_set<std::string>;
// A major has an entry only when at least one code belongs to it.
using MajorCodeSetDict = OrderedMap<MajorCode, CodeSet>;

class PreloadService {
public:
    // Reads every dimension table through the session (timed, with an INFO record per map).
    PreloadService(Session& session, bool sensitive_data_encoded);
    // The same with settings().is_sensitive_data_encoded.
    explicit PreloadService(Session& session);

    CodeNameDict global_dim_declare_major_code_value_dict;
    CodeNameDict global_dim_declare_major_code_staff_type_dict;
    CodeNameDict global_dim_department_code_value_dict;
    CodeNameDict global_dim_sex_key_value_dict;
    CodeNameDict global_dim_education_key_value_dict;
    CodeNameDict global_dim_title_key_value_dict;
    CodeNameDict global_dim_staff_type_code_type_dict;
    CodeNameDict global_dim_complication_code_name_dict;
    CodeNameDict global_2_0_disease_code_name_dict;
    CodeNameDict global_3_0_surgery_code_name_dict;
    MajorCodeSetDict global_major_full_disease_dict;

    // The professional list of the level and kind; an empty map for any other combination.
    const MajorCodeSetDict& get_major_professional_disease_dict(TitleLevelEnum title_level,
                                                                DiseaseTypeEnum disease_type) const;
    const MajorCodeSetDict& get_major_professional_surgery_dict(TitleLevelEnum title_level,
                                                                SurgeryTypeEnum surgery_type) const;

    // The entry's value or none, without touching the map.
    static std::optional<std::string> lookup(const CodeNameDict& dict, const std::optional<std::string>& code);
    // Whether the code belongs to the major in the map.
    static bool contains(const MajorCodeSetDict& dict, const std::string& major, const std::string& code);

private:
    void build(Session& session, bool sensitive_data_encoded);

    MajorCodeSetDict vice_base_disease_;
    MajorCodeSetDict vice_puzzle_disease_;
    MajorCodeSetDict archiater_base_disease_;
    MajorCodeSetDict archiater_puzzle_disease_;
    MajorCodeSetDict vice_base_surgery_;
    MajorCodeSetDict vice_puzzle_surgery_;
    MajorCodeSetDict archiater_base_surgery_;
    MajorCodeSetDict archiater_puzzle_surgery_;
};

// "len(sample_dict): {n} - First 10 elements:  [k:v] [k:v] ...", or a fixed text for an empty map.
std::string get_brief_dict_info(const CodeNameDict& sample_dict);

// The one instance. create_preload_service_instance builds it in a session scope of its own (at
// start-up); get_preload_service_instance throws std::logic_error before that.
void create_preload_service_instance();
const PreloadService& get_preload_service_instance();
// Replaces the instance (start-up and tests).
void install_preload_service_instance(std::shared_ptr<const PreloadService> instance);

}  // namespace qelvora
