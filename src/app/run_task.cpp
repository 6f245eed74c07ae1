#include "app/run_task.hpp"

#include <fmt/format.h>

#include "app/import_task.hpp"
#include "app/stage_log.hpp"
#include "store/record_crud.hpp"
#include "store/session.hpp"

namespace qelvora {

CheckedCalculationResult run_checked_calculation_task(ChainProgressDTO& progress) {
    CheckedCalculationResult out;
    out.refusal = check_refusal_message();
    if (out.refusal) return out;
    {
        StageLog stage("check");
        ChainProgressDTO check_progress;
        out.check = run_check_task(check_progress);
    }
    out.check_text = validation_dialog_plain_text(out.check.errors, out.check.warnings);
    if (!out.check.errors.empty()) return out;
    out.calculation = run_calculation_task(out.check_text, progress);
    return out;
}

BatchRunResult run_batch_task(const std::vector<std::filesystem::path>& records_files,
                              const std::filesystem::path& staff_file, bool replace, ChainProgressDTO& progress) {
    BatchRunResult out;
    {
        StageLog stage("import");
        get_db_session([&](Session& session) {
            session.begin([&] {
                const std::int64_t records = get_db_ods_diagnostic_records_count(session);
                const std::int64_t staff = get_db_ods_medical_staff_count(session);
                if ((records != 0 || staff != 0) && !replace) {
                    out.refusal = fmt::format(
                        "数据库中已有病案首页数据{}条、人员信息{}条，未导入任何文件。"
                        "加 --replace 先删除这两类数据再导入。",
                        records, staff);
                    return;
                }
                if (replace) {
                    delete_all_diagnostic_data_crud(session);
                    delete_all_staff_data_crud(session);
                }
                for (const auto& file : records_files) {
                    out.import_messages.push_back(import_success_message(
                        ImportKind::DiagnosticRecords,
                        import_workbook_in_session(ImportKind::DiagnosticRecords, file, session)));
                }
                out.import_messages.push_back(import_success_message(
                    ImportKind::MedicalStaff, import_workbook_in_session(ImportKind::MedicalStaff, staff_file, session)));
            });
        });
    }
    if (out.refusal) return out;
    out.checked = run_checked_calculation_task(progress);
    return out;
}

}  // namespace qelvora
