// The evidence workbook over hand-worked scenarios, read back by openpyxl: its records against the
// figures of the result workbook and against the attribution of each sheet (evidence_check.py).
#include <gtest/gtest.h>

#include "../calc/calc_fixture.hpp"
#include "../calc/sheet_a_to_c_scenarios.hpp"
#include "../io/writer_test_support.hpp"
#include "app/calculate_workbook_task.hpp"
#include "app/evidence_task.hpp"
#include "core/doctor_exception.hpp"
#include "output/evidence_trail.hpp"

namespace qelvora::testing {
namespace {

const char* const kAllSheets[] = {"表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8", "表A", "表B", "表C"};

class EvidenceTaskTest : public CalcTest {
protected:
    void use_settings(std::vector<std::pair<std::string, std::string>> extra = {}) {
        extra.emplace_back("resources_folder", QELVORA_STAGE_DIR "/app/resources");
        extra.emplace_back("is_show_name_instead_of_uuid", "true");
        install_settings(load_settings(test_tmp_dir(), extra));
        preload();
    }

    HospitalEvidence evidence(const std::optional<std::string>& license = std::nullopt) {
        ChainProgressDTO progress;
        return get_db_session([&](Session& s) {
            return s.begin([&] { return calculate_hospital_evidence(s, "H1", "一院", license, progress); });
        });
    }

    // The checker's output over the hospital's result workbook and its evidence workbook.
    std::string check(const std::string& name, const std::string& evidence_bytes) {
        ChainProgressDTO progress;
        const std::string result = calculate_hospital_workbook("H1", progress);
        const auto dir = test::writer_scratch_dir("evidence_" + name);
        test::write_bytes(dir / "result.xlsx", result);
        test::write_bytes(dir / "evidence.xlsx", evidence_bytes);
        std::vector<std::string> args = {(dir / "result.xlsx").string(), (dir / "evidence.xlsx").string(),
                                         db_path_.string(), "H1"};
        args.insert(args.end(), std::begin(kAllSheets), std::end(kAllSheets));
        const auto run = test::run_python(
            dir, test::read_bytes(std::filesystem::path(QELVORA_SOURCE_DIR) / "tests/app/evidence_check.py"), args);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return run.output;
    }

    // Rows of the evidence workbook as openpyxl reads them: "sheet|cell|cell|…".
    std::string dump(const std::string& name, const std::string& bytes) {
        const auto dir = test::writer_scratch_dir("evidence_dump_" + name);
        test::write_bytes(dir / "evidence.xlsx", bytes);
        const auto run = test::run_python(dir, R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        print("|".join([ws.title] + ["" if v is None else str(v) for v in row]))
)PY", {(dir / "evidence.xlsx").string()});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return run.output;
    }

    // Work for every sheet: 副高 张三 (attending and resident, operations), 正高 钱七 (chief and operator),
    // the nurse 孙八, 正高 赵一 and 周五 on the 表C records, 张三 on the 表B records.
    void scenario() {
        professional_disease("101", "I10", true, false, true, false);
        professional_disease("101", "I20", true, true, true, true);
        professional_surgery("101", "S1", true, false, true, false);
        professional_surgery("101", "S2", false, true, false, true);
        sql("INSERT INTO dim_2_0_disease (combined_code, code, name) VALUES ('I10', 'I10', '高血压'), "
            "('I20', 'I20', '心绞痛'), ('R10', 'R10', '腹痛')");
        sql("INSERT INTO dim_full_disease (combined_code, code, declare_major) VALUES ('I10', 'I10', '101')");
        sql("INSERT INTO dim_3_0_surgery (combined_code, code, name) VALUES ('S1', 'S1', '阑尾切除术')");
        staff({{.name = "张三"}, {.name = "钱七", .title_level = 1}, {.name = "孙八", .type = 2, .declare_major = "201"},
               {.name = "赵一", .title_level = 1}, {.name = "周五", .title_level = 1}});
        records({
            // 1, 2: in both years of 张三's period, as attending; 2 also names him resident (counted once).
            {{"A48", "BA001"}, {"A49", "1"}, {"B12", "2021-02-25 09:00:00"}, {"B15", "2021-03-01 10:00:00"},
             {"B24", "张三"}, {"C03C", "I10"}, {"B26", "孙八"}, {"B32", "孙八"}, {"A14", "70"}},
            {{"A48", "BA002"}, {"A49", "2"}, {"B15", "2022-05-01 00:00:00"}, {"B24", "张三"}, {"B25", "张三"},
             {"C03C", "I20"}, {"B26", "孙八"}},
            // 3: 张三 resident under 李四; 钱七 chief; discharged before record 1 of the same year.
            {{"A48", "BA003"}, {"B15", "2021-01-15 00:00:00"}, {"B23", "钱七"}, {"B24", "李四"}, {"B25", "张三"},
             {"C03C", "I20"}},
            // 4: operations: S1 main by 张三 with 钱七 assisting, S2 other operation 2 by 张三, S1 again as
            // other operation 1 by 钱七 (assistant on the main one).
            {{"A48", "BA004"}, {"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}, {"C14x01C", "S1"},
             {"C18x01", "张三"}, {"C19x01", "钱七"}, {"C35x01C", "S1"}, {"C39x01", "钱七"},
             {"C35x02C_40C", R"({"C35x02C": "S2"})"}, {"C36x02N_40N", R"({"C36x02N": "自拟"})"},
             {"C39x02_40", R"({"C39x02": "张三"})"}},
            // 5: another department: counts for nobody.
            {{"A48", "BA005"}, {"B15", "2021-07-01 00:00:00"}, {"B16C", "02"}, {"B24", "张三"}, {"C03C", "I10"}},
        });
        std::vector<RecordRow> more = sheet_c_chief_and_attending_records();
        for (auto& row : sheet_b_attending_and_resident_records()) more.push_back(row);
        records(more);
    }
};

// Every figure that counts records equals the trail's distinct records under the row, and every record
// satisfies the attribution of its sheet, preloaded and paged.
TEST_F(EvidenceTaskTest, TrailMatchesTheSheetsAndTheirAttribution) {
    scenario();
    for (const char* threshold : {"100", "1"}) {
        SCOPED_TRACE(threshold);
        use_settings({{"preload_diagnostic_records_threshold", threshold}, {"low_batch_size", "2"}});
        const HospitalEvidence out = evidence();
        EXPECT_EQ(out.file_name, "H1_一院_依据明细.xlsx");
        const std::string checked = check(std::string("all_") + threshold, out.workbook);
        // Every sheet has rows in this scenario.
        for (const char* sheet : kAllSheets) EXPECT_NE(checked.find(std::string(sheet) + " "), std::string::npos) << sheet;
    }
}

// The rows as written: person columns, key, the record's columns with times, the matched code; persons
// by name, keys in sheet order, records by discharge time.
TEST_F(EvidenceTaskTest, RowsShowTheRecordAndTheMatchedCodeInSheetOrder) {
    scenario();
    use_settings();
    const std::string rows = dump("rows", evidence().workbook);
    EXPECT_NE(rows.find("表1|申报人姓名|执业证书编码|申报级别|疾病类型|年度|担任角色|病案号|住院次数|入院时间|出院时间|"
                        "出院科别|匹配编码|记录id\n"),
              std::string::npos)
        << rows;
    // 张三's basic-list 2021 records: as attending 1 and 4 by discharge time, then as resident record 3.
    EXPECT_NE(rows.find("表1|张三|L-张三|副高|基本疾病|2021|主治医师|BA001|1|2021-02-25 09:00:00|2021-03-01 10:00:00|01|I10|1\n"
                        "表1|张三|L-张三|副高|基本疾病|2021|主治医师|BA004|||2021-06-01 00:00:00|01|I10|4\n"
                        "表1|张三|L-张三|副高|基本疾病|2021|住院医师|BA003|||2021-01-15 00:00:00|01|I20|3\n"),
              std::string::npos)
        << rows;
    // 表2: record 4 counts S1 for 张三 as operator on the basic list, S2 on the difficult list; 钱七 assisted
    // S1 as main operation and operated it as other operation 1.
    EXPECT_NE(rows.find("表2|张三|L-张三|副高|基本手术|2021|主刀|BA004|||2021-06-01 00:00:00|01|S1|4\n"), std::string::npos)
        << rows;
    EXPECT_NE(rows.find("表2|张三|L-张三|副高|疑难手术|2021|主刀|BA004|||2021-06-01 00:00:00|01|S2|4\n"), std::string::npos);
    EXPECT_NE(rows.find("表2|钱七|L-钱七|正高|基本手术|2021|Ⅰ助|BA004|||2021-06-01 00:00:00|01|S1|4\n"), std::string::npos);
    EXPECT_NE(rows.find("表2|钱七|L-钱七|正高|基本手术|2021|主刀|BA004|||2021-06-01 00:00:00|01|S1|4\n"), std::string::npos);
    // 表7 keeps main and other operations apart; 表C has no matched code.
    EXPECT_NE(rows.find("表7|张三|L-张三|副高|S2|自拟|次要|2021|主刀|BA004|||2021-06-01 00:00:00|01|S2|4\n"),
              std::string::npos);
    EXPECT_NE(rows.find("表C|申报人姓名|执业证书编码|申报级别|担任角色|病案号|住院次数|入院时间|出院时间|出院科别|记录id\n"),
              std::string::npos);
    // Persons by name in code point order: 张三 (U+5F20) before 钱七 (U+94B1).
    EXPECT_LT(rows.find("表1|张三"), rows.find("表1|钱七"));
}

// --license keeps one person; a licence nobody of the hospital declared is refused by name.
TEST_F(EvidenceTaskTest, OneLicenceKeepsOnePerson) {
    scenario();
    use_settings();
    const HospitalEvidence all = evidence();
    const HospitalEvidence one = evidence("L-钱七");
    EXPECT_LT(one.rows, all.rows);
    const std::string rows = dump("one", one.workbook);
    EXPECT_EQ(rows.find("张三|L-张三"), std::string::npos) << rows;
    EXPECT_NE(rows.find("表1|钱七|L-钱七|正高|基本疾病|2021|主任/副主任医师|BA003"), std::string::npos) << rows;
    try {
        evidence("L-无此人");
        FAIL() << "an unknown licence must be refused";
    } catch (const DoctorException& e) {
        EXPECT_NE(std::string(e.what()).find("L-无此人"), std::string::npos) << e.what();
    }
}

// A hospital whose staff have no counted record: the writer's one empty sheet.
TEST_F(EvidenceTaskTest, NoRecordsGiveAnEmptyWorkbook) {
    staff({{.name = "张三"}});
    records({{{"B15", "2021-03-01 00:00:00"}, {"B24", "李四"}}});
    use_settings();
    const HospitalEvidence out = evidence();
    EXPECT_EQ(out.rows, 0u);
    EXPECT_EQ(dump("empty", out.workbook), "");
}

// Made-safe names, and a sheet longer than the rows per sheet goes on in "表1-2".
TEST_F(EvidenceTaskTest, NamesAndLongSheets) {
    EXPECT_EQ(evidence_workbook_file_name("H/1", "一院:东"), "H_1_一院_东_依据明细.xlsx");
    scenario();
    use_settings({{"rows_of_excel_per_sheet", "2"}});
    const std::string rows = dump("long", evidence().workbook);
    EXPECT_NE(rows.find("表1-2|申报人姓名"), std::string::npos) << rows;
    EXPECT_NE(rows.find("表1-3|申报人姓名"), std::string::npos) << rows;
}

// The window's zip: one evidence workbook per hospital of the checked tables, under its file name.
TEST_F(EvidenceTaskTest, AllHospitalsInOneZip) {
    scenario();
    use_settings();
    ChainProgressDTO progress;
    const std::string zip = run_all_hospitals_evidence_task(progress);
    const auto dir = test::writer_scratch_dir("evidence_zip");
    test::write_bytes(dir / "all.zip", zip);
    const auto run = test::run_python(dir, R"PY(
import io, sys, zipfile, openpyxl
z = zipfile.ZipFile(sys.argv[1])
print(z.namelist())
wb = openpyxl.load_workbook(io.BytesIO(z.read("H1_一院_依据明细.xlsx")), read_only=True)
print(wb.sheetnames)
)PY", {(dir / "all.zip").string()});
    EXPECT_EQ(run.output, "['H1_一院_依据明细.xlsx']\n['表1', '表2', '表3', '表4', '表5', '表6', '表7', '表8', '表A', '表B', '表C']\n");
    EXPECT_EQ(evidence_zip_default_file_name(1, "20240501093015"),
              settings().backend_version + "_所有1家医院依据明细_20240501093015.zip");
}

}  // namespace
}  // namespace qelvora::testing
