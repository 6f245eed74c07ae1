// The window's whole road on the staged demo data, with the real task bodies: import, check, calculation,
// the calculation dialog with its summary lines, and saving the outer zip.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QPushButton>
#include <filesystem>

#include "app/calculation_task.hpp"
#include "app/import_task.hpp"
#include "core/uncaught_hook.hpp"
#include "desktop/desktop_wiring.hpp"
#include "desktop/main_window_customization.hpp"
#include "desktop/qt_failure_presenter.hpp"
#include "desktop_fixture.hpp"
#include "io/zip_reader.hpp"
#include "store/engine.hpp"
#include "store/preload_service.hpp"
#include "ui_calculation_dialog_customization.h"
#include "ui_main_window_customization.h"

namespace qelvora::desktop {
namespace {

using testing::RecordingPrompts;
using testing::wait_for;

const std::filesystem::path kStage = QELVORA_STAGE_DIR;

class CalculationRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path dir = std::filesystem::path(testing::test_tmp_dir()) / "calculation_run";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db_path = dir / "evaluation.db";
        std::filesystem::copy_file(kStage / "app/cs_app/db/evaluation.db", db_path);
        saved_zip = dir / "结果.zip";
        install_engine(std::make_shared<Engine>(db_path));
        create_preload_service_instance();
        const std::filesystem::path demo = kStage / "app/resources/demo";
        import_workbook_file(ImportKind::DiagnosticRecords, demo / "病案首页示范数据.xlsx");
        import_workbook_file(ImportKind::MedicalStaff, demo / "申报人员信息示范数据.xlsx");
        prompts = std::make_shared<RecordingPrompts>();
        presenter = std::make_shared<QtFailurePresenter>(prompts);
        UncaughtHook::instance().set_presenter(presenter);
    }
    void TearDown() override {
        window.reset();
        UncaughtHook::instance().set_presenter(nullptr);
        install_preload_service_instance(nullptr);
        install_engine(nullptr);
    }
    bool all_buttons_enabled() {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (!b->isEnabled()) return false;
        return true;
    }

    // The staged tree's settings: its template, the forced encoded dictionaries.
    testing::ScopedSettings scoped{[](Settings& s) {
        s.resources_folder = (kStage / "app/resources").string();
        s.is_sensitive_data_encoded = true;
        s.low_batch_size = 300;
    }};
    std::filesystem::path db_path;
    std::filesystem::path saved_zip;
    std::shared_ptr<RecordingPrompts> prompts;
    std::shared_ptr<QtFailurePresenter> presenter;
    std::unique_ptr<MainWindowCustomization> window;
};

TEST_F(CalculationRunTest, DemoCalculationShowsTheSummaryLinesAndSavesTheOuterZip) {
    window = std::make_unique<MainWindowCustomization>(make_main_window_data(), make_desktop_tasks(), prompts);
    Ui::MainWindow& ui = window->ui();
    ui.validatation_button->click();
    ASSERT_TRUE(wait_for([&] { return window->validation_dialog_customization() && all_buttons_enabled(); }, 300000));
    ASSERT_TRUE(window->is_validation_passed()) << window->validation_message_str().toStdString();

    ui.calculation_button->click();
    ASSERT_TRUE(wait_for([&] { return window->calculation_dialog_customization() && all_buttons_enabled(); }, 600000));
    EXPECT_TRUE(prompts->of_kind("critical").empty());
    EXPECT_EQ(ui.calculation_progress_bar->value(), 100);
    EXPECT_EQ(ui.calculation_info_label->text(), "计算完成");
    CalculationDialogCustomization& dialog = *window->calculation_dialog_customization();
    EXPECT_EQ(prompts->of_kind("exec_dialog").back().dialog, &dialog);

    // Three demo hospitals, each with its two lines, result 2's first.
    const QStringList lines = dialog.plain_text().split('\n');
    QStringList result_2_lines, result_1_lines;
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral(" 表1-表C: 完成申报人员: "))) result_2_lines << line;
        if (line.contains(QStringLiteral(" 表1-表8: 完成申报人员: "))) result_1_lines << line;
    }
    EXPECT_EQ(result_2_lines.size(), 3);
    EXPECT_EQ(result_1_lines.size(), 3);
    EXPECT_LT(lines.indexOf(result_2_lines.value(0)), lines.indexOf(result_1_lines.value(0)));

    prompts->save_answers.push_back(QString::fromStdString(saved_zip.string()));
    dialog.ui().save_calculation_result_button->click();
    const auto saves = prompts->of_kind("save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0].text.contains(QStringLiteral("_所有3家医院计算结果_"))) << saves[0].text.toStdString();
    const ZipReader outer = ZipReader::open_file(saved_zip);
    const auto names = outer.names();
    ASSERT_EQ(names.size(), 6u) << ::testing::PrintToString(names);
    EXPECT_EQ(outer.read_all("检测警告摘要.txt"), window->validation_message_str().toStdString());
    EXPECT_TRUE(outer.contains("计算指标摘要.txt"));
    EXPECT_TRUE(outer.contains("计算文件.zip"));

    // The evidence of the three hospitals from the same dialog: one workbook each.
    const auto evidence_zip = saved_zip.parent_path() / "evidence.zip";
    prompts->save_answers.push_back(QString::fromStdString(evidence_zip.string()));
    QSignalSpy evidence_done(&dialog, &CalculationDialogCustomization::evidence_finished);
    dialog.ui().export_evidence_button->click();
    ASSERT_TRUE(evidence_done.wait(600000));
    EXPECT_TRUE(prompts->of_kind("critical").empty());
    const ZipReader evidence = ZipReader::open_file(evidence_zip);
    ASSERT_EQ(evidence.names().size(), 3u) << ::testing::PrintToString(evidence.names());
    for (const auto& name : evidence.names()) EXPECT_TRUE(name.ends_with("_依据明细.xlsx")) << name;
}

}  // namespace
}  // namespace qelvora::desktop
