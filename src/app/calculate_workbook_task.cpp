#include "app/calculate_workbook_task.hpp"

#include "calc/calculation_main_interface_service.hpp"
#include "core/doctor_exception.hpp"
#include "output/calculation_export_core_pair_list.hpp"
#include "store/medical_staff_do.hpp"
#include "store/record_crud.hpp"

namespace qelvora {
namespace {

// The driver whose post-calculation step keeps the filled workbook as it is.
class CalculationWorkbookMainService final : public CalculationMainInterfaceService<std::string> {
protected:
    CalculationExportCorePairList get_calculation_export_core_pair_list() const override {
        return get_calculation_export_core_1_c_pair_list();
    }
    std::string _post_calculation_main(Session&, const std::string&, const std::string&, ChainProgressDTO&,
                                       XlsxBook& workbook_1_to_c, const CalculatedIdentitySetDict&,
                                       const HospitalStaffDict&) const override {
        return workbook_1_to_c.save();
    }
};

}  // namespace

std::string checked_hospital_name(Session& session, const std::string& org_id) {
    const auto hospitals = get_unique_org_id_org_name_dict_in_both_dw_diagnostic_and_medical(session);
    const auto it = hospitals.find(org_id);
    if (it == hospitals.end()) throw DoctorException("机构" + org_id + "在已检测的病案首页数据和人员信息中都不存在。");
    return it->second;
}

std::string calculate_hospital_workbook(const std::string& org_id, ChainProgressDTO& progress) {
    return get_db_session([&](Session& session) {
        return session.begin([&] {
            return CalculationWorkbookMainService().calculation_main(session, org_id,
                                                                     checked_hospital_name(session, org_id), progress);
        });
    });
}

CalculateWorkbookResult run_calculate_workbook_task(const std::string& org_id, ChainProgressDTO& progress) {
    CalculateWorkbookResult out;
    ChainProgressDTO check_progress;
    out.check = run_check_task(check_progress);
    out.check_text = validation_dialog_plain_text(out.check.errors, out.check.warnings);
    if (!out.check.errors.empty()) return out;
    out.workbook = calculate_hospital_workbook(org_id, progress);
    return out;
}

}  // namespace qelvora
