#include "app/startup.hpp"
#include "cli/command.hpp"
#include "core/base_dir.hpp"

namespace qelvora::cli {

void start_for_command(const Context& context) {
    start_application(StartupOptions{resolve_base_dir(context.base_dir)});
}

}  // namespace qelvora::cli
