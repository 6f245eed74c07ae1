#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <atomic>
#include <thread>
#include <QRegularExpression>
#include <filesystem>

#include "core/doctor_exception.hpp"
#include "core/uncaught_hook.hpp"
#include "desktop/qt_failure_presenter.hpp"
#include "desktop/result_dialogs.hpp"
#include "desktop_fixture.hpp"
#include "ui_calculation_dialog_customization.h"
#include "ui_validation_dialog_customization.h"

namespace qelvora::desktop {
namespace {

using testing::RecordingPrompts;

struct CheckTextCase {
    const char* name;
    QStringList errors;
    QStringList warnings;
    QString expected;
};

TEST(ValidationDialog, TextFollowsVerdictErrorsAndWarnings) {
    const std::vector<CheckTextCase> cases = {
        {"two errors", {"错误甲", "错误乙"}, {}, "数据检测不通过\n\n检测错误:\n1. 错误甲\n2. 错误乙"},
        {"nothing found", {}, {}, "数据检测通过"},
        {"one warning", {}, {"警告w"}, "数据检测通过\n\n检测警告:\n1. 警告w"},
        {"both", {"e1"}, {"w1", "w2"}, "数据检测不通过\n\n检测错误:\n1. e1\n\n检测警告:\n1. w1\n2. w2"},
        {"multi-line text adds lines", {}, {"第一行\n第二行"}, "数据检测通过\n\n检测警告:\n1. 第一行\n第二行"},
    };
    auto prompts = std::make_shared<RecordingPrompts>();
    for (const auto& c : cases) {
        ValidationDialogCustomization dialog(nullptr, c.errors, c.warnings, {}, {}, prompts);
        EXPECT_EQ(dialog.plain_text(), c.expected) << c.name;
    }
}

TEST(ValidationDialog, FormHasTitleSizesAndButtons) {
    ValidationDialogCustomization dialog(nullptr, {}, {}, {}, {}, std::make_shared<RecordingPrompts>());
    EXPECT_EQ(dialog.windowTitle(), "数据检测状态");
    EXPECT_EQ(dialog.minimumSize(), QSize(900, 400));
    EXPECT_EQ(dialog.maximumSize(), QSize(2160, 400));
    EXPECT_TRUE(dialog.ui().validation_plain_text->isReadOnly());
    EXPECT_EQ(dialog.ui().ok_button->text(), "确定");
    EXPECT_EQ(dialog.ui().save_diagnostic_record_feedback_button->text(), "保存病案首页反馈表");
    EXPECT_EQ(dialog.ui().save_medical_staff_feedback_button->text(), "保存申报人员反馈表");
}

TEST(CalculationDialog, TextListsHospitalsAndEscapesTheirNames) {
    auto prompts = std::make_shared<RecordingPrompts>();
    CalculationDialogCustomization empty(nullptr, {}, {}, prompts);
    EXPECT_EQ(empty.plain_text(), "计算无结果");
    EXPECT_EQ(empty.windowTitle(), "计算指标状态");

    // A hospital name is outside input: markup in it must show as text, not format the dialog.
    const OrgMessageList map = {{"1_<b>甲&医院</b>", {"m1", "m2"}}, {"2_乙", {"m3"}}};
    CalculationDialogCustomization dialog(nullptr, map, {}, prompts);
    EXPECT_EQ(dialog.plain_text(), "\n\n1_<b>甲&医院</b>:\nm1\nm2\n\n\n2_乙:\nm3");
}

TEST(CalculationDialog, DefaultNameCountsHospitalsAfterTheVersion) {
    testing::ScopedSettings scoped([](Settings& s) { s.backend_version = "v%2.1"; });
    auto prompts = std::make_shared<RecordingPrompts>();
    const OrgMessageList three = {{"1_a", {}}, {"2_b", {}}, {"3_c", {}}};
    const QRegularExpression pattern("^v%2\\.1_所有(\\d)家医院计算结果_\\d{14}\\.zip$");
    const auto zero = pattern.match(CalculationDialogCustomization(nullptr, {}, {}, prompts).default_file_name());
    const auto hospitals = pattern.match(CalculationDialogCustomization(nullptr, three, {}, prompts).default_file_name());
    ASSERT_TRUE(zero.hasMatch());
    ASSERT_TRUE(hospitals.hasMatch());
    EXPECT_EQ(zero.captured(1), "0");
    EXPECT_EQ(hospitals.captured(1), "3");
}

class DialogSaving : public ::testing::Test {
protected:
    void SetUp() override {
        prompts = std::make_shared<RecordingPrompts>();
        presenter = std::make_shared<QtFailurePresenter>(prompts);
        UncaughtHook::instance().set_presenter(presenter);
        // ctest runs the tests of this fixture at the same time: each gets its own folder.
        folder = std::filesystem::path(testing::test_tmp_dir()) /
                 (std::string("saving_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { UncaughtHook::instance().set_presenter(nullptr); }

    static QByteArray read(const std::filesystem::path& path) {
        QFile file(QString::fromStdString(path.string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    std::shared_ptr<RecordingPrompts> prompts;
    std::shared_ptr<QtFailurePresenter> presenter;
    std::filesystem::path folder;
};

TEST_F(DialogSaving, EachButtonWritesItsBytesWithItsTitleAndDefaultName) {
    static const char raw[] = "PK\x03\x04 diagnostic\0bytes";  // binary, with a NUL inside
    const QByteArray diagnostic(raw, sizeof raw - 1);
    const QByteArray staff("staff bytes");
    ValidationDialogCustomization dialog(nullptr, {"e"}, {}, diagnostic, staff, prompts);
    const auto target = folder / "反馈.xlsx";
    {
        QFile existing(QString::fromStdString(target.string()));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("a much longer earlier file that must be replaced entirely");
    }

    prompts->save_answers = {QString::fromStdString(target.string()), QString::fromStdString(target.string())};
    dialog.ui().save_diagnostic_record_feedback_button->click();
    EXPECT_EQ(read(target), diagnostic);
    dialog.ui().save_medical_staff_feedback_button->click();
    EXPECT_EQ(read(target), staff);

    const auto saves = prompts->of_kind("save");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].title, "保存病案首页反馈表");
    EXPECT_TRUE(QRegularExpression("^病案首页信息 - 字段问题导出_\\d{14}\\.xlsx$").match(saves[0].text).hasMatch());
    EXPECT_EQ(saves[1].title, "保存申报人员反馈表");
    EXPECT_TRUE(QRegularExpression("^申报人员信息 - 字段问题导出_\\d{14}\\.xlsx$").match(saves[1].text).hasMatch());
    const auto boxes = prompts->of_kind("information");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "提示");
    EXPECT_EQ(boxes[0].text, "保存成功 - " + QString::fromStdString(target.string()));

    const QByteArray zip("outer zip");
    CalculationDialogCustomization calculation(nullptr, {{"1_a", {"m"}}}, zip, prompts);
    const auto zip_target = folder / "结果.zip";
    prompts->save_answers = {QString::fromStdString(zip_target.string())};
    calculation.ui().save_calculation_result_button->click();
    EXPECT_EQ(read(zip_target), zip);
    EXPECT_EQ(prompts->of_kind("save").back().title, "保存计算结果");
}

TEST_F(DialogSaving, CancelWritesNothingAndShowsNoBox) {
    ValidationDialogCustomization dialog(nullptr, {}, {}, "x", "y", prompts);
    dialog.ui().save_medical_staff_feedback_button->click();  // no answer queued: cancelled
    EXPECT_EQ(prompts->of_kind("save").size(), 1u);
    EXPECT_TRUE(prompts->of_kind("information").empty());
    EXPECT_TRUE(prompts->of_kind("critical").empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(DialogSaving, FailedWriteReachesTheCriticalBoxAndNoSuccessBox) {
    ValidationDialogCustomization dialog(nullptr, {}, {}, "x", "y", prompts);
    prompts->save_answers = {QString::fromStdString((folder / "missing" / "f.xlsx").string())};
    dialog.ui().save_diagnostic_record_feedback_button->click();
    const auto critical = prompts->of_kind("critical");
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_EQ(critical[0].title, "错误");
    EXPECT_TRUE(critical[0].text.startsWith("发生了错误 - "));
    EXPECT_TRUE(prompts->of_kind("information").empty());
    // The dialog stays usable: a later save to a good path succeeds.
    prompts->save_answers = {QString::fromStdString((folder / "f.xlsx").string())};
    dialog.ui().save_diagnostic_record_feedback_button->click();
    EXPECT_EQ(prompts->of_kind("information").size(), 1u);
}

// The evidence button runs its task on a worker with the dialog's progress bar and its buttons held,
// then offers the zip under the evidence name; without a task there is no button.
TEST_F(DialogSaving, EvidenceButtonBuildsTheZipOnAWorkerAndOffersIt) {
    EXPECT_FALSE(CalculationDialogCustomization(nullptr, {}, {}, prompts).ui().export_evidence_button->isVisibleTo(nullptr));
    std::atomic<bool> ran_elsewhere{false};
    const auto gui_thread = std::this_thread::get_id();
    EvidenceTask task = [&](ChainProgressDTO& chain) {
        ran_elsewhere = std::this_thread::get_id() != gui_thread;
        chain.create_sub_chain_progress(2, 1).notify_external(std::string("依据明细"));
        return std::string("evidence zip");
    };
    CalculationDialogCustomization dialog(nullptr, {{"1_a", {"m"}}, {"2_b", {"n"}}}, "outer", prompts, task);
    EXPECT_EQ(dialog.ui().export_evidence_button->text(), "导出依据明细");
    const auto target = folder / "依据.zip";
    prompts->save_answers = {QString::fromStdString(target.string())};
    QSignalSpy finished(&dialog, &CalculationDialogCustomization::evidence_finished);
    dialog.ui().export_evidence_button->click();
    EXPECT_FALSE(dialog.ui().ok_button->isEnabled());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(ran_elsewhere);
    EXPECT_TRUE(dialog.ui().ok_button->isEnabled());
    EXPECT_EQ(dialog.ui().evidence_progress_bar->value(), 100);
    EXPECT_EQ(read(target), QByteArray("evidence zip"));
    const auto save = prompts->of_kind("save").back();
    EXPECT_EQ(save.title, "保存依据明细");
    EXPECT_TRUE(QRegularExpression("_所有2家医院依据明细_\\d{14}\\.zip$").match(save.text).hasMatch()) << save.text.toStdString();
}

}  // namespace
}  // namespace qelvora::desktop
