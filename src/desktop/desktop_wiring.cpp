#include "desktop/desktop_wiring.hpp"

#include "core/log.hpp"

namespace qelvora::desktop {

namespace {
// Stands in until the record operations of the store are built in: no rows, no columns.
class EmptyMainWindowData final : public MainWindowData {
public:
    DataView load_data_view() override { return {}; }
    RawCounts count_raw_rows() override { return {}; }
    void delete_all_diagnostic_data() override {}
    void delete_all_staff_data() override {}
};
}  // namespace

std::shared_ptr<MainWindowData> make_main_window_data() {
    QLOG_WARNING("make_main_window_data - the record store is not built in; the window shows no data");
    return std::make_shared<EmptyMainWindowData>();
}

DesktopTasks make_desktop_tasks() { return {}; }

}  // namespace qelvora::desktop
