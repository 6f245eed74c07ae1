#include "core/startup.hpp"

#include "core/log.hpp"
#include "core/settings.hpp"

namespace qelvora {

void start_core(const StartupOptions& options) {
    force_startup_settings();
    install_settings(load_settings(options.base_dir, process_environment()));
    const Settings& s = settings();
    log::init_logging(log::LogOptions{s.log_folder, s.debug, options.console_log});
    QLOG_INFO("base_dir: {}, settings: {}", s.base_dir.string(), s.listing());
}

}  // namespace qelvora
