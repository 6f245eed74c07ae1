#pragma once
// Connects the window to the layers below it: the data view and the task bodies.
#include <memory>

#include "desktop/desktop_tasks.hpp"
#include "desktop/main_window_data.hpp"

namespace qelvora::desktop {

std::shared_ptr<MainWindowData> make_main_window_data();
DesktopTasks make_desktop_tasks();

}  // namespace qelvora::desktop
