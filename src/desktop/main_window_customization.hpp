#pragma once
// The main window: imports, deletes, sample files, the data check and the calculation, the previews,
// the log pane and the memory labels. It enforces the order of work: a calculation only after a check
// without errors since the last change of the data.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "desktop/app_state_monitor_worker_thread.hpp"
#include "desktop/desktop_tasks.hpp"
#include "desktop/main_window_data.hpp"
#include "desktop/open_file.hpp"
#include "desktop/result_dialogs.hpp"
#include "desktop/task_worker_threads.hpp"
#include "desktop/ui_prompts.hpp"

namespace Ui {
class MainWindow;
}

namespace qelvora::desktop {

class LogPaneSink;

class MainWindowCustomization final : public QWidget {
    Q_OBJECT
public:
    // Shows the offline warning, starts the memory monitor, attaches the log pane and fills the counts
    // and previews. Throws when the data view cannot be read.
    MainWindowCustomization(std::shared_ptr<MainWindowData> data, DesktopTasks tasks,
                            std::shared_ptr<UiPrompts> prompts, FileOpener opener = open_file,
                            QWidget* parent = nullptr);
    // Detaches the log pane, stops the memory monitor and waits for a running task worker.
    ~MainWindowCustomization() override;

    Ui::MainWindow& ui() { return *ui_; }
    bool is_validation_passed() const { return is_validation_passed_; }
    const QString& validation_message_str() const { return validation_message_str_; }
    ValidationDialogCustomization* validation_dialog_customization() const { return validation_dialog_customization_; }
    CalculationDialogCustomization* calculation_dialog_customization() const {
        return calculation_dialog_customization_;
    }

    void set_all_buttons_disabled();
    void set_all_buttons_enabled();
    // Counts and previews from the data view, in one transaction.
    void update_ui_data(const DataView& view);
    void reset_data_status_to_init();

signals:
    void log_message_signal(const QString& message);

public slots:
    void import_diagnostic_records_slot();
    void import_medical_staff_slot();
    void import_data_done_slot(const QString& message);
    void delete_diagnostic_records_slot();
    void delete_medical_staff_slot();
    void open_sample_diagnostic_record_slot();
    void open_sample_medical_staff_slot();
    void open_sample_problem_suggest_slot();
    void validate_slot();
    void validation_done_slot(bool success, const QStringList& errors_str_list, const QStringList& warning_str_list,
                              const QByteArray& diagnostic_validation_error_messages_excel_stream,
                              const QByteArray& medical_staff_validation_error_messages_excel_stream);
    void calculate_slot();
    void calculation_done_slot(bool success, const qelvora::desktop::OrgMessageList& org_id_name_prefix_message_list_dict,
                               const QByteArray& final_all_org_id_calculation_result_bytes);
    void about();
    void set_app_state(const QString& total_memory_of_sys_in_gb, const QString& used_memory_of_sys_in_gb,
                       const QString& used_memory_of_app_in_mb);
    void append_to_log_plain_text_edit(const QString& message);

private:
    void refresh_and_reset();
    void start_import(bool diagnostic);
    void forget_dialogs();
    void shutdown() noexcept;

    std::unique_ptr<Ui::MainWindow> ui_;
    std::shared_ptr<MainWindowData> data_;
    DesktopTasks tasks_;
    std::shared_ptr<UiPrompts> prompts_;
    FileOpener opener_;

    bool is_validation_passed_ = false;
    QString validation_message_str_;
    QPointer<ValidationWorkerThread> validation_worker_thread_;
    QPointer<CalculationWorkerThread> calculation_worker_thread_;
    QPointer<ImportDiagnosticRecordsWorkerThread> import_diagnostic_records_worker_thread_;
    QPointer<ImportMedicalStaffWorkerThread> import_medical_staff_worker_thread_;
    // The thread of the latest task worker, which outlives the worker object by a little.
    QPointer<QThread> task_thread_;
    QPointer<ValidationDialogCustomization> validation_dialog_customization_;
    QPointer<CalculationDialogCustomization> calculation_dialog_customization_;
    AppStateMonitorWorkerThread* app_state_monitor_worker_thread_ = nullptr;
    std::shared_ptr<LogPaneSink> log_sink_;
};

}  // namespace qelvora::desktop
