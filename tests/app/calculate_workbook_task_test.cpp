#include <gtest/gtest.h>

#include "../calc/calc_fixture.hpp"
#include "../io/writer_test_support.hpp"
#include "app/calculate_workbook_task.hpp"

namespace qelvora::testing {
namespace {

class CalculateWorkbookTest : public CalcTest {
protected:
    // The hospital's 表1 and 表2 rows, calculated with the given preload threshold.
    std::string sheet_rows(long long threshold) {
        install_settings(load_settings(test_tmp_dir(),
                                       {{"resources_folder", QELVORA_STAGE_DIR "/app/resources"},
                                        {"low_batch_size", "2"},
                                        {"preload_diagnostic_records_threshold", std::to_string(threshold)}}));
        preload();
        ChainProgressDTO progress;
        const std::string bytes = calculate_hospital_workbook("H1", progress);
        const auto dir = test::writer_scratch_dir("calculate_workbook_" + std::to_string(threshold));
        test::write_bytes(dir / "out.xlsx", bytes);
        const auto dumped = test::run_python(dir, R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for name in ("表1", "表2"):
    for row in wb[name].iter_rows(min_row=3, values_only=True):
        print(name, row)
)PY", {(dir / "out.xlsx").string()});
        EXPECT_EQ(dumped.exit_code, 0) << dumped.output;
        return dumped.output;
    }
};

// Five qualifying records and one without a total cost, which neither source reads: the sheets are the
// same preloaded (threshold 6, the count of the hospital's records) and paged (threshold 5).
TEST_F(CalculateWorkbookTest, SameSheetsJustBelowAndAboveThePreloadThreshold) {
    professional_disease("101", "I10", true, false, false, false);
    professional_surgery("101", "S1", true, false, false, false);
    staff({{.name = "张三"}});
    std::vector<RecordRow> rows;
    for (int i = 1; i <= 5; ++i) {
        rows.push_back({{"B15", "202" + std::to_string(i % 3) + "-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"},
                        {"A14", std::to_string(60 + 5 * i)}, {"C14x01C", "S1"}, {"C18x01", "张三"}});
    }
    records(rows);
    sql("UPDATE dw_diagnostic_record SET D01 = NULL WHERE id = 5");
    records({{{"B15", "2022-07-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}}});
    const std::string preloaded = sheet_rows(6);
    const std::string paged = sheet_rows(5);
    EXPECT_EQ(preloaded, paged);
    // Records 1 to 4 and 6 (5 has no total cost); four of them aged 65 to 80, record 6 without an age.
    EXPECT_NE(preloaded.find("'基本疾病诊疗人数', '2020年01月', '2022年12月', '-', '-', '-', 5, '80.00%', '0.00%'"),
              std::string::npos)
        << preloaded;
}

}  // namespace
}  // namespace qelvora::testing
