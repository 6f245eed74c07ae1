#include "cli/command.hpp"
#include "core/base_dir.hpp"
#include "core/startup.hpp"

namespace qelvora::cli {

void start_for_command(const Context& context) {
    start_core(StartupOptions{resolve_base_dir(context.base_dir)});
}

}  // namespace qelvora::cli
