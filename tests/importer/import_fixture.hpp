#pragma once
// A fresh database with the import services and small workbooks at hand.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include "../store/store_fixture.hpp"
#include "core/doctor_exception.hpp"
#include "importer/import_diagnostic_records_excel_service.hpp"
#include "importer/import_medical_staff_excel_service.hpp"
#include "workbook_builder.hpp"

namespace qelvora::testing {

class ImportTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        scratch_ = test_tmp_dir() / ("import_" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch_);
        install_settings(load_settings(scratch_, {{"low_batch_size", "300"}}));
    }

    std::int64_t import_records(const std::vector<TestRow>& rows, const std::vector<std::string>& skip = {}) {
        const std::string bytes = make_workbook(rows, scratch_);
        return get_db_session([&](Session& s) {
            return s.begin([&] {
                return ImportDiagnosticRecordsExcelService::instance().main(bytes, "病案.xlsx", s,
                                                                            ChainProgressDTO(), skip);
            });
        });
    }
    std::int64_t import_staff(const std::vector<TestRow>& rows) {
        const std::string bytes = make_workbook(rows, scratch_);
        return get_db_session([&](Session& s) {
            return s.begin(
                [&] { return ImportMedicalStaffExcelService::instance().main(bytes, "人员.xlsx", s); });
        });
    }
    // The rejection text of an import that must fail.
    template <class F>
    std::string rejection(F&& run) {
        try {
            run();
        } catch (const DoctorException& e) {
            return e.what();
        }
        return "(no rejection)";
    }
    std::int64_t count(const std::string& table) {
        SQLite::Database db(db_path_);
        return db.execAndGet("SELECT count(*) FROM " + table).getInt64();
    }
    std::filesystem::path scratch_;
};

}  // namespace qelvora::testing
