#pragma once
// The check task that the window's check worker and the CLI both run, and the check dialog's text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/progress_chain.hpp"

namespace qelvora {

struct CheckTaskResult {
    bool success = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string diagnostic_validation_error_messages_excel_stream;
    std::string medical_staff_validation_error_messages_excel_stream;
};

// The refusal text when either raw table is empty ("病案表 或者 人员表为空，…"), counted in one
// transaction of its own; none when the check may run.
std::optional<std::string> check_refusal_message();

// Runs the whole check on an auto-commit session of its own, reporting to chain_progress (a root
// chain, made with get_cs_common_update_progress_callback in the window), then completes the chain.
// A failure passes on; what the check wrote before it stays.
CheckTaskResult run_check_task(ChainProgressDTO& chain_progress);

// The worker's run body: finished(result) always comes first — with success false and whatever was
// assigned before a failure — and only then does the failure pass on (the uncaught-failure hook).
void run_check_worker_body(ChainProgressDTO& chain_progress,
                           const std::function<void(const CheckTaskResult&)>& finished);

// The check dialog's plain text: the verdict, the numbered errors and the numbered warnings, lines
// joined by single line breaks without a trailing one. It is stored as 检测警告摘要.txt.
std::string validation_dialog_plain_text(const std::vector<std::string>& errors,
                                         const std::vector<std::string>& warnings);

}  // namespace qelvora
