#include "app/calculation_task.hpp"

#include <fmt/format.h>

#include "app/parallel_hospital_calculation.hpp"
#include "app/stage_log.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "output/calculation_export_core_pair_list.hpp"
#include "output/calculation_statistic_service.hpp"
#include "output/post_calculation_service.hpp"
#include "output/record_export_service.hpp"
#include "store/record_crud.hpp"
#include "store/session.hpp"
#include "util/text.hpp"

namespace qelvora {

CalculationExportCorePairList CalculationCSMainService::get_calculation_export_core_pair_list() const {
    return get_calculation_export_core_1_c_pair_list();
}

std::string calculation_summary_line(const std::string& prefix, const std::string& sheet_scope_name,
                                     const CalculationResultDTO& result) {
    return fmt::format(
        "{} {}: 完成申报人员: {}人；未在病案首页中检索出，无法进行数据计算: {}人；"
        "人员表中涉及转医院科室记录数，已被合并至本院其他科室或其他医院进行计算:{}条。",
        prefix, sheet_scope_name, result.get_calculated_result_staff_count(),
        result.get_missing_result_staff_count(), result.get_multi_org_dep_staff_count());
}

CalculationCSResult CalculationCSMainService::_post_calculation_main(
    Session& session, const std::string& org_id, const std::string& org_name, ChainProgressDTO& progress,
    XlsxBook& workbook_1_to_c, const CalculatedIdentitySetDict& calculated_identities,
    const HospitalStaffDict& hospital_staff) const {
    auto [names_1, names_2, overall] = get_calculation_cs_inner_filename_dto(org_id, org_name);
    // The lines are texts: they show the codes and names as the user wrote them, not the file-name form.
    const std::string prefix = org_id + "_" + org_name;
    CalculationCSResult out;

    CalculationResultDTO result_2 = PostCalculationCS2Service::instance().get_calculation_result_dto(
        workbook_1_to_c, calculated_identities, hospital_staff);
    out.messages.push_back(calculation_summary_line(prefix, names_2.sheet_scope_name(), result_2));
    CalculationResultDTO result_1 = PostCalculation1Service::instance().get_calculation_result_dto(
        workbook_1_to_c, calculated_identities, hospital_staff);
    out.messages.push_back(calculation_summary_line(prefix, names_1.sheet_scope_name(), result_1));

    const CalculationStatisticDTO statistic = get_calculation_result_statistic_dto(
        session, org_id, org_name, calculated_identities, ResultStaffCounts::of(result_1),
        ResultStaffCounts::of(result_2));
    out.zip_bytes = CalculationCSPackageService::package_final_single_org_id_calculation_result(
        overall, names_1, result_1, names_2, result_2, statistic);
    progress.notify_external("导出计算结果完成");

    out.zip_file_name = get_final_result_zip_file_name(overall, get_file_version(result_2));
    return out;
}

namespace {

// Made-safe codes and names can coincide ("A/1" and "A:1" both give "A_1"), and so can two hospitals
// finished in one second: a later zip then gets a number instead of replacing the earlier one.
std::string unused_entry_name(const FileNameBytesDict& files, const std::string& name) {
    if (!files.contains(name)) return name;
    const std::string_view suffix = ".zip";
    const std::string stem = name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
    for (int n = 2;; ++n) {
        std::string candidate = fmt::format("{}_{}{}", stem, n, name.ends_with(suffix) ? suffix : "");
        if (!files.contains(candidate)) {
            QLOG_WARNING("run_calculation_task - zip name {} is taken, the hospital's zip is saved as {}", name,
                         candidate);
            return candidate;
        }
    }
}

}  // namespace

CalculationTaskResult run_calculation_task(const std::string& validation_message_str,
                                           ChainProgressDTO& chain_progress) {
    const std::size_t workers = calculation_worker_count();
    return get_db_session([&](Session& session) {
        auto body = [&] {
            CalculationTaskResult out;
            FileNameBytesDict org_zip_dict;
            std::string last_prefix;
            const auto hospitals = get_unique_org_id_org_name_dict_in_both_dw_diagnostic_and_medical(session);
            ChainProgressDTO hospital_chain =
                chain_progress.create_sub_chain_progress(static_cast<long long>(hospitals.size()));
            auto keep = [&](const std::string& prefix, CalculationCSResult result) {
                out.org_id_name_prefix_message_list_dict.insert_or_assign(prefix, std::move(result.messages));
                org_zip_dict.insert_or_assign(unused_entry_name(org_zip_dict, result.zip_file_name),
                                              std::move(result.zip_bytes));
                last_prefix = prefix;
            };
            {
                StageLog stage("calculation");
                if (workers == 1) {
                    long long i = 0;
                    for (const auto& [org_id, org_name] : hospitals) {
                        const std::string prefix = org_id + "_" + org_name;
                        hospital_chain.set_tail_current_progress(i++).notify_external(prefix + " 开始");
                        keep(prefix,
                             CalculationCSMainService().calculation_main(session, org_id, org_name, hospital_chain));
                    }
                } else {
                    const HospitalList list(hospitals.begin(), hospitals.end());
                    const auto counts = get_dw_diagnostic_record_count_by_org_id(session);
                    std::vector<std::int64_t> record_counts;
                    for (const auto& [org_id, org_name] : list) {
                        const auto found = counts.find(org_id);
                        record_counts.push_back(found == counts.end() ? 0 : found->second);
                    }
                    std::vector<CalculationCSResult> results =
                        calculate_hospitals_in_parallel(list, workers, hospital_chain, record_counts);
                    for (std::size_t i = 0; i < list.size(); ++i) {
                        keep(list[i].first + "_" + list[i].second, std::move(results[i]));
                    }
                }
            }
            std::string record_export;
            if (settings().export_mode) {
                StageLog stage("record export");
                record_export = generate_diagnostic_records_export_file(session);
            }
            {
                StageLog stage("packing");
                out.final_all_org_id_calculation_result_bytes = package_final_all_org_id_calculation_result(
                    org_zip_dict, validation_message_str, out.org_id_name_prefix_message_list_dict, record_export);
            }
            if (!hospitals.empty()) hospital_chain.set_tail_completed_progress().notify_external(last_prefix + " 完成");
            return out;
        };
        // The workers read through connections of their own: the write lock keeps every commit out until
        // the outer zip is built, so they and this session read one state.
        return workers == 1 ? session.begin(body) : session.begin_immediate(body);
    });
}

std::string calculation_dialog_plain_text(const OrgIdNamePrefixMessageListDict& messages) {
    if (messages.empty()) return "计算无结果";
    std::vector<std::string> lines;
    for (const auto& [prefix, hospital_lines] : messages) {
        lines.emplace_back();
        lines.emplace_back();
        lines.push_back(prefix + ":");
        lines.insert(lines.end(), hospital_lines.begin(), hospital_lines.end());
    }
    return join(lines, "\n");
}

std::string calculation_result_default_file_name(std::size_t hospital_count, const std::string& timestamp) {
    return fmt::format("{}_所有{}家医院计算结果_{}.zip", settings().backend_version, hospital_count, timestamp);
}

}  // namespace qelvora
