#pragma once
// The check followed by the calculation of every hospital, as the window allows it, and the batch run
// that imports the workbooks first: the task bodies of `qelvora-cli calculate` and `qelvora-cli run`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/calculation_task.hpp"
#include "app/check_task.hpp"
#include "core/progress_chain.hpp"

namespace qelvora {

struct CheckedCalculationResult {
    std::optional<std::string> refusal;  // an empty raw table: neither check nor calculation ran
    CheckTaskResult check;
    std::string check_text;                          // the check dialog's text
    std::optional<CalculationTaskResult> calculation;  // none when the check found red errors
};

// Runs the check (its report workbooks stay in the result), then, without red errors, the calculation
// with the check's text as its summary. The calculation reports to progress.
CheckedCalculationResult run_checked_calculation_task(ChainProgressDTO& progress);

struct BatchRunResult {
    std::optional<std::string> refusal;        // the tables held rows and replace was not asked for
    std::vector<std::string> import_messages;  // one per workbook, records first
    CheckedCalculationResult checked;
};

// Imports the front-page workbooks and the staff workbook in one transaction, so a rejected workbook
// leaves the tables as they were; the raw tables must be empty unless replace, which first deletes the
// raw and checked rows of both kinds in the same transaction. Then the check and the calculation.
BatchRunResult run_batch_task(const std::vector<std::filesystem::path>& records_files,
                              const std::filesystem::path& staff_file, bool replace, ChainProgressDTO& progress);

}  // namespace qelvora
