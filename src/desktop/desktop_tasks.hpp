#pragma once
// The task bodies that the window's workers call. They are the same functions the CLI runs; each opens
// its own database session on the worker's thread. An absent body means the layer is not built in.
#include <functional>
#include <string>
#include <vector>

#include "core/progress_chain.hpp"
#include "util/ordered_map.hpp"

namespace qelvora::desktop {

// Imports one workbook (its bytes and base name) in one transaction; returns the rows inserted.
using ImportTask = std::function<long long(const std::string& file_contents, const std::string& filename)>;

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

struct DesktopTasks {
    ImportTask import_diagnostic_records;
    ImportTask import_medical_staff;
    ValidationTask validation;
    CalculationTask calculation;
};

}  // namespace qelvora::desktop
