#pragma once

namespace qelvora::desktop {

// The desktop start-up in its fixed order: failure hook, application, splash, forced settings, settings,
// logs, engine and dictionaries, the window, the event loop. Returns the process exit code.
int run_desktop_application(int argc, char** argv);

}  // namespace qelvora::desktop
