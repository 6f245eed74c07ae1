#include "app/check_task.hpp"
#include "../check/check_fixture.hpp"
#include "io/xlsx_reader.hpp"

namespace qelvora::testing {
namespace {

TEST(CheckDialogTextTest, VerdictThenNumberedErrorsAndWarnings) {
    EXPECT_EQ(validation_dialog_plain_text({}, {}), "数据检测通过");
    EXPECT_EQ(validation_dialog_plain_text({}, {"w"}), "数据检测通过\n\n检测警告:\n1. w");
    EXPECT_EQ(validation_dialog_plain_text({"e1", "e2"}, {}), "数据检测不通过\n\n检测错误:\n1. e1\n2. e2");
    EXPECT_EQ(validation_dialog_plain_text({"e"}, {"w1", "w2"}),
              "数据检测不通过\n\n检测错误:\n1. e\n\n检测警告:\n1. w1\n2. w2");
}

class CheckTaskTest : public CheckTest {};

TEST_F(CheckTaskTest, RefusedWhileEitherRawTableIsEmpty) {
    EXPECT_EQ(check_refusal_message(),
              "病案表 或者 人员表为空，不可以进行数据检测。病案表行数 0，人员表行数 0。");
    insert_records({good_record()});
    EXPECT_EQ(check_refusal_message(),
              "病案表 或者 人员表为空，不可以进行数据检测。病案表行数 1，人员表行数 0。");
    insert_staff({good_staff()});
    EXPECT_EQ(check_refusal_message(), std::nullopt);
}

TEST_F(CheckTaskTest, CleanDataPassesWithTwoEmptyReportWorkbooks) {
    insert_records({good_record()});
    insert_staff({good_staff()});
    int last_percent = -1;
    ChainProgressDTO chain(get_cs_common_update_progress_callback([&](int p) { last_percent = p; }, nullptr));
    const CheckTaskResult result = run_check_task(chain);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(last_percent, 100);
    for (const auto* bytes : {&result.diagnostic_validation_error_messages_excel_stream,
                              &result.medical_staff_validation_error_messages_excel_stream}) {
        EXPECT_EQ(XlsxReader::open_bytes(*bytes).sheet_name(), "Sheet");
        EXPECT_TRUE(read_xlsx_first_sheet(*bytes).empty());
    }
    EXPECT_EQ(validation_dialog_plain_text(result.errors, result.warnings), "数据检测通过");
}

TEST_F(CheckTaskTest, AFailureReportsCompletionFirstAndKeepsWhatWasWritten) {
    insert_records({good_record()});
    insert_staff({good_staff()});
    get_autocommit_db_session([](Session& s) { s.execute("DROP TABLE dw_medical_staff"); });
    std::vector<bool> finished;
    ChainProgressDTO chain;
    EXPECT_THROW(
        run_check_worker_body(chain,
                              [&](const CheckTaskResult& r) {
                                  finished.push_back(r.success);
                                  EXPECT_TRUE(r.errors.empty());
                                  EXPECT_TRUE(r.diagnostic_validation_error_messages_excel_stream.empty());
                              }),
        SQLite::Exception);
    EXPECT_EQ(finished, std::vector<bool>{false});
    // The auto-commit session kept the front-page pass's rows.
    EXPECT_EQ(column("dw_diagnostic_record", "A01"), std::vector<std::string>{"H1"});
}

}  // namespace
}  // namespace qelvora::testing
