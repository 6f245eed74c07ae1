#include "app/import_task.hpp"
#include "../importer/import_fixture.hpp"

namespace qelvora::testing {
namespace {

TEST_F(ImportTest, TaskBodyMessagesRollbackAndRepeatedImports) {
    const auto good = scratch_ / "good.xlsx";
    const auto bad = scratch_ / "bad.xlsx";
    {
        std::ofstream(good, std::ios::binary) << make_workbook({{T("A01")}, {T("H1")}, {T("H2")}}, scratch_);
        std::ofstream(bad, std::ios::binary) << make_workbook({{T("A01")}, {T("H1")}, {T(" ")}}, scratch_);
    }
    EXPECT_EQ(import_workbook_file(ImportKind::DiagnosticRecords, good), "已插入2条病案首页数据");
    EXPECT_EQ(import_workbook_file(ImportKind::DiagnosticRecords, good), "已插入2条病案首页数据");
    EXPECT_EQ(count("ods_diagnostic_record"), 4);

    std::vector<std::string> finished;
    EXPECT_THROW(run_import_worker_body(ImportKind::DiagnosticRecords, bad,
                                        [&](const std::string& m) { finished.push_back(m); }),
                 DoctorException);
    EXPECT_EQ(finished, std::vector<std::string>{""});
    EXPECT_EQ(count("ods_diagnostic_record"), 4);
    EXPECT_THROW(import_workbook_file(ImportKind::MedicalStaff, scratch_ / "missing.xlsx"),
                 std::system_error);
}

}  // namespace
}  // namespace qelvora::testing

#include "app/sample_workbooks.hpp"

namespace qelvora::testing {
namespace {

TEST_F(ImportTest, SampleWorkbooksCarryEveryContractTitleAndImportEmpty) {
    for (const bool records : {true, false}) {
        const std::string bytes =
            records ? make_diagnostic_record_sample_workbook() : make_medical_staff_sample_workbook();
        const auto rows = read_xlsx_first_sheet(bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells.size(), records ? 600u : 15u);
        const auto& service =
            records
                ? static_cast<const ImportExcelInterfaceService&>(
                      ImportDiagnosticRecordsExcelService::instance())
                : static_cast<const ImportExcelInterfaceService&>(ImportMedicalStaffExcelService::instance());
        const auto inserted = get_db_session(
            [&](Session& s) { return s.begin([&] { return service.main(bytes, "x.xlsx", s); }); });
        EXPECT_EQ(inserted, 0);
    }
}

}  // namespace
}  // namespace qelvora::testing
