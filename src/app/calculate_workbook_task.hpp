#pragma once
// One hospital's sheets without packaging: the check first (as the window requires), then the
// calculation of the hospital on the checked tables into the filled result template.
#include <optional>
#include <string>

#include "app/check_task.hpp"
#include "core/progress_chain.hpp"
#include "store/session.hpp"

namespace qelvora {

struct CalculateWorkbookResult {
    CheckTaskResult check;
    std::string check_text;               // the check dialog's text
    std::optional<std::string> workbook;  // the filled workbook's bytes; none when the check failed
};

// The refusal printed when the check has red errors.
inline constexpr std::string_view kCalculationRefusedText = "数据尚未检测或检测有错误，无法计算。";

// Runs the check, then, without red errors, the calculation of org_id in one read transaction.
// A hospital with neither checked records nor checked staff is a DoctorException naming it.
CalculateWorkbookResult run_calculate_workbook_task(const std::string& org_id, ChainProgressDTO& progress);

// The name of a hospital present in both checked tables; any other is a DoctorException naming it.
std::string checked_hospital_name(Session& session, const std::string& org_id);

// The calculation of one hospital on the checked tables as they are, into the filled workbook's bytes.
std::string calculate_hospital_workbook(const std::string& org_id, ChainProgressDTO& progress);

}  // namespace qelvora
