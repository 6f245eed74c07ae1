#include <gtest/gtest.h>

#include <regex>

#include "../calc/calc_fixture.hpp"
#include "app/calculation_task.hpp"
#include "io/zip_reader.hpp"

namespace qelvora::testing {
namespace {

class CalculationTaskTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        use_settings({});
        professional_disease("101", "I10", true, false, false, false);
    }
    void use_settings(std::map<std::string, std::string> values) {
        values.emplace("resources_folder", QELVORA_STAGE_DIR "/app/resources");
        install_settings(load_settings(test_tmp_dir(), {values.begin(), values.end()}));
        preload();
    }

    struct Notification {
        int percent;
        std::string message;
    };
    CalculationTaskResult run(const std::string& check_text = "数据检测通过") {
        notifications.clear();
        ChainProgressDTO root([this](int percent, const ChainProgressNodeDTO*, const std::optional<std::string>& m) {
            notifications.push_back({percent, m.value_or("")});
        });
        return run_calculation_task(check_text, root);
    }
    std::vector<Notification> notifications;
};

std::vector<std::string> entry_names(const std::string& zip) { return ZipReader::open_bytes(zip).names(); }

// H1 has a declared doctor with work; H2 only records, so its result 2 has neither calculated nor
// missing staff. Summary lines come result 2 first; the merged hospital's zip carries the prefix; the
// outer zip holds the hospitals' zips, then the two summaries and the record export.
TEST_F(CalculationTaskTest, HospitalsGiveTheirLinesZipsAndSummariesInOrder) {
    use_settings({{"calculation_workers", "1"}});  // the progress below is the one-by-one run's
    staff({{.name = "张三"}, {.name = "李四"}});
    records({{{"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}},
             {{"A01", "H2"}, {"A02", "二院"}, {"B15", "2021-06-01 00:00:00"}, {"C03C", "I10"}}});
    const CalculationTaskResult result = run("数据检测通过\n\n检测警告:\n1. w");

    const auto& messages = result.org_id_name_prefix_message_list_dict;
    ASSERT_EQ(messages.size(), 2u);
    const std::vector<std::string> h1 = {
        "H1_一院 表1-表C: 完成申报人员: 1人；未在病案首页中检索出，无法进行数据计算: 1人；"
        "人员表中涉及转医院科室记录数，已被合并至本院其他科室或其他医院进行计算:0条。",
        "H1_一院 表1-表8: 完成申报人员: 1人；未在病案首页中检索出，无法进行数据计算: 1人；"
        "人员表中涉及转医院科室记录数，已被合并至本院其他科室或其他医院进行计算:0条。"};
    EXPECT_EQ(messages.at("H1_一院"), h1);
    EXPECT_NE(messages.at("H2_二院").at(0).find("表1-表C: 完成申报人员: 0人；未在病案首页中检索出，无法进行数据计算: 0人"),
              std::string::npos);

    const std::string& zip = result.final_all_org_id_calculation_result_bytes;
    const auto names = entry_names(zip);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("H1_一院_计算结果包含未检索出人员_[0-9]{14}\\.zip"))) << names[0];
    EXPECT_TRUE(std::regex_match(names[1], std::regex("【该医院被完全合并-内无结果】H2_二院_计算结果包含未检索出人员_[0-9]{14}\\.zip")))
        << names[1];
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"检测警告摘要.txt", "计算指标摘要.txt", "计算文件.zip"}));
    const ZipReader reader = ZipReader::open_bytes(zip);
    EXPECT_EQ(reader.read_all("检测警告摘要.txt"), "数据检测通过\n\n检测警告:\n1. w");
    EXPECT_EQ(reader.read_all("计算指标摘要.txt"),
              "H1_一院:\n " + h1[0] + "\n " + h1[1] + "\nH2_二院:\n " + messages.at("H2_二院")[0] + "\n " +
                  messages.at("H2_二院")[1]);

    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.front().message, "H1_一院 开始");
    EXPECT_EQ(notifications.front().percent, 0);
    EXPECT_EQ(notifications.back().message, "H2_二院 完成");
    EXPECT_EQ(notifications.back().percent, 100);
    const auto second = std::find_if(notifications.begin(), notifications.end(),
                                     [](const Notification& n) { return n.message == "H2_二院 开始"; });
    ASSERT_NE(second, notifications.end());
    EXPECT_EQ(second->percent, 50);
}

// Without hospitals the run succeeds with no lines; the empty calculation summary is left out, and so is
// the record export when export_mode is off (with it on, it is a zip without entries).
TEST_F(CalculationTaskTest, WithoutHospitalsOnlyTheCheckSummaryAndTheExportAsTheSettingSays) {
    for (const bool export_mode : {true, false}) {
        use_settings({{"export_mode", export_mode ? "true" : "false"}});
        const CalculationTaskResult result = run();
        EXPECT_TRUE(result.org_id_name_prefix_message_list_dict.empty());
        const auto names = entry_names(result.final_all_org_id_calculation_result_bytes);
        if (export_mode) {
            EXPECT_EQ(names, (std::vector<std::string>{"检测警告摘要.txt", "计算文件.zip"}));
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"检测警告摘要.txt"}));
        }
        EXPECT_TRUE(notifications.empty());
    }
}

// "A/1" and "A:1" give the same file-name prefix; neither hospital's zip may replace the other's.
TEST_F(CalculationTaskTest, HospitalsWhoseSafeNamesCoincideKeepBothZips) {
    staff({{.org_id = "A/1", .name = "张三"}, {.org_id = "A:1", .name = "李四"}});
    records({{{"A01", "A/1"}, {"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}},
             {{"A01", "A:1"}, {"B15", "2021-06-01 00:00:00"}, {"B24", "李四"}, {"C03C", "I10"}}});
    const CalculationTaskResult result = run();
    EXPECT_EQ(result.org_id_name_prefix_message_list_dict.size(), 2u);
    const auto names = entry_names(result.final_all_org_id_calculation_result_bytes);
    const auto hospital_zips = std::count_if(names.begin(), names.end(),
                                             [](const std::string& n) { return n.starts_with("A_1_一院_"); });
    EXPECT_EQ(hospital_zips, 2) << ::testing::PrintToString(names);
}

TEST_F(CalculationTaskTest, MissingTemplateFailsTheRun) {
    staff({{.name = "张三"}});
    records({{{"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}}});
    install_settings(load_settings(test_tmp_dir(), {{"resources_folder", (test_tmp_dir() / "no_resources").string()}}));
    EXPECT_ANY_THROW(run());
}

TEST(CalculationDialogText, EmptyMapAndHospitalBlocks) {
    EXPECT_EQ(calculation_dialog_plain_text({}), "计算无结果");
    OrgIdNamePrefixMessageListDict messages;
    messages["1_a"] = {"m1", "m2"};
    messages["2_b"] = {"m3"};
    EXPECT_EQ(calculation_dialog_plain_text(messages), "\n\n1_a:\nm1\nm2\n\n\n2_b:\nm3");
}

}  // namespace
}  // namespace qelvora::testing
