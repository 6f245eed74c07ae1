#include "app/evidence_task.hpp"

#include <fmt/format.h>

#include "app/calculate_workbook_task.hpp"
#include "calc/calculation_main_interface_service.hpp"
#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "io/zip_writer.hpp"
#include "output/calculation_export_core_pair_list.hpp"
#include "output/evidence_trail.hpp"
#include "store/record_crud.hpp"

namespace qelvora {
namespace {

// The driver over the eleven calculators whose results go to the trail instead of the result sheets;
// its post-calculation step reads the trail's records and writes the evidence workbook.
class EvidenceMainService final : public CalculationMainInterfaceService<HospitalEvidence> {
public:
    explicit EvidenceMainService(const std::optional<std::string>& license)
        : license_(license), trail_(license), pairs_(trail_, get_calculation_export_core_1_c_pair_list()) {}

protected:
    CalculationExportCorePairList get_calculation_export_core_pair_list() const override { return pairs_.pairs(); }

    HospitalEvidence _post_calculation_main(Session& session, const std::string& org_id, const std::string& org_name,
                                            ChainProgressDTO& progress, XlsxBook&, const CalculatedIdentitySetDict&,
                                            const HospitalStaffDict& hospital_staff) const override {
        if (license_) {
            bool declared = false;
            for (const auto& [identity, staff] : hospital_staff) declared = declared || staff.license == *license_;
            if (!declared) throw DoctorException("执业证书编码" + *license_ + "不是机构" + org_id + "的申报人员。");
        }
        progress.notify_external("读取依据明细的病案首页中...");
        const std::vector<EvidenceRecord> records = read_evidence_records(session, trail_.record_ids());
        trail_.finish(records);
        HospitalEvidence out;
        out.file_name = evidence_workbook_file_name(org_id, org_name);
        out.rows = trail_.entry_count();
        progress.notify_external("写入依据明细" + std::to_string(out.rows) + "行中...");
        out.workbook = generate_evidence_workbook(trail_, records, settings().rows_of_excel_per_sheet);
        return out;
    }

private:
    std::optional<std::string> license_;
    // The pairs hand every result to the trail from the driver's const steps.
    mutable EvidenceTrail trail_;
    EvidenceExportPairs pairs_;
};

}  // namespace

HospitalEvidence calculate_hospital_evidence(Session& session, const std::string& org_id, const std::string& org_name,
                                             const std::optional<std::string>& license, ChainProgressDTO& progress) {
    TimerContext timed("calculate_hospital_evidence - org_id: " + org_id);
    return EvidenceMainService(license).calculation_main(session, org_id, org_name, progress);
}

EvidenceTaskResult run_evidence_task(const std::string& org_id, const std::optional<std::string>& license,
                                     ChainProgressDTO& progress) {
    EvidenceTaskResult out;
    ChainProgressDTO check_progress;
    out.check = run_check_task(check_progress);
    out.check_text = validation_dialog_plain_text(out.check.errors, out.check.warnings);
    if (!out.check.errors.empty()) return out;
    out.evidence = get_db_session([&](Session& session) {
        return session.begin([&] {
            return calculate_hospital_evidence(session, org_id, checked_hospital_name(session, org_id), license,
                                               progress);
        });
    });
    return out;
}

std::string run_all_hospitals_evidence_task(ChainProgressDTO& chain_progress) {
    return get_db_session([&](Session& session) {
        return session.begin([&] {
            FileNameBytesDict files;
            const auto hospitals = get_unique_org_id_org_name_dict_in_both_dw_diagnostic_and_medical(session);
            ChainProgressDTO hospital_chain =
                chain_progress.create_sub_chain_progress(static_cast<long long>(hospitals.size()));
            long long i = 0;
            for (const auto& [org_id, org_name] : hospitals) {
                hospital_chain.set_tail_current_progress(i++).notify_external(org_id + "_" + org_name + " 依据明细");
                HospitalEvidence evidence =
                    calculate_hospital_evidence(session, org_id, org_name, std::nullopt, hospital_chain);
                // Made-safe names can coincide ("A/1" and "A:1"): a later one gets a number.
                std::string name = evidence.file_name;
                for (int n = 2; files.contains(name); ++n) {
                    name = fmt::format("{}_{}.xlsx", evidence.file_name.substr(0, evidence.file_name.size() - 5), n);
                }
                files.insert_or_assign(name, std::move(evidence.workbook));
            }
            std::string zip = zip_file_name_bytes_dict_into_package(files);
            if (!hospitals.empty()) hospital_chain.set_tail_completed_progress().notify_external("导出依据明细完成");
            return zip;
        });
    });
}

std::string evidence_zip_default_file_name(std::size_t hospital_count, const std::string& timestamp) {
    return fmt::format("{}_所有{}家医院依据明细_{}.zip", settings().backend_version, hospital_count, timestamp);
}

}  // namespace qelvora
