// One hospital's filled result workbook, for a look at its sheets before packaging.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "app/calculate_workbook_task.hpp"
#include "cli/command.hpp"
#include "cli/command_calculate_output.hpp"
#include "core/log.hpp"

namespace qelvora::cli {
namespace {

QELVORA_CLI_COMMAND(Command{
    "calculate-workbook",
    "Check, then calculate one hospital and save its filled result workbook (exit 1 with red errors)",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto org_id = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        sub.add_option("--org", *org_id, "The hospital's organisation code (A01, org_id)")->required();
        sub.add_option("--out", *out, "The workbook to write")->required();
        return [org_id, out, &context] {
            start_for_command(context);
            if (auto refusal = check_refusal_message()) {
                std::cout << *refusal << std::endl;
                return 1;
            }
            // Progress goes to the log, so stdout carries only the file name.
            ChainProgressDTO progress(get_cs_common_update_progress_callback(
                nullptr, [](const std::string& message) { QLOG_INFO("{}", message); }));
            const CalculateWorkbookResult result = run_calculate_workbook_task(*org_id, progress);
            if (!result.workbook) {
                std::cout << result.check_text << '\n' << kCalculationRefusedText << std::endl;
                return 1;
            }
            const std::filesystem::path path(*out);
            write_result_file(path, *result.workbook);
            std::cout << path.string() << std::endl;
            return 0;
        };
    },
    45});

}  // namespace
}  // namespace qelvora::cli
