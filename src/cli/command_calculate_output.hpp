#pragma once
// What `calculate` and `run` share: progress into the log, and the end of a checked calculation on
// stdout and disk.
#include <filesystem>
#include <optional>

#include "app/run_task.hpp"
#include "core/progress_chain.hpp"

namespace qelvora::cli {

// Writes a result file, replacing one there; a failed write is an error naming the file.
void write_result_file(const std::filesystem::path& path, const std::string& bytes);

// A root chain whose texts go to the log at INFO, so that stdout carries only the result.
ChainProgressDTO log_progress_chain();

// Prints the refusal, or the check text and the calculation's refusal (exit 1); else writes the outer
// zip to out (default: the dialog's proposed name in the current folder), replacing a file there, and
// prints the calculation dialog's text (exit 0).
int finish_checked_calculation(const CheckedCalculationResult& result, const std::optional<std::filesystem::path>& out);

}  // namespace qelvora::cli
