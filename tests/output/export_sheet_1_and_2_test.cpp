#include <gtest/gtest.h>

#include "../calc/calc_fixture.hpp"
#include "../io/writer_test_support.hpp"
#include "output/export_core_sheet_1_and_2.hpp"

namespace qelvora::testing {
namespace {

std::string cell_text(const CellValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return "<none>";
}
// A row from its fifth column on (item, periods, groups), cells joined by "|".
std::string tail(const CellRow& row) {
    std::string out;
    for (std::size_t i = 4; i < row.size(); ++i) out += (i > 4 ? "|" : "") + cell_text(row[i]);
    return out;
}
std::vector<std::string> tails(const CellRows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(tail(row));
    return out;
}

class ExportSheet1And2Test : public CalcTest {};

// A 副高 attending physician with basic-list work in 2020 and 2022 only: each block is an overall row
// and the years 2020 to 2022, the gap year with zero groups and January to December.
TEST_F(ExportSheet1And2Test, YearBlocksWithAGapYear) {
    professional_disease("101", "I10", true, false, false, false);
    professional_disease("101", "I20", true, false, false, false);
    staff({{.name = "张三"}});
    records({{{"B15", "2020-03-01 10:00:00"}, {"B24", "张三"}, {"C03C", "I10"}, {"A14", "70"}},
             {{"B15", "2022-05-01 10:00:00"}, {"B24", "张三"}, {"C03C", "I20"}, {"A14", "85"}}});
    const auto result = run<CalculationCoreSheet1Service>();
    const CellRows rows = ExportCoreSheet1Service::export_excel_sheet1_for_title_level(TitleLevelEnum::Vice, result);
    EXPECT_EQ(tails(rows), (std::vector<std::string>{
        "基本疾病覆盖种数|2020年01月|2022年12月|-|-|-|2|-|-|0|-|-|2|-|-",
        "基本疾病覆盖种数|2020年01月|2020年12月|-|-|-|1|-|-|0|-|-|1|-|-",
        "基本疾病覆盖种数|2021年01月|2021年12月|-|-|-|0|-|-|0|-|-|0|-|-",
        "基本疾病覆盖种数|2022年01月|2022年12月|-|-|-|1|-|-|0|-|-|1|-|-",
        "基本疾病诊疗人数|2020年01月|2022年12月|-|-|-|2|50.00%|50.00%|0|0%|0%|2|50.00%|50.00%",
        "基本疾病诊疗人数|2020年01月|2020年12月|-|-|-|1|100.00%|0.00%|0|0%|0%|1|100.00%|0.00%",
        "基本疾病诊疗人数|2021年01月|2021年12月|-|-|-|0|0%|0%|0|0%|0%|0|0%|0%",
        "基本疾病诊疗人数|2022年01月|2022年12月|-|-|-|1|0.00%|100.00%|0|0%|0%|1|0.00%|100.00%",
    }));
    ASSERT_EQ(rows[0].size(), 19u);
    EXPECT_EQ(cell_text(rows[0][0]), "一院");
    EXPECT_EQ(cell_text(rows[0][2]), "心血管内科");
    EXPECT_EQ(cell_text(rows[0][3]), "副高");
    EXPECT_EQ(cell_text(rows[0][1]).rfind("uuid_", 0), 0u);
}

// A 正高 physician: codes A, B as chief and B, C as attending give 2, 2 and 3 in the both-roles group;
// the difficult share over basic and difficult patients, and a person with difficult work only.
TEST_F(ExportSheet1And2Test, BothRolesUniteAndDifficultShare) {
    for (const char* code : {"A01", "B01", "C01"}) professional_disease("101", code, false, false, true, false);
    professional_disease("101", "D01", false, false, false, true);
    staff({{.name = "李四", .title_level = 1}, {.name = "赵六", .title_level = 1}});
    records({{{"B15", "2021-01-05 00:00:00"}, {"B23", "李四"}, {"C03C", "A01"}},
             {{"B15", "2021-01-06 00:00:00"}, {"B23", "李四"}, {"C03C", "B01"}},
             {{"B15", "2021-01-07 00:00:00"}, {"B23", "钱七"}, {"B24", "李四"}, {"C03C", "B01"}},
             {{"B15", "2021-01-08 00:00:00"}, {"B23", "钱七"}, {"B24", "李四"}, {"C03C", "C01"}},
             {{"B15", "2021-01-09 00:00:00"}, {"B23", "李四"}, {"C03C", "D01"}},
             {{"B15", "2021-02-01 00:00:00"}, {"B23", "赵六"}, {"C03C", "D01"}}});
    const auto result = run<CalculationCoreSheet1Service>();
    const CellRows rows =
        ExportCoreSheet1Service::export_excel_sheet1_for_title_level(TitleLevelEnum::Archiater, result);
    // 李四 (basic codes, basic patients, difficult codes, difficult patients, share), then 赵六.
    EXPECT_EQ(tails(rows), (std::vector<std::string>{
        "基本疾病覆盖种数|2021年01月|2021年12月|2|-|-|2|-|-|-|-|-|3|-|-",
        "基本疾病覆盖种数|2021年01月|2021年12月|2|-|-|2|-|-|-|-|-|3|-|-",
        "基本疾病诊疗人数|2021年01月|2021年12月|2|0.00%|0.00%|2|0.00%|0.00%|-|-|-|4|0.00%|0.00%",
        "基本疾病诊疗人数|2021年01月|2021年12月|2|0.00%|0.00%|2|0.00%|0.00%|-|-|-|4|0.00%|0.00%",
        "疑难疾病覆盖种数|2021年01月|2021年12月|1|-|-|0|-|-|-|-|-|1|-|-",
        "疑难疾病覆盖种数|2021年01月|2021年12月|1|-|-|0|-|-|-|-|-|1|-|-",
        "疑难疾病诊疗人数|2021年01月|2021年12月|1|0.00%|0.00%|0|0%|0%|-|-|-|1|0.00%|0.00%",
        "疑难疾病诊疗人数|2021年01月|2021年12月|1|0.00%|0.00%|0|0%|0%|-|-|-|1|0.00%|0.00%",
        "疑难疾病诊疗人数占比|2021年01月|2021年12月|33.33%|-|-|0%|-|-|-|-|-|20.00%|-|-",
        "疑难疾病诊疗人数占比|2021年01月|2021年12月|33.33%|-|-|0%|-|-|-|-|-|20.00%|-|-",
        "疑难疾病覆盖种数|2021年01月|2021年12月|1|-|-|0|-|-|-|-|-|1|-|-",
        "疑难疾病覆盖种数|2021年01月|2021年12月|1|-|-|0|-|-|-|-|-|1|-|-",
        "疑难疾病诊疗人数|2021年01月|2021年12月|1|0.00%|0.00%|0|0%|0%|-|-|-|1|0.00%|0.00%",
        "疑难疾病诊疗人数|2021年01月|2021年12月|1|0.00%|0.00%|0|0%|0%|-|-|-|1|0.00%|0.00%",
        "疑难疾病诊疗人数占比|2021年01月|2021年12月|100.00%|-|-|0%|-|-|-|-|-|100.00%|-|-",
        "疑难疾病诊疗人数占比|2021年01月|2021年12月|100.00%|-|-|0%|-|-|-|-|-|100.00%|-|-",
    }));
}

// The written sheets: 表1 副高 rows from row 3 and the 正高 rows straight below; 表2 正高 first. With
// is_show_name_instead_of_uuid the second column is the name.
TEST_F(ExportSheet1And2Test, LevelOrderOnTheSheetsAndNamesInsteadOfUuids) {
    professional_disease("101", "I10", true, false, true, false);
    professional_surgery("101", "S1", true, false, true, false);
    staff({{.name = "甲", .title_level = 1}, {.name = "乙", .title_level = 2}});
    records({{{"B15", "2021-01-05 00:00:00"}, {"B23", "甲"}, {"B24", "乙"}, {"C03C", "I10"},
              {"C14x01C", "S1"}, {"C18x01", "甲"}, {"C19x01", "乙"}}});
    install_settings(load_settings(test_tmp_dir(), {{"is_show_name_instead_of_uuid", "true"}}));
    const auto sheet1 = run<CalculationCoreSheet1Service>();
    const auto sheet2 = run<CalculationCoreSheet2Service>();
    XlsxBook book = XlsxBook::open(read_text_file(std::filesystem::path(QELVORA_STAGE_DIR) / "app" / "resources" /
                                                  "临床工作指标计算结果表样（表1-表C）.xlsx"));
    ExportCoreSheet1Service::export_excel_sheet(book, sheet1);
    ExportCoreSheet2Service::export_excel_sheet(book, sheet2);
    const auto dir = test::writer_scratch_dir("export_sheet_1_and_2");
    test::write_bytes(dir / "out.xlsx", book.save());
    const auto checked = test::run_python(dir, R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def rows(name):
    return [(r[1], r[3], r[4]) for r in wb[name].iter_rows(min_row=3, values_only=True)]
# 乙 副高 attending, 甲 正高 chief: two rows each per sheet (codes and patients, overall and one year each).
assert rows("表1") == [("乙", "副高", "基本疾病覆盖种数")] * 2 + [("乙", "副高", "基本疾病诊疗人数")] * 2 + \
                      [("甲", "正高", "基本疾病覆盖种数")] * 2 + [("甲", "正高", "基本疾病诊疗人数")] * 2, rows("表1")
assert rows("表2") == [("甲", "正高", "基本手术覆盖种数")] * 2 + [("甲", "正高", "基本手术诊疗人数")] * 2 + \
                      [("乙", "副高", "基本手术覆盖种数")] * 2 + [("乙", "副高", "基本手术诊疗人数")] * 2, rows("表2")
first = [c.value for c in wb["表2"][3]]
assert first[7:] == [1, "-", "-", 0, "-", "-", 1, "-", "-"], first
assert wb["表1"]["A3"].alignment.horizontal == "center" and wb["表1"]["A3"].alignment.wrap_text
)PY", {(dir / "out.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

}  // namespace
}  // namespace qelvora::testing
