#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <chrono>
#include <filesystem>

#include "core/uncaught_hook.hpp"
#include "desktop/app_state_monitor_worker_thread.hpp"
#include "desktop/open_file.hpp"
#include "desktop/qt_failure_presenter.hpp"
#include "desktop/task_worker_threads.hpp"
#include "desktop_fixture.hpp"

namespace qelvora::desktop {
namespace {

using testing::RecordingPrompts;
using testing::wait_for;

TEST(OpenFile, PathIsOneArgumentAndAMissingFileFails) {
    const std::filesystem::path hostile = "/tmp/a b; rm -rf ~ $(reboot) `id`.xlsx";
    const OpenCommand command = open_file_command(hostile);
    EXPECT_EQ(command.program, "xdg-open");
    ASSERT_EQ(command.arguments.size(), 1);
    EXPECT_EQ(command.arguments[0].toStdString(), hostile.string());
    EXPECT_THROW(open_file("/no/such/常见问题处理建议-职称.docx"), std::runtime_error);
}

TEST(MemoryMonitor, FormatsGigabytesAndStopsPromptly) {
    EXPECT_EQ(format_memory_in_gb(17062484787ULL), "15.89G");
    EXPECT_EQ(format_memory_in_gb(0), "0.00G");

    auto* monitor = new AppStateMonitorWorkerThread(std::chrono::milliseconds(20));
    QSignalSpy samples(monitor, &AppStateMonitorWorkerThread::app_state_monitor_signal);
    monitor->run_in_thread();
    ASSERT_TRUE(wait_for([&] { return samples.count() >= 3; }));
    EXPECT_TRUE(samples.at(0).at(2).toString().endsWith("M"));
    const auto start = std::chrono::steady_clock::now();
    monitor->stop_and_wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    delete monitor;
}

// What the GUI thread received, in order.
struct Events {
    std::vector<std::string> order;
};

TEST(TaskWorkers, FailedCheckEmitsItsFinalSignalsBeforeTheFailureBox) {
    auto prompts = std::make_shared<RecordingPrompts>();
    auto presenter = std::make_shared<QtFailurePresenter>(prompts);
    UncaughtHook::instance().set_presenter(presenter);
    Events events;
    prompts->on_critical = [&] { events.order.push_back("critical"); };

    auto* worker = new ValidationWorkerThread([](ChainProgressDTO& chain) -> ValidationTaskResult {
        chain.create_sub_chain_progress(2, 1).notify_external("half");
        throw std::runtime_error("disk I/O error");
    });
    QObject receiver;
    QObject::connect(worker, &ValidationWorkerThread::progress_signal, &receiver,
                     [&](int p) { events.order.push_back("progress " + std::to_string(p)); });
    QObject::connect(worker, &ValidationWorkerThread::info_signal, &receiver,
                     [&](const QString& t) { events.order.push_back("info " + t.toStdString()); });
    QObject::connect(worker, &ValidationWorkerThread::finished_message_signal, &receiver,
                     [&](bool success, const QStringList& errors, const QStringList& warnings, const QByteArray& a,
                         const QByteArray& b) {
                         events.order.push_back(std::string("finished ") + (success ? "true" : "false") +
                                                (errors.isEmpty() && warnings.isEmpty() && a.isEmpty() && b.isEmpty()
                                                     ? " empty"
                                                     : " filled"));
                     });
    QPointer<QThread> thread = worker->worker_thread();
    worker->run_in_thread();
    ASSERT_TRUE(wait_for([&] { return events.order.size() >= 5; }));
    const std::vector<std::string> expected = {"progress 50",           "info 本轮进度完成 1/2: half", "progress 100",
                                               "info 检测完成",        "finished false empty",        "critical"};
    ASSERT_TRUE(wait_for([&] { return events.order.size() == expected.size(); }));
    EXPECT_EQ(events.order, expected);
    EXPECT_EQ(prompts->of_kind("critical").at(0).text, "发生了错误 - disk I/O error");
    // The worker and its thread go away on their own.
    EXPECT_TRUE(wait_for([&] { return thread.isNull(); }));
    UncaughtHook::instance().set_presenter(nullptr);
}

TEST(TaskWorkers, FailedImportReportsAnEmptyMessageThenTheFailure) {
    auto prompts = std::make_shared<RecordingPrompts>();
    auto presenter = std::make_shared<QtFailurePresenter>(prompts);
    UncaughtHook::instance().set_presenter(presenter);
    auto* worker = new ImportMedicalStaffWorkerThread("/no/such/人员.xlsx", [](const std::filesystem::path& p) -> std::string {
        throw std::runtime_error("No such file: " + p.string());
    });
    QSignalSpy finished(worker, &ImportWorkerThread::finished_message_signal);
    worker->run_in_thread();
    ASSERT_TRUE(wait_for([&] { return !prompts->of_kind("critical").empty(); }));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), "");
    EXPECT_TRUE(prompts->of_kind("critical")[0].text.contains("/no/such/人员.xlsx"));
    UncaughtHook::instance().set_presenter(nullptr);
}

TEST(Resources, LogoIsCompiledIn) {
    const QImage logo(":/icon/logo.png");
    ASSERT_FALSE(logo.isNull());
    EXPECT_GE(logo.width(), 64);
    EXPECT_EQ(logo.width(), logo.height());
}

TEST(Resources, HelpDocumentIsAValidDocxExplainingTheFindings) {
    const std::string docx = std::string(QELVORA_STAGE_DIR) + "/app/resources/常见问题处理建议-职称.docx";
    ASSERT_TRUE(std::filesystem::exists(docx));
    // An independent reader: Python's zipfile and XML parser.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, zipfile, xml.dom.minidom as m\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "assert z.testzip() is None\n"
                  "names = set(z.namelist())\n"
                  "assert {'[Content_Types].xml', '_rels/.rels', 'word/document.xml'} <= names, names\n"
                  "for n in names: m.parseString(z.read(n))\n"
                  "text = z.read('word/document.xml').decode('utf-8')\n"
                  "for w in ['红色错误', '黄色警告', '申报专业', '出院主要诊断编码', '同医院同科室同名人员']:\n"
                  "    assert w in text, w\n",
                  QString::fromStdString(docx)});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace qelvora::desktop
