#pragma once
// The commands of qelvora-cli. Each command file registers itself with QELVORA_CLI_COMMAND; the
// command's run function returns the process exit code. Results go to stdout, records to stderr.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace qelvora::cli {

struct Context {
    std::optional<std::filesystem::path> base_dir;  // --base-dir
};

struct Command {
    std::string name;
    std::string description;
    // Adds the command's options to its sub-app and returns the function that runs it.
    std::function<std::function<int()>(CLI::App& sub, Context& context)> setup;
    int order = 100;  // place in the help listing
};

bool register_command(Command command);
std::vector<Command>& registered_commands();

// The start-up that every command shares with the window, up to the window itself.
void start_for_command(const Context& context);

}  // namespace qelvora::cli

#define QELVORA_CLI_CONCAT2(a, b) a##b
#define QELVORA_CLI_CONCAT(a, b) QELVORA_CLI_CONCAT2(a, b)
#define QELVORA_CLI_COMMAND(...) \
    static const bool QELVORA_CLI_CONCAT(qelvora_cli_registered_, __LINE__) = ::qelvora::cli::register_command(__VA_ARGS__)
