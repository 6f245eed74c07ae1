#pragma once
// The start-up that the window and the CLI share, up to the window itself.
#include "core/startup.hpp"

namespace qelvora {

// Forced settings, settings, logs, then the database engine and the dictionaries in memory.
void start_application(const StartupOptions& options);

}  // namespace qelvora
