#pragma once
// What the main window reads from and deletes in the database. Each operation runs in one short session
// scope with one transaction on the GUI thread, while no worker runs.
#include <optional>
#include <string>
#include <vector>

namespace qelvora::desktop {

// A preview page: the column titles (record descriptions in field order) and the rows, absent values
// as nullopt.
struct PreviewTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

struct DataView {
    long long ods_diagnostic_records_count = 0;
    long long ods_medical_staff_count = 0;
    PreviewTable medical_staff_preview;       // first 100 readable staff rows
    PreviewTable diagnostic_records_preview;  // first 100 readable front-page rows
};

struct RawCounts {
    long long ods_diagnostic_records_count = 0;
    long long ods_medical_staff_count = 0;
};

class MainWindowData {
public:
    virtual ~MainWindowData() = default;
    // Both counts and both previews, in one transaction.
    virtual DataView load_data_view() = 0;
    virtual RawCounts count_raw_rows() = 0;
    // Every raw and checked front-page row, in one transaction.
    virtual void delete_all_diagnostic_data() = 0;
    // Every raw and checked staff row, in one transaction.
    virtual void delete_all_staff_data() = 0;
};

}  // namespace qelvora::desktop
