#pragma once
// The import task that the window's import workers and the CLI both run.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace qelvora {

enum class ImportKind { DiagnosticRecords, MedicalStaff };

class Session;

// Reads the workbook at filepath and appends its rows inside the caller's session and transaction;
// returns the row count. A rejection passes on.
std::int64_t import_workbook_in_session(ImportKind kind, const std::filesystem::path& filepath, Session& db_session);

// "已插入{row_count}条病案首页数据" / "已插入{row_count}条人员信息"
std::string import_success_message(ImportKind kind, std::int64_t row_count);

// Reads the workbook at filepath and appends its rows in one transaction of a new session scope;
// returns "已插入{row_count}条病案首页数据" / "已插入{row_count}条人员信息". A rejection rolls the
// transaction back and passes on.
std::string import_workbook_file(ImportKind kind, const std::filesystem::path& filepath);

// The worker's run body: finished(message) always comes first — with an empty message after a
// failure — and only then does the failure pass on to the caller (the uncaught-failure hook).
void run_import_worker_body(ImportKind kind, const std::filesystem::path& filepath,
                            const std::function<void(const std::string&)>& finished);

}  // namespace qelvora
