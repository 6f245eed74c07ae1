// The staff pass: the fourteen rules against dictionaries, other staff rows and the raw front pages.
#include "check_fixture.hpp"
#include "util/render.hpp"

namespace qelvora::testing {
namespace {

using S = MedicalStaffErrorCounterDTO;

std::string msg(S::Field field) { return string_format_add_placeholder_one(S::metadata[field].description); }
std::string relation_msg(const std::string& reason) {
    return msg(S::medical_staff_prechecked_relation_failed_count) + " - 可能的原因:" + reason;
}
const std::string kRelation = "组织机构代码, 姓名, 科室, 评价周期";

class StaffPassTest : public CheckTest {
  protected:
    std::vector<Finding> findings_of(const std::vector<RawRow>& staff, const std::string& org_id = {}) {
        insert_records({good_record()});
        insert_staff(staff);
        return compact(run_loop(MedicalStaffValidationCoreService::instance(), org_id).findings);
    }
};

struct StaffCase {
    const char* name;
    RawRow changes;
    std::vector<Finding> expected;
};

TEST_F(StaffPassTest, EachRuleOfOneRowWithItsLabelValueAndMessage) {
    const std::vector<StaffCase> cases = {
        {"good row", {}, {}},
        {"department not in the front pages",
         {{"dep", "0302"}},
         {{2, "所管病人出院科别, 姓名", "0302, 张主任", msg(S::medical_dep_not_in_diag_dep_warning_count)},
          {2, kRelation, "组织机构代码:H1,姓名:张主任,科室:0302,评价周期:2010-01-01-2023-12-31",
           relation_msg("科室，不在病案首页的候选 所管病人出院科别 范围中: {'0301'}")}}},
        {"unknown major",
         {{"declare_major", "999"}},
         {{2, "申报专业", "999", msg(S::declare_major_not_in_set_count)}}},
        {"nurse major for a doctor",
         {{"declare_major", "201"}},
         {{2, "申报专业", "201", msg(S::declare_major_not_match_staff_type)}}},
        {"unknown department",
         {{"dep", "ZZ"}},
         {{2, "所管病人出院科别, 姓名", "ZZ, 张主任", msg(S::medical_dep_not_in_diag_dep_warning_count)},
          {2, "所管病人出院科别, 姓名", "所管病人出院科别:ZZ,姓名:张主任", msg(S::dep_not_in_set_count)},
          {2, kRelation, "组织机构代码:H1,姓名:张主任,科室:ZZ,评价周期:2010-01-01-2023-12-31",
           relation_msg("科室，不在病案首页的候选 所管病人出院科别 范围中: {'0301'}")}}},
        {"unknown staff type",
         {{"type", "3"}},
         {{2, "申报专业", "101", msg(S::declare_major_not_match_staff_type)},
          {2, "人员类别", "3", msg(S::type_not_in_set_count)}}},
        {"unknown sex", {{"sex", "9"}}, {{2, "性别", "9", msg(S::sex_not_in_set_count)}}},
        {"no education", {{"education", {}}}, {{2, "学历", {}, msg(S::education_not_in_set_count)}}},
        {"unknown title level",
         {{"title_level", "3"}},
         {{2, "拟申报级别", "3", msg(S::title_level_not_in_set_count)}}},
        {"appointment exactly 6570 days after birth",
         {{"birthday", "1980-01-01 00:00:00"}, {"order_time", "1997-12-27 00:00:00"}},
         {}},
        {"appointment one day earlier",
         {{"birthday", "1980-01-01 00:00:00"}, {"order_time", "1997-12-26 00:00:00"}},
         {{2, "出生日期、聘任时间", "('1980-01-01 00:00:00', '1997-12-26 00:00:00')",
           "《申报人员信息自然表》中，“现专业技术职务聘任时间”早于18岁，共有1条记录"}}},
        {"deadline before appointment",
         {{"deadline", "2009-06-30 00:00:00"}},
         {{2, "现专业技术职务聘任时间，提取工作量数据截止时间",
           "现专业技术职务聘任时间:2010-01-01,提取工作量数据截止时间:2009-06-30",
           msg(S::order_time_logic_error_counter)},
          {2, kRelation, "组织机构代码:H1,姓名:张主任,科室:0301,评价周期:2010-01-01-2009-06-30",
           relation_msg(
               "评价周期，不在病案首页表候选 出院时间 范围中: 2021-03-10 08:00:00 - 2021-03-10 08:00:00")}}},
        {"name on no front page",
         {{"name", "王五"}},
         {{2, kRelation, "组织机构代码:H1,姓名:王五,科室:0301,评价周期:2010-01-01-2023-12-31",
           "《申报人员信息自然表》中的申报人员组织机构代码+姓名+科室+"
           "评价周期，在病案首页信息中未匹配到，共有1人 - "
           "可能的原因:姓名，不在病案首页表的候选姓名列中"}}},
        {"other hospital",
         {{"org_id", "H2"}},
         {{2, kRelation, "组织机构代码:H2,姓名:张主任,科室:0301,评价周期:2010-01-01-2023-12-31",
           relation_msg("组织机构代码，不在候选医疗机构代码范围中: {'H1'}")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(findings_of({with(good_staff(), c.changes)}), c.expected);
        EXPECT_EQ(column("dw_medical_staff", "id").size(), 1u);  // every converted row is transferred
    }
}

TEST_F(StaffPassTest, DiagnosticPeriodIsSetFromTheRelationOrLeftNull) {
    RawRow late = with(good_staff(), {{"order_time", "2022-01-01 00:00:00"}});
    RawRow unknown = with(good_staff(), {{"name", "王五"}, {"license", "L2"}, {"index", std::int64_t{3}}});
    const auto findings = findings_of({late, unknown});
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(std::get<3>(findings[0]),
              relation_msg(
                  "评价周期，不在病案首页表候选 出院时间 范围中: 2021-03-10 08:00:00 - 2021-03-10 08:00:00"));
    EXPECT_EQ(column("dw_medical_staff", "diag_start_time"),
              (std::vector<std::string>{"2021-03-10 08:00:00.000000", "<null>"}));
    EXPECT_EQ(column("dw_medical_staff", "diag_end_time"),
              (std::vector<std::string>{"2021-03-10 08:00:00.000000", "<null>"}));
    EXPECT_EQ(column("dw_medical_staff", "education"), (std::vector<std::string>{"1", "1"}));
}

TEST_F(StaffPassTest, RepeatedRowsSpareTheFirstForRules8And14AndFlagAllFor9) {
    RawRow second = with(good_staff(), {{"index", std::int64_t{3}}});
    const auto findings = findings_of({good_staff(), second});
    const std::string group3 = "('张主任', 'L1', '2023-12-31 00:00:00')";
    EXPECT_EQ(findings, (std::vector<Finding>{
                            {2, "姓名、执业证书编码、提取工作量数据截止时间", group3,
                             msg(S::duplicate_medical_staff_deadline_count)},
                            {3, "组织机构代码、姓名、执业证书编码、科室", "('H1', '张主任', 'L1', '0301')",
                             msg(S::duplicate_error_count_full)},
                            {3, "姓名、执业证书编码、提取工作量数据截止时间", group3,
                             msg(S::duplicate_medical_staff_deadline_count)},
                            {3, "组织机构代码、科室、姓名", "('H1', '0301', '张主任')",
                             msg(S::duplicate_org_id_dep_name_count)},
                        }));
    EXPECT_EQ(column("dw_medical_staff", "id").size(), 2u);
}

TEST_F(StaffPassTest, OneLicenceUnderTwoNamesFlagsEveryRowAcrossHospitals) {
    RawRow other = with(good_staff(), {{"org_id", "H2"},
                                       {"name", "李四"},
                                       {"deadline", "2024-06-30 00:00:00"},
                                       {"index", std::int64_t{3}}});
    const std::string rule10 = "姓名、执业证书编码";
    auto licence_findings = [&](const std::vector<Finding>& all) {
        std::vector<Finding> out;
        for (const auto& f : all)
            if (std::get<1>(f) == rule10) out.push_back(f);
        return out;
    };
    // Only H1 is checked, yet the H2 row counts.
    EXPECT_EQ(licence_findings(findings_of({good_staff(), other}, "H1")),
              (std::vector<Finding>{
                  {2, rule10, "('张主任', 'L1')", msg(S::duplicate_medical_staff_license_count)}}));
    EXPECT_EQ(column("dw_medical_staff", "org_id"), std::vector<std::string>{"H1"});
    const auto all = compact(run_loop(MedicalStaffValidationCoreService::instance()).findings);
    EXPECT_EQ(
        licence_findings(all),
        (std::vector<Finding>{{2, rule10, "('张主任', 'L1')", msg(S::duplicate_medical_staff_license_count)},
                              {3, rule10, "('李四', 'L1')", msg(S::duplicate_medical_staff_license_count)}}));
}

TEST_F(StaffPassTest, ConversionFailuresUseTheRecordsDescriptionsAndStopTheRow) {
    insert_records({good_record()});
    insert_staff({with(good_staff(), {{"birthday", "1980-01-01"}, {"name", {}}, {"type", "1.0"}})});
    ValidationResultDTO summary;
    const auto findings = run_pass(MedicalStaffValidationCoreService::instance(), summary);
    EXPECT_EQ(compact(findings),
              (std::vector<Finding>{
                  {2, "申报人姓名", {}, "《申报人员信息自然表》中，字段为空，共有1个字段"},
                  {2, "人员类别", "1.0", "不是有效的整数"},
                  {2, "出生日期", "1980-01-01", "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式"},
              }));
    EXPECT_TRUE(column("dw_medical_staff", "id").empty());
    EXPECT_EQ(summary.errors,
              (std::vector<std::string>{"《申报人员信息自然表》中，字段为空，共有1个字段",
                                        "《申报人员信息自然表》中，字段格式存在错误，共有2个字段"}));
    EXPECT_TRUE(summary.warnings.empty());
}

TEST_F(StaffPassTest, NameRelationsComeFromTheNineNameColumnsOnly) {
    insert_records({
        with(good_record(),
             {{"B23", {}}, {"C18x01", {}}, {"C19x01", " 助手 "}, {"B15", "2021-05-01 10:00:00"}}),
        with(good_record(),
             {{"C19x01", "助手"}, {"B16C", "0302"}, {"A01", "H2"}, {"B15", "2020-01-01 00:00:00"}}),
        with(good_record(), {{"C39x02_40", R"({"C39x02": "远方"})"}, {"B15", "not a time"}}),
        with(good_record(), {{"B24", "无时间"}, {"B15", "2021/01/01 00:00"}}),
    });
    const auto relations = get_db_session([](Session& s) { return get_name_relation_dict(s); });
    ASSERT_TRUE(relations.contains("助手"));
    const auto& helper = relations.at("助手");
    EXPECT_EQ(helper.date_range.start_time->display(), "2020-01-01 00:00:00");
    EXPECT_EQ(helper.date_range.end_time->display(), "2021-05-01 10:00:00");
    EXPECT_EQ(helper.dep_set, (std::set<std::string>{"0301", "0302"}));
    EXPECT_EQ(helper.org_id_set, (std::set<std::string>{"H1", "H2"}));
    EXPECT_FALSE(relations.contains("远方"));
    // No readable discharge time: the relation keeps its empty range and every period misses it.
    const auto& timeless = relations.at("无时间");
    EXPECT_EQ(timeless.date_range.start_time->display(), "9999-12-31 23:59:59");
    EXPECT_EQ(timeless.date_range.end_time->display(), "0001-01-01 00:00:00");
    MedicalStaffDTO record;
    record.name = "无时间";
    record.order_time = DateTime::from_parts(2000, 1, 1);
    record.deadline = DateTime::from_parts(2030, 1, 1);
    EXPECT_EQ(get_name_relation_failure_reason(record, &timeless),
              "评价周期，不在病案首页表候选 出院时间 范围中: 9999-12-31 23:59:59 - 0001-01-01 00:00:00");
}

}  // namespace
}  // namespace qelvora::testing
