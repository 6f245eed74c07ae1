// Import, check and calculation in one command, for batch jobs.
#include <iostream>

#include "app/stage_log.hpp"
#include "cli/command.hpp"
#include "cli/command_calculate_output.hpp"

namespace qelvora::cli {
namespace {

QELVORA_CLI_COMMAND(Command{
    "run",
    "Import the workbooks into empty tables (or --replace), check, calculate and save the result zip",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto records = std::make_shared<std::vector<std::string>>();
        auto staff = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto replace = std::make_shared<bool>(false);
        sub.add_option("--records", *records, "Front-page workbooks (.xlsx)")->required()->expected(1, -1);
        sub.add_option("--staff", *staff, "Staff workbook (.xlsx)")->required();
        sub.add_option("--out", *out, "The result zip to write")->required();
        sub.add_flag("--replace", *replace, "Delete the front-page and staff rows already held first");
        return [records, staff, out, replace, &context] {
            start_for_command(context);
            StageLog stage("run");
            ChainProgressDTO progress = log_progress_chain();
            const std::vector<std::filesystem::path> records_files(records->begin(), records->end());
            const BatchRunResult result = run_batch_task(records_files, *staff, *replace, progress);
            if (result.refusal) {
                std::cout << *result.refusal << std::endl;
                return 1;
            }
            for (const auto& message : result.import_messages) std::cout << message << '\n';
            return finish_checked_calculation(result.checked, std::filesystem::path(*out));
        };
    },
    47});

}  // namespace
}  // namespace qelvora::cli
