#pragma once
// The two result dialogs: the data check's verdict with its two feedback workbooks, and the
// calculation's messages per hospital with the outer zip. Both hold their bytes until the user saves.
#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <memory>

#include "desktop/desktop_tasks.hpp"

#include "desktop/task_worker_threads.hpp"
#include "desktop/ui_prompts.hpp"

namespace Ui {
class ValidationDialog;
class CalculationDialog;
}  // namespace Ui

namespace qelvora::desktop {

// A rich-text heading: the message (HTML-escaped, since it may hold hospital names), bold when asked,
// in a font element of the given size.
QString get_html_font_wrap(const QString& message, int size, bool bold = false);

// Writes the bytes to the path, replacing an existing file; throws when the file cannot be written.
void write_bytes_to_file(const QString& filename, const QByteArray& bytes);

class ValidationDialogCustomization final : public QDialog {
    Q_OBJECT
public:
    ValidationDialogCustomization(QWidget* parent, QStringList errors_str_list, QStringList warning_str_list,
                                  QByteArray diagnostic_validation_error_messages_excel_stream,
                                  QByteArray medical_staff_validation_error_messages_excel_stream,
                                  std::shared_ptr<UiPrompts> prompts);
    ~ValidationDialogCustomization() override;

    // The plain text of the text area, which the window keeps as validation_message_str.
    QString plain_text() const;
    Ui::ValidationDialog& ui() { return *ui_; }

public slots:
    void save_diagnostic_record_feedback_slot();
    void save_medical_staff_feedback_slot();

private:
    std::unique_ptr<Ui::ValidationDialog> ui_;
    QStringList errors_str_list_;
    QStringList warning_str_list_;
    QByteArray diagnostic_validation_error_messages_excel_stream_;
    QByteArray medical_staff_validation_error_messages_excel_stream_;
    std::shared_ptr<UiPrompts> prompts_;
};

class CalculationDialogCustomization final : public QDialog {
    Q_OBJECT
public:
    // Without an evidence task the evidence button is hidden.
    CalculationDialogCustomization(QWidget* parent, OrgMessageList org_id_name_prefix_message_list_dict,
                                   QByteArray final_all_org_id_calculation_result_bytes,
                                   std::shared_ptr<UiPrompts> prompts, EvidenceTask evidence_task = {});
    ~CalculationDialogCustomization() override;

    QString plain_text() const;
    // "{backend_version}_所有{n}家医院计算结果_{timestamp}.zip"
    QString default_file_name() const;
    Ui::CalculationDialog& ui() { return *ui_; }

    // "{backend_version}_所有{n}家医院依据明细_{timestamp}.zip", as the evidence task names it.
    QString evidence_default_file_name() const;

public slots:
    void save_calculation_result_slot();
    // Builds every hospital's evidence workbook on a worker, with the dialog's progress bar, then offers
    // the zip for saving; the dialog's buttons wait meanwhile.
    void export_evidence_slot();
    void evidence_done_slot(bool success, const QByteArray& evidence_zip_bytes);

signals:
    void evidence_finished();  // after the zip was offered (or the task failed), for tests

private:
    std::unique_ptr<Ui::CalculationDialog> ui_;
    EvidenceTask evidence_task_;
    OrgMessageList org_id_name_prefix_message_list_dict_;
    QByteArray final_all_org_id_calculation_result_bytes_;
    std::shared_ptr<UiPrompts> prompts_;
};

}  // namespace qelvora::desktop
