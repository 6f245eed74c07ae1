/*
 * Builds the file names and the nested zips in which a run's results are delivered. Name parts
 * taken from a hospital pass through safe_file_name_component and become a prefix, on which the
 * names of folders, workbooks and zips are built. For one hospital, the staff lists are sorted and
 * written as workbooks, packed with the result and statistics workbooks into two inner zips, and
 * these go into the hospital's zip beside further copies of the staff workbooks. The last function
 * adds the summaries and the record export to the hospitals' zips and packs the outer zip.
 */
#include "output/calculation_package_service.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/settings.hpp"
#include "io/record_list_writer.hpp"
#include "store/medical_staff_fields.hpp"
#include "util/datetime.hpp"
#include "util/text.hpp"

namespace qelvora {

namespace {

// Tests decoded code points, not bytes: the UTF-8 form of a Chinese character may contain bytes
// from 0x80 to 0x9F, which a test by byte would take for control characters.
bool is_forbidden_in_file_name(char32_t ch) {
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return true;
    switch (ch) {
        case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
        default: return false;
    }
}

// Every decimal digit a name may carry: ASCII and full-width.
bool is_digit_character(char32_t ch) { return (ch >= '0' && ch <= '9') || (ch >= 0xFF10 && ch <= 0xFF19); }

// Decodes first because a full-width digit takes three bytes in UTF-8. "张三12" becomes "张三", and a
// text of digits alone becomes empty.
std::string without_digits(std::string_view text) {
    std::string out;
    for (const char32_t ch : utf8_decode(text)) {
        if (!is_digit_character(ch)) utf8_append(out, ch);
    }
    return out;
}

// The fixed return type lets one lambda serve every alternative of SqlValue; an alternative that
// does not convert to CellValue stops the build here.
CellValue cell_of(const SqlValue& value) {
    return std::visit([](const auto& v) -> CellValue { return v; }, value);
}

}  // namespace

std::string safe_file_name_component(std::string_view text) {
    // A malformed byte (not expected of stored texts) decodes to U+FFFD, so the name stays valid UTF-8.
    std::string out;
    // One character replaces one character, so "A/B:1" becomes "A_B_1". Different texts can
    // therefore end up equal: "A/B" and "A:B" both give "A_B".
    for (const char32_t ch : utf8_decode(text)) utf8_append(out, is_forbidden_in_file_name(ch) ? U'_' : ch);
    // Runs after the replacement and only on a text with nothing but dots: ".." becomes "__",
    // while "..a" and an empty text stay as they are.
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) std::fill(out.begin(), out.end(), '_');
    return out;
}

// The "_" is there even when both parts are empty, so the prefix is never empty and never consists
// of dots alone. The code "H/1" with the name "X" gives "H_1_X".
std::string CalculationCSInnerFilenameInterfaceDTO::get_filename_prefix() const {
    return safe_file_name_component(org_id) + "_" + safe_file_name_component(org_name);
}

// Reads the clock on each call, so two calls can return different names. Where one name is needed
// twice, take the timestamp once and use the overload that accepts it.
std::string CalculationOverallCSInnerFilenameDTO::calculation_final_result_zip_file_name() const {
    return calculation_final_result_zip_file_name(get_current_timestamp_str());
}

std::string CalculationOverallCSInnerFilenameDTO::calculation_final_result_zip_file_name(
    std::string_view timestamp) const {
    return fmt::format("{}_计算结果包含未检索出人员_{}.zip", get_filename_prefix(), timestamp);
}

std::string CalculationOverallCSInnerFilenameDTO::calculation_action1_result_zip_file_name() const {
    return get_filename_prefix() + "_计算结果1.zip";
}

std::string CalculationOverallCSInnerFilenameDTO::calculation_action2_result_zip_file_name() const {
    return get_filename_prefix() + "_计算结果2.zip";
}

// Only the hospital's code and name are made safe later, in the prefix. The action and scope names
// go into paths as given, so a "/" in either would add a folder level.
CalculationPerActionCSInnerFilenameDTO::CalculationPerActionCSInnerFilenameDTO(std::string org_id,
                                                                               std::string org_name,
                                                                               std::string action_name,
                                                                               std::string sheet_scope_name)
    : CalculationCSInnerFilenameInterfaceDTO{std::move(org_id), std::move(org_name)},
      action_name_(std::move(action_name)),
      sheet_scope_name_(std::move(sheet_scope_name)) {}

// The closing "/" is what turns the text into a folder inside the zip; callers append the file
// name directly. For the prefix "H1_X" and result 1 it is "H1_X_计算结果1/".
std::string CalculationPerActionCSInnerFilenameDTO::folder() const {
    return get_filename_prefix() + "_" + action_name_ + "/";
}

std::string CalculationPerActionCSInnerFilenameDTO::calculated_excel_file_name() const {
    return fmt::format("{}{}_计算结果_{}.xlsx", folder(), get_filename_prefix(), sheet_scope_name_);
}

std::string CalculationPerActionCSInnerFilenameDTO::sheet_statistics_excel_file_name() const {
    return fmt::format("{}{}_{}_计算结果统计.xlsx", folder(), get_filename_prefix(), sheet_scope_name_);
}

std::string CalculationPerActionCSInnerFilenameDTO::all_staff_excel_file_name() const {
    return folder() + all_staff_excel_file_name_without_prefix();
}

std::string CalculationPerActionCSInnerFilenameDTO::all_staff_excel_file_name_without_prefix() const {
    return fmt::format("{}_人员表_{}.xlsx", get_filename_prefix(), sheet_scope_name_);
}

CalculationAction1CSInnerFilenameDTO::CalculationAction1CSInnerFilenameDTO(std::string org_id, std::string org_name)
    : CalculationPerActionCSInnerFilenameDTO(
          std::move(org_id), std::move(org_name),
          std::string(calculation_enum_value(CalculationEnum::CALCULATION_RESULT_1_CONST)),
          std::string(calculation_enum_value(CalculationEnum::SHEET_SCOPE_1_8_CONST))) {}

CalculationAction2CSInnerFilenameDTO::CalculationAction2CSInnerFilenameDTO(std::string org_id, std::string org_name)
    : CalculationPerActionCSInnerFilenameDTO(
          std::move(org_id), std::move(org_name),
          std::string(calculation_enum_value(CalculationEnum::CALCULATION_RESULT_2_CONST)),
          std::string(calculation_enum_value(CalculationEnum::SHEET_SCOPE_1_C_CONST))) {}

// Result 2 carries two scopes: the stored one names its staff and statistics workbooks, while this
// override names the result workbook. The packaging code holds the names by base reference, so the
// function must stay virtual for "H1_X_计算结果2/H1_X_计算结果_表A-表C.xlsx" to come out.
std::string CalculationAction2CSInnerFilenameDTO::calculated_excel_file_name() const {
    return fmt::format("{}{}_计算结果_{}.xlsx", folder(), get_filename_prefix(),
                       calculation_enum_value(CalculationEnum::SHEET_SCOPE_A_C_CONST));
}

std::tuple<CalculationAction1CSInnerFilenameDTO, CalculationAction2CSInnerFilenameDTO,
           CalculationOverallCSInnerFilenameDTO>
get_calculation_cs_inner_filename_dto(const std::string& org_id, const std::string& org_name) {
    CalculationOverallCSInnerFilenameDTO overall;
    overall.org_id = org_id;
    overall.org_name = org_name;
    return {CalculationAction1CSInnerFilenameDTO(org_id, org_name),
            CalculationAction2CSInnerFilenameDTO(org_id, org_name), overall};
}

// Built on the first call and shared from then on, so the returned reference and iterators into
// the map stay valid for the rest of the run.
const OrderedMap<std::int64_t, std::string>& file_version_dict() {
    static const OrderedMap<std::int64_t, std::string> dict = {
        {static_cast<std::int64_t>(FileVersionEnum::MULTI_ORG_DEP), "【该医院被完全合并-内无结果】"}};
    return dict;
}

std::string file_version_prefix(std::int64_t file_version) {
    const auto it = file_version_dict().find(file_version);
    return it == file_version_dict().end() ? std::string() : it->second;
}

// Staff who are outside the result and flagged multi_org_dep_flag count in neither number. With 0
// calculated, 0 missing and 3 flagged the version is -1; one unflagged missing person is enough to
// return the setting instead. An empty staff list also gives -1.
std::int64_t get_file_version(const CalculationResultDTO& result_2) {
    if (result_2.get_calculated_result_staff_count() == 0 && result_2.get_missing_result_staff_count() == 0) {
        return static_cast<std::int64_t>(FileVersionEnum::MULTI_ORG_DEP);
    }
    return settings().calculation_details_file_version;
}

std::string get_final_result_zip_file_name(const CalculationOverallCSInnerFilenameDTO& names,
                                           std::int64_t file_version, std::string_view timestamp) {
    return file_version_prefix(file_version) + names.calculation_final_result_zip_file_name(timestamp);
}

std::string get_final_result_zip_file_name(const CalculationOverallCSInnerFilenameDTO& names,
                                           std::int64_t file_version) {
    return get_final_result_zip_file_name(names, file_version, get_current_timestamp_str());
}

std::string generate_excel_stream_of_result_staff_dto(std::vector<CalculationResultStaffDTO>& list) {
    // The compared org_id and name can be absent; an absent value sorts before every text, so such
    // rows come first within their group. Equal keys keep their earlier order.
    std::stable_sort(list.begin(), list.end(), [](const CalculationResultStaffDTO& a, const CalculationResultStaffDTO& b) {
        return std::tie(a.org_id, a.name) < std::tie(b.org_id, b.name);
    });

    // The order of these fields must match the order in which the row callback below pushes its
    // values, since the values carry no names. Both loops walk medical_staff_dto_fields and then
    // append the same two extras.
    std::vector<RecordField> fields;
    for (const MedicalStaffField& field : medical_staff_dto_fields) {
        fields.push_back({std::string(field.name), std::string(field.description)});
    }
    fields.push_back({"in_calculation_result", "是否在计算结果中"});
    fields.push_back({"calculation_result_type", "计算结果类型"});

    const RecordList records = RecordList::of(std::move(fields), list, [](const CalculationResultStaffDTO& entry,
                                                                          RecordRow& values) {
        for (const MedicalStaffField& field : medical_staff_dto_fields) {
            if (field.is_column) {
                values.push_back(cell_of(entry.column_value(field.name)));
            } else {
                // Reached for each field that is not a column, and writes the same flag whichever
                // field it is. A second field of that kind needs its own case here.
                values.emplace_back(entry.multi_org_dep_flag);
            }
        }
        values.emplace_back(entry.in_calculation_result);
        // Pushed although the options below exclude this field, so that the row has as many values
        // as there are fields.
        values.emplace_back(entry.calculation_result_type);
    });
    RecordListOptions options;
    options.excluded_fields = {"create_by", "diag_start_time", "diag_end_time", "calculation_result_type"};
    // The UUID is looked up by row index in the caller's list, captured by reference. The list
    // must keep its order and size from the building of the records until the workbook is written.
    options.extra_columns = {{"UUID", [&list](std::size_t index) -> CellValue { return list[index].uuid(); }}};
    // Works on the value to be written, so the name in the list keeps its digits and the sort
    // above has already used them. A value that is not text passes through unchanged.
    options.conversions["name"] = [](const CellValue& value) -> CellValue {
        if (const auto* name = std::get_if<std::string>(&value)) return without_digits(*name);
        return value;
    };
    return generate_excel_stream_of_record_list(records, options);
}

// The staff workbooks are generated first because each is used twice: in its inner zip under a
// folder, and in the hospital's zip without one.
std::string CalculationCSPackageService::package_final_single_org_id_calculation_result(
    const CalculationOverallCSInnerFilenameDTO& overall_names,
    const CalculationPerActionCSInnerFilenameDTO& result_1_names, CalculationResultDTO& result_1,
    const CalculationPerActionCSInnerFilenameDTO& result_2_names, CalculationResultDTO& result_2,
    const CalculationStatisticDTO& statistic) {
    const std::vector<CalculationStatisticDTO> statistics = {statistic};
    // The staff workbook sorts the whole list, so the copies inside and outside the inner zips are the same.
    const std::string staff_1 = generate_excel_stream_of_result_staff_dto(result_1.get_all_staff_list());
    const std::string staff_2 = generate_excel_stream_of_result_staff_dto(result_2.get_all_staff_list());

    FileNameBytesDict inner_1;
    inner_1[result_1_names.calculated_excel_file_name()] = result_1.calculation_result_stream;
    inner_1[result_1_names.all_staff_excel_file_name()] = staff_1;
    // Result 1's statistics leave out the fields named by calculation_1_excluded_statistic_fields;
    // result 2's are written without such a list.
    inner_1[result_1_names.sheet_statistics_excel_file_name()] =
        generate_excel_stream_calculation_statistic_dto_list(statistics, calculation_1_excluded_statistic_fields());
    FileNameBytesDict inner_2;
    inner_2[result_2_names.calculated_excel_file_name()] = result_2.calculation_result_stream;
    inner_2[result_2_names.all_staff_excel_file_name()] = staff_2;
    inner_2[result_2_names.sheet_statistics_excel_file_name()] =
        generate_excel_stream_calculation_statistic_dto_list(statistics);

    // Assigning to a key that is already there would replace its content. The two staff workbooks
    // stay apart through their scopes: "人员表_表1-表8" and "人员表_表1-表C".
    FileNameBytesDict hospital;
    hospital[overall_names.calculation_action1_result_zip_file_name()] =
        zip_file_name_bytes_dict_into_package(inner_1, settings().zip_password_bytes_version_a());
    hospital[overall_names.calculation_action2_result_zip_file_name()] =
        zip_file_name_bytes_dict_into_package(inner_2, settings().zip_password_bytes_version_b());
    hospital[result_1_names.all_staff_excel_file_name_without_prefix()] = staff_1;
    hospital[result_2_names.all_staff_excel_file_name_without_prefix()] = staff_2;
    return zip_file_name_bytes_dict_into_package(hospital);
}

std::string calculation_summary_text(const OrgIdNamePrefixMessageListDict& messages) {
    std::vector<std::string> blocks;
    for (const auto& [prefix, lines] : messages) {
        // A hospital without lines still gets its heading. The prefix "H1_X" with the lines "a"
        // and "b" gives "H1_X:\n a\n b".
        std::string block = prefix + ":";
        for (const std::string& line : lines) block += "\n " + line;
        blocks.push_back(std::move(block));
    }
    return join(blocks, "\n");
}

std::string package_final_all_org_id_calculation_result(const FileNameBytesDict& org_zip_dict,
                                                        std::string_view validation_message,
                                                        const OrgIdNamePrefixMessageListDict& messages,
                                                        const std::string& diagnostic_records_export) {
    // Works on a copy, so the caller's map does not gain the three extra files. The copy holds all
    // the hospitals' zips in memory a second time.
    FileNameBytesDict files = org_zip_dict;
    files["检测警告摘要.txt"] = std::string(validation_message);
    files["计算指标摘要.txt"] = calculation_summary_text(messages);
    files["计算文件.zip"] = diagnostic_records_export;
    return zip_file_name_bytes_dict_into_package(files);
}

}  // namespace qelvora
