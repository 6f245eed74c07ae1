#include <iostream>

#include "cli/command.hpp"
#include "core/settings.hpp"

namespace qelvora::cli {
namespace {

QELVORA_CLI_COMMAND(Command{
    "settings", "Print the settings listing (passwords left out)",
    [](CLI::App&, Context& context) -> std::function<int()> {
        return [&context] {
            start_for_command(context);
            std::cout << settings().listing() << std::endl;
            return 0;
        };
    },
    10});

}  // namespace
}  // namespace qelvora::cli
