#pragma once
// The calculation run that the window's calculation worker and the CLI both call: every hospital of the
// checked tables through the desktop driver, then the check summary, the calculation summary and the
// record export into the one outer zip.
#include <cstddef>
#include <string>
#include <vector>

#include "calc/calculation_main_interface_service.hpp"
#include "core/progress_chain.hpp"
#include "output/calculation_package_service.hpp"

namespace qelvora {

// What one hospital's desktop calculation returns.
struct CalculationCSResult {
    std::string zip_bytes;               // the hospital's zip
    std::string zip_file_name;           // its entry name in the outer zip
    std::vector<std::string> messages;   // result 2's summary line, then result 1's
};

// The desktop driver: the eleven sheets, then the two results, the statistics and the hospital's zip.
class CalculationCSMainService final : public CalculationMainInterfaceService<CalculationCSResult> {
protected:
    CalculationExportCorePairList get_calculation_export_core_pair_list() const override;
    CalculationCSResult _post_calculation_main(Session& session, const std::string& org_id,
                                               const std::string& org_name, ChainProgressDTO& progress,
                                               XlsxBook& workbook_1_to_c,
                                               const CalculatedIdentitySetDict& calculated_identities,
                                               const HospitalStaffDict& hospital_staff) const override;
};

// "{prefix} {sheet scope}: 完成申报人员: {calculated}人；未在病案首页中检索出，无法进行数据计算: {missing}人；
// 人员表中涉及转医院科室记录数，已被合并至本院其他科室或其他医院进行计算:{merged}条。"
std::string calculation_summary_line(const std::string& prefix, const std::string& sheet_scope_name,
                                     const CalculationResultDTO& result);

struct CalculationTaskResult {
    OrgIdNamePrefixMessageListDict org_id_name_prefix_message_list_dict;  // "{org_id}_{org_name}" → lines
    std::string final_all_org_id_calculation_result_bytes;                 // the outer zip
};

// Runs every hospital present in the checked tables, in one session and one read transaction, reporting
// to chain_progress (a root chain); validation_message_str becomes "检测警告摘要.txt". A failure rolls the
// transaction back and passes on; nothing is returned then. With calculation_workers other than 1 the
// hospitals are calculated at the same time (parallel_hospital_calculation.hpp) while this session holds
// the database's write lock; the result is the same.
CalculationTaskResult run_calculation_task(const std::string& validation_message_str,
                                           ChainProgressDTO& chain_progress);

// The calculation dialog's plain text: "计算无结果" without hospitals, else per hospital two empty lines,
// "{prefix}:" and its lines; lines joined by single line breaks.
std::string calculation_dialog_plain_text(const OrgIdNamePrefixMessageListDict& messages);

// The name the save dialog proposes: "{backend_version}_所有{n}家医院计算结果_{timestamp}.zip".
std::string calculation_result_default_file_name(std::size_t hospital_count, const std::string& timestamp);

}  // namespace qelvora
