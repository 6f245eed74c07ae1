// One hospital's evidence workbook: the records behind every figure of its declared persons.
#include <filesystem>
#include <iostream>

#include "app/calculate_workbook_task.hpp"
#include "app/evidence_task.hpp"
#include "cli/command.hpp"
#include "cli/command_calculate_output.hpp"

namespace qelvora::cli {
namespace {

QELVORA_CLI_COMMAND(Command{
    "evidence",
    "Check, then write one hospital's evidence workbook: the records behind every figure (exit 1 with red errors)",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto org_id = std::make_shared<std::string>();
        auto license = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        sub.add_option("--org", *org_id, "The hospital's organisation code (A01, org_id)")->required();
        auto* license_option = sub.add_option("--license", *license, "Keep only the person with this licence number");
        sub.add_option("--out", *out, "The workbook to write")->required();
        return [org_id, license, license_option, out, &context] {
            start_for_command(context);
            if (auto refusal = check_refusal_message()) {
                std::cout << *refusal << std::endl;
                return 1;
            }
            // Progress goes to the log, so stdout carries only the file name.
            ChainProgressDTO progress = log_progress_chain();
            const std::optional<std::string> person =
                license_option->count() ? std::optional<std::string>(*license) : std::nullopt;
            const EvidenceTaskResult result = run_evidence_task(*org_id, person, progress);
            if (!result.evidence) {
                std::cout << result.check_text << '\n' << kCalculationRefusedText << std::endl;
                return 1;
            }
            const std::filesystem::path path(*out);
            write_result_file(path, result.evidence->workbook);
            std::cout << path.string() << std::endl;
            return 0;
        };
    },
    46});

}  // namespace
}  // namespace qelvora::cli
