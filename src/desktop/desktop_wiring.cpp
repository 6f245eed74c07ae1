#include "desktop/desktop_wiring.hpp"

#include "app/calculation_task.hpp"
#include "app/evidence_task.hpp"
#include "app/check_task.hpp"
#include "app/import_task.hpp"
#include "core/log.hpp"
#include "store/engine.hpp"
#include "store/preview_query.hpp"
#include "store/record_crud.hpp"
#include "store/session.hpp"

namespace qelvora::desktop {

namespace {

template <class VO>
PreviewTable to_preview(const std::vector<VO>& records) {
    PreviewTable table;
    for (const PreviewField& field : VO::fields()) table.headers.emplace_back(field.title);
    table.rows.reserve(records.size());
    for (const VO& record : records) table.rows.push_back(record.values);
    return table;
}

// Counts, previews and deletes through the record operations, each in one short transaction on the GUI
// thread.
class StoreMainWindowData final : public MainWindowData {
public:
    DataView load_data_view() override {
        return get_db_session([](Session& db_session) {
            return db_session.begin([&] {
                DataView view;
                view.ods_diagnostic_records_count = get_db_ods_diagnostic_records_count(db_session);
                view.ods_medical_staff_count = get_db_ods_medical_staff_count(db_session);
                view.medical_staff_preview = to_preview(query_readable_medical_staff_vo_list(db_session));
                view.diagnostic_records_preview = to_preview(query_readable_diagnostic_record_vo_list(db_session));
                return view;
            });
        });
    }
    RawCounts count_raw_rows() override {
        return get_db_session([](Session& db_session) {
            return db_session.begin([&] {
                return RawCounts{get_db_ods_diagnostic_records_count(db_session),
                                 get_db_ods_medical_staff_count(db_session)};
            });
        });
    }
    void delete_all_diagnostic_data() override {
        get_db_session([](Session& db_session) { db_session.begin([&] { delete_all_diagnostic_data_crud(db_session); }); });
    }
    void delete_all_staff_data() override {
        get_db_session([](Session& db_session) { db_session.begin([&] { delete_all_staff_data_crud(db_session); }); });
    }
};

// Stands in while no database engine is installed: no rows, no columns.
class EmptyMainWindowData final : public MainWindowData {
public:
    DataView load_data_view() override { return {}; }
    RawCounts count_raw_rows() override { return {}; }
    void delete_all_diagnostic_data() override {}
    void delete_all_staff_data() override {}
};

}  // namespace

std::shared_ptr<MainWindowData> make_main_window_data() {
    if (shared_engine()) return std::make_shared<StoreMainWindowData>();
    QLOG_WARNING("make_main_window_data - no database engine was created at start-up; the window shows no data");
    return std::make_shared<EmptyMainWindowData>();
}

DesktopTasks make_desktop_tasks() {
    DesktopTasks tasks;
    tasks.import_diagnostic_records = [](const std::filesystem::path& filepath) {
        return import_workbook_file(ImportKind::DiagnosticRecords, filepath);
    };
    tasks.import_medical_staff = [](const std::filesystem::path& filepath) {
        return import_workbook_file(ImportKind::MedicalStaff, filepath);
    };
    tasks.validation = [](ChainProgressDTO& chain_progress) {
        CheckTaskResult result = run_check_task(chain_progress);
        return ValidationTaskResult{std::move(result.errors), std::move(result.warnings),
                                    std::move(result.diagnostic_validation_error_messages_excel_stream),
                                    std::move(result.medical_staff_validation_error_messages_excel_stream)};
    };
    tasks.calculation = [](const std::string& validation_message_str, ChainProgressDTO& chain_progress) {
        qelvora::CalculationTaskResult result = run_calculation_task(validation_message_str, chain_progress);
        return CalculationTaskResult{std::move(result.org_id_name_prefix_message_list_dict),
                                     std::move(result.final_all_org_id_calculation_result_bytes)};
    };
    tasks.evidence = [](ChainProgressDTO& chain_progress) { return run_all_hospitals_evidence_task(chain_progress); };
    return tasks;
}

}  // namespace qelvora::desktop
