#include "desktop/result_dialogs.hpp"

#include <QFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <stdexcept>

#include "app/calculation_task.hpp"
#include "app/evidence_task.hpp"
#include "core/log.hpp"
#include "desktop/slot_guard.hpp"
#include "ui_calculation_dialog_customization.h"
#include "ui_validation_dialog_customization.h"
#include "util/datetime.hpp"

namespace qelvora::desktop {

QString get_html_font_wrap(const QString& message, int size, bool bold) {
    QString text = message.toHtmlEscaped();
    if (bold) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
    return QStringLiteral("<font size=\"%1\">%2</font>").arg(size).arg(text);
}

void write_bytes_to_file(const QString& filename, const QByteArray& bytes) {
    QFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error(file.errorString().toStdString() + ": " + filename.toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error(file.errorString().toStdString() + ": " + filename.toStdString());
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(file.errorString().toStdString() + ": " + filename.toStdString());
    }
}

namespace {
QString timestamp() { return QString::fromStdString(get_current_timestamp_str()); }

// The save sequence shared by the three buttons.
void save_bytes(QWidget* parent, UiPrompts& prompts, const QString& title, const QString& default_name,
                const QByteArray& bytes, const char* log_name) {
    const QString filename = prompts.save_file_name(parent, title, default_name);
    if (filename.isEmpty()) return;
    write_bytes_to_file(filename, bytes);
    QLOG_INFO("{} - save to filename: {}", log_name, filename.toStdString());
    prompts.information(parent, QStringLiteral("提示"), QStringLiteral("保存成功 - ") + filename);
}

// Appends paragraphs to a text area. appendPlainText would drop empty paragraphs at the start of an
// empty document, and the calculation text begins with two of them.
class ParagraphWriter {
public:
    explicit ParagraphWriter(QPlainTextEdit& area) : cursor_(area.document()) { cursor_.movePosition(QTextCursor::End); }
    void plain(const QString& text) {
        next_block();
        cursor_.insertText(text, QTextCharFormat());
    }
    void html(const QString& rich_text) {
        next_block();
        cursor_.insertHtml(rich_text);
    }
    void numbered(const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i) plain(QStringLiteral("%1. %2").arg(i + 1).arg(texts[i]));
    }

private:
    void next_block() {
        if (!first_) cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
        first_ = false;
    }
    QTextCursor cursor_;
    bool first_ = true;
};
}  // namespace

ValidationDialogCustomization::ValidationDialogCustomization(
    QWidget* parent, QStringList errors_str_list, QStringList warning_str_list,
    QByteArray diagnostic_validation_error_messages_excel_stream,
    QByteArray medical_staff_validation_error_messages_excel_stream, std::shared_ptr<UiPrompts> prompts)
    : QDialog(parent),
      ui_(std::make_unique<Ui::ValidationDialog>()),
      errors_str_list_(std::move(errors_str_list)),
      warning_str_list_(std::move(warning_str_list)),
      diagnostic_validation_error_messages_excel_stream_(std::move(diagnostic_validation_error_messages_excel_stream)),
      medical_staff_validation_error_messages_excel_stream_(std::move(medical_staff_validation_error_messages_excel_stream)),
      prompts_(std::move(prompts)) {
    ui_->setupUi(this);
    ParagraphWriter area(*ui_->validation_plain_text);
    if (!errors_str_list_.isEmpty()) {
        area.html(get_html_font_wrap(QStringLiteral("数据检测不通过"), 5, true));
        area.plain(QString());
        area.plain(QStringLiteral("检测错误:"));
        area.numbered(errors_str_list_);
    } else {
        area.html(get_html_font_wrap(QStringLiteral("数据检测通过"), 5, true));
    }
    if (!warning_str_list_.isEmpty()) {
        area.plain(QString());
        area.plain(QStringLiteral("检测警告:"));
        area.numbered(warning_str_list_);
    }
    // Writing moved the area's own cursor to the end; the reader starts at the verdict.
    ui_->validation_plain_text->moveCursor(QTextCursor::Start);
    connect(ui_->ok_button, &QPushButton::clicked, this, &QDialog::hide);
    connect(ui_->save_diagnostic_record_feedback_button, &QPushButton::clicked, this,
            &ValidationDialogCustomization::save_diagnostic_record_feedback_slot);
    connect(ui_->save_medical_staff_feedback_button, &QPushButton::clicked, this,
            &ValidationDialogCustomization::save_medical_staff_feedback_slot);
}

ValidationDialogCustomization::~ValidationDialogCustomization() = default;

QString ValidationDialogCustomization::plain_text() const { return ui_->validation_plain_text->toPlainText(); }

void ValidationDialogCustomization::save_diagnostic_record_feedback_slot() {
    guard_slot([&] {
        save_bytes(this, *prompts_, QStringLiteral("保存病案首页反馈表"),
                   QStringLiteral("病案首页信息 - 字段问题导出_%1.xlsx").arg(timestamp()),
                   diagnostic_validation_error_messages_excel_stream_, "export_diagnostic_validation_excel_data");
    });
}

void ValidationDialogCustomization::save_medical_staff_feedback_slot() {
    guard_slot([&] {
        save_bytes(this, *prompts_, QStringLiteral("保存申报人员反馈表"),
                   QStringLiteral("申报人员信息 - 字段问题导出_%1.xlsx").arg(timestamp()),
                   medical_staff_validation_error_messages_excel_stream_,
                   "export_medical_staff_validation_excel_data");
    });
}

CalculationDialogCustomization::CalculationDialogCustomization(QWidget* parent,
                                                               OrgMessageList org_id_name_prefix_message_list_dict,
                                                               QByteArray final_all_org_id_calculation_result_bytes,
                                                               std::shared_ptr<UiPrompts> prompts,
                                                               EvidenceTask evidence_task)
    : QDialog(parent),
      ui_(std::make_unique<Ui::CalculationDialog>()),
      org_id_name_prefix_message_list_dict_(std::move(org_id_name_prefix_message_list_dict)),
      final_all_org_id_calculation_result_bytes_(std::move(final_all_org_id_calculation_result_bytes)),
      prompts_(std::move(prompts)) {
    evidence_task_ = std::move(evidence_task);
    ui_->setupUi(this);
    ParagraphWriter area(*ui_->calculation_plain_text);
    if (org_id_name_prefix_message_list_dict_.isEmpty()) area.plain(QStringLiteral("计算无结果"));
    for (const auto& [prefix, messages] : org_id_name_prefix_message_list_dict_) {
        area.plain(QString());
        area.plain(QString());
        area.html(get_html_font_wrap(prefix + QStringLiteral(":"), 4, true));
        for (const QString& message : messages) area.plain(message);
    }
    // Writing moved the area's own cursor to the end; the reader starts at the first hospital.
    ui_->calculation_plain_text->moveCursor(QTextCursor::Start);
    connect(ui_->ok_button, &QPushButton::clicked, this, &QDialog::hide);
    connect(ui_->save_calculation_result_button, &QPushButton::clicked, this,
            &CalculationDialogCustomization::save_calculation_result_slot);
    ui_->export_evidence_button->setVisible(static_cast<bool>(evidence_task_));
    connect(ui_->export_evidence_button, &QPushButton::clicked, this,
            &CalculationDialogCustomization::export_evidence_slot);
}

CalculationDialogCustomization::~CalculationDialogCustomization() = default;

QString CalculationDialogCustomization::plain_text() const { return ui_->calculation_plain_text->toPlainText(); }

QString CalculationDialogCustomization::default_file_name() const {
    return QString::fromStdString(calculation_result_default_file_name(
        static_cast<std::size_t>(org_id_name_prefix_message_list_dict_.size()), get_current_timestamp_str()));
}

void CalculationDialogCustomization::save_calculation_result_slot() {
    guard_slot([&] {
        save_bytes(this, *prompts_, QStringLiteral("保存计算结果"), default_file_name(),
                   final_all_org_id_calculation_result_bytes_, "export_calculation_result_excel_data");
    });
}

QString CalculationDialogCustomization::evidence_default_file_name() const {
    return QString::fromStdString(evidence_zip_default_file_name(
        static_cast<std::size_t>(org_id_name_prefix_message_list_dict_.size()), get_current_timestamp_str()));
}

void CalculationDialogCustomization::export_evidence_slot() {
    guard_slot([&] {
        auto* worker = new EvidenceWorkerThread(evidence_task_);
        connect(worker, &EvidenceWorkerThread::finished_message_signal, this,
                &CalculationDialogCustomization::evidence_done_slot);
        connect(worker, &EvidenceWorkerThread::progress_signal, ui_->evidence_progress_bar, &QProgressBar::setValue);
        ui_->evidence_progress_bar->setValue(0);
        ui_->evidence_progress_bar->setVisible(true);
        for (QPushButton* button : {ui_->ok_button, ui_->save_calculation_result_button, ui_->export_evidence_button}) {
            button->setEnabled(false);
        }
        worker->run_in_thread();
    });
}

void CalculationDialogCustomization::evidence_done_slot(bool success, const QByteArray& evidence_zip_bytes) {
    guard_slot([&] {
        for (QPushButton* button : {ui_->ok_button, ui_->save_calculation_result_button, ui_->export_evidence_button}) {
            button->setEnabled(true);
        }
        if (success) {
            save_bytes(this, *prompts_, QStringLiteral("保存依据明细"), evidence_default_file_name(), evidence_zip_bytes,
                       "export_evidence_data");
        }
    });
    emit evidence_finished();
}

}  // namespace qelvora::desktop
