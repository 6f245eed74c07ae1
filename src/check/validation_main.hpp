#pragma once
// The data check: the front-page pass, then the staff pass, then one report workbook per pass.
#include <string>

#include "check/validation_result.hpp"
#include "core/progress_chain.hpp"
#include "store/session.hpp"

namespace qelvora {

struct ValidationMainResult {
    ValidationResultDTO result;
    std::string diagnostic_validation_error_messages_excel_stream;
    std::string medical_staff_validation_error_messages_excel_stream;
};

// Runs both passes on an auto-commit session (all organisations when org_id is empty), reporting
// under a sub-progress of two steps of chain_progress. A failed conversion is a finding; any other
// failure passes on, leaving what was written so far.
ValidationMainResult validation_main(Session& db_session, const ChainProgressDTO& chain_progress,
                                     const std::string& org_id = {}, const std::string& org_name = {});

}  // namespace qelvora
