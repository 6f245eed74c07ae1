#include "desktop/main_window_customization.hpp"

#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTableWidget>

#include "core/log.hpp"
#include "core/settings.hpp"
#include "desktop/log_pane_sink.hpp"
#include "desktop/slot_guard.hpp"
#include "ui_main_window_customization.h"

namespace qelvora::desktop {

namespace {
const QString kXlsxFilter = QStringLiteral(".xlsx(*.xlsx)");

void fill_table(QTableWidget& table, const PreviewTable& preview) {
    QStringList headers;
    for (const auto& header : preview.headers) headers.push_back(QString::fromStdString(header));
    table.clear();
    table.setColumnCount(headers.size());
    table.setHorizontalHeaderLabels(headers);
    table.setRowCount(static_cast<int>(preview.rows.size()));
    for (int i = 0; i < static_cast<int>(preview.rows.size()); ++i) {
        const auto& row = preview.rows[static_cast<std::size_t>(i)];
        for (int j = 0; j < static_cast<int>(row.size()) && j < headers.size(); ++j) {
            const auto& value = row[static_cast<std::size_t>(j)];
            table.setItem(i, j, new QTableWidgetItem(value ? QString::fromStdString(*value) : QString()));
        }
    }
    table.resizeColumnsToContents();
}

QString row_num_text(long long count) { return QStringLiteral("共%1条").arg(count); }
}  // namespace

MainWindowCustomization::MainWindowCustomization(std::shared_ptr<MainWindowData> data, DesktopTasks tasks,
                                                 std::shared_ptr<UiPrompts> prompts, FileOpener opener,
                                                 QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      data_(std::move(data)),
      tasks_(std::move(tasks)),
      prompts_(std::move(prompts)),
      opener_(std::move(opener)) {
    register_worker_metatypes();
    ui_->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/logo.png")));

    prompts_->warning(this, QStringLiteral("警告"), QStringLiteral("使用过程中请断开互联网！"));

    if (settings().qt_validation_only) {
        ui_->calculation_button->hide();
        ui_->calculation_info_label->hide();
        ui_->calculation_progress_bar->hide();
    }

    app_state_monitor_worker_thread_ = new AppStateMonitorWorkerThread();

    log_sink_ = std::make_shared<LogPaneSink>(
        [this](const std::string& record) { emit log_message_signal(QString::fromStdString(record)); });
    log::attach_sink(log_sink_);

    connect(ui_->import_diagnostic_records_button, &QPushButton::clicked, this,
            &MainWindowCustomization::import_diagnostic_records_slot);
    connect(ui_->delete_diagnostic_records_button, &QPushButton::clicked, this,
            &MainWindowCustomization::delete_diagnostic_records_slot);
    connect(ui_->open_sample_diagnostic_record_button, &QPushButton::clicked, this,
            &MainWindowCustomization::open_sample_diagnostic_record_slot);
    connect(ui_->import_medical_staff_button, &QPushButton::clicked, this,
            &MainWindowCustomization::import_medical_staff_slot);
    connect(ui_->delete_medical_staff_button, &QPushButton::clicked, this,
            &MainWindowCustomization::delete_medical_staff_slot);
    connect(ui_->open_sample_medical_staff_button, &QPushButton::clicked, this,
            &MainWindowCustomization::open_sample_medical_staff_slot);
    connect(ui_->open_sample_problem_suggest_button, &QPushButton::clicked, this,
            &MainWindowCustomization::open_sample_problem_suggest_slot);
    connect(ui_->validatation_button, &QPushButton::clicked, this, &MainWindowCustomization::validate_slot);
    connect(ui_->calculation_button, &QPushButton::clicked, this, &MainWindowCustomization::calculate_slot);
    connect(ui_->about_button, &QPushButton::clicked, this, &MainWindowCustomization::about);
    // Queued always, so records keep their order whichever thread wrote them.
    connect(this, &MainWindowCustomization::log_message_signal, this,
            &MainWindowCustomization::append_to_log_plain_text_edit, Qt::QueuedConnection);
    connect(app_state_monitor_worker_thread_, &AppStateMonitorWorkerThread::app_state_monitor_signal, this,
            &MainWindowCustomization::set_app_state);
    app_state_monitor_worker_thread_->run_in_thread();

    try {
        refresh_and_reset();
    } catch (...) {
        shutdown();
        throw;
    }
}

MainWindowCustomization::~MainWindowCustomization() { shutdown(); }

void MainWindowCustomization::shutdown() noexcept {
    if (log_sink_) {
        log::detach_sink(log_sink_);
        log_sink_.reset();
    }
    if (app_state_monitor_worker_thread_) {
        app_state_monitor_worker_thread_->stop_and_wait();
        delete app_state_monitor_worker_thread_;
        app_state_monitor_worker_thread_ = nullptr;
    }
    // A task still running is waited for: its finished signal would otherwise reach a destroyed window.
    if (QThread* thread = task_thread_.data()) {
        thread->wait();
        delete task_thread_.data();
    }
}

void MainWindowCustomization::set_all_buttons_disabled() {
    for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(false);
}

void MainWindowCustomization::set_all_buttons_enabled() {
    for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(true);
}

void MainWindowCustomization::update_ui_data(const DataView& view) {
    ui_->diagnostic_record_row_num_label->setText(row_num_text(view.ods_diagnostic_records_count));
    ui_->medical_staff_row_num_label->setText(row_num_text(view.ods_medical_staff_count));
    fill_table(*ui_->medical_staff_table_widget, view.medical_staff_preview);
    fill_table(*ui_->diagnostic_records_table_widget, view.diagnostic_records_preview);
}

void MainWindowCustomization::reset_data_status_to_init() {
    is_validation_passed_ = false;
    ui_->validation_progress_bar->setValue(0);
    ui_->calculation_progress_bar->setValue(0);
    ui_->validation_info_label->setText(QString());
    ui_->calculation_info_label->setText(QString());
    forget_dialogs();
}

void MainWindowCustomization::forget_dialogs() {
    if (validation_dialog_customization_) validation_dialog_customization_->deleteLater();
    if (calculation_dialog_customization_) calculation_dialog_customization_->deleteLater();
    validation_dialog_customization_ = nullptr;
    calculation_dialog_customization_ = nullptr;
}

void MainWindowCustomization::refresh_and_reset() {
    update_ui_data(data_->load_data_view());
    reset_data_status_to_init();
}

void MainWindowCustomization::start_import(bool diagnostic) {
    QString file_type;
    const QString filepath = prompts_->open_file_name(this, kXlsxFilter, &file_type);
    if (filepath.isEmpty() || !QFileInfo::exists(filepath)) {
        QLOG_INFO("用户取消选择或者文件不存在，filepath: {}，file_type：{}", filepath.toStdString(),
                  file_type.toStdString());
        return;
    }
    ImportWorkerThread* worker = nullptr;
    if (diagnostic) {
        QLOG_INFO("用户打开病案首页文件，filepath: {}，file_type：{}", filepath.toStdString(), file_type.toStdString());
        auto* import = new ImportDiagnosticRecordsWorkerThread(filepath, tasks_.import_diagnostic_records);
        import_diagnostic_records_worker_thread_ = import;
        worker = import;
    } else {
        QLOG_INFO("用户打开人员表文件，filepath: {}，file_type：{}", filepath.toStdString(), file_type.toStdString());
        auto* import = new ImportMedicalStaffWorkerThread(filepath, tasks_.import_medical_staff);
        import_medical_staff_worker_thread_ = import;
        worker = import;
    }
    connect(worker, &ImportWorkerThread::finished_message_signal, this,
            &MainWindowCustomization::import_data_done_slot);
    task_thread_ = worker->worker_thread();
    worker->run_in_thread();
    set_all_buttons_disabled();
    if (diagnostic) ui_->diagnostic_record_row_num_label->setText(QStringLiteral("导入病案数据，请稍候..."));
    else ui_->medical_staff_row_num_label->setText(QStringLiteral("导入人员数据，请稍候..."));
}

void MainWindowCustomization::import_diagnostic_records_slot() {
    guard_slot([&] { start_import(true); });
}

void MainWindowCustomization::import_medical_staff_slot() {
    guard_slot([&] { start_import(false); });
}

void MainWindowCustomization::import_data_done_slot(const QString& message) {
    guard_slot([&] {
        if (!message.isEmpty()) prompts_->information(this, QStringLiteral("提示"), message);
        set_all_buttons_enabled();
        refresh_and_reset();
    });
}

void MainWindowCustomization::delete_diagnostic_records_slot() {
    guard_slot([&] {
        data_->delete_all_diagnostic_data();
        refresh_and_reset();
        prompts_->information(this, QStringLiteral("提示"), QStringLiteral("病案首页表已经删除"));
    });
}

void MainWindowCustomization::delete_medical_staff_slot() {
    guard_slot([&] {
        data_->delete_all_staff_data();
        refresh_and_reset();
        prompts_->information(this, QStringLiteral("提示"), QStringLiteral("人员信息表已经删除"));
    });
}

void MainWindowCustomization::open_sample_diagnostic_record_slot() {
    guard_slot([&] { opener_(settings().diagnostic_record_sample_excel_files_path()); });
}

void MainWindowCustomization::open_sample_medical_staff_slot() {
    guard_slot([&] { opener_(settings().medical_staff_sample_excel_files_path()); });
}

void MainWindowCustomization::open_sample_problem_suggest_slot() {
    guard_slot([&] { opener_(settings().problem_suggest_sample_excel_files_path()); });
}

void MainWindowCustomization::validate_slot() {
    guard_slot([&] {
        const RawCounts counts = data_->count_raw_rows();
        if (counts.ods_diagnostic_records_count == 0 || counts.ods_medical_staff_count == 0) {
            prompts_->information(this, QStringLiteral("提示"),
                                  QStringLiteral("病案表 或者 人员表为空，不可以进行数据检测。病案表行数 %1，人员表行数 %2。")
                                      .arg(counts.ods_diagnostic_records_count)
                                      .arg(counts.ods_medical_staff_count));
            return;
        }
        if (validation_dialog_customization_) {
            prompts_->exec_dialog(*validation_dialog_customization_);
            return;
        }
        auto* worker = new ValidationWorkerThread(tasks_.validation);
        validation_worker_thread_ = worker;
        connect(worker, &ValidationWorkerThread::finished_message_signal, this,
                &MainWindowCustomization::validation_done_slot);
        connect(worker, &ValidationWorkerThread::progress_signal, ui_->validation_progress_bar, &QProgressBar::setValue);
        set_all_buttons_disabled();
        task_thread_ = worker->worker_thread();
        worker->run_in_thread();
    });
}

void MainWindowCustomization::validation_done_slot(bool success, const QStringList& errors_str_list,
                                                   const QStringList& warning_str_list,
                                                   const QByteArray& diagnostic_validation_error_messages_excel_stream,
                                                   const QByteArray& medical_staff_validation_error_messages_excel_stream) {
    guard_slot([&] {
        set_all_buttons_enabled();
        is_validation_passed_ = success && errors_str_list.isEmpty();
        if (!success) return;
        auto* dialog = new ValidationDialogCustomization(this, errors_str_list, warning_str_list,
                                                         diagnostic_validation_error_messages_excel_stream,
                                                         medical_staff_validation_error_messages_excel_stream, prompts_);
        validation_dialog_customization_ = dialog;
        validation_message_str_ = dialog->plain_text();
        prompts_->exec_dialog(*dialog);
    });
}

void MainWindowCustomization::calculate_slot() {
    guard_slot([&] {
        if (!is_validation_passed_) {
            prompts_->information(this, QStringLiteral("提示"), QStringLiteral("数据尚未检测或检测有错误，无法计算。"));
            return;
        }
        if (calculation_dialog_customization_) {
            prompts_->exec_dialog(*calculation_dialog_customization_);
            return;
        }
        auto* worker = new CalculationWorkerThread(validation_message_str_, tasks_.calculation);
        calculation_worker_thread_ = worker;
        connect(worker, &CalculationWorkerThread::finished_message_signal, this,
                &MainWindowCustomization::calculation_done_slot);
        connect(worker, &CalculationWorkerThread::progress_signal, ui_->calculation_progress_bar,
                &QProgressBar::setValue);
        connect(worker, &CalculationWorkerThread::info_signal, ui_->calculation_info_label, &QLabel::setText);
        set_all_buttons_disabled();
        task_thread_ = worker->worker_thread();
        worker->run_in_thread();
    });
}

void MainWindowCustomization::calculation_done_slot(bool success, const OrgMessageList& org_id_name_prefix_message_list_dict,
                                                    const QByteArray& final_all_org_id_calculation_result_bytes) {
    guard_slot([&] {
        set_all_buttons_enabled();
        if (!success) return;
        auto* dialog = new CalculationDialogCustomization(this, org_id_name_prefix_message_list_dict,
                                                          final_all_org_id_calculation_result_bytes, prompts_,
                                                          tasks_.evidence);
        calculation_dialog_customization_ = dialog;
        prompts_->exec_dialog(*dialog);
    });
}

void MainWindowCustomization::about() {
    guard_slot([&] {
        const QString version = QString::fromStdString(settings().backend_version).toHtmlEscaped();
        prompts_->about(this, QStringLiteral("关于"),
                        QStringLiteral("<p>权利人：Qelvora 项目组</p>"
                                       "<p>技术支持：Qelvora 开发与运维团队</p>"
                                       "<p>版本：%1</p>")
                            .arg(version));
    });
}

void MainWindowCustomization::set_app_state(const QString& total_memory_of_sys_in_gb,
                                            const QString& used_memory_of_sys_in_gb,
                                            const QString& used_memory_of_app_in_mb) {
    ui_->read_memory_of_app_label->setText(QStringLiteral("软件内存:") + used_memory_of_app_in_mb);
    ui_->read_memory_of_sys_label->setText(QStringLiteral("系统内存:") + used_memory_of_sys_in_gb + QStringLiteral("/") +
                                           total_memory_of_sys_in_gb);
}

void MainWindowCustomization::append_to_log_plain_text_edit(const QString& message) {
    ui_->log_plain_text_edit->appendPlainText(message);
}

}  // namespace qelvora::desktop
