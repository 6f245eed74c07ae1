/*
 * Runs the record export against a SQLite file and judges the result from outside, by unpacking
 * the archive with 7-Zip in a Python script. Rows go in through a direct SQLite connection, the
 * export runs in a session transaction, and the zip bytes are written to a scratch folder named
 * after the test. The script asserts on file names and exact CSV text, and its exit code and
 * output come back to the C++ expectation. Rows must be committed before the export starts,
 * because it reads through a different connection. The last test calls the cleaning helpers
 * directly, without a database.
 */
#include "output/record_export_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../store/store_fixture.hpp"
#include "output_fixture.hpp"

namespace qelvora {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// db_path_ comes from StoreTest and must name the file the sessions use, or the export would not
// see the rows that insert_raw writes.
class RecordExport : public testing::StoreTest {
  protected:
    // Inserts raw rows given as column → value (absent columns stay NULL).
    void insert_raw(const std::vector<std::vector<std::pair<std::string, SqlValue>>>& rows) {
        // No transaction is opened, so each row commits by itself, and the connection closes on
        // return, before an export begins.
        SQLite::Database db(db_path_, SQLite::OPEN_READWRITE);
        for (const auto& row : rows) {
            // Each row gets its own statement because the rows may name different columns. A row
            // needs at least one column, since SQLite does not accept an empty column list in
            // parentheses.
            std::string columns, marks;
            for (const auto& [column, value] : row) {
                columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
                marks += marks.empty() ? "?" : ", ?";
            }
            SQLite::Statement insert(db, "INSERT INTO ods_diagnostic_record (" + columns + ") VALUES (" + marks + ")");
            // SQLite numbers parameters from 1 while the row counts from 0, hence the + 1.
            for (std::size_t i = 0; i < row.size(); ++i) bind_value(insert, static_cast<int>(i) + 1, row[i].second);
            insert.exec();
        }
    }

    // The zip bytes pass out through both lambdas as the return value. An exception from the
    // export leaves the same way, which BatchesFollowTheSetting relies on.
    std::string export_file() {
        return get_db_session(
            [](Session& session) { return session.begin([&] { return generate_diagnostic_records_export_file(session); }); });
    }

    // Extracts the export with 7-Zip under the password derived in Python, then runs the checks on the folder.
    test::CommandResult check_extracted(const std::string& zip, const std::string& checks) {
        const auto dir = test::writer_scratch_dir(std::string("output_export_") +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        test::write_bytes(dir / "export.zip", zip);
        // The checks are appended to the script, so they can use files, read, work and os. The
        // wrong-password step runs only when something was extracted, because an archive without
        // entries holds nothing for a password to protect. read opens files as bytes and decodes
        // them, which keeps \r\n visible; Python's text mode would turn it into \n.
        return test::run_python(dir, test::python_passwords() + R"PY(
import sys, os
work = sys.argv[1]
out = os.path.join(work, "out")
r = seven_zip("x", "-y", "-p" + PASSWORD_D, "-o" + out, os.path.join(work, "export.zip"))
assert r.returncode == 0, r.stdout
files = sorted(os.listdir(out)) if os.path.isdir(out) else []
if files:
    assert seven_zip("t", "-pwrong", os.path.join(work, "export.zip")).returncode != 0
def read(name):
    with open(os.path.join(out, name), "rb") as f:
        return f.read().decode()
)PY" + checks,
                                {dir.string()});
    }
};

// Makes a text cell. Integer cells are written out as pairs instead, as with A17 = 1200.
std::pair<std::string, SqlValue> col(const std::string& column, const char* text) { return {column, std::string(text)}; }

// The first record has a main diagnosis, one numbered slot in columns of its own and two slots
// inside JSON, so four diagnosis rows are expected; its operations give two rows. The second
// record has neither, yet still gets a main-diagnosis row with an empty code, while the operations
// file has no row for it.
TEST_F(RecordExport, ValuesAreCleanedSlotsBecomeRowsAndEveryLineEndsWithCrLf) {
    // Cleaning shows in the shared lead: A,'B' becomes AB, B16C = 0 becomes empty and 12\n3
    // becomes 123. B34C = 9' is expected as 9 in rows built from plain columns, but as 9' in rows
    // built from JSON slots.
    insert_raw({
        {col("A01", "A001"), col("A02", "A,'B'"), col("B16C", "0"), col("A48", "12\n3"),
         col("B12", "2024-01-02 03:04:05"), col("B15", "2024-01-05 08:00:00"), col("A12C", "1"), col("A14", "45"),
         col("B20", "7"), {"A17", std::int64_t{1200}}, {"A18x01", std::int64_t{3300}}, col("B34C", "9'"),
         col("D01", "1234.5"), col("B22", "王,主任"), col("B23", "李'四"), col("C03C", "I10"),
         col("C04N", "高\r血压"), col("C05C", "1"), col("C06x01C", "E11"), col("C07x01N", "糖尿病"),
         col("C08x01C", "2"), col("C06x02C_40C", R"({"C06x02C": "J18", "C06x05C": "K29"})"),
         col("C07x02N_40N", R"({"C07x02N": "肺炎", "C07x05N": "胃\"炎"})"), col("C08x02C_40C", R"({"C08x05C": 3})"),
         col("C14x01C", "36.06"), col("C15x01N", "支架"), col("C16x01", "2024-01-03 10:00:00"), col("C18x01", "张三"),
         col("C35x02C_40C", R"({"C35x03C": "88.5"})"), col("C37x02_40", R"({"C37x03": "2024-01-04"})"),
         col("C39x02_40", R"({"C39x03": "李,四", "C39x04": null})")},
        // No operation data at all; no other diagnosis.
        {col("A01", "A002"), col("A02", "二院")},
    });
    // Fields are matched by slot number: K29 from C06x05C joins the name from C07x05N and the 3
    // from C08x05C, and J18 has an empty value there because no C08x02C is given. C39x04 is null
    // and yields no operation row. The carriage return in C04N survives cleaning and makes the
    // field quoted, and the quote mark inside C07x05N is doubled.
    const auto checked = check_extracted(export_file(), R"PY(
assert files == ["JBXX1_0_100000.csv", "SSXX1_0_100000.csv", "ZDXX1_0_100000.csv"], files
lead = "A001,AB,,123,2024-01-02 03:04:05,2024-01-05 08:00:00,1,"
assert read("JBXX1_0_100000.csv") == (
    "组织机构代码,医疗机构名称,出院科别,病案号,入院时间,出院时间,性别,年龄（岁）,年龄不足1周岁的年龄（天）,实际住院（天）,"
    "新生儿入院体重（克）,新生儿出生体重(克),离院方式,住院总费用,科主任,主（副主）任医师\r\n"
    + lead + "45,,7,1200,3300,9,1234.5,王主任,李四\r\n"
    "A002,二院" + "," * 14 + "\r\n"), repr(read("JBXX1_0_100000.csv"))
assert read("ZDXX1_0_100000.csv") == (
    "组织机构代码,医疗机构名称,出院科别,病案号,入院时间,出院时间,性别,离院方式,诊断编码,诊断名称,入院病情,诊断类型\r\n"
    + lead + "9,I10,\"高\r血压\",1,主要诊断\r\n"
    + lead + "9,E11,糖尿病,2,其他诊断\r\n"
    + lead + "9',J18,肺炎,,其他诊断\r\n"
    + lead + "9',K29,\"胃\"\"炎\",3,其他诊断\r\n"
    "A002,二院,,,,,,,,,,主要诊断\r\n"), repr(read("ZDXX1_0_100000.csv"))
assert read("SSXX1_0_100000.csv") == (
    "组织机构代码,医疗机构名称,出院科别,病案号,入院时间,出院时间,性别,手术操作编码,手术操作名称,手术操作日期,手术操作者,手术操作类型\r\n"
    + lead + "36.06,支架,2024-01-03 10:00:00,张三,主要手术\r\n"
    + lead + "88.5,,2024-01-04,李四,其他手术\r\n"), repr(read("SSXX1_0_100000.csv"))
)PY");
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

// One record more than a batch holds tests the border: the first 100,000 rows go to the first
// three files and the last row to the second three.
TEST_F(RecordExport, OneHundredThousandAndOneRecordsGiveTwoBatchesOfThreeFiles) {
    {
        SQLite::Database db(db_path_, SQLite::OPEN_READWRITE);
        // One transaction around all inserts spares a commit per row, which would be slow for
        // 100,001 rows.
        db.exec("BEGIN");
        SQLite::Statement insert(db, "INSERT INTO ods_diagnostic_record (A01, A02, C03C) VALUES ('A001', '市一医院', ?)");
        for (int i = 0; i < 100001; ++i) {
            insert.bind(1, "I" + std::to_string(i));
            insert.exec();
            // A statement that has run must be reset before it can be bound and run again.
            insert.reset();
        }
        db.exec("COMMIT");
    }
    // Capturing starts before the export, so that both progress messages are seen.
    test::LogPayloads logs;
    const std::string zip = export_file();
    EXPECT_THAT(logs.messages(), Contains("已处理完成 100000/100001 病案数据"));
    EXPECT_THAT(logs.messages(), Contains("已处理完成 100001/100001 病案数据"));
    // The first files hold a header and 100,000 rows, hence 100,001 line ends; the second hold a
    // header and one row, hence 2. The name _100000_200000 gives the range of the batch, not the
    // number of rows in it. Counting \n as well as \r\n shows that the first files have no bare
    // line feed. The operations file holds just its header, since no record has an operation.
    const auto checked = check_extracted(zip, R"PY(
assert files == sorted(t + r for t in ["JBXX1", "ZDXX1", "SSXX1"] for r in ["_0_100000.csv", "_100000_200000.csv"]), files
for table in ["JBXX1", "ZDXX1"]:
    first, second = read(table + "_0_100000.csv"), read(table + "_100000_200000.csv")
    assert first.count("\r\n") == 100001 and first.count("\n") == 100001 and first.endswith("\r\n"), table
    assert second.count("\r\n") == 2, second
assert read("ZDXX1_0_100000.csv").split("\r\n")[1] == "A001,市一医院,,,,,,,I0,,,主要诊断"
assert read("ZDXX1_100000_200000.csv").split("\r\n")[1] == "A001,市一医院,,,,,,,I100000,,,主要诊断"
assert read("SSXX1_100000_200000.csv").count("\r\n") == 1
)PY");
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

// Without rows there is no batch, so not even files with headers are written, yet the archive must
// still open.
TEST_F(RecordExport, EmptyRawTableGivesAValidZipWithoutEntries) {
    const std::string zip = export_file();
    EXPECT_FALSE(zip.empty());
    const auto checked = check_extracted(zip, R"PY(
import zipfile
assert files == [], files
with zipfile.ZipFile(os.path.join(work, "export.zip")) as z:
    assert z.namelist() == []
)PY");
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST_F(RecordExport, BatchesFollowTheSetting) {
    insert_raw({{col("A01", "A")}, {col("A01", "B")}, {col("A01", "C")}});
    test::ScopedSettings scoped([](Settings& s) { s.export_batch_size = 2; });
    // Three rows in batches of two give the ranges 0 to 2 and 2 to 4; the second name ends in 4
    // although its batch holds one row. The empty string at the end of each list is what split
    // leaves after the final line end.
    const auto checked = check_extracted(export_file(), R"PY(
assert files == sorted(t + r for t in ["JBXX1", "ZDXX1", "SSXX1"] for r in ["_0_2.csv", "_2_4.csv"]), files
assert [l[:1] for l in read("JBXX1_0_2.csv").split("\r\n")[1:]] == ["A", "B", ""]
assert [l[:1] for l in read("JBXX1_2_4.csv").split("\r\n")[1:]] == ["C", ""]
)PY");
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    // Steps of 0 would never move past the first row, so this size is expected to be refused. The
    // override is built while the first one is still in force and is destroyed before it.
    test::ScopedSettings zero([](Settings& s) { s.export_batch_size = 0; });
    EXPECT_THROW(export_file(), std::invalid_argument);
}

// Just an exact zero is emptied: "0", 0 and 0.0 vanish while "00" stays. Line feeds go but
// carriage returns stay, so a\r\nb becomes a\rb.
TEST(ColumnStrRemoveSymbols, NullEmptyAndZeroAreEmptyOtherValuesLoseQuotesCommasAndLineFeeds) {
    EXPECT_EQ(column_str_remove_symbols(SqlValue{}), "");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::string()}), "");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::string("0")}), "");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::int64_t{0}}), "");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{0.0}), "");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::string("A,'B'")}), "AB");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::string("a\r\nb")}), "a\rb");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::string("00")}), "00");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{std::int64_t{12}}), "12");
    EXPECT_EQ(column_str_remove_symbols(SqlValue{2.0}), "2.0");

    EXPECT_TRUE(get_extend_field_dict(std::nullopt).empty());
    EXPECT_TRUE(get_extend_field_dict(std::string("{}")).empty());
    // Keys shrink to their slot part, C06x02C to x02, and values get the same cleaning: J,18
    // becomes J18 and 0 becomes an empty string. The entry for x07 remains, so a caller sees an
    // empty slot rather than a missing one.
    const auto slots = get_extend_field_dict(std::string(R"({"C06x02C": "J,18", "C06x07C": 0, "C06x40C": 5})"));
    std::vector<std::pair<std::string, std::string>> entries(slots.begin(), slots.end());
    EXPECT_THAT(entries, ElementsAre(std::pair<std::string, std::string>{"x02", "J18"},
                                     std::pair<std::string, std::string>{"x07", ""},
                                     std::pair<std::string, std::string>{"x40", "5"}));
}

}  // namespace
}  // namespace qelvora
