// The result template that the build stages into app/resources/, read by openpyxl and edited by
// XlsxBook as the calculation does: a copy per hospital, rows from row 3, then split in two results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/settings.hpp"
#include "io/xlsx_book.hpp"
#include "writer_test_support.hpp"

namespace qelvora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Where the staged program looks for it.
const std::filesystem::path kStagedTemplate = [] {
    Settings staged;
    staged.resources_folder = (std::filesystem::path(QELVORA_STAGE_DIR) / "app/resources").string();
    return staged.calculation_sample_1_c_excel_files_path();
}();

// Sheet names in tab order with the number of columns the exporters write on each.
const char* const kSheetColumns =
    R"({"表1": 19, "表2": 16, "表3": 13, "表4": 13, "表5": 12, "表6": 12, "表7": 12, "表8": 10,
        "表A": 12, "表B": 9, "表C": 22})";

std::string staged_template() {
    if (!std::filesystem::exists(kStagedTemplate))
        ADD_FAILURE() << kStagedTemplate << " is missing: build the target qelvora_result_template";
    return test::read_bytes(kStagedTemplate);
}

TEST(ResultTemplate, StagedTemplateHasTheResultSheetsTheirHeadingsAndNoRows) {
    staged_template();
    const auto dir = test::writer_scratch_dir("result_template_layout");
    const auto checked = test::run_python(dir, std::string("columns = ") + kSheetColumns + R"(
import sys, openpyxl
from openpyxl.utils import get_column_letter
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == list(columns) + ["填表说明"], wb.sheetnames
for name, count in columns.items():
    ws = wb[name]
    last = get_column_letter(count)
    headings = [c.value for c in ws[2]]
    assert len(headings) == count and all(isinstance(h, str) and h.strip() for h in headings), (name, headings)
    assert headings[:4] == ["单位名称", "人员标识", "申报专业", "申报级别"], (name, headings)
    assert [str(m) for m in ws.merged_cells.ranges] == [f"A1:{last}1"], (name, ws.merged_cells.ranges)
    assert ws["A1"].value.startswith(name + " "), (name, ws["A1"].value)
    # The exporters write from row 3 and clear nothing: no cell, value or style below the headings.
    below = [(r, c) for (r, c) in ws._cells if r >= 3]
    assert ws.max_row == 2 and not below, (name, below)
    assert ws.freeze_panes == "A3", (name, ws.freeze_panes)
    for cell in [ws["A1"]] + list(ws[2]):
        a = cell.alignment
        assert cell.font.b and a.wrap_text and (a.horizontal, a.vertical) == ("center", "center"), (name, cell)
        assert cell.border.left.style == "thin" and cell.fill.fill_type == "solid", (name, cell)
    for col in range(1, count + 1):
        width = ws.column_dimensions[get_column_letter(col)].width
        assert 10 <= width <= 40, (name, col, width)
    # Every heading fits its row: the row is as tall as the most wrapped heading needs.
    assert ws.row_dimensions[2].height >= 15 * max(h.count("\n") + 1 for h in headings), name
notes = wb["填表说明"]
items = [notes.cell(r, 1).value for r in range(3, notes.max_row + 1)]
assert all(name in "".join(items) for name in columns) and "“-”" in items and "“0%”、0" in items, items
)",
                                          {kStagedTemplate.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

// Keeps only the named sheets, going from the last sheet to the first, as the two results do.
void keep_only(XlsxBook& book, const std::set<std::string>& keep) {
    const auto names = book.sheet_names();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!keep.contains(*it)) book.delete_sheet(*it);
    }
}

TEST(ResultTemplate, EditorFillsACopyAndSplitsItWithTheHeadingsIntact) {
    XlsxBook book = XlsxBook::open(staged_template());
    ASSERT_THAT(book.sheet_names(), ElementsAre("表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8", "表A",
                                                "表B", "表C", "填表说明"));
    XlsxSheet sheet1 = book.sheet("表1");
    set_list_on_worksheet(sheet1,
                          {{std::string("市一医院"), std::string("uuid_0123456789abcdef0123"),
                            std::string("心血管内科"), std::string("副高"), std::string("基本疾病覆盖种数"),
                            std::string("2021年01月"), std::string("2021年12月"), std::string("-"),
                            std::string("-"), std::string("-"), std::int64_t{3}}},
                          3, 1);
    XlsxSheet sheet_c = book.sheet("表C");
    set_list_on_worksheet(sheet_c, {{std::string("市一医院"), std::string("张三")}}, 3, 1);

    const std::string filled = book.save();
    XlsxBook result1 = XlsxBook::open(filled);
    keep_only(result1, {"表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8"});
    XlsxBook result2 = XlsxBook::open(filled);
    keep_only(result2, {"表A", "表B", "表C"});

    const auto dir = test::writer_scratch_dir("result_template_filled");
    test::write_bytes(dir / "result1.xlsx", result1.save());
    test::write_bytes(dir / "result2.xlsx", result2.save());
    const auto checked = test::run_python(dir, R"(
import sys, openpyxl
template = openpyxl.load_workbook(sys.argv[1])
def heading_view(ws):
    cells = [c for row in ws.iter_rows(min_row=1, max_row=2) for c in row]
    widths = {k: d.width for k, d in ws.column_dimensions.items()}
    return ([(c.coordinate, c.value, c.font.b, c.fill.fgColor.rgb, c.border.left.style,
              c.alignment.horizontal, c.alignment.wrap_text) for c in cells],
            sorted(str(m) for m in ws.merged_cells.ranges), widths, ws.freeze_panes,
            ws.row_dimensions[1].height, ws.row_dimensions[2].height)
def centred(cell):
    a = cell.alignment
    return (a.horizontal, a.vertical, a.wrap_text) == ("center", "center", True)
for path, names in ((sys.argv[2], ["表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8"]),
                    (sys.argv[3], ["表A", "表B", "表C"])):
    result = openpyxl.load_workbook(path)
    assert result.sheetnames == names, result.sheetnames
    for name in names:
        ws = result[name]
        assert heading_view(ws) == heading_view(template[name]), name
        # The print titles follow their sheet when the sheets before it are deleted.
        assert ws.print_title_rows == "$1:$2", (name, ws.print_title_rows)
ws1 = openpyxl.load_workbook(sys.argv[2])["表1"]
row = [c.value for c in ws1[3]][:11]
assert row == ["市一医院", "uuid_0123456789abcdef0123", "心血管内科", "副高", "基本疾病覆盖种数",
               "2021年01月", "2021年12月", "-", "-", "-", 3], row
assert all(centred(c) for c in ws1[3][:11]) and ws1.max_row == 3
wsc = openpyxl.load_workbook(sys.argv[3])["表C"]
assert [wsc["A3"].value, wsc["B3"].value] == ["市一医院", "张三"] and wsc.max_row == 3
)",
                                          {kStagedTemplate.string(), (dir / "result1.xlsx").string(),
                                           (dir / "result2.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

// A mistyped definition stops the build with the file and line instead of staging a wrong template.
TEST(ResultTemplate, GeneratorRejectsABrokenDefinitionNamingTheLine) {
    const auto tool = std::filesystem::path(QELVORA_BINARY_DIR) / "tools/qelvora_make_result_template";
    const auto dir = test::writer_scratch_dir("result_template_generator");
    struct Case {
        const char* definition;
        const char* message;
    };
    const Case cases[] = {
        {"sheet | 表1 | 标题\ncolumn | wide | 单位名称\n", "definition.txt:2: width must be a number"},
        {"sheet | 表1 | 标题\ncolumn | 10 | 甲\nsheet | 表1 | 又一个\n", "definition.txt:3: sheet '表1' given twice"},
        {"sheet | 表1 | 标题\ncolum | 10 | 甲\n", "definition.txt:2: unknown entry 'colum'"},
        {"sheet | 表1 | 标题\ncolumn | 10 | 甲\nperson | 10 | 乙\n", "definition.txt:3: person columns come before"},
        {"sheet | 表[1] | 标题\n", "definition.txt:1: not a usable sheet name"},
        {"sheet | 表1 | 标题\ncolumn | 10\n", "definition.txt:2: expected three fields"},
        {"sheet | 表1 | 标题\n", "sheet 表1 has no columns"},
    };
    for (const Case& c : cases) {
        test::write_bytes(dir / "definition.txt", c.definition);
        const auto output = dir / "out" / "template.xlsx";
        const auto run = test::run_command(test::shell_quote(tool.string()) + " " +
                                           test::shell_quote((dir / "definition.txt").string()) + " " +
                                           test::shell_quote(output.string()));
        EXPECT_EQ(run.exit_code, 1) << c.definition << run.output;
        EXPECT_THAT(run.output, HasSubstr(c.message)) << c.definition;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.definition;
        EXPECT_FALSE(std::filesystem::exists(output.string() + ".partial")) << c.definition;
    }
}

}  // namespace
}  // namespace qelvora
