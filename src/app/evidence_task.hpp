#pragma once
// The evidence workbooks: the records behind every figure of the declared persons of a hospital, from
// the same calculation as the result sheets but run on request only, never inside the calculation run.
#include <optional>
#include <string>

#include "app/check_task.hpp"
#include "core/progress_chain.hpp"
#include "store/session.hpp"

namespace qelvora {

struct HospitalEvidence {
    std::string file_name;  // "{org_id}_{org_name}_依据明细.xlsx", made safe
    std::string workbook;   // the workbook's bytes
    std::size_t rows = 0;   // rows below the headings, over all sheets
};

// The evidence of one hospital on the checked tables as they are, in the caller's session. With a
// licence only that person's rows are kept; a licence of nobody declared by the hospital is a
// DoctorException naming it.
HospitalEvidence calculate_hospital_evidence(Session& session, const std::string& org_id, const std::string& org_name,
                                             const std::optional<std::string>& license, ChainProgressDTO& progress);

struct EvidenceTaskResult {
    CheckTaskResult check;
    std::string check_text;                    // the check dialog's text
    std::optional<HospitalEvidence> evidence;  // none when the check failed
};

// Runs the check, then, without red errors, the evidence of org_id in one read transaction. A hospital
// not in both checked tables is a DoctorException naming it.
EvidenceTaskResult run_evidence_task(const std::string& org_id, const std::optional<std::string>& license,
                                     ChainProgressDTO& progress);

// Every hospital's evidence workbook in one zip (no password: the workbooks name no patient), in one
// read transaction, reporting to chain_progress (a root chain). For the calculation dialog, which is
// open only after a check without red errors.
std::string run_all_hospitals_evidence_task(ChainProgressDTO& chain_progress);

// The name the save dialog proposes: "{backend_version}_所有{n}家医院依据明细_{timestamp}.zip".
std::string evidence_zip_default_file_name(std::size_t hospital_count, const std::string& timestamp);

}  // namespace qelvora
