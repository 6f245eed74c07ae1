#include "import_fixture.hpp"

namespace qelvora::testing {
namespace {

TEST_F(ImportTest, TitlesAsCodesChineseOrMixedImportAlike) {
    EXPECT_EQ(import_records({{T("A01"), T("A48"), T("B15")}, {T("H1"), T("001"), T("2024-01-02 08:00:00")}}),
              1);
    EXPECT_EQ(
        import_records({{T(" 组织机构代码 "), T("病案号"), T("出院时间")}, {T("H1"), T("002"), T("x")}}), 1);
    EXPECT_EQ(import_records({{T("A01"), T("病案号 "), T("B15")}, {T("H1"), T("003"), T("y")}}), 1);
    EXPECT_EQ(column("ods_diagnostic_record", "A48"), (std::vector<std::string>{"001", "002", "003"}));
    EXPECT_EQ(column("ods_diagnostic_record", "filename"),
              (std::vector<std::string>{"病案.xlsx", "病案.xlsx", "病案.xlsx"}));
    EXPECT_EQ(column("ods_diagnostic_record", "index"), (std::vector<std::string>{"2", "2", "2"}));
}

TEST_F(ImportTest, ExtraColumnsAreRejectedShowingTheFirstTen) {
    EXPECT_EQ(rejection([&] {
                  import_records({{T("A01"), T("备注")}, {T("H1"), T("x")}});
              }),
              "上传的Excel中存在不允许的表头列: ['备注']。请下载Excel样表，并参照修改后重新上传");
    TestRow titles{T("A01")};
    for (int i = 1; i <= 14; ++i) titles.push_back(std::string("多余") + std::to_string(i));
    EXPECT_EQ(rejection([&] {
                  import_records({titles, {T("H1")}});
              }),
              "上传的Excel中存在不允许的表头列: ['多余1', '多余2', '多余3', '多余4', '多余5', '多余6', "
              "'多余7', '多余8', "
              "'多余9', '多余10']。请下载Excel样表，并参照修改后重新上传");
    EXPECT_EQ(count("ods_diagnostic_record"), 0);
}

TEST_F(ImportTest, BlankRowsAreDroppedAndRowNumbersKept) {
    const std::vector<TestRow> rows = {
        {T("A01"), T("A48")}, {T("H1"), T("a")}, {T("H1"), T("b")}, {T("H1"), T("c")}, {}, {T("H1"), T("d")}};
    EXPECT_EQ(import_records(rows), 4);
    EXPECT_EQ(column("ods_diagnostic_record", "index"), (std::vector<std::string>{"2", "3", "4", "6"}));
    // A title row alone inserts nothing.
    EXPECT_EQ(import_records({{T("A01"), T("A48")}}), 0);
}

TEST_F(ImportTest, OrganisationCodeIsRequiredAndTrimmed) {
    const std::string empty = "上传的Excel中['组织机构代码']列存在空值。请补齐后重新上传";
    EXPECT_EQ(rejection([&] { import_records({{T("A48")}, {T("a")}}); }), empty);  // no column
    EXPECT_EQ(rejection([&] {
                  import_records({{T("A01"), T("A48")}, {T("H1"), T("a")}, {T("   "), T("b")}});
              }),
              empty);  // blanks only
    EXPECT_EQ(rejection([&] {
                  import_records({{T("A01")}, {std::string(256, 'x')}});
              }),
              "上传的Excel中['组织机构代码']长度严重超限。请修改后重新上传");
    EXPECT_EQ(import_records({{T("A01")}, {std::string(255, 'x')}, {T(" H2 ")}, {N(12345)}}), 3);
    EXPECT_EQ(column("ods_diagnostic_record", "A01"),
              (std::vector<std::string>{std::string(255, 'x'), "H2", "12345"}));
}

TEST_F(ImportTest, FrozenOrganisationsCancelTheUpload) {
    EXPECT_EQ(rejection([&] {
                  import_records({{T("A01")}, {T("H1")}, {T("H2")}, {T("H2")}}, {"H2"});
              }),
              "由于上传数据中，有2条数据属于已冻结机构，取消本次上传任务");
    EXPECT_EQ(count("ods_diagnostic_record"), 0);
}

TEST_F(ImportTest, CodesAreNormalisedAndDateTimesRoundedToTheSecond) {
    const auto t = DateTime::from_parts(2021, 3, 4, 8, 0, 0, 600000);
    EXPECT_EQ(import_records({{T("A01"), T("C03C"), T("出院其他诊断编码3"), T("C14x01C"), T("C35x01C"),
                               T("B15"), T("D01")},
                              {T("H1"), T("a18.000†c"), T("i10.x00"), T("36.1000X"), T("ABC"), t, 1234.5}}),
              1);
    EXPECT_EQ(column("ods_diagnostic_record", "C03C"), std::vector<std::string>{"A18.000+C"});
    EXPECT_EQ(column("ods_diagnostic_record", "C06x02C_40C"),
              std::vector<std::string>{"{\"C06x03C\": \"I10.X00\"}"});
    EXPECT_EQ(column("ods_diagnostic_record", "C14x01C"), std::vector<std::string>{"36.1000x"});
    EXPECT_EQ(column("ods_diagnostic_record", "C35x01C"), std::vector<std::string>{"abc"});
    EXPECT_EQ(column("ods_diagnostic_record", "B15"), std::vector<std::string>{"2021-03-04 08:00:01"});
    EXPECT_EQ(column("ods_diagnostic_record", "D01"), std::vector<std::string>{"1234.5"});
    EXPECT_EQ(round_to_second(DateTime::from_parts(2021, 1, 1, 0, 0, 2, 500000)).db_text(),
              "2021-01-01 00:00:02.000000");
    EXPECT_EQ(round_to_second(DateTime::from_parts(2021, 1, 1, 0, 0, 3, 500000)).db_text(),
              "2021-01-01 00:00:04.000000");
}

TEST_F(ImportTest, RepeatedColumnsAreFoldedIntoJson) {
    const auto op_day = DateTime::from_parts(2024, 5, 1, 10, 30);
    EXPECT_EQ(
        import_records({{T("A01"), T("其他手术操作编码5"), T("其他手术操作编码1"), T("其他手术操作编码2"),
                         T("其他手术操作编码3"), T("新生儿出生体重（克）"), T("新生儿出生体重（克）2"),
                         T("新生儿出生体重（克）3"), T("其他手术操作日期2")},
                        {T("H1"), T("99.0500"), T("36.1"), T("88.7"), {}, N(3200), N(0), N(2900), op_day},
                        {T("H1"), {}, {}, {}, {}, {}, {}, {}, {}}}),
        2);
    EXPECT_EQ(column("ods_diagnostic_record", "C35x01C"), (std::vector<std::string>{"36.1", "<null>"}));
    EXPECT_EQ(column("ods_diagnostic_record", "C35x02C_40C"),
              (std::vector<std::string>{"{\"C35x02C\": \"88.7\", \"C35x05C\": \"99.0500\"}", "{}"}));
    EXPECT_EQ(column("ods_diagnostic_record", "A18x01"), (std::vector<std::string>{"3200", "<null>"}));
    EXPECT_EQ(column("ods_diagnostic_record", "A18x02_05"),
              (std::vector<std::string>{"{\"A18x03\": 2900}", "{}"}));
    EXPECT_EQ(column("ods_diagnostic_record", "C37x02_40"),
              (std::vector<std::string>{"{\"C37x02\": \"2024-05-01T10:30:00\"}", "{}"}));
    // No column of a group: the combined column stays NULL, not {}.
    EXPECT_EQ(column("ods_diagnostic_record", "C06x02C_40C"), (std::vector<std::string>{"<null>", "<null>"}));
}

TEST_F(ImportTest, CostTitleSpellings) {
    EXPECT_EQ(import_records({{T("A01"), T("10.手术治疗费"), T("其中：麻醉费"), T("其中：手术费"),
                               T("16.血费"), T("23.手术用一次性医用材料费")},
                              {T("H1"), N(1), N(2), N(3), N(4), N(5)}}),
              1);
    for (const auto& [code, value] : std::vector<std::pair<std::string, std::string>>{
             {"D20", "1"}, {"D20x01", "2"}, {"D20x02", "3"}, {"D26", "4"}, {"D33", "5"}})
        EXPECT_EQ(column("ods_diagnostic_record", code), std::vector<std::string>{value}) << code;
}

TEST_F(ImportTest, ManyColumnsAndRowsStayWithinTheBoundValueLimit) {
    // 400 rows of 130 columns: one chunk of 300 rows would bind 39,000 values, past SQLite's limit.
    const auto& fields = UploadExcelDiagnosticRecordsDTO::contract().fields();
    TestRow titles;
    for (std::size_t i = 0; i < 130; ++i) titles.push_back(fields[i].code);
    std::vector<TestRow> rows{titles};
    for (int r = 0; r < 400; ++r) {
        TestRow row{T("H1")};
        for (std::size_t i = 1; i < 130; ++i) row.push_back(std::string("v") + std::to_string(r));
        rows.push_back(row);
    }
    EXPECT_EQ(import_records(rows), 400);
    EXPECT_EQ(count("ods_diagnostic_record"), 400);
}

TEST_F(ImportTest, StaffCellsBecomeTrimmedText) {
    const auto birthday = DateTime::from_parts(1980, 1, 1);
    EXPECT_EQ(
        import_staff({{T("组织机构代码"), T("证件类型"), T("申报人姓名"), T("人员类别"), T("出生日期"),
                       T("现专业技术职务聘任时间"), T("证件号码"), T("高级考试成绩")},
                      {T(" H1 "), T("身份证"), T("张三"), N(3), birthday, T("2018-07-01"), T("x"), 88.5}}),
        1);
    EXPECT_EQ(column("ods_medical_staff", "org_id"), std::vector<std::string>{"H1"});
    EXPECT_EQ(column("ods_medical_staff", "type"), std::vector<std::string>{"3"});
    EXPECT_EQ(column("ods_medical_staff", "birthday"), std::vector<std::string>{"1980-01-01 00:00:00"});
    EXPECT_EQ(column("ods_medical_staff", "order_time"), std::vector<std::string>{"2018-07-01"});
    EXPECT_EQ(column("ods_medical_staff", "senior_exam_score"), std::vector<std::string>{"88.5"});
    EXPECT_EQ(column("ods_medical_staff", "education"), std::vector<std::string>{"<null>"});
}

TEST_F(ImportTest, StaffRejections) {
    EXPECT_EQ(rejection([&] {
                  import_staff({{T("组织机构代码"), T("学历")}, {T("H1"), N(1)}, {T("H1"), T("  ")}});
              }),
              "上传的Excel中['学历']列存在空值。请补齐后重新上传");
    EXPECT_EQ(rejection([&] {
                  import_staff({{T("申报人姓名")}, {T("张三")}});
              }),
              "上传的Excel中['组织机构代码']列存在空值。请补齐后重新上传");
    EXPECT_EQ(rejection([&] {
                  import_staff({{T("组织机构代码"), T("籍贯")}, {T("H1"), T("x")}});
              }),
              "上传的Excel中存在不允许的表头列: ['籍贯']。请下载Excel样表，并参照修改后重新上传");
    EXPECT_EQ(count("ods_medical_staff"), 0);
}

}  // namespace
}  // namespace qelvora::testing

namespace qelvora {
namespace {

TEST(UploadContract, FrontPageAndStaffColumns) {
    const auto& records = UploadExcelDiagnosticRecordsDTO::contract();
    ASSERT_EQ(records.fields().size(), 600u);
    EXPECT_EQ(records.fields().front().code, "A01");
    EXPECT_EQ(records.code_for_title("出院其他诊断编码7"), "C06x07C");
    EXPECT_EQ(records.code_for_title("新生儿出生体重（克）"), "A18x01");
    EXPECT_EQ(records.code_for_title("新生儿出生体重（克）5"), "A18x05");
    EXPECT_EQ(records.code_for_title("其他手术操作Ⅰ助40"), "C40x40");
    EXPECT_EQ(records.code_for_title("C50x05"), "C50x05");
    EXPECT_FALSE(records.code_for_title("C06x02C_40C"));  // combined columns are not workbook columns
    EXPECT_FALSE(records.code_for_title("出院其他诊断编码41"));

    const auto& staff = UploadExcelMedicalStaffDTO::contract();
    std::vector<std::string> titles;
    for (const auto& f : staff.fields()) titles.push_back(f.description);
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "组织机构代码", "医疗机构名称", "申报人姓名", "人员类别", "性别", "出生日期",
                          "学历", "高级考试成绩", "所管病人出院科别", "执业证书编码", "申报专业",
                          "拟申报级别", "现专业技术职务聘任时间", "提取工作量数据截止时间", "创建人"}));
}

}  // namespace
}  // namespace qelvora

namespace qelvora::testing {
namespace {

TEST_F(ImportTest, LargeSheetsFoldTheirGroupsOnSeveralThreadsWithTheSameResult) {
    // Enough rows for the merges to split the sheet into ranges on several threads.
    constexpr int kRows = 45000;
    std::vector<TestRow> rows{{T("A01"), T("其他手术操作编码2"), T("其他手术操作编码5")}};
    for (int r = 0; r < kRows; ++r)
        rows.push_back({T("H1"), r % 3 == 0 ? TestCell{} : TestCell{std::string("a") + std::to_string(r)},
                        std::string("b") + std::to_string(r)});
    EXPECT_EQ(import_records(rows), kRows);
    const auto json = column("ods_diagnostic_record", "C35x02C_40C");
    ASSERT_EQ(json.size(), static_cast<std::size_t>(kRows));
    for (const int r : {0, 1, 22499, 22500, 22501, kRows - 1}) {
        const std::string b = "\"C35x05C\": \"b" + std::to_string(r) + "\"";
        const std::string expected =
            r % 3 == 0 ? "{" + b + "}" : "{\"C35x02C\": \"a" + std::to_string(r) + "\", " + b + "}";
        EXPECT_EQ(json[static_cast<std::size_t>(r)], expected) << r;
    }
}

}  // namespace
}  // namespace qelvora::testing
