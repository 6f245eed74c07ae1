#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/uncaught_hook.hpp"
#include "desktop/main_window_customization.hpp"
#include "desktop/qt_failure_presenter.hpp"
#include "desktop_fixture.hpp"
#include "ui_main_window_customization.h"
#include "ui_validation_dialog_customization.h"

namespace qelvora::desktop {
namespace {

using testing::FakeData;
using testing::RecordingPrompts;
using testing::wait_for;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        prompts = std::make_shared<RecordingPrompts>();
        data = std::make_shared<FakeData>();
        presenter = std::make_shared<QtFailurePresenter>(prompts);
        UncaughtHook::instance().set_presenter(presenter);
        // One file per test: ctest runs the tests of this fixture at the same time.
        workbook = std::filesystem::path(testing::test_tmp_dir()) /
                   (std::string("工作簿_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xlsx");
        std::ofstream(workbook) << "workbook bytes";
    }
    void TearDown() override {
        window.reset();
        UncaughtHook::instance().set_presenter(nullptr);
    }

    MainWindowCustomization& open_window() {
        window = std::make_unique<MainWindowCustomization>(data, tasks, prompts, [this](const std::filesystem::path& p) {
            if (opener_failure) throw std::runtime_error("打开失败");
            opened.push_back(p);
        });
        return *window;
    }
    Ui::MainWindow& ui() { return window->ui(); }
    bool all_buttons_enabled() {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (!b->isEnabled()) return false;
        return true;
    }
    bool no_button_enabled() {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->isEnabled()) return false;
        return true;
    }
    // A check whose task returns the given errors; waits for its dialog.
    void run_check(const std::vector<std::string>& errors) {
        check_errors = errors;
        const auto before = prompts->of_kind("exec_dialog").size();
        ui().validatation_button->click();
        ASSERT_TRUE(wait_for([&] { return prompts->of_kind("exec_dialog").size() > before || all_buttons_enabled(); }));
        ASSERT_TRUE(wait_for([&] { return all_buttons_enabled(); }));
    }
    void use_check_task() {
        tasks.validation = [this](ChainProgressDTO& chain) {
            ++check_runs;
            chain.create_sub_chain_progress(2, 1).notify_external("half");
            return ValidationTaskResult{check_errors, {"一条警告"}, "diag", "staff"};
        };
    }

    std::shared_ptr<RecordingPrompts> prompts;
    std::shared_ptr<FakeData> data;
    std::shared_ptr<QtFailurePresenter> presenter;
    DesktopTasks tasks;
    std::unique_ptr<MainWindowCustomization> window;
    std::vector<std::filesystem::path> opened;
    bool opener_failure = false;
    std::filesystem::path workbook;
    std::vector<std::string> check_errors;
    std::atomic<int> check_runs{0};
};

TEST_F(MainWindowTest, FormHasTheControlsOfTheWindow) {
    open_window();
    EXPECT_EQ(window->windowTitle(), "Qelvora");
    EXPECT_EQ(window->minimumSize(), QSize(1000, 800));
    EXPECT_EQ(window->size(), QSize(1080, 800));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->findChildren<QPushButton*>().size(), 10);
    const std::vector<std::pair<QPushButton*, const char*>> buttons = {
        {ui().import_diagnostic_records_button, "导入病案首页数据"},
        {ui().delete_diagnostic_records_button, "删除病案首页数据"},
        {ui().open_sample_diagnostic_record_button, "《病案首页数据》表样"},
        {ui().import_medical_staff_button, "导入申报人员信息"},
        {ui().delete_medical_staff_button, "删除申报人员信息"},
        {ui().open_sample_medical_staff_button, "《申报人员信息自然表》表样"},
        {ui().validatation_button, "数据检测"},
        {ui().calculation_button, "指标计算"},
        {ui().about_button, "关于"},
        {ui().open_sample_problem_suggest_button, "常见问题处理建议"},
    };
    for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), QString(text));
    EXPECT_TRUE(ui().open_sample_problem_suggest_button->font().bold());
    EXPECT_EQ(ui().tab_widget->currentIndex(), 0);
    EXPECT_EQ(ui().tab_widget->tabText(0), "病案首页(前100条预览)");
    EXPECT_EQ(ui().tab_widget->tabText(1), "人员表(前100条预览)");
    EXPECT_EQ(ui().tab_widget->tabText(2), "日志");
    EXPECT_EQ(ui().diagnostic_records_table_widget->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(ui().medical_staff_table_widget->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(ui().log_plain_text_edit->isReadOnly());
    EXPECT_EQ(ui().english_name_label->text(), "Qelvora");
    EXPECT_EQ(ui().english_name_label->font().pointSize(), 12);
    EXPECT_EQ(window->font().family(), "Microsoft YaHei UI");
}

TEST_F(MainWindowTest, EmptyDatabaseShowsZeroCountsHeadersAndRefusesTheCheck) {
    open_window();
    // The offline warning comes first, before anything else is shown.
    ASSERT_FALSE(prompts->calls.empty());
    EXPECT_EQ(prompts->calls[0].kind, "warning");
    EXPECT_EQ(prompts->calls[0].title, "警告");
    EXPECT_EQ(prompts->calls[0].text, "使用过程中请断开互联网！");

    EXPECT_EQ(ui().diagnostic_record_row_num_label->text(), "共0条");
    EXPECT_EQ(ui().medical_staff_row_num_label->text(), "共0条");
    EXPECT_EQ(ui().medical_staff_table_widget->columnCount(), 3);
    EXPECT_EQ(ui().medical_staff_table_widget->horizontalHeaderItem(1)->text(), "人员姓名");
    EXPECT_EQ(ui().medical_staff_table_widget->rowCount(), 0);
    EXPECT_EQ(ui().diagnostic_records_table_widget->columnCount(), 2);
    EXPECT_EQ(ui().diagnostic_records_table_widget->rowCount(), 0);

    prompts->clear();
    ui().validatation_button->click();
    ASSERT_EQ(prompts->calls.size(), 1u);
    EXPECT_EQ(prompts->calls[0].title, "提示");
    EXPECT_EQ(prompts->calls[0].text, "病案表 或者 人员表为空，不可以进行数据检测。病案表行数 0，人员表行数 0。");
}

TEST_F(MainWindowTest, PreviewShowsTheFirstHundredRowsWithEmptyCellsForAbsentValues) {
    data->add_rows(3, 250);
    data->staff_rows[0][2] = std::nullopt;  // an education code the dictionary lacks
    open_window();
    EXPECT_EQ(ui().medical_staff_row_num_label->text(), "共250条");
    EXPECT_EQ(ui().diagnostic_record_row_num_label->text(), "共3条");
    QTableWidget& staff = *ui().medical_staff_table_widget;
    EXPECT_EQ(staff.rowCount(), 100);
    EXPECT_EQ(staff.item(99, 1)->text(), "人员99");
    EXPECT_TRUE(staff.item(0, 2) == nullptr || staff.item(0, 2)->text().isEmpty());
    EXPECT_EQ(staff.item(1, 2)->text(), "本科");
    // Columns are sized to their contents, so the longest name is not cut.
    EXPECT_GE(staff.columnWidth(1), staff.fontMetrics().horizontalAdvance("人员99"));
}

TEST_F(MainWindowTest, ValidationOnlyHidesTheCalculationControls) {
    testing::ScopedSettings scoped([](Settings& s) { s.qt_validation_only = true; });
    open_window();
    window->show();
    EXPECT_FALSE(ui().calculation_button->isVisible());
    EXPECT_FALSE(ui().calculation_info_label->isVisible());
    EXPECT_FALSE(ui().calculation_progress_bar->isVisible());
    EXPECT_TRUE(ui().validatation_button->isVisible());
}

TEST_F(MainWindowTest, ImportThroughTheWorkerRefreshesCountsAndEnablesButtons) {
    std::atomic<bool> release{false};
    std::filesystem::path seen_path;
    tasks.import_medical_staff = [&](const std::filesystem::path& filepath) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen_path = filepath;
        data->add_rows(0, 7);  // the store sees the new rows before the window refreshes
        return std::string("已插入7条人员信息");
    };
    open_window();
    prompts->clear();
    prompts->open_answers = {QString::fromStdString(workbook.string())};
    ui().import_medical_staff_button->click();
    EXPECT_EQ(prompts->of_kind("open").at(0).text, ".xlsx(*.xlsx)");
    EXPECT_TRUE(no_button_enabled());
    EXPECT_EQ(ui().medical_staff_row_num_label->text(), "导入人员数据，请稍候...");
    release = true;
    ASSERT_TRUE(wait_for([&] { return all_buttons_enabled(); }));
    EXPECT_EQ(seen_path, workbook);
    const auto boxes = prompts->of_kind("information");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "已插入7条人员信息");
    EXPECT_EQ(ui().medical_staff_row_num_label->text(), "共7条");
    EXPECT_TRUE(prompts->of_kind("critical").empty());
}

TEST_F(MainWindowTest, RejectedImportShowsOnlyTheCriticalBoxAfterTheButtonsAreBack) {
    data->add_rows(2, 0);
    tasks.import_diagnostic_records = [](const std::filesystem::path&) -> std::string {
        throw DoctorException("上传的Excel中存在不允许的表头列: ['备注']。请下载Excel样表，并参照修改后重新上传");
    };
    bool enabled_when_box_shown = false;
    prompts->on_critical = [&] { enabled_when_box_shown = all_buttons_enabled(); };
    open_window();
    prompts->clear();
    prompts->open_answers = {QString::fromStdString(workbook.string())};
    ui().import_diagnostic_records_button->click();
    ASSERT_TRUE(wait_for([&] { return !prompts->of_kind("critical").empty(); }));
    const auto critical = prompts->of_kind("critical");
    EXPECT_EQ(critical[0].title, "错误");
    EXPECT_EQ(critical[0].text,
              "发生了错误 - 上传的Excel中存在不允许的表头列: ['备注']。请下载Excel样表，并参照修改后重新上传");
    EXPECT_TRUE(critical[0].on_gui_thread);
    EXPECT_TRUE(enabled_when_box_shown);
    EXPECT_TRUE(prompts->of_kind("information").empty());
    EXPECT_EQ(ui().diagnostic_record_row_num_label->text(), "共2条");
}

TEST_F(MainWindowTest, CancelledOrMissingFileStartsNothing) {
    int runs = 0;
    tasks.import_diagnostic_records = [&](const std::filesystem::path&) { return ++runs, std::string(); };
    open_window();
    prompts->open_answers = {QString(), QStringLiteral("/no/such/工作簿.xlsx")};
    ui().import_diagnostic_records_button->click();
    ui().import_diagnostic_records_button->click();
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(all_buttons_enabled());
    EXPECT_EQ(ui().diagnostic_record_row_num_label->text(), "共0条");
}

TEST_F(MainWindowTest, CheckWithRedErrorsKeepsTheCalculationRefused) {
    data->add_rows(1, 1);
    use_check_task();
    open_window();
    run_check({"病案首页信息中，字段为空，共有1个字段。"});
    EXPECT_FALSE(window->is_validation_passed());
    EXPECT_EQ(ui().validation_progress_bar->value(), 100);
    ASSERT_NE(window->validation_dialog_customization(), nullptr);
    EXPECT_EQ(window->validation_message_str(),
              "数据检测不通过\n\n检测错误:\n1. 病案首页信息中，字段为空，共有1个字段。\n\n检测警告:\n1. 一条警告");
    prompts->clear();
    ui().calculation_button->click();
    ASSERT_EQ(prompts->calls.size(), 1u);
    EXPECT_EQ(prompts->calls[0].text, "数据尚未检测或检测有错误，无法计算。");
}

TEST_F(MainWindowTest, CheckWithoutErrorsAllowsTheCalculationAndDialogsAreShownAgain) {
    data->add_rows(1, 1);
    use_check_task();
    std::string handed_summary;
    tasks.calculation = [&](const std::string& summary, ChainProgressDTO&) {
        handed_summary = summary;
        CalculationTaskResult result;
        result.org_id_name_prefix_message_list_dict["1_甲"] = {"m"};
        result.final_all_org_id_calculation_result_bytes = "zip";
        return result;
    };
    open_window();
    run_check({});
    EXPECT_TRUE(window->is_validation_passed());
    QDialog* check_dialog = window->validation_dialog_customization();
    ASSERT_NE(check_dialog, nullptr);

    // A second click shows the same dialog again without running the check.
    ui().validatation_button->click();
    const auto shown = prompts->of_kind("exec_dialog");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].dialog, check_dialog);
    EXPECT_EQ(shown[1].dialog, check_dialog);
    EXPECT_EQ(check_runs, 1);
    EXPECT_EQ(ui().validation_progress_bar->value(), 100);

    ui().calculation_button->click();
    ASSERT_TRUE(wait_for([&] { return window->calculation_dialog_customization() != nullptr; }));
    EXPECT_EQ(handed_summary, "数据检测通过\n\n检测警告:\n1. 一条警告");
    EXPECT_EQ(ui().calculation_progress_bar->value(), 100);
    EXPECT_EQ(ui().calculation_info_label->text(), "计算完成");
    ui().calculation_button->click();
    EXPECT_EQ(prompts->of_kind("exec_dialog").back().dialog, window->calculation_dialog_customization());
}

TEST_F(MainWindowTest, FailedCheckDrivesTheBarToTheEndAndShowsNoDialog) {
    data->add_rows(1, 1);
    tasks.validation = [](ChainProgressDTO&) -> ValidationTaskResult { throw std::runtime_error("database is locked"); };
    open_window();
    ui().validatation_button->click();
    ASSERT_TRUE(wait_for([&] { return !prompts->of_kind("critical").empty(); }));
    EXPECT_EQ(prompts->of_kind("critical")[0].text, "发生了错误 - database is locked");
    EXPECT_TRUE(all_buttons_enabled());
    EXPECT_EQ(ui().validation_progress_bar->value(), 100);
    EXPECT_EQ(window->validation_dialog_customization(), nullptr);
    EXPECT_FALSE(window->is_validation_passed());
}

TEST_F(MainWindowTest, ImportAndDeleteResetTheStatus) {
    data->add_rows(2, 2);
    use_check_task();
    tasks.import_diagnostic_records = [](const std::filesystem::path&) { return std::string("已插入0条病案首页数据"); };
    open_window();
    run_check({});
    ASSERT_TRUE(window->is_validation_passed());
    prompts->clear();
    ui().delete_medical_staff_button->click();
    EXPECT_FALSE(window->is_validation_passed());
    EXPECT_EQ(window->validation_dialog_customization(), nullptr);
    EXPECT_EQ(ui().validation_progress_bar->value(), 0);
    EXPECT_EQ(ui().medical_staff_row_num_label->text(), "共0条");
    ASSERT_EQ(prompts->of_kind("information").size(), 1u);
    EXPECT_EQ(prompts->of_kind("information")[0].text, "人员信息表已经删除");

    data->add_rows(0, 1);
    run_check({});
    ASSERT_TRUE(window->is_validation_passed());
    prompts->clear();
    prompts->open_answers = {QString::fromStdString(workbook.string())};
    ui().import_diagnostic_records_button->click();
    ASSERT_TRUE(wait_for([&] { return !prompts->of_kind("information").empty(); }));
    EXPECT_EQ(prompts->of_kind("information")[0].text, "已插入0条病案首页数据");
    EXPECT_FALSE(window->is_validation_passed());
    EXPECT_EQ(window->validation_dialog_customization(), nullptr);

    prompts->clear();
    ui().delete_diagnostic_records_button->click();
    EXPECT_EQ(prompts->of_kind("information").at(0).text, "病案首页表已经删除");
    EXPECT_EQ(ui().diagnostic_record_row_num_label->text(), "共0条");
}

TEST_F(MainWindowTest, ButtonEnablingReachesTheDialogsButtons) {
    data->add_rows(1, 1);
    use_check_task();
    open_window();
    run_check({});
    auto* dialog = window->validation_dialog_customization();
    ASSERT_NE(dialog, nullptr);
    window->set_all_buttons_disabled();
    EXPECT_FALSE(dialog->ui().save_medical_staff_feedback_button->isEnabled());
    window->set_all_buttons_enabled();
    EXPECT_TRUE(dialog->ui().save_medical_staff_feedback_button->isEnabled());
}

TEST_F(MainWindowTest, SampleAndHelpButtonsOpenTheirFilesAndFailuresReachTheBox) {
    open_window();
    ui().open_sample_diagnostic_record_button->click();
    ui().open_sample_medical_staff_button->click();
    ui().open_sample_problem_suggest_button->click();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].filename(), "病案首页数据表样.xlsx");
    EXPECT_EQ(opened[1].filename(), "申报人员信息自然表表样.xlsx");
    EXPECT_EQ(opened[2].filename(), "常见问题处理建议-职称.docx");
    opener_failure = true;
    ui().open_sample_problem_suggest_button->click();
    ASSERT_EQ(prompts->of_kind("critical").size(), 1u);
    EXPECT_EQ(prompts->of_kind("critical")[0].text, "发生了错误 - 打开失败");
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionAsText) {
    testing::ScopedSettings scoped([](Settings& s) { s.backend_version = "2.0 <beta>"; });
    open_window();
    ui().about_button->click();
    const auto about = prompts->of_kind("about");
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(about[0].title, "关于");
    EXPECT_EQ(about[0].text.count("<p>"), 3);
    EXPECT_TRUE(about[0].text.contains("版本：2.0 &lt;beta&gt;"));
}

TEST_F(MainWindowTest, MemoryLabelsAndLogPaneUpdateFromOtherThreads) {
    open_window();
    ASSERT_TRUE(wait_for([&] { return ui().read_memory_of_app_label->text().startsWith("软件内存:"); }, 5000));
    EXPECT_TRUE(QRegularExpression("^系统内存:\\d+\\.\\d\\dG/\\d+\\.\\d\\dG$")
                    .match(ui().read_memory_of_sys_label->text())
                    .hasMatch());
    std::thread writer([] { QLOG_INFO("record from a worker thread"); });
    writer.join();
    ASSERT_TRUE(wait_for([&] { return ui().log_plain_text_edit->toPlainText().contains("record from a worker thread"); }));
    const QString last = ui().log_plain_text_edit->toPlainText().split('\n').filter("record from a worker").first();
    EXPECT_TRUE(last.contains("| INFO     | "));
}

TEST(MainWindowRealBoxes, OfflineWarningIsAModalBoxClosedByTheUser) {
    auto data = std::make_shared<FakeData>();
    QString seen_title;
    QString seen_text;
    // The test plays the user: it waits for the modal box and presses its button.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen_title = box->windowTitle();
            seen_text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(20);
    MainWindowCustomization window(data, {}, std::make_shared<QtUiPrompts>(), [](const std::filesystem::path&) {});
    closer.stop();
    EXPECT_EQ(seen_title, "警告");
    EXPECT_EQ(seen_text, "使用过程中请断开互联网！");
}

}  // namespace
}  // namespace qelvora::desktop
