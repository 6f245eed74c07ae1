#pragma once
// The task bodies that the window's workers call. They are the same functions the CLI runs; each opens
// its own database session on the worker's thread. An absent body means the layer is not built in.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/progress_chain.hpp"
#include "util/ordered_map.hpp"

namespace qelvora::desktop {

// Reads the workbook at the path and appends its rows in one transaction; returns the success message
// ("已插入{row_count}条病案首页数据" / "已插入{row_count}条人员信息"). A rejection throws.
using ImportTask = std::function<std::string(const std::filesystem::path& filepath)>;

struct ValidationTaskResult {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string diagnostic_validation_error_messages_excel_stream;
    std::string medical_staff_validation_error_messages_excel_stream;
};
// Runs the whole data check on an auto-commit session, reporting to the chain.
using ValidationTask = std::function<ValidationTaskResult(ChainProgressDTO& chain_progress)>;

struct CalculationTaskResult {
    OrderedMap<std::string, std::vector<std::string>> org_id_name_prefix_message_list_dict;
    std::string final_all_org_id_calculation_result_bytes;
};
// Runs the calculation of every hospital into the outer zip.
using CalculationTask =
    std::function<CalculationTaskResult(const std::string& validation_message_str, ChainProgressDTO& chain_progress)>;

// Every hospital's evidence workbook in one zip, on the checked tables as they are.
using EvidenceTask = std::function<std::string(ChainProgressDTO& chain_progress)>;

struct DesktopTasks {
    ImportTask import_diagnostic_records;
    ImportTask import_medical_staff;
    ValidationTask validation;
    CalculationTask calculation;
    EvidenceTask evidence;
};

}  // namespace qelvora::desktop
