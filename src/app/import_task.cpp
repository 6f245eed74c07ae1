#include "app/import_task.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "core/log.hpp"
#include "importer/import_diagnostic_records_excel_service.hpp"
#include "importer/import_medical_staff_excel_service.hpp"
#include "store/session.hpp"

namespace qelvora {
namespace {

std::string read_whole_file(const std::filesystem::path& filepath) {
    std::ifstream in(filepath, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "无法读取文件: " + filepath.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

std::int64_t import_workbook_in_session(ImportKind kind, const std::filesystem::path& filepath, Session& db_session) {
    const bool records = kind == ImportKind::DiagnosticRecords;
    const ImportExcelInterfaceService& service =
        records
            ? static_cast<const ImportExcelInterfaceService&>(ImportDiagnosticRecordsExcelService::instance())
            : static_cast<const ImportExcelInterfaceService&>(ImportMedicalStaffExcelService::instance());
    const std::string bytes = read_whole_file(filepath);
    const std::int64_t count = service.main(bytes, filepath.filename().string(), db_session);
    QLOG_INFO("{} - Processed row_count: {}", records ? "import_diagnostic_records_slot" : "import_medical_staff_slot",
              count);
    return count;
}

std::string import_success_message(ImportKind kind, std::int64_t row_count) {
    return kind == ImportKind::DiagnosticRecords ? fmt::format("已插入{}条病案首页数据", row_count)
                                                 : fmt::format("已插入{}条人员信息", row_count);
}

std::string import_workbook_file(ImportKind kind, const std::filesystem::path& filepath) {
    const std::int64_t row_count = get_db_session([&](Session& db_session) {
        return db_session.begin([&] { return import_workbook_in_session(kind, filepath, db_session); });
    });
    return import_success_message(kind, row_count);
}

void run_import_worker_body(ImportKind kind, const std::filesystem::path& filepath,
                            const std::function<void(const std::string&)>& finished) {
    std::string message;
    std::exception_ptr failure;
    try {
        message = import_workbook_file(kind, filepath);
    } catch (...) {
        failure = std::current_exception();
    }
    finished(message);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qelvora
