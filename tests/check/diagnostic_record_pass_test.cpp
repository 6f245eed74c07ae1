// The front-page pass: conversion failures, the eleven rules, totals, repeats and transfer.
#include "check_fixture.hpp"
#include "util/render.hpp"

namespace qelvora::testing {
namespace {

using C = DiagnosticRecordsErrorCounterDTO;

std::string msg(C::Field field) { return string_format_add_placeholder_one(C::metadata[field].description); }

class DiagnosticPassTest : public CheckTest {
  protected:
    std::vector<Finding> findings_of(const RawRow& row) {
        insert_records({row});
        return compact(run_loop(DiagnosticRecordValidationCoreService::instance()).findings);
    }
};

TEST_F(DiagnosticPassTest, AGoodRecordHasNoFindingAndIsTransferredTyped) {
    insert_records({with(good_record(), {{"C35x02C_40C", R"({"C35x02C": " 88.5501 "})"},
                                         {"C37x02_40", R"({"C37x02": "2021-03-05 9:30"})"}})});
    auto result = run_loop(DiagnosticRecordValidationCoreService::instance());
    EXPECT_TRUE(result.findings.empty());
    EXPECT_EQ(result.counter->count(C::total_diagnostic_record_count), 1);
    EXPECT_EQ(column("dw_diagnostic_record", "B12"), std::vector<std::string>{"2021-03-04 08:00:00.000000"});
    EXPECT_EQ(column("dw_diagnostic_record", "A14"), std::vector<std::string>{"50"});
    EXPECT_EQ(column("dw_diagnostic_record", "D01"), std::vector<std::string>{"100.5"});
    EXPECT_EQ(column("dw_diagnostic_record", "C35x02C_40C"),
              std::vector<std::string>{R"({"C35x02C": "88.5501"})"});
    EXPECT_EQ(column("dw_diagnostic_record", "C37x02_40"),
              std::vector<std::string>{R"({"C37x02": "2021-03-05T09:30:00"})"});
}

struct RuleCase {
    const char* name;
    RawRow changes;
    std::vector<Finding> expected;
    bool transferred = true;
};

TEST_F(DiagnosticPassTest, EachRuleWithItsLabelValueAndMessage) {
    const std::vector<RuleCase> cases = {
        {"no chief physician",
         {{"B23", {}}},
         {{2,
           "主（副主）医师、主治医师、住院医师",
           {},
           "病案首页信息中，共有1条记录无医师姓名，无法匹配。"}}},
        {"empty resident name",
         {{"B25", " "}},
         {{2, "主（副主）医师、主治医师、住院医师", {}, msg(C::name_lost_warning_count)}}},
        {"cost 0",
         {{"D01", "0"}},
         {{2, "住院总费用", "0.0", "病案首页信息中，共有1条“住院总费用”为空或为0"}}},
        {"no cost", {{"D01", {}}}, {{2, "住院总费用", {}, msg(C::cost_lost_warning_count)}}},
        {"no age at all",
         {{"A14", {}}},
         {{2,
           "年龄、年龄不足1周岁的年龄（天），至少填一个",
           {},
           "病案首页信息中，重要计算字段为空，共有1个字段"}}},
        {"age 0 is present", {{"A14", "0"}}, {}},
        {"age in days only", {{"A14", {}}, {"A16", "20"}}, {}},
        {"no quality nurse",
         {{"B32", {}}},
         {{2, "责任护士、质控护师", {}, msg(C::nurse_name_lost_warning_count)}}},
        {"unknown diagnosis",
         {{"C03C", "X99.000"}},
         {{2, "出院主要诊断编码 (C03C)", "X99.000", msg(C::disease_code_warning_count)}}},
        {"unknown main operation",
         {{"C14x01C", "99.9999"}},
         {{2, "主要手术操作编码 (C14x01C)", "99.9999", msg(C::surgery_code_warning_count)}}},
        {"other operation slot 1 absent, slot 2 known", {{"C35x02C_40C", R"({"C35x02C": "88.5501"})"}}, {}},
        {"unknown slots 05 and 01: 05 first",
         {{"C35x01C", "11.1111"}, {"C35x02C_40C", R"({"C35x02C": "88.5501", "C35x05C": "22.2222"})"}},
         {{2, "其他手术操作编码 (C35x05C)", "22.2222", msg(C::secondary_surgery_warning_count)},
          {2, "其他手术操作编码 (C35x01C)", "11.1111", msg(C::secondary_surgery_warning_count)}}},
        {"unknown department",
         {{"B16C", "9999"}},
         {{2, "出院科别", "出院科别:9999", msg(C::dep_not_in_set_count)}}},
        {"no department", {{"B16C", {}}}, {{2, "出院科别", "出院科别:", msg(C::dep_not_in_set_count)}}},
        {"operation without operator",
         {{"C18x01", {}}},
         {{2, "主要手术操作术者 (C18x01C)", {}, msg(C::surgery_operator_warning_count)}}},
        {"no operation, no operator", {{"C14x01C", {}}, {"C18x01", {}}}, {}},
        {"no discharge time", {{"B15", {}}}, {{2, "出院时间", {}, "对于字段 出院时间， 提供的值不能为空"}}},
        {"no diagnosis",
         {{"C03C", {}}},
         {{2, "出院主要诊断编码", {}, "对于字段 出院主要诊断编码， 提供的值不能为空"}}},
        {"several rules in rule order",
         {{"B24", {}}, {"B26", {}}, {"B16C", "9"}, {"B15", {}}},
         {{2, "主（副主）医师、主治医师、住院医师", {}, msg(C::name_lost_warning_count)},
          {2, "责任护士、质控护师", {}, msg(C::nurse_name_lost_warning_count)},
          {2, "出院科别", "出院科别:9", msg(C::dep_not_in_set_count)},
          {2, "出院时间", {}, "对于字段 出院时间， 提供的值不能为空"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(findings_of(with(good_record(), c.changes)), c.expected);
        EXPECT_EQ(column("dw_diagnostic_record", "id").size(), 1u);
    }
}

TEST_F(DiagnosticPassTest, ConversionFailuresAreRedFindingsFieldByFieldAndStopTheRecord) {
    const std::vector<RuleCase> cases = {
        {"no admission time",
         {{"B12", {}}},
         {{2, "入院时间 (B12)", {}, "病案首页信息中，字段为空，共有1个字段。"}},
         false},
        {"admission time with slashes",
         {{"B12", "2021/03/04 08:00"}},
         {{2, "入院时间 (B12)", "2021/03/04 08:00", "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式"}},
         false},
        {"admission time without seconds converts", {{"B12", "2021-03-04 08:00"}}, {}, true},
        {"admission date only",
         {{"B12", "2021-03-04"}},
         {{2, "入院时间 (B12)", "2021-03-04", "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式"}},
         false},
        {"birth weight below 100",
         {{"A18x01", std::int64_t{50}}},
         {{2, "新生儿出生体重（克） (A18x01)", "50", "数值应在100到9999之间（含）"}},
         false},
        {"two failed fields, in field order",
         {{"A48", std::string(51, '9')}, {"A49", "3.0"}, {"B15", "x"}},
         {{2, "病案号 (A48)", std::string(51, '9'), "文本长度不能超过50个字符"},
          {2, "住院次数 (A49)", "3.0", "不是有效的整数"},
          {2, "出院时间 (B15)", "x", "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式"}},
         false},
        {"a bad date inside a JSON field reports the inner code",
         {{"C37x02_40", R"({"C37x02": "2021-03-05 09:30:00", "C37x05": "2021/01/01"})"}},
         {{2, "其他手术操作日期5 (C37x05)", "2021/01/01",
           "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式"}},
         false},
        {"an unreadable JSON column is reported under its own code",
         {{"C06x02C_40C", "[1]"}},
         {{2, "出院其他诊断编码2_40 (C06x02C_40C)", "[1]", "不是有效的JSON对象"}},
         false},
        {"negative cost",
         {{"D01", "-1"}},
         {{2, "住院总费用 (D01)", "-1", "数值应在0到99999999999之间（含）"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insert_records({with(good_record(), c.changes)});
        auto result = run_loop(DiagnosticRecordValidationCoreService::instance());
        EXPECT_EQ(compact(result.findings), c.expected);
        for (const auto& f : result.findings) EXPECT_EQ(f.error_color, "红色错误");
        EXPECT_EQ(column("dw_diagnostic_record", "id").size(), c.transferred ? 1u : 0u);
        EXPECT_EQ(result.counter->count(C::total_diagnostic_record_count), 1);
        if (!c.transferred) {
            // A record that failed runs no rule and adds to no other total.
            EXPECT_EQ(result.counter->count(C::disease_code_total_count), 0);
            EXPECT_EQ(result.counter->count(C::other_error_counter) +
                          result.counter->count(C::none_field_error_count),
                      static_cast<std::int64_t>(c.expected.size()));
        }
    }
}

TEST_F(DiagnosticPassTest, RepeatsAfterTheFirstAreReportedAndNotTransferred) {
    RawRow first = good_record();
    RawRow second = with(good_record(), {{"index", std::int64_t{3}}, {"B23", "另一人"}});
    RawRow no_code_a = with(good_record(), {{"index", std::int64_t{4}}, {"A48", "0002"}, {"C03C", {}}});
    RawRow no_code_b = with(no_code_a, {{"index", std::int64_t{5}}});
    RawRow other_day = with(good_record(), {{"index", std::int64_t{6}}, {"B12", "2021-03-05 08:00:00"}});
    insert_records({first, second, no_code_a, no_code_b, other_day});
    auto result = run_loop(DiagnosticRecordValidationCoreService::instance());
    std::vector<Finding> repeats;
    for (const auto& f : compact(result.findings))
        if (std::get<1>(f) == "病案号、入院时间、组织机构代码、出院主要诊断编码") repeats.push_back(f);
    const std::string message = msg(C::duplicate_a48_b12_a01_c03c_warning_count);
    EXPECT_EQ(repeats, (std::vector<Finding>{{3, "病案号、入院时间、组织机构代码、出院主要诊断编码",
                                              "('0001', '2021-03-04 08:00:00', 'H1', 'I10.X00')", message},
                                             {5, "病案号、入院时间、组织机构代码、出院主要诊断编码",
                                              "('0002', '2021-03-04 08:00:00', 'H1', '')", message}}));
    EXPECT_EQ(column("dw_diagnostic_record", "B23"),
              (std::vector<std::string>{"张主任", "张主任", "张主任"}));
    EXPECT_EQ(column("dw_diagnostic_record", "A48"), (std::vector<std::string>{"0001", "0002", "0001"}));
}

TEST_F(DiagnosticPassTest, TotalsAndTheSummaryInCounterOrder) {
    std::vector<RawRow> rows;
    for (int i = 0; i < 8; ++i) {
        RawRow row = with(good_record(), {{"A48", "R" + std::to_string(i)}, {"index", std::int64_t{i + 2}}});
        if (i < 2) row = with(row, {{"C03C", "X00"}});                          // 2 of 8 unknown diagnoses
        if (i == 2) row = with(row, {{"C14x01C", {}}});                         // 7 main operations
        if (i == 3) row = with(row, {{"C35x02C_40C", R"({"C35x03C": "1"})"}});  // 2 positions, 1 unknown
        if (i == 4) row = with(row, {{"D01", "0"}});
        if (i == 5) row = with(row, {{"B12", "bad"}});  // counted, nothing else
        rows.push_back(row);
    }
    insert_records(rows);
    ValidationResultDTO summary;
    run_pass(DiagnosticRecordValidationCoreService::instance(), summary);
    EXPECT_EQ(summary.warnings, (std::vector<std::string>{
                                    "病案首页信息中，共有1条“住院总费用”为空或为0，占12.50%。",
                                    "病案首页信息中，\"出院主要诊断编码\"不符合要求（请参考《疾病分类与代码国"
                                    "家临床版2.0》），共有2条记录，占28.57%。",
                                    "病案首页信息中，\"其他手术操作编码\"不符合要求（请参考《手术操作分类代码"
                                    "国家临床版3.0》），共有1个记录，占50.00%。",
                                }));
    EXPECT_EQ(summary.errors, std::vector<std::string>{"病案首页信息中，字段格式存在错误，共有1个字段。"});
}

TEST_F(DiagnosticPassTest, BatchesProgressAndOrganisationFilter) {
    // low_batch_size 3 and update_progress_batch 2: 7 rows of H1 (row 4 failing) and 2 of H2.
    std::vector<RawRow> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back(
            with(good_record(), {{"A48", "N" + std::to_string(i)}, {"index", std::int64_t{i + 2}}}));
    rows[4] = with(rows[4], {{"B12", {}}});
    rows.push_back(with(good_record(), {{"A01", "H2"}, {"A48", "X"}}));
    rows.push_back(with(good_record(), {{"A01", "H2"}, {"A48", "Y"}}));
    insert_records(rows);
    get_autocommit_db_session([&](Session& s) {
        s.execute("INSERT INTO dw_diagnostic_record (A01, A48) VALUES ('H1', 'old'), ('H2', 'keep')");
    });
    std::vector<std::string> messages;
    ChainProgressDTO chain([&](int, const ChainProgressNodeDTO*, const std::optional<std::string>& m) {
        if (m) messages.push_back(*m);
    });
    ValidationResultDTO summary;
    get_autocommit_db_session([&](Session& s) {
        DiagnosticRecordValidationCoreService::instance().validate(s, chain, "H1", summary);
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"机构H1检测病案首页至第0条", "机构H1检测病案首页至第2条",
                                                  "机构H1检测病案首页至第6条", "机构H1检测病案首页完成"}));
    EXPECT_EQ(column("dw_diagnostic_record", "A48"),
              (std::vector<std::string>{"keep", "N0", "N1", "N2", "N3", "N5", "N6"}));
}

}  // namespace
}  // namespace qelvora::testing
