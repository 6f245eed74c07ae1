#include "io/record_list_writer.hpp"

#include <gtest/gtest.h>

#include "writer_test_support.hpp"

namespace qelvora {
namespace {

struct Staff {
    std::string name;
    std::int64_t count;
    double ratio;
    bool flag;
    DateTime appointed;
    std::optional<std::string> note;
    std::string secret;
};

const std::vector<RecordField> kStaffFields{
    {"name", "申报人姓名"},    {"count", "病例数"}, {"ratio", "占比"},     {"flag", "是否跨科室"},
    {"appointed", "聘任时间"}, {"note", "备注"},    {"secret", "内部字段"}};

RecordList staff_list(const std::vector<Staff>& staff) {
    return RecordList::of(kStaffFields, staff, [](const Staff& s, RecordRow& values) {
        values.insert(values.end(), {s.name, s.count, s.ratio, s.flag, s.appointed,
                                     s.note ? CellValue(*s.note) : CellValue(), s.secret});
    });
}

TEST(RecordListWriter, SplitsIntoNamedSheetsWithTypedCenteredCellsReadBackByOpenpyxl) {
    std::vector<Staff> staff;
    for (int i = 0; i < 5; ++i) {
        staff.push_back(Staff{"张" + std::to_string(i), i, i / 4.0, i % 2 == 1,
                              DateTime::from_parts(2020, 1, 2 + static_cast<unsigned>(i), 13, 45),
                              std::nullopt, "x"});
    }
    staff[1].note = "=1+1";  // a text that looks like a formula stays a text
    RecordListOptions options;
    options.excluded_fields = {"secret"};
    options.extra_columns = {
        {"UUID", [&](std::size_t index) { return CellValue("uuid-" + staff[index].name); }}};
    options.conversions["count"] = [](const CellValue& v) {
        return CellValue(std::get<std::int64_t>(v) * 10);
    };

    const auto dir = test::writer_scratch_dir("record_list");
    const auto path = dir / "list.xlsx";
    test::write_bytes(path, generate_excel_stream_of_record_list(staff_list(staff), options, 2));
    const auto checked = test::run_python(dir, R"(
import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ["0-2", "2-4", "4-6"], wb.sheetnames
header = ("申报人姓名", "病例数", "占比", "是否跨科室", "聘任时间", "备注", "UUID")
rows = {name: list(wb[name].iter_rows(values_only=True)) for name in wb.sheetnames}
for name in wb.sheetnames:
    assert rows[name][0] == header, rows[name][0]
assert [len(rows[n]) for n in wb.sheetnames] == [3, 3, 2]
assert rows["0-2"][1] == ("张0", 0, 0, False, datetime.datetime(2020, 1, 2), None, "uuid-张0"), rows["0-2"][1]
assert rows["0-2"][2] == ("张1", 10, 0.25, True, datetime.datetime(2020, 1, 3), "=1+1", "uuid-张1"), rows["0-2"][2]
assert rows["4-6"][1] == ("张4", 40, 1, False, datetime.datetime(2020, 1, 6), None, "uuid-张4"), rows["4-6"][1]
ws = wb["0-2"]
assert ws["E2"].is_date and ws["E2"].number_format == "yyyy-mm-dd", ws["E2"].number_format
assert ws["B3"].data_type == "n" and ws["D3"].data_type == "b" and ws["F3"].data_type == "s"
for name in wb.sheetnames:
    ws = wb[name]
    # 30 characters as the spreadsheet shows them; the file stores them with the cell padding (30.71).
    widths = {i: d.width for d in ws.column_dimensions.values() if d.min for i in range(d.min, d.max + 1)}
    assert all(30 <= widths.get(i, 0) < 31 for i in range(1, 8)), (name, widths)
    assert 8 not in widths, (name, widths)
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=7):
        for cell in row:  # empty cells included
            a = cell.alignment
            assert (a.horizontal, a.vertical, a.wrap_text) == ("center", "center", True), (name, cell.coordinate)
)",
                                          {path.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(RecordListWriter, EmptyListAndDefaultSheetSize) {
    const auto dir = test::writer_scratch_dir("record_list_default");
    test::write_bytes(dir / "empty.xlsx", generate_excel_stream_of_record_list(staff_list({})));
    const std::vector<Staff> one{Staff{"李四", 1, 0.5, false, DateTime::from_parts(2021, 6, 1), "备注", ""}};
    test::write_bytes(dir / "one.xlsx", generate_excel_stream_of_record_list(staff_list(one)));
    const auto checked = test::run_python(dir, R"(
import sys, openpyxl
empty = openpyxl.load_workbook(sys.argv[1])
assert empty.sheetnames == ["Sheet"], empty.sheetnames
assert list(empty["Sheet"].iter_rows(values_only=True)) in ([], [(None,)])
one = openpyxl.load_workbook(sys.argv[2])
assert one.sheetnames == ["0-500000"], one.sheetnames
# An empty text is an empty cell, as the spreadsheet has no other form for it.
assert one["0-500000"].max_row == 2 and one["0-500000"]["G2"].value is None, one["0-500000"]["G2"].value
)",
                                          {(dir / "empty.xlsx").string(), (dir / "one.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(RecordListWriter, AppendsBelowWhatASheetHoldsAndRejectsBadInput) {
    const std::vector<Staff> staff{
        Staff{"甲", 1, 1.0, true, DateTime::from_parts(2021, 6, 1), std::nullopt, ""},
        Staff{"乙", 2, 2.0, false, DateTime::from_parts(2021, 6, 2), std::nullopt, ""}};
    const RecordList list = staff_list(staff);
    RecordListWorkbook workbook;
    RecordListWorksheet& sheet = workbook.add_worksheet("人员");
    append_records_to_worksheet(sheet, list, 0, 1);
    RecordListOptions no_header;
    no_header.header = false;
    append_records_to_worksheet(sheet, list, 1, 2, no_header);
    append_records_to_worksheet(sheet, list, 2, 2);  // an empty range writes nothing
    EXPECT_EQ(sheet.next_row(), 3u);
    EXPECT_THROW(workbook.add_worksheet("bad/name"), std::runtime_error);
    EXPECT_THROW(workbook.add_worksheet("人员"), std::runtime_error);
    const auto dir = test::writer_scratch_dir("record_list_append");
    test::write_bytes(dir / "append.xlsx", generate_workbook_stream(workbook));
    const auto checked = test::run_python(dir, R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["人员"]
assert [r[0] for r in ws.iter_rows(values_only=True)] == ["申报人姓名", "甲", "乙"]
)",
                                          {(dir / "append.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;

    EXPECT_THROW(generate_excel_stream_of_record_list(list, {}, 0), std::invalid_argument);
    EXPECT_THROW(generate_excel_stream_of_record_list(list, {}, 1048576), std::invalid_argument);
    RecordList short_rows = RecordList::from_rows(kStaffFields, {{std::string("only one value")}});
    EXPECT_THROW(generate_excel_stream_of_record_list(short_rows, {}, 10), std::invalid_argument);
}

}  // namespace
}  // namespace qelvora
