#include "io/xlsx_book.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "core/doctor_exception.hpp"
#include "io/record_list_writer.hpp"
#include "io/zip_reader.hpp"
#include "io/zip_writer.hpp"
#include "util/text.hpp"
#include "writer_test_support.hpp"

namespace qelvora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::filesystem::path kTemplate =
    std::filesystem::path(QELVORA_SOURCE_DIR) / "tests/fixtures/template/template.xlsx";

// Keeps only the named sheets, going from the last sheet to the first.
void keep_only(XlsxBook& book, const std::set<std::string>& keep) {
    const auto names = book.sheet_names();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!keep.contains(*it)) book.delete_sheet(*it);
    }
}

TEST(XlsxBook, FilledTemplateKeepsHeadingsMergesStylesAndWidths) {
    XlsxBook book = XlsxBook::open(test::read_bytes(kTemplate));
    ASSERT_THAT(book.sheet_names(), ElementsAre("表1", "表2", "表A", "说明"));

    XlsxSheet sheet1 = book.sheet("表1");
    set_list_on_worksheet(sheet1,
                          {{std::string("市一医院"), std::string("uuid-1"), std::string("心内科"),
                            std::monostate{}, std::int64_t{12}},
                           {std::string("市一医院"), std::string("  "), 2.5, true},
                           {std::string("a\x01z _x0041_")}},
                          3, 1);
    sheet1.set_column_width(2, 40);
    sheet1.set_column_width(7, 33);
    XlsxSheet sheet2 = book.sheet("表2");
    set_list_on_worksheet(sheet2,
                          {{std::string("二院"), std::string("u2"), DateTime::from_parts(2021, 6, 1, 8, 30),
                            Date::from_ymd(2020, 2, 29)}},
                          3, 1);

    // Copies are made by saving and reopening; each copy loses different sheets.
    const std::string filled = generate_workbook_stream(book);
    XlsxBook result1 = XlsxBook::open(filled);
    keep_only(result1, {"表1", "表2"});
    XlsxBook result2 = XlsxBook::open(filled);
    keep_only(result2, {"表A", "说明"});
    EXPECT_THAT(book.sheet_names(), ElementsAre("表1", "表2", "表A", "说明"));

    const auto dir = test::writer_scratch_dir("xlsx_book_template");
    test::write_bytes(dir / "result1.xlsx", result1.save());
    test::write_bytes(dir / "result2.xlsx", result2.save());
    const auto checked = test::run_python(dir, R"(
import sys, datetime, zipfile, openpyxl
r1 = openpyxl.load_workbook(sys.argv[1])
assert r1.sheetnames == ["表1", "表2"], r1.sheetnames
ws = r1["表1"]
assert [str(m) for m in ws.merged_cells.ranges] == ["A1:E1"]
assert ws["A1"].value == "表1 临床工作指标" and ws["A1"].font.b and ws["A1"].font.color.rgb == "FFC00000"
assert ws["A1"].fill.fgColor.rgb == "FFFFFF00" and ws["A1"].border.left.style == "thin"
assert ws["B2"].value == "UUID" and ws["B2"].fill.fgColor.rgb == "FFDDEBF7" and ws["B2"].alignment.horizontal == "left"
widths = {i: d.width for d in ws.column_dimensions.values() if d.min for i in range(d.min, d.max + 1)}
assert widths[1] == 15 and widths[2] == 40 and widths[5] == 27 and widths[7] == 33, widths
def centred(cell):
    a = cell.alignment
    return (a.horizontal, a.vertical, a.wrap_text) == ("center", "center", True)
assert [c.value for c in ws[3]][:5] == ["市一医院", "uuid-1", "心内科", "保留", 12], [c.value for c in ws[3]]
assert all(centred(c) for c in ws[3][:5]) and all(centred(c) for c in ws[4][:4])
assert ws["E3"].fill.fgColor.rgb == "FF92D050" and ws["E3"].border.left.style == "thin"  # template style kept
assert ws["A3"].font.b is not True and ws["A3"].fill.fill_type is None
assert [c.value for c in ws[4]][:4] == ["市一医院", "  ", 2.5, True]
assert ws["A5"].value in ("a_x0001_z _x005F_x0041_", "a\x01z _x0041_"), repr(ws["A5"].value)
ws2 = r1["表2"]
assert ws2["C3"].value == datetime.datetime(2021, 6, 1, 8, 30) and ws2["C3"].number_format == "yyyy/mm/dd"
assert ws2["D3"].value == datetime.datetime(2020, 2, 29) and ws2["D3"].number_format == "yyyy-mm-dd"
assert centred(ws2["C3"]) and ws2["B2"].fill.fgColor.rgb == "FFDDEBF7"
with zipfile.ZipFile(sys.argv[1]) as z:
    workbook = z.read("xl/workbook.xml").decode()
    assert 'localSheetId="0">\'表1\'!$A$1:$E$2<' in workbook and 'localSheetId="1">\'表2\'!$A$1:$C$2<' in workbook
    assert "表A" not in workbook and 'localSheetId="2"' not in workbook, workbook
    names = z.namelist()
    assert "xl/calcChain.xml" not in names and not any("sheet3" in n or "sheet4" in n for n in names), names
    for part in ("[Content_Types].xml", "xl/_rels/workbook.xml.rels"):
        text = z.read(part).decode()
        assert "calcChain" not in text and "sheet3" not in text and "sheet4" not in text, text
    app = z.read("docProps/app.xml").decode()
    assert "表A" not in app and "说明" not in app and "<vt:i4>2</vt:i4><" in app and 'size="4"' in app, app

r2 = openpyxl.load_workbook(sys.argv[2])
assert r2.sheetnames == ["表A", "说明"], r2.sheetnames
assert r2["表A"]["D1"].value == "=2+2" and r2["说明"]["A2"].value == "=1+1"
assert r2.active.title == "表A" and r2["表A"].sheet_view.tabSelected
with zipfile.ZipFile(sys.argv[2]) as z:
    chain = z.read("xl/calcChain.xml").decode()
    assert '<c r="D1" i="3"/><c r="A2" i="4"/>' in chain, chain
    workbook = z.read("xl/workbook.xml").decode()
    assert "表1" not in workbook and 'localSheetId="0">\'表A\'!$A$1:$C$2<' in workbook, workbook
)",
                                          {(dir / "result1.xlsx").string(), (dir / "result2.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(XlsxBook, EditsWorkbooksOfTheRecordListWriter) {
    RecordListWorkbook source;
    const RecordList list =
        RecordList::from_rows({{"name", "姓名"}}, {{std::string("甲")}, {std::string("乙")}});
    for (const char* name : {"一", "二", "三"})
        append_records_to_worksheet(source.add_worksheet(name), list, 0, 2);
    XlsxBook book = XlsxBook::open(generate_workbook_stream(source));
    book.delete_sheet("一");
    XlsxSheet sheet = book.sheet("三");
    sheet.set_value(2, 1, std::string("丙"));
    sheet.set_value(5, 3, -1.5);
    sheet.set_alignment_center_wrap(1, 1);
    sheet.set_column_width(1, 12);  // splits the writer's A:A range off the others
    // Once more through save and reopen, to show that an edited book reads as a template again.
    XlsxBook reopened = XlsxBook::open(book.save());
    reopened.sheet("三").set_value(6, 1, std::int64_t{7});

    const auto dir = test::writer_scratch_dir("xlsx_book_writer");
    test::write_bytes(dir / "edited.xlsx", reopened.save());
    const auto checked = test::run_python(dir, R"(
import sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ["二", "三"], wb.sheetnames
assert [r[0] for r in wb["二"].iter_rows(values_only=True)] == ["姓名", "甲", "乙"]
ws = wb["三"]
assert [r[0] for r in ws.iter_rows(values_only=True)] == ["姓名", "丙", "乙", None, None, 7]
assert ws["C5"].value == -1.5 and ws["A1"].alignment.horizontal == "center"
assert ws["A2"].alignment.horizontal == "center"  # the writer's own cell style is kept for the new text
widths = {i: d.width for d in ws.column_dimensions.values() if d.min for i in range(d.min, d.max + 1)}
assert widths[1] == 12 and widths.get(2, 0) == 0, widths
assert ws.dimensions == "A1:C6", ws.dimensions
with zipfile.ZipFile(sys.argv[1]) as z:
    app = z.read("docProps/app.xml").decode()
    assert "<vt:lpstr>一</vt:lpstr>" not in app and "<vt:i4>2</vt:i4>" in app, app
)",
                                          {(dir / "edited.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(XlsxBook, ErrorsNameWhatIsWrong) {
    XlsxBook book = XlsxBook::open(test::read_bytes(kTemplate));
    try {
        book.sheet("表9");
        ADD_FAILURE() << "found a sheet that does not exist";
    } catch (const DoctorException& e) {
        EXPECT_THAT(e.text(), HasSubstr("表9"));
    }
    EXPECT_THROW(book.delete_sheet("表9"), DoctorException);
    keep_only(book, {"表1"});
    EXPECT_THROW(book.delete_sheet("表1"), std::runtime_error);  // a workbook keeps one sheet
    XlsxSheet sheet = book.sheet("表1");
    EXPECT_THROW(sheet.set_value(0, 1, std::int64_t{1}), std::invalid_argument);
    EXPECT_THROW(sheet.set_value(1, 16385, std::int64_t{1}), std::invalid_argument);
    EXPECT_THROW(sheet.set_value(3, 1, std::string(32768, 'x')), std::invalid_argument);

    EXPECT_THROW(XlsxBook::open("not a zip at all"), ZipReadError);
    FileNameBytesDict not_a_workbook;
    not_a_workbook["readme.txt"] = "x";
    EXPECT_THROW(XlsxBook::open(zip_file_name_bytes_dict_into_package(not_a_workbook)), std::runtime_error);
}


// Every entry of a saved package, by name.
std::map<std::string, std::string> package_entries(const std::string& bytes) {
    const ZipReader reader = ZipReader::open_bytes(bytes);
    std::map<std::string, std::string> out;
    for (const auto& name : reader.names()) out[name] = reader.read_all(name);
    return out;
}

// An empty text element in either of its two equal forms.
std::string same_empty_texts(std::string xml) {
    return replace_all(xml, "<t xml:space=\"preserve\"></t>", "<t xml:space=\"preserve\"/>");
}

// Two packages hold the same entries; a difference is shown from its first differing byte. Parts that
// were parsed again may write an empty text element in its short form.
void expect_same_packages(const std::string& a, const std::string& b, bool reparsed = false) {
    auto left = package_entries(a);
    auto right = package_entries(b);
    if (reparsed) {
        for (auto* entries : {&left, &right}) {
            for (auto& [name, content] : *entries) content = same_empty_texts(content);
        }
    }
    ASSERT_EQ(left.size(), right.size());
    for (const auto& [name, content] : left) {
        const std::string& other = right.at(name);
        const auto diff = std::mismatch(content.begin(), content.end(), other.begin(), other.end());
        if (diff.first == content.end() && diff.second == other.end()) continue;
        const auto at = static_cast<std::size_t>(diff.first - content.begin());
        ADD_FAILURE() << name << " differs at byte " << at << ":\n  " << content.substr(at > 40 ? at - 40 : 0, 160)
                      << "\n  " << other.substr(at > 40 ? at - 40 : 0, 160);
    }
}

// Rows written below every row of a sheet in one go are kept as text until saved; the package is the
// same as when each cell is written on its own, also after a later edit reaches those rows.
TEST(XlsxBook, RowsWrittenBelowTheSheetAsCellByCell) {
    const std::string bytes = test::read_bytes(kTemplate);
    const std::vector<std::vector<CellValue>> rows = {
        {std::string("a & <b> \"c\" 'd'"), std::int64_t{42}, 2.5, true, std::monostate{}, false, 1e21},
        {std::string("\x01ctl"), std::string("cr\rlf\n"), std::nan(""), std::string("")},
        {},
        {Date::from_ymd(2021, 3, 4), DateTime::from_parts(2021, 3, 4, 8, 30), std::string("_x000D_ tab\tend")},
        {std::string("短"), std::int64_t{-1}},
    };
    const auto one_by_one = [](XlsxSheet& sheet, const std::vector<std::vector<CellValue>>& values,
                               std::uint32_t first_row) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            for (std::size_t m = 0; m < values[k].size(); ++m) {
                sheet.set_value_centered(first_row + static_cast<std::uint32_t>(k), 1 + static_cast<std::uint32_t>(m),
                                         values[k][m]);
            }
        }
    };
    XlsxBook appended = XlsxBook::open(bytes);
    XlsxBook cell_by_cell = XlsxBook::open(bytes);
    XlsxSheet a = appended.sheet("表1");
    XlsxSheet b = cell_by_cell.sheet("表1");
    set_list_on_worksheet(a, rows, 5, 1);
    set_list_on_worksheet(a, rows, 12, 1);  // below the appended rows: appended again
    one_by_one(b, rows, 5);
    one_by_one(b, rows, 12);
    expect_same_packages(appended.save(), cell_by_cell.save());

    // An edit inside the appended rows, and rows above them, go through the sheet's nodes.
    a.set_value(6, 3, std::string("later"));
    b.set_value(6, 3, std::string("later"));
    set_list_on_worksheet(a, {{std::int64_t{7}}}, 4, 2);
    one_by_one(b, {{std::monostate{}, std::int64_t{7}}}, 4);
    b.set_alignment_center_wrap(4, 1);  // set_list_on_worksheet starts at column 2: undo that cell
    XlsxBook reference = XlsxBook::open(bytes);
    XlsxSheet c = reference.sheet("表1");
    one_by_one(c, rows, 5);
    one_by_one(c, rows, 12);
    c.set_value(6, 3, std::string("later"));
    c.set_value_centered(4, 2, std::int64_t{7});
    expect_same_packages(appended.save(), reference.save(), true);
}

// A row that cannot be written is left out whole, with every row before it kept: the saved sheet is the
// one with just those rows.
TEST(XlsxBook, AppendedRowThatFailsIsLeftOutWhole) {
    const std::string bytes = test::read_bytes(kTemplate);
    XlsxBook book = XlsxBook::open(bytes);
    XlsxSheet sheet = book.sheet("表1");
    const std::vector<std::vector<CellValue>> rows = {
        {std::string("ok"), std::int64_t{1}},
        {std::string("x"), std::string(32768, 'y')},  // longer than a cell may hold
        {std::string("never")},
    };
    EXPECT_THROW(set_list_on_worksheet(sheet, rows, 5, 1), std::invalid_argument);
    XlsxBook reference = XlsxBook::open(bytes);
    XlsxSheet expected = reference.sheet("表1");
    set_list_on_worksheet(expected, {rows[0]}, 5, 1);
    expect_same_packages(book.save(), reference.save());
}

// Deleting the selected sheet selects the next one, which need not be parsed for that.
TEST(XlsxBook, DeletingTheSelectedSheetSelectsTheNextUnparsedOne) {
    XlsxBook book = XlsxBook::open(test::read_bytes(kTemplate));
    book.delete_sheet("表1");
    const auto dir = test::writer_scratch_dir("xlsx_book_select");
    test::write_bytes(dir / "out.xlsx", book.save());
    const auto checked = test::run_python(dir, R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ["表2", "表A", "说明"], wb.sheetnames
assert wb["表2"].sheet_view.tabSelected, "表2 selected"
assert not wb["表A"].sheet_view.tabSelected
)PY", {(dir / "out.xlsx").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

// Saving the same edits of the same workbook gives the same bytes at any later time: the entries carry the
// opened package's time stamp, not the clock's (zip times count in steps of two seconds).
TEST(XlsxBook, SavingTheSameEditsLaterGivesTheSameBytes) {
    const std::string bytes = test::read_bytes(kTemplate);
    const auto filled_and_copied = [&] {
        XlsxBook book = XlsxBook::open(bytes);
        XlsxSheet sheet = book.sheet("表1");
        set_list_on_worksheet(sheet, {{std::string("甲"), std::int64_t{1}}}, 5, 1);
        XlsxBook copy = XlsxBook::open(book.save());
        copy.delete_sheet("说明");
        return copy.save();
    };
    const std::string first = filled_and_copied();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(filled_and_copied(), first);
}
}  // namespace
}  // namespace qelvora
