#pragma once
// The task workers of the window: two imports, the data check and the calculation. Each run body emits
// its finished signal first, whatever happened, and only then hands a failure to the failure hook.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "desktop/abstract_worker_thread.hpp"
#include "desktop/desktop_tasks.hpp"

namespace qelvora::desktop {

class ImportWorkerThread : public AbstractWorkerThread {
    Q_OBJECT
public:
    ImportWorkerThread(QString filepath, ImportTask task);

signals:
    void finished_message_signal(const QString& message);

public slots:
    void run() override;

private:
    QString filepath_;
    ImportTask task_;
};

class ImportDiagnosticRecordsWorkerThread final : public ImportWorkerThread {
    Q_OBJECT
public:
    ImportDiagnosticRecordsWorkerThread(QString filepath, ImportTask task);
};

class ImportMedicalStaffWorkerThread final : public ImportWorkerThread {
    Q_OBJECT
public:
    ImportMedicalStaffWorkerThread(QString filepath, ImportTask task);
};

class ValidationWorkerThread final : public AbstractWorkerThread {
    Q_OBJECT
public:
    explicit ValidationWorkerThread(ValidationTask task);

signals:
    void finished_message_signal(bool success, const QStringList& errors_str_list, const QStringList& warning_str_list,
                                 const QByteArray& diagnostic_validation_error_messages_excel_stream,
                                 const QByteArray& medical_staff_validation_error_messages_excel_stream);
    void progress_signal(int percent);
    void info_signal(const QString& text);

public slots:
    void run() override;

private:
    ValidationTask task_;
};

// Prefix "{org_id}_{org_name}" → its message lines, in calculation order.
using OrgMessageList = QList<QPair<QString, QStringList>>;

class CalculationWorkerThread final : public AbstractWorkerThread {
    Q_OBJECT
public:
    CalculationWorkerThread(QString validation_message_str, CalculationTask task);

signals:
    void finished_message_signal(bool success, const qelvora::desktop::OrgMessageList& org_id_name_prefix_message_list_dict,
                                 const QByteArray& final_all_org_id_calculation_result_bytes);
    void progress_signal(int percent);
    void info_signal(const QString& text);

public slots:
    void run() override;

private:
    QString validation_message_str_;
    CalculationTask task_;
};

class EvidenceWorkerThread final : public AbstractWorkerThread {
    Q_OBJECT
public:
    explicit EvidenceWorkerThread(EvidenceTask task);

signals:
    void finished_message_signal(bool success, const QByteArray& evidence_zip_bytes);
    void progress_signal(int percent);
    void info_signal(const QString& text);

public slots:
    void run() override;

private:
    EvidenceTask task_;
};

// Registers the signal argument types that cross threads; call once before starting workers.
void register_worker_metatypes();

QStringList to_qt(const std::vector<std::string>& texts);
QByteArray to_qt_bytes(const std::string& bytes);

}  // namespace qelvora::desktop

Q_DECLARE_METATYPE(qelvora::desktop::OrgMessageList)
