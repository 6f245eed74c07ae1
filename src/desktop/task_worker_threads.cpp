#include "desktop/task_worker_threads.hpp"

#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/uncaught_hook.hpp"

namespace qelvora::desktop {

QStringList to_qt(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<int>(texts.size()));
    for (const auto& text : texts) list.push_back(QString::fromStdString(text));
    return list;
}

QByteArray to_qt_bytes(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<int>(bytes.size())); }

void register_worker_metatypes() { qRegisterMetaType<OrgMessageList>("qelvora::desktop::OrgMessageList"); }

namespace {
// Hands a remembered failure on, after the finished signal has gone out.
void pass_on(const std::exception_ptr& failure) {
    if (failure) UncaughtHook::instance().handle(failure);
}

ProgressCallback signal_callback(QObject* worker, void (*progress)(QObject*, int),
                                 void (*info)(QObject*, const QString&)) {
    return get_cs_common_update_progress_callback([worker, progress](int percent) { progress(worker, percent); },
                                                  [worker, info](const std::string& text) {
                                                      info(worker, QString::fromStdString(text));
                                                  });
}
}  // namespace

ImportWorkerThread::ImportWorkerThread(QString filepath, ImportTask task)
    : filepath_(std::move(filepath)), task_(std::move(task)) {
    destroy_worker_thread_after_finish(&ImportWorkerThread::finished_message_signal);
}

void ImportWorkerThread::run() {
    QString message;
    std::exception_ptr failure;
    try {
        if (!task_) throw std::runtime_error("import task is not available in this build");
        // The task reads the file, inserts in one transaction and returns its message after the commit.
        message = QString::fromStdString(task_(std::filesystem::path(filepath_.toStdString())));
    } catch (...) {
        failure = std::current_exception();
    }
    emit finished_message_signal(message);
    pass_on(failure);
}

ImportDiagnosticRecordsWorkerThread::ImportDiagnosticRecordsWorkerThread(QString filepath, ImportTask task)
    : ImportWorkerThread(std::move(filepath), std::move(task)) {}

ImportMedicalStaffWorkerThread::ImportMedicalStaffWorkerThread(QString filepath, ImportTask task)
    : ImportWorkerThread(std::move(filepath), std::move(task)) {}

ValidationWorkerThread::ValidationWorkerThread(ValidationTask task) : task_(std::move(task)) {
    destroy_worker_thread_after_finish(&ValidationWorkerThread::finished_message_signal);
}

void ValidationWorkerThread::run() {
    bool success = true;
    QStringList errors;
    QStringList warnings;
    QByteArray diagnostic_excel;
    QByteArray staff_excel;
    std::exception_ptr failure;
    try {
        if (!task_) throw std::runtime_error("validation task is not available in this build");
        ChainProgressDTO chain(signal_callback(
            this, [](QObject* w, int p) { emit static_cast<ValidationWorkerThread*>(w)->progress_signal(p); },
            [](QObject* w, const QString& t) { emit static_cast<ValidationWorkerThread*>(w)->info_signal(t); }));
        ValidationTaskResult result = task_(chain);
        errors = to_qt(result.errors);
        warnings = to_qt(result.warnings);
        diagnostic_excel = to_qt_bytes(result.diagnostic_validation_error_messages_excel_stream);
        staff_excel = to_qt_bytes(result.medical_staff_validation_error_messages_excel_stream);
        chain.set_tail_completed_progress().notify_external();
    } catch (...) {
        success = false;
        failure = std::current_exception();
    }
    emit progress_signal(100);
    emit info_signal(QStringLiteral("检测完成"));
    emit finished_message_signal(success, errors, warnings, diagnostic_excel, staff_excel);
    pass_on(failure);
}

CalculationWorkerThread::CalculationWorkerThread(QString validation_message_str, CalculationTask task)
    : validation_message_str_(std::move(validation_message_str)), task_(std::move(task)) {
    destroy_worker_thread_after_finish(&CalculationWorkerThread::finished_message_signal);
}

void CalculationWorkerThread::run() {
    bool success = true;
    OrgMessageList messages;
    QByteArray outer_zip;
    std::exception_ptr failure;
    try {
        if (!task_) throw std::runtime_error("calculation task is not available in this build");
        ChainProgressDTO chain(signal_callback(
            this, [](QObject* w, int p) { emit static_cast<CalculationWorkerThread*>(w)->progress_signal(p); },
            [](QObject* w, const QString& t) { emit static_cast<CalculationWorkerThread*>(w)->info_signal(t); }));
        CalculationTaskResult result = task_(validation_message_str_.toStdString(), chain);
        for (const auto& [prefix, lines] : result.org_id_name_prefix_message_list_dict) {
            messages.push_back({QString::fromStdString(prefix), to_qt(lines)});
        }
        outer_zip = to_qt_bytes(result.final_all_org_id_calculation_result_bytes);
    } catch (...) {
        success = false;
        failure = std::current_exception();
    }
    emit progress_signal(100);
    emit info_signal(QStringLiteral("计算完成"));
    emit finished_message_signal(success, messages, outer_zip);
    pass_on(failure);
}

EvidenceWorkerThread::EvidenceWorkerThread(EvidenceTask task) : task_(std::move(task)) {
    destroy_worker_thread_after_finish(&EvidenceWorkerThread::finished_message_signal);
}

void EvidenceWorkerThread::run() {
    bool success = true;
    QByteArray zip;
    std::exception_ptr failure;
    try {
        if (!task_) throw std::runtime_error("evidence task is not available in this build");
        ChainProgressDTO chain(signal_callback(
            this, [](QObject* w, int p) { emit static_cast<EvidenceWorkerThread*>(w)->progress_signal(p); },
            [](QObject* w, const QString& t) { emit static_cast<EvidenceWorkerThread*>(w)->info_signal(t); }));
        zip = to_qt_bytes(task_(chain));
    } catch (...) {
        success = false;
        failure = std::current_exception();
    }
    emit progress_signal(100);
    emit finished_message_signal(success, zip);
    pass_on(failure);
}

}  // namespace qelvora::desktop
