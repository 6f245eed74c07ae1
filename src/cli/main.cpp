// qelvora-cli: the program's tasks without the window, for IT staff, scripts and end-to-end tests.
#include <algorithm>
#include <iostream>

#include "cli/command.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/uncaught_hook.hpp"

namespace qelvora::cli {
namespace {

// The CLI shows a failure as its own line on stderr.
class StderrPresenter final : public FailurePresenter {
public:
    void show_exception_box(const std::string& text) override {
        log::flush_and_wait();
        std::cerr << text << std::endl;
    }
};

}  // namespace

std::vector<Command>& registered_commands() {
    static std::vector<Command> commands;
    return commands;
}

bool register_command(Command command) {
    registered_commands().push_back(std::move(command));
    return true;
}

}  // namespace qelvora::cli

int main(int argc, char** argv) {
    using namespace qelvora;
    UncaughtHook::instance().install(std::make_shared<cli::StderrPresenter>());

    CLI::App app{"Qelvora: clinical-work evidence for senior-title applications, without the window."};
    app.set_version_flag("--version,-V", [] { return std::string(); }, "Print backend_version and exit");
    cli::Context context;
    std::string base_dir;
    app.add_option("--base-dir", base_dir, "Application root (the folder that holds app/)");
    app.require_subcommand(0, 1);

    auto commands = cli::registered_commands();
    std::stable_sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    std::function<int()> run;
    for (auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        auto runner = command.setup(*sub, context);
        sub->callback([&run, runner] { run = runner; });
    }

    int code = 0;
    try {
        app.parse(argc, argv);
        if (!base_dir.empty()) context.base_dir = base_dir;
        if (!run) {
            std::cerr << app.help();
            return 2;
        }
        code = run();
    } catch (const CLI::CallForVersion&) {
        try {
            if (!base_dir.empty()) context.base_dir = base_dir;
            cli::start_for_command(context);
            std::cout << settings().backend_version << std::endl;
        } catch (...) {
            UncaughtHook::instance().handle(std::current_exception());
            code = 2;
        }
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        log::shutdown_logging();
        return rc == 0 ? 0 : 2;
    } catch (...) {
        UncaughtHook::instance().handle(std::current_exception());
        code = 2;
    }
    log::shutdown_logging();
    return code;
}
