#include "app/startup.hpp"

#include "store/engine.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

void start_application(const StartupOptions& options) {
    start_core(options);
    create_engine_from_settings();
    // The first statement: a missing database file or table ends the start-up here.
    create_preload_service_instance();
}

}  // namespace qelvora
