// The calculation of every hospital into the outer zip, after the check, as the window's button runs it.
#include "cli/command.hpp"
#include "cli/command_calculate_output.hpp"

namespace qelvora::cli {
namespace {

QELVORA_CLI_COMMAND(Command{
    "calculate",
    "Check, then calculate every hospital and save the result zip; print the calculation summary "
    "(exit 1 with red errors)",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto out = std::make_shared<std::string>();
        sub.add_option("--out", *out,
                       "The zip to write (default: the name the window proposes, in the current folder)");
        return [out, &context] {
            start_for_command(context);
            ChainProgressDTO progress = log_progress_chain();
            const CheckedCalculationResult result = run_checked_calculation_task(progress);
            return finish_checked_calculation(result, out->empty() ? std::nullopt
                                                                   : std::optional<std::filesystem::path>(*out));
        };
    },
    46});

}  // namespace
}  // namespace qelvora::cli
