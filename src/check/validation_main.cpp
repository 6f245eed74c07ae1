#include "check/validation_main.hpp"

#include <fmt/format.h>

#include "check/diagnostic_record_validation_core_service.hpp"
#include "check/medical_staff_validation_core_service.hpp"
#include "check/validation_report.hpp"

namespace qelvora {

ValidationMainResult validation_main(Session& db_session, const ChainProgressDTO& chain_progress,
                                     const std::string& org_id, const std::string& org_name) {
    ValidationMainResult out;
    out.result.org_id = org_id;
    out.result.org_name = org_name;
    ChainProgressDTO sub = chain_progress.create_sub_chain_progress(2);

    sub.notify_external(fmt::format("开始机构{}_{}的病案首页表的检测", org_id, org_name));
    const auto diagnostic_findings =
        DiagnosticRecordValidationCoreService::instance().validate(db_session, sub, org_id, out.result);

    sub.set_tail_current_progress(1).notify_external(
        fmt::format("开始机构{}_{}的人员表的检测", org_id, org_name));
    const auto staff_findings =
        MedicalStaffValidationCoreService::instance().validate(db_session, sub, org_id, out.result);

    sub.set_tail_completed_progress().notify_external(
        fmt::format("完成机构{}_{}的人员表的检测", org_id, org_name));

    out.diagnostic_validation_error_messages_excel_stream =
        generate_excel_stream_from_validation_error_messages(diagnostic_findings);
    out.medical_staff_validation_error_messages_excel_stream =
        generate_excel_stream_from_validation_error_messages(staff_findings);
    return out;
}

}  // namespace qelvora
