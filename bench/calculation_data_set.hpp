#pragma once
// Shared by the calculation benchmarks: one generated hospital group of 100,000 checked front pages and
// 1,000 staff, imported and checked once into a database in the temporary folder, and the peak memory.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/check_task.hpp"
#include "bench/datagen/datagen.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "importer/import_diagnostic_records_excel_service.hpp"
#include "importer/import_medical_staff_excel_service.hpp"
#include "store/engine.hpp"
#include "store/preload_service.hpp"

namespace qelvora::bench {

namespace fs = std::filesystem;

constexpr std::int64_t kRecords = 100000;
constexpr int kStaff = 1000;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct DataSet {
    // QELVORA_BENCH_FOLDER names another folder, so that two benchmarks can run at once.
    fs::path folder = fs::temp_directory_path() / (std::getenv("QELVORA_BENCH_FOLDER") ? std::getenv("QELVORA_BENCH_FOLDER")
                                                                                       : "qelvora_bench_calculation");
    std::string org_id;

    DataSet() {
        const fs::path staged_db = fs::path(QELVORA_STAGE_DIR) / "app/cs_app/db/evaluation.db";
        const fs::path db = folder / "evaluation.db";
        const fs::path checked = folder / "checked.db";
        // QELVORA_BENCH_REUSE=1 starts from the database an earlier run imported and checked, so that the
        // peak memory is the calculation's own and not the import's.
        const char* reuse_flag = std::getenv("QELVORA_BENCH_REUSE");
        const bool reuse = reuse_flag && std::string(reuse_flag) == "1" && fs::exists(checked);
        if (!reuse) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(db.string() + suffix);
        fs::copy_file(reuse ? checked : staged_db, db);
        log::init_logging(log::LogOptions{folder / "logs", false, false});
        force_startup_settings();
        install_settings(load_settings(folder, process_environment()));
        datagen::Options options;
        options.records = kRecords;
        options.staff = kStaff;
        options.hospitals = 1;
        org_id = datagen::make_hospitals(options).front().org_id;
        install_engine(std::make_shared<Engine>(db));
        create_preload_service_instance();
        if (reuse) return;
        datagen::write_workbooks(staged_db, options, folder / "records.xlsx", folder / "staff.xlsx");
        get_db_session([&](Session& s) {
            s.begin([&] {
                ImportDiagnosticRecordsExcelService::instance().main(read_file(folder / "records.xlsx"),
                                                                     "records.xlsx", s);
                ImportMedicalStaffExcelService::instance().main(read_file(folder / "staff.xlsx"), "staff.xlsx", s);
            });
        });
        ChainProgressDTO progress;
        run_check_task(progress);
        get_autocommit_db_session([&](Session& s) { s.query_scalar("VACUUM INTO ?", {checked.string()}); });
    }
};

inline DataSet& data_set() {
    static DataSet data;
    return data;
}

inline long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace qelvora::bench
