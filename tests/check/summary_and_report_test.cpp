// The summary texts of the counter records and the report workbooks.
#include "check/validation_main.hpp"
#include "check/validation_report.hpp"
#include "check_fixture.hpp"
#include "io/xlsx_reader.hpp"

namespace qelvora::testing {
namespace {

using C = DiagnosticRecordsErrorCounterDTO;
using S = MedicalStaffErrorCounterDTO;

TEST(ErrorCounterTest, OverallMessagesAndSummaryOrder) {
    C counter;
    for (int i = 0; i < 1000; ++i) counter.increment_property(C::disease_code_total_count);
    for (int i = 0; i < 12; ++i) counter.increment_property(C::disease_code_warning_count);
    increment_property(counter, "cost_lost_warning_count");  // total_diagnostic_record_count stays 0
    counter.increment_property(C::none_field_error_count);
    counter.increment_property(C::name_lost_warning_count);
    EXPECT_EQ(counter.overall_message("disease_code_warning_overall_message"),
              "病案首页信息中，\"出院主要诊断编码\"不符合要求（请参考《疾病分类与代码国家临床版2."
              "0》），共有12条记录，占1.20%。");
    ValidationResultDTO summary;
    ValidationCoreInterfaceService::_fill_in_output_validation_result_dto(summary, counter);
    // Counters at zero and the totals give no text; yellow ones go to warnings in field order.
    EXPECT_EQ(summary.warnings, (std::vector<std::string>{
                                    "病案首页信息中，共有1条记录无医师姓名，无法匹配。",
                                    "病案首页信息中，共有1条“住院总费用”为空或为0，占-。",
                                    "病案首页信息中，\"出院主要诊断编码\"不符合要求（请参考《疾病分类与代码国"
                                    "家临床版2.0》），共有12条记录，占1.20%。",
                                }));
    EXPECT_EQ(summary.errors, std::vector<std::string>{"病案首页信息中，字段为空，共有1个字段。"});

    S staff;
    for (int i = 0; i < 200; ++i) staff.increment_property(S::medical_staff_total_count);
    for (int i = 0; i < 3; ++i) staff.increment_property(S::medical_dep_not_in_diag_dep_warning_count);
    EXPECT_EQ(
        staff.overall_message(
            S::metadata[S::medical_dep_not_in_diag_dep_warning_count].alias_overall_message_property),
        "《申报人员信息自然表》中的申报人员所管病人出院科别，在病案首页信息中未找到，共有3人，占1.50%。");
    EXPECT_THROW(increment_property(staff, "no_such_counter"), std::out_of_range);
    // Colours compare by their value texts.
    EXPECT_LT(ValidationErrorColorEnum::Red, ValidationErrorColorEnum::Yellow);
    EXPECT_EQ(validation_error_color_value(ValidationErrorColorEnum::Yellow), "黄色警告");
}

class ReportTest : public CheckTest {};

TEST_F(ReportTest, ReportWorkbooksListFindingsInOrderOrOneEmptySheet) {
    const std::string empty = generate_excel_stream_from_validation_error_messages({});
    XlsxReader empty_reader = XlsxReader::open_bytes(empty);
    EXPECT_EQ(empty_reader.sheet_name(), "Sheet");
    EXPECT_TRUE(read_xlsx_first_sheet(empty).empty());

    const std::vector<SingleValidationDTO> findings = {
        {"病案.xlsx", 2, "入院时间 (B12)", std::nullopt, "病案首页信息中，字段为空，共有1个字段。",
         "红色错误"},
        {"病案.xlsx", 3, "住院总费用", "0.0", "病案首页信息中，共有1条“住院总费用”为空或为0", "黄色警告"},
    };
    const auto rows = read_xlsx_first_sheet(generate_excel_stream_from_validation_error_messages(findings));
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> titles;
    for (const auto& cell : rows[0].cells) titles.push_back(std::get<std::string>(cell.value));
    EXPECT_EQ(titles, (std::vector<std::string>{"Excel文件名", "问题行数", "问题字段", "原始值", "问题描述",
                                                "问题颜色类型"}));
    ASSERT_EQ(rows[1].cells.size(), 5u);  // the absent value leaves its cell empty
    EXPECT_EQ(rows[1].cells[3].column, 5);
    EXPECT_EQ(std::get<std::int64_t>(rows[2].cells[1].value), 3);
    EXPECT_EQ(std::get<std::string>(rows[2].cells[3].value), "0.0");
}

TEST_F(ReportTest, ValidationMainRunsBothPassesInOrderWithProgress) {
    insert_records({good_record(), with(good_record(), {{"index", std::int64_t{3}}, {"B12", {}}})});
    insert_staff({good_staff(),
                  with(good_staff(), {{"index", std::int64_t{3}}, {"name", "王五"}, {"license", "L2"}})});
    std::vector<std::string> messages;
    std::vector<int> percents;
    ChainProgressDTO chain([&](int p, const ChainProgressNodeDTO*, const std::optional<std::string>& m) {
        percents.push_back(p);
        if (m) messages.push_back(*m);
    });
    const ValidationMainResult out =
        get_autocommit_db_session([&](Session& s) { return validation_main(s, chain); });
    EXPECT_EQ(messages.front(), "开始机构_的病案首页表的检测");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "开始机构_的人员表的检测"), messages.end());
    EXPECT_EQ(messages.back(), "完成机构_的人员表的检测");
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(out.result.errors, std::vector<std::string>{"病案首页信息中，字段为空，共有1个字段。"});
    EXPECT_EQ(out.result.warnings,
              std::vector<std::string>{"《申报人员信息自然表》中的申报人员组织机构代码+姓名+科室+"
                                       "评价周期，在病案首页信息中未匹配到，共有1人，占50.00%。"});
    EXPECT_EQ(read_xlsx_first_sheet(out.diagnostic_validation_error_messages_excel_stream).size(), 2u);
    EXPECT_EQ(read_xlsx_first_sheet(out.medical_staff_validation_error_messages_excel_stream).size(), 2u);
}

}  // namespace
}  // namespace qelvora::testing
