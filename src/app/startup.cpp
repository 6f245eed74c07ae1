#include "app/startup.hpp"

namespace qelvora {

void start_application(const StartupOptions& options) {
    start_core(options);
}

}  // namespace qelvora
