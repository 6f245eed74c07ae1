#include <gtest/gtest.h>

#include "../calc/calc_fixture.hpp"
#include "../calc/sheet_a_to_c_scenarios.hpp"
#include "../io/writer_test_support.hpp"
#include "output/calculation_export_core_pair_list.hpp"
#include "output/export_core_sheet_a.hpp"
#include "output/export_core_sheet_b.hpp"
#include "output/export_core_sheet_c.hpp"

namespace qelvora::testing {
namespace {

std::string cell_text(const CellValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return "<none>";
}
// Each row's cells joined by "|".
std::vector<std::string> joined(const CellRows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + cell_text(row[i]);
        out.push_back(line);
    }
    return out;
}

// The person columns show names, so the expected rows can be written out.
class ExportSheetAToCTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        install_settings(load_settings(test_tmp_dir(), {{"is_show_name_instead_of_uuid", "true"}}));
    }
};

// 表A: 正高 before 副高 although a 副高 record came first; persons by name, codes by code point;
// "Ⅰ助" before "主刀"; the total counts record 3, on which 赵一 operated and assisted at S1, once.
TEST_F(ExportSheetAToCTest, SheetARowsTotalThenRolesPerCode) {
    sql("INSERT INTO dim_3_0_surgery (combined_code, code, name) VALUES ('S1', 'S1', '阑尾切除术')");
    staff({{.name = "赵一", .title_level = 1}, {.name = "周五", .title_level = 1}, {.name = "张三"}});
    records({
        {{"B15", "2021-02-01 00:00:00"}, {"C14x01C", "S0"}, {"C15x01N", "记录名"}, {"C18x01", "张三"}, {"D33", "20"}},
        {{"B15", "2021-03-01 00:00:00"}, {"C14x01C", "S1"}, {"C18x01", "赵一"}, {"D20", "100"}},
        {{"B15", "2021-04-01 00:00:00"}, {"C14x01C", "S1"}, {"C18x01", "赵一"}, {"C35x01C", "S1"},
         {"C39x01", "李四"}, {"C40x01", "赵一"}, {"D20", "300"}, {"D20x01", "50"}},
        {{"B15", "2021-05-01 00:00:00"}, {"C14x01C", "S0"}, {"C15x01N", "另名"}, {"C18x01", "外院"},
         {"C19x01", "周五"}, {"D20", "60"}},
        {{"B15", "2021-06-01 00:00:00"}, {"C14x01C", "A9"}, {"C15x01N", "甲术"}, {"C18x01", "赵一"}},
    });
    const auto result = run<CalculationCoreSheetAService>();
    ASSERT_EQ(result.begin()->first, TitleLevelEnum::Vice);
    EXPECT_EQ(joined(ExportCoreSheetAService::export_excel_sheeta_for_all_level(result)), (std::vector<std::string>{
        "一院|周五|心血管内科|正高|S0|另名|本人合计|1|60.00|0.00|0.00|0.00",
        "一院|周五|心血管内科|正高|S0|另名|Ⅰ助|1|60.00|0.00|0.00|0.00",
        "一院|赵一|心血管内科|正高|A9|甲术|本人合计|1|0.00|0.00|0.00|0.00",
        "一院|赵一|心血管内科|正高|A9|甲术|主刀|1|0.00|0.00|0.00|0.00",
        "一院|赵一|心血管内科|正高|S1|阑尾切除术|本人合计|2|200.00|50.00|0.00|0.00",
        "一院|赵一|心血管内科|正高|S1|阑尾切除术|Ⅰ助|1|300.00|50.00|0.00|0.00",
        "一院|赵一|心血管内科|正高|S1|阑尾切除术|主刀|2|200.00|50.00|0.00|0.00",
        "一院|张三|心血管内科|副高|S0|记录名|本人合计|1|0.00|0.00|0.00|20.00",
        "一院|张三|心血管内科|副高|S0|记录名|主刀|1|0.00|0.00|0.00|20.00",
    }));
}

// 表B: kinds in the order 损伤、中毒外部原因, 病理诊断, 门（急）诊诊断 whatever order they were filled in;
// codes by code point; a nurse named as resident gets rows; a code without a name leaves the cell.
TEST_F(ExportSheetAToCTest, SheetBRowsPerKindAndCode) {
    sql("INSERT INTO dim_2_0_disease (combined_code, code, name) VALUES ('R10', 'R10', '腹痛')");
    staff({{.name = "张三"}, {.name = "钱二", .type = 2, .declare_major = "201"}});
    auto rows = sheet_b_attending_and_resident_records();
    rows.push_back({{"B15", "2021-08-01 00:00:00"}, {"B24", "张三"}, {"C01C", "A01"}});
    records(rows);
    const auto result = run<CalculationCoreSheetBService>();
    EXPECT_EQ(joined(ExportCoreSheetBService::export_excel_sheetb_for_all_level(result)), (std::vector<std::string>{
        "一院|张三|心血管内科|副高|损伤、中毒外部原因|本人合计|W01|跌倒|1",
        "一院|张三|心血管内科|副高|损伤、中毒外部原因|主治医师|W01|跌倒|1",
        "一院|张三|心血管内科|副高|病理诊断|本人合计|M80|肿瘤|1",
        "一院|张三|心血管内科|副高|病理诊断|主治医师|M80|肿瘤|1",
        "一院|张三|心血管内科|副高|门（急）诊诊断|本人合计|A01|<none>|1",
        "一院|张三|心血管内科|副高|门（急）诊诊断|主治医师|A01|<none>|1",
        "一院|张三|心血管内科|副高|门（急）诊诊断|本人合计|R10|腹痛|3",
        "一院|张三|心血管内科|副高|门（急）诊诊断|主治医师|R10|腹痛|2",
        "一院|张三|心血管内科|副高|门（急）诊诊断|住院医师|R10|腹痛|1",
        "一院|钱二|内科护理|副高|损伤、中毒外部原因|本人合计|W01|跌倒|1",
        "一院|钱二|内科护理|副高|损伤、中毒外部原因|住院医师|W01|跌倒|1",
        "一院|钱二|内科护理|副高|门（急）诊诊断|本人合计|R10|腹痛|1",
        "一院|钱二|内科护理|副高|门（急）诊诊断|住院医师|R10|腹痛|1",
    }));
}

// 表C: a one-role person's total equals its role row; 张三's total is over the union of his two
// roles' records (means and shares over both, not sums); discharge code 6 counts in the total only;
// a person without any discharge method or grade shows "-" in all nine shares.
TEST_F(ExportSheetAToCTest, SheetCRowsTotalOverTheUnionOfRoles) {
    staff({{.name = "赵一", .title_level = 1}, {.name = "周五", .title_level = 1}, {.name = "张三"},
           {.name = "钱二", .type = 2, .declare_major = "201"}});
    auto rows = sheet_c_chief_and_attending_records();
    rows.push_back({{"B15", "2021-04-10 00:00:00"}, {"B24", "张三"}, {"B34C", "1"}, {"D26", "100"}});
    rows.push_back({{"B15", "2021-05-10 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"B34C", "5"}, {"D26", "300"}});
    rows.push_back({{"B15", "2021-06-10 00:00:00"}, {"B24", "李四"}, {"B25", "钱二"}});
    records(rows);
    const auto result = run<CalculationCoreSheetCService>();
    EXPECT_EQ(joined(ExportCoreSheetCService::export_excel_sheetc_for_all_level(result)), (std::vector<std::string>{
        "一院|周五|心血管内科|正高|本人合计|1|0|1|12.00|1|10.00|0|0.00|100.00%|0.00%|0.00%|0.00%|0.00%|0.00%|100.00%|0.00%|0.00%",
        "一院|周五|心血管内科|正高|主治医师|1|0|1|12.00|1|10.00|0|0.00|100.00%|0.00%|0.00%|0.00%|0.00%|0.00%|100.00%|0.00%|0.00%",
        "一院|赵一|心血管内科|正高|本人合计|1|1|2|8.50|1|10.00|2|150.25|50.00%|0.00%|0.00%|0.00%|0.00%|0.00%|33.33%|33.33%|0.00%",
        "一院|赵一|心血管内科|正高|主任/副主任医师|1|1|2|8.50|1|10.00|2|150.25|50.00%|0.00%|0.00%|0.00%|0.00%|0.00%|33.33%|33.33%|0.00%",
        "一院|张三|心血管内科|副高|本人合计|0|0|0|0.00|0|0.00|2|200.00|50.00%|0.00%|0.00%|0.00%|50.00%|0.00%|-|-|-",
        "一院|张三|心血管内科|副高|主治医师|0|0|0|0.00|0|0.00|1|100.00|100.00%|0.00%|0.00%|0.00%|0.00%|0.00%|-|-|-",
        "一院|张三|心血管内科|副高|住院医师|0|0|0|0.00|0|0.00|1|300.00|0.00%|0.00%|0.00%|0.00%|100.00%|0.00%|-|-|-",
        "一院|钱二|内科护理|副高|本人合计|0|0|0|0.00|0|0.00|0|0.00|-|-|-|-|-|-|-|-|-",
        "一院|钱二|内科护理|副高|住院医师|0|0|0|0.00|0|0.00|0|0.00|-|-|-|-|-|-|-|-|-",
    }));
}

// The written sheets through the pair list, as the driver runs them: 表A and 表C from row 3, read back
// by openpyxl; an empty 表B result leaves the template's rows as they were.
TEST_F(ExportSheetAToCTest, PairsWriteTheSheetsFromRowThree) {
    staff({{.name = "赵一", .title_level = 1}});
    records({{{"B15", "2021-01-05 00:00:00"}, {"B23", "赵一"}, {"C14x01C", "S1"}, {"C15x01N", "术"}, {"C18x01", "赵一"},
              {"D20", "12.5"}, {"B34C", "9"}}});
    const auto pairs = get_calculation_export_core_a_c_pair_list();
    ASSERT_EQ(pairs.size(), 3u);
    std::vector<std::string> names;
    for (const auto& pair : pairs) names.push_back(pair.calculation_core_sheet_interface_service->get_sheet_name());
    EXPECT_EQ(names, (std::vector<std::string>{"表A", "表B", "表C"}));

    XlsxBook book = XlsxBook::open(read_text_file(std::filesystem::path(QELVORA_STAGE_DIR) / "app" / "resources" /
                                                  "临床工作指标计算结果表样（表1-表C）.xlsx"));
    pairs[0].export_core_sheet_interface_service->export_excel_sheet(
        book, TypedSheetCalculationResult<SheetAResultMap>(run<CalculationCoreSheetAService>()));
    pairs[1].export_core_sheet_interface_service->export_excel_sheet(book,
                                                                     TypedSheetCalculationResult<SheetBResultMap>({}));
    pairs[2].export_core_sheet_interface_service->export_excel_sheet(
        book, TypedSheetCalculationResult<SheetCResultMap>(run<CalculationCoreSheetCService>()));
    EXPECT_THROW(pairs[0].export_core_sheet_interface_service->export_excel_sheet(
                     book, TypedSheetCalculationResult<SheetCResultMap>({})),
                 std::logic_error);
    const auto dir = test::writer_scratch_dir("export_sheet_a_to_c");
    test::write_bytes(dir / "out.xlsx", book.save());
    const auto checked = test::run_python(dir, R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def rows(name):
    return [list(r) for r in wb[name].iter_rows(min_row=3, values_only=True)]
person = ["一院", "赵一", "心血管内科", "正高"]
a = person + ["S1", "术"]
assert rows("表A") == [a + ["本人合计", 1, "12.50", "0.00", "0.00", "0.00"],
                       a + ["主刀", 1, "12.50", "0.00", "0.00", "0.00"]], rows("表A")
assert wb["表B"].max_row == 2, wb["表B"].max_row
c = [0, 0, 0, "0.00", 0, "0.00", 0, "0.00"] + ["0.00%"] * 5 + ["100.00%"] + ["-"] * 3
assert rows("表C") == [person + ["本人合计"] + c, person + ["主任/副主任医师"] + c], rows("表C")
cell = wb["表C"]["V3"]
assert cell.alignment.horizontal == "center" and cell.alignment.vertical == "center" and cell.alignment.wrap_text
)PY", {(dir / "out.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

}  // namespace
}  // namespace qelvora::testing
