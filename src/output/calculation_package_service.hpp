#pragma once
// Names and composition of the files a calculation produces: per hospital the zip with the two
// password-protected inner zips and the staff lists, then the one outer zip of the run.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "io/zip_writer.hpp"
#include "output/calculation_result_dto.hpp"
#include "output/calculation_statistic_service.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

// A hospital code or name made safe for zip entry and file names. Each of / \ < > : " | ? * and each
// control character (U+0000–U+001F, U+007F–U+009F) becomes "_"; a text made only of dots ("." or "..")
// has each dot replaced by "_"; a malformed UTF-8 byte becomes U+FFFD. Every other character is kept.
// Such a text never leaves its folder and, with the fixed parts the names add after it, is a valid
// Windows file name.
std::string safe_file_name_component(std::string_view text);

// --- file-name records ---

struct CalculationCSInnerFilenameInterfaceDTO {
    std::string org_id;
    std::string org_name;

    // "{org_id}_{org_name}", each part made safe (safe_file_name_component).
    std::string get_filename_prefix() const;
};

// Names of the hospital's zip and of its two inner zips.
struct CalculationOverallCSInnerFilenameDTO : CalculationCSInnerFilenameInterfaceDTO {
    // "{prefix}_计算结果包含未检索出人员_{timestamp}.zip", timestamp = get_current_timestamp_str() now.
    std::string calculation_final_result_zip_file_name() const;
    // The same with a given 14-digit timestamp.
    std::string calculation_final_result_zip_file_name(std::string_view timestamp) const;
    std::string calculation_action1_result_zip_file_name() const;  // "{prefix}_计算结果1.zip"
    std::string calculation_action2_result_zip_file_name() const;  // "{prefix}_计算结果2.zip"
};

// Names of the workbooks of one result; the part before "/" is a folder inside the inner zip.
class CalculationPerActionCSInnerFilenameDTO : public CalculationCSInnerFilenameInterfaceDTO {
  public:
    CalculationPerActionCSInnerFilenameDTO(std::string org_id, std::string org_name, std::string action_name,
                                           std::string sheet_scope_name);
    virtual ~CalculationPerActionCSInnerFilenameDTO() = default;

    const std::string& action_name() const { return action_name_; }
    const std::string& sheet_scope_name() const { return sheet_scope_name_; }

    // "{prefix}_{action_name}/{prefix}_计算结果_{sheet_scope_name}.xlsx"
    virtual std::string calculated_excel_file_name() const;
    // "{prefix}_{action_name}/{prefix}_{sheet_scope_name}_计算结果统计.xlsx"
    std::string sheet_statistics_excel_file_name() const;
    // "{prefix}_{action_name}/{prefix}_人员表_{sheet_scope_name}.xlsx"
    std::string all_staff_excel_file_name() const;
    // "{prefix}_人员表_{sheet_scope_name}.xlsx"
    std::string all_staff_excel_file_name_without_prefix() const;

  protected:
    std::string folder() const;

  private:
    std::string action_name_;
    std::string sheet_scope_name_;
};

// Result 1: "计算结果1", scope "表1-表8".
class CalculationAction1CSInnerFilenameDTO final : public CalculationPerActionCSInnerFilenameDTO {
  public:
    CalculationAction1CSInnerFilenameDTO(std::string org_id, std::string org_name);
};

// Result 2: "计算结果2", scope "表1-表C"; its workbook is named with the scope "表A-表C".
class CalculationAction2CSInnerFilenameDTO final : public CalculationPerActionCSInnerFilenameDTO {
  public:
    CalculationAction2CSInnerFilenameDTO(std::string org_id, std::string org_name);
    std::string calculated_excel_file_name() const override;
};

// Result 1's names, result 2's names, the overall names, in this order.
std::tuple<CalculationAction1CSInnerFilenameDTO, CalculationAction2CSInnerFilenameDTO,
           CalculationOverallCSInnerFilenameDTO>
get_calculation_cs_inner_filename_dto(const std::string& org_id, const std::string& org_name);

// --- file version ---

enum class FileVersionEnum : std::int64_t { MULTI_ORG_DEP = -1 };

// File version → prefix of the hospital's zip name.
const OrderedMap<std::int64_t, std::string>& file_version_dict();
// The prefix for the version, or the empty text for a version without an entry.
std::string file_version_prefix(std::int64_t file_version);
// The setting calculation_details_file_version, but MULTI_ORG_DEP when result 2 has neither calculated
// nor missing staff (every declared staff member of the hospital merged into other rows).
std::int64_t get_file_version(const CalculationResultDTO& result_2);
// The hospital zip's name: the version's prefix, then calculation_final_result_zip_file_name.
std::string get_final_result_zip_file_name(const CalculationOverallCSInnerFilenameDTO& names,
                                           std::int64_t file_version, std::string_view timestamp);
std::string get_final_result_zip_file_name(const CalculationOverallCSInnerFilenameDTO& names,
                                           std::int64_t file_version);

// --- workbooks and zips ---

// The staff workbook of a result: sorts the list itself by org_id, then name (text order, stable), and
// writes one row per entry with the staff fields (without create_by and the two record times), whether
// it is in the result and its uuid; digits are removed from the written name.
std::string generate_excel_stream_of_result_staff_dto(std::vector<CalculationResultStaffDTO>& list);

class CalculationCSPackageService {
  public:
    // The hospital's zip (no password): result 1's inner zip (password a), result 2's inner zip
    // (password b), then the staff workbooks of both results. The results' staff lists are sorted in place.
    static std::string package_final_single_org_id_calculation_result(
        const CalculationOverallCSInnerFilenameDTO& overall_names,
        const CalculationPerActionCSInnerFilenameDTO& result_1_names, CalculationResultDTO& result_1,
        const CalculationPerActionCSInnerFilenameDTO& result_2_names, CalculationResultDTO& result_2,
        const CalculationStatisticDTO& statistic);
};

// Prefix → summary lines of each hospital, in the run's order.
using OrgIdNamePrefixMessageListDict = OrderedMap<std::string, std::vector<std::string>>;

// "计算指标摘要.txt": per hospital the prefix and ":", then each line after one blank, one line each;
// hospitals one after another; no line break at the end. Empty without hospitals.
std::string calculation_summary_text(const OrgIdNamePrefixMessageListDict& messages);

// The outer zip (no password): the hospitals' zips in the map's order, "检测警告摘要.txt" (the check
// summary), "计算指标摘要.txt" (calculation_summary_text) and "计算文件.zip" (the record export, empty
// when the setting export_mode is off). Empty contents are left out.
std::string package_final_all_org_id_calculation_result(const FileNameBytesDict& org_zip_dict,
                                                        std::string_view validation_message,
                                                        const OrgIdNamePrefixMessageListDict& messages,
                                                        const std::string& diagnostic_records_export);

}  // namespace qelvora
