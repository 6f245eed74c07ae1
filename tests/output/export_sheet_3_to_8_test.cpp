// The rows of 表3 to 表8 for small scenarios, worked out by hand from the calculators' rules.
#include <gtest/gtest.h>

#include "../calc/calc_fixture.hpp"
#include "../io/writer_test_support.hpp"
#include "output/calculation_export_core_pair_list.hpp"
#include "output/export_core_sheet_3_and_4.hpp"
#include "output/export_core_sheet_5_and_6.hpp"
#include "output/export_core_sheet_7_and_8.hpp"

namespace qelvora::testing {
namespace {

// Integers plain, texts as they are, absent cells as <none>; each row's cells joined by "|".
std::vector<std::string> joined(const CellRows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const CellValue& v = row[i];
            std::string text = "<none>";
            if (const auto* n = std::get_if<std::int64_t>(&v)) text = std::to_string(*n);
            if (const auto* s = std::get_if<std::string>(&v)) text = *s;
            line += (i ? "|" : "") + text;
        }
        out.push_back(line);
    }
    return out;
}

// The person columns show names, so the expected rows can be written out.
class ExportSheet3To8Test : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        install_settings(load_settings(test_tmp_dir(), {{"is_show_name_instead_of_uuid", "true"}}));
        sql("INSERT INTO dim_2_0_disease (combined_code, code, name) VALUES ('K35.8', 'K35.8', '急性阑尾炎')");
        sql("INSERT INTO dim_3_0_surgery (combined_code, code, name) VALUES ('S1', 'S1', '阑尾切除术')");
        sql("INSERT INTO dim_complication (combined_code, code, name) VALUES ('T81.4', 'T81.4', '操作后感染')");
    }
};

// 表3: a block per role in role order, then the combined block, whose 2020 row unites both roles'
// patients; the overall period runs from the appointment to the deadline; a code outside the national
// dictionary has no name; a gap year writes 0, "0", "0", "0" with January and December.
TEST_F(ExportSheet3To8Test, Sheet3BlocksPerRoleThenCombinedWithGapYears) {
    professional_disease("101", "K35.8", true, false, false, false);
    professional_disease("101", "K40.9", true, false, false, false);
    staff({{.name = "张三", .order_time = "2019-06-15 00:00:00", .deadline = "2021-09-30 00:00:00"}});
    records({
        {{"B15", "2020-03-01 00:00:00"}, {"B24", "张三"}, {"C03C", "K35.8"}, {"B20", "2"}, {"D01", "100"}},
        {{"B15", "2019-08-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "K35.8"}, {"B20", "8"},
         {"D01", "400"}, {"C08x01C", "4"}, {"C06x01C", "T81.4"}},
        {{"B15", "2021-02-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "K35.8"}, {"B20", "4"},
         {"D01", "100"}},
        {{"B15", "2020-05-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "K35.8"}, {"B20", "2"},
         {"D01", "100"}},
        {{"B15", "2019-09-01 00:00:00"}, {"B24", "张三"}, {"C03C", "K40.9"}, {"B20", "3"}, {"D01", "50"}},
        {{"B15", "2021-03-01 00:00:00"}, {"B24", "张三"}, {"C03C", "K40.9"}, {"B20", "12"}, {"D01", "200"}},
    });
    const CellRows rows =
        ExportCoreSheet3And4Service::export_excel_sheet3and4_for_title_level(TitleLevelEnum::Vice,
                                                                            run<CalculationCoreSheet3Service>());
    const std::string p = "一院|张三|心血管内科|副高|";
    EXPECT_EQ(joined(rows), (std::vector<std::string>{
        p + "主治医师|2020年01月|2020年12月|K35.8|急性阑尾炎|1|2.00|100.00|0",
        p + "主治医师|2020年01月|2020年12月|K35.8|急性阑尾炎|1|2.00|100.00|0",
        // (8·2·4)^(1/3), (400·100·100)^(1/3)
        p + "住院医师|2019年06月|2021年09月|K35.8|急性阑尾炎|3|4.00|158.74|1",
        p + "住院医师|2019年06月|2019年12月|K35.8|急性阑尾炎|1|8.00|400.00|1",
        p + "住院医师|2020年01月|2020年12月|K35.8|急性阑尾炎|1|2.00|100.00|0",
        p + "住院医师|2021年01月|2021年09月|K35.8|急性阑尾炎|1|4.00|100.00|0",
        // (2·8·4·2)^(1/4), (100·400·100·100)^(1/4)
        p + "主治医师/住院医师|2019年06月|2021年09月|K35.8|急性阑尾炎|4|3.36|141.42|1",
        p + "主治医师/住院医师|2019年06月|2019年12月|K35.8|急性阑尾炎|1|8.00|400.00|1",
        p + "主治医师/住院医师|2020年01月|2020年12月|K35.8|急性阑尾炎|2|2.00|100.00|0",
        p + "主治医师/住院医师|2021年01月|2021年09月|K35.8|急性阑尾炎|1|4.00|100.00|0",
        p + "主治医师|2019年06月|2021年09月|K40.9|<none>|2|6.00|100.00|0",
        p + "主治医师|2019年06月|2019年12月|K40.9|<none>|1|3.00|50.00|0",
        p + "主治医师|2020年01月|2020年12月|K40.9|<none>|0|0|0|0",
        p + "主治医师|2021年01月|2021年09月|K40.9|<none>|1|12.00|200.00|0",
        p + "主治医师/住院医师|2019年06月|2021年09月|K40.9|<none>|2|6.00|100.00|0",
        p + "主治医师/住院医师|2019年06月|2019年12月|K40.9|<none>|1|3.00|50.00|0",
        p + "主治医师/住院医师|2020年01月|2020年12月|K40.9|<none>|0|0|0|0",
        p + "主治医师/住院医师|2021年01月|2021年09月|K40.9|<none>|1|12.00|200.00|0",
    }));
    // The gap year's patients are the number 0, its three values the text "0".
    ASSERT_EQ(rows.at(12).size(), 13u);
    EXPECT_EQ(rows[12][9], CellValue(std::int64_t{0}));
    for (const std::size_t column : {10u, 11u, 12u}) EXPECT_EQ(rows[12][column], CellValue(std::string("0")));
    EXPECT_EQ(rows[11][12], CellValue(std::int64_t{0}));
}

// 表5: "-" in I for 副高 and in K for 正高; L counts the distinct records of both roles; gap years 0.
TEST_F(ExportSheet3To8Test, Sheet5CountsPerRoleWithTheLevelsMissingColumn) {
    sql("INSERT INTO dim_full_disease (combined_code, code, declare_major) VALUES ('K35.8', 'K35.8', '101')");
    staff({{.name = "张三"}, {.name = "赵六", .title_level = 1}});
    records({
        {{"B15", "2020-03-01 00:00:00"}, {"B23", "赵六"}, {"B24", "张三"}, {"C03C", "K35.8"}},
        {{"B15", "2022-04-01 00:00:00"}, {"B23", "赵六"}, {"B24", "赵六"}, {"C03C", "K35.8"}},
        {{"B15", "2022-05-01 00:00:00"}, {"B23", "王五"}, {"B24", "赵六"}, {"B25", "张三"}, {"C03C", "K35.8"}},
        {{"B15", "2022-06-01 00:00:00"}, {"B24", "张三"}, {"B25", "王五"}, {"C03C", "K35.8"}},
    });
    const Sheet5ResultMap result = run<CalculationCoreSheet5Service>();
    const std::string zhang = "一院|张三|心血管内科|副高|K35.8|急性阑尾炎|";
    EXPECT_EQ(joined(ExportCoreSheet5And6Service::export_excel_sheet5and6_for_title_level(TitleLevelEnum::Vice, result)),
              (std::vector<std::string>{
                  zhang + "2020年01月|2022年12月|-|2|1|3",
                  zhang + "2020年01月|2020年12月|-|1|0|1",
                  zhang + "2021年01月|2021年12月|-|0|0|0",
                  zhang + "2022年01月|2022年12月|-|1|1|2",
              }));
    const std::string zhao = "一院|赵六|心血管内科|正高|K35.8|急性阑尾炎|";
    EXPECT_EQ(
        joined(ExportCoreSheet5And6Service::export_excel_sheet5and6_for_title_level(TitleLevelEnum::Archiater, result)),
        (std::vector<std::string>{
            zhao + "2020年01月|2022年12月|2|1|-|3",
            zhao + "2020年01月|2020年12月|1|0|-|1",
            zhao + "2021年01月|2021年12月|0|0|-|0",
            zhao + "2022年01月|2022年12月|1|1|-|2",
        }));
}

// 表7: one code as main and as other operation gives two blocks, "主要" first; record 2, on which 张三
// operated at other operation 1 and assisted at other operation 2, counts once in L.
TEST_F(ExportSheet3To8Test, Sheet7MainAndOtherOperationBlocksAndOneCountPerRecord) {
    staff({{.name = "张三"}});
    records({
        {{"B15", "2021-03-01 00:00:00"}, {"C14x01C", "S1"}, {"C18x01", "张三"}, {"C35x01C", "S1"}, {"C39x01", "张三"}},
        {{"B15", "2021-04-01 00:00:00"}, {"C35x01C", "S1"}, {"C39x01", "张三"}, {"C35x02C_40C", R"({"C35x02C": "S1"})"},
         {"C39x02_40", R"({"C39x02": "李四"})"}, {"C40x02_40", R"({"C40x02": "张三"})"}},
    });
    const std::string p = "一院|张三|心血管内科|副高|S1|阑尾切除术|";
    EXPECT_EQ(joined(ExportCoreSheet7Service::export_excel_sheet7_for_title_level(
                  TitleLevelEnum::Vice, run<CalculationCoreSheet7Service>())),
              (std::vector<std::string>{
                  p + "主要|2021年01月|2021年12月|1|0|1",
                  p + "主要|2021年01月|2021年12月|1|0|1",
                  p + "次要|2021年01月|2021年12月|2|1|2",
                  p + "次要|2021年01月|2021年12月|2|1|2",
              }));
}

// 表8: both nurse roles of one record, ten cells a row and no total; a gap year 0, 0.
TEST_F(ExportSheet3To8Test, Sheet8BothNurseRolesWithoutTotal) {
    staff({{.name = "孙八", .type = 2, .declare_major = "201"}});
    records({
        {{"B15", "2021-03-01 00:00:00"}, {"C03C", "K35.8"}, {"B26", "孙八"}, {"B32", "孙八"}},
        {{"B15", "2023-05-01 00:00:00"}, {"C03C", "K35.8"}, {"B32", "孙八"}},
    });
    const CellRows rows =
        ExportCoreSheet8Service::export_excel_sheet8_for_title_level(TitleLevelEnum::Vice, run<CalculationCoreSheet8Service>());
    const std::string p = "一院|孙八|内科护理|副高|K35.8|急性阑尾炎|";
    EXPECT_EQ(joined(rows), (std::vector<std::string>{
                                p + "2021年01月|2023年12月|2|1",
                                p + "2021年01月|2021年12月|1|1",
                                p + "2022年01月|2022年12月|0|0",
                                p + "2023年01月|2023年12月|1|0",
                            }));
    for (const auto& row : rows) EXPECT_EQ(row.size(), 10u);
}

// Through the pair list as the driver runs it: the six sheets into the template, read back by
// openpyxl; the 正高 rows begin directly below the last 副高 row; 表4 stays as the template has it.
TEST_F(ExportSheet3To8Test, PairsWriteTheSheetsViceFirstFromRowThree) {
    professional_disease("101", "K35.8", true, false, true, false);
    sql("INSERT INTO dim_full_disease (combined_code, code, declare_major) VALUES ('K35.8', 'K35.8', '101')");
    staff({{.name = "张三"}, {.name = "赵六", .title_level = 1}, {.name = "孙八", .type = 2, .declare_major = "201"}});
    records({{{"B15", "2021-01-05 00:00:00"}, {"B23", "赵六"}, {"B24", "张三"}, {"C03C", "K35.8"}, {"B20", "3"},
              {"D01", "100"}, {"C14x01C", "S1"}, {"C18x01", "张三"}, {"B26", "孙八"}}});
    const auto pairs = get_calculation_export_core_1_8_pair_list();
    std::vector<std::string> names;
    for (const auto& pair : pairs) names.push_back(pair.calculation_core_sheet_interface_service->get_sheet_name());
    ASSERT_EQ(names, (std::vector<std::string>{"表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8"}));

    XlsxBook book = XlsxBook::open(read_text_file(std::filesystem::path(QELVORA_STAGE_DIR) / "app" / "resources" /
                                                  "临床工作指标计算结果表样（表1-表C）.xlsx"));
    const auto export_sheet = [&](std::size_t k, auto result) {
        pairs[k].export_core_sheet_interface_service->export_excel_sheet(
            book, TypedSheetCalculationResult<decltype(result)>(std::move(result)));
    };
    // Each result is exported before the next run, which ends its records' and persons' lifetime.
    export_sheet(2, run<CalculationCoreSheet3Service>());
    export_sheet(3, run<CalculationCoreSheet4Service>());
    export_sheet(4, run<CalculationCoreSheet5Service>());
    export_sheet(5, run<CalculationCoreSheet6Service>());
    export_sheet(6, run<CalculationCoreSheet7Service>());
    export_sheet(7, run<CalculationCoreSheet8Service>());
    EXPECT_THROW(export_sheet(2, Sheet4ResultMap{}), std::logic_error);

    const auto dir = test::writer_scratch_dir("export_sheet_3_to_8");
    test::write_bytes(dir / "out.xlsx", book.save());
    const auto checked = test::run_python(dir, R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def rows(name):
    return [list(r) for r in wb[name].iter_rows(min_row=3, values_only=True)]
zhang = ["一院", "张三", "心血管内科", "副高"]
zhao = ["一院", "赵六", "心血管内科", "正高"]
year = ["2021年01月", "2021年12月"]
def block(person, role):
    return [person + [role] + year + ["K35.8", "急性阑尾炎", 1, "3.00", "100.00", 0]] * 2
expected3 = (block(zhang, "主治医师") + block(zhang, "主治医师/住院医师")
             + block(zhao, "主任/副主任医师") + block(zhao, "主任/副主任医师/主治医师"))
assert rows("表3") == expected3, rows("表3")
assert wb["表4"].max_row == 2, wb["表4"].max_row
expected5 = [zhang + ["K35.8", "急性阑尾炎"] + year + ["-", 1, 0, 1]] * 2 + [zhao + ["K35.8", "急性阑尾炎"] + year + [1, 0, "-", 1]] * 2
assert rows("表5") == expected5, rows("表5")
assert rows("表6") == expected5, rows("表6")
assert rows("表7") == [zhang + ["S1", "阑尾切除术", "主要"] + year + [1, 0, 1]] * 2, rows("表7")
assert rows("表8") == [["一院", "孙八", "内科护理", "副高", "K35.8", "急性阑尾炎"] + year + [0, 1]] * 2, rows("表8")
cell = wb["表3"]["M10"]
assert cell.alignment.horizontal == "center" and cell.alignment.vertical == "center" and cell.alignment.wrap_text
)PY", {(dir / "out.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

}  // namespace
}  // namespace qelvora::testing
