#include "app/check_task.hpp"

#include <fmt/format.h>

#include "check/validation_main.hpp"
#include "store/record_crud.hpp"
#include "store/session.hpp"
#include "util/text.hpp"

namespace qelvora {

std::optional<std::string> check_refusal_message() {
    const auto [records, staff] = get_db_session([](Session& db_session) {
        return db_session.begin([&] {
            return std::pair{get_db_ods_diagnostic_records_count(db_session),
                             get_db_ods_medical_staff_count(db_session)};
        });
    });
    if (records != 0 && staff != 0) return std::nullopt;
    return fmt::format("病案表 或者 人员表为空，不可以进行数据检测。病案表行数 {}，人员表行数 {}。", records,
                       staff);
}

CheckTaskResult run_check_task(ChainProgressDTO& chain_progress) {
    ValidationMainResult main = get_autocommit_db_session(
        [&](Session& db_session) { return validation_main(db_session, chain_progress); });
    chain_progress.set_tail_completed_progress().notify_external();
    CheckTaskResult out;
    out.success = true;
    out.errors = std::move(main.result.errors);
    out.warnings = std::move(main.result.warnings);
    out.diagnostic_validation_error_messages_excel_stream =
        std::move(main.diagnostic_validation_error_messages_excel_stream);
    out.medical_staff_validation_error_messages_excel_stream =
        std::move(main.medical_staff_validation_error_messages_excel_stream);
    return out;
}

void run_check_worker_body(ChainProgressDTO& chain_progress,
                           const std::function<void(const CheckTaskResult&)>& finished) {
    CheckTaskResult result;
    std::exception_ptr failure;
    try {
        result = run_check_task(chain_progress);
    } catch (...) {
        result.success = false;
        failure = std::current_exception();
    }
    finished(result);
    if (failure) std::rethrow_exception(failure);
}

std::string validation_dialog_plain_text(const std::vector<std::string>& errors,
                                         const std::vector<std::string>& warnings) {
    std::vector<std::string> lines;
    if (!errors.empty()) {
        lines.emplace_back("数据检测不通过");
        lines.emplace_back();
        lines.emplace_back("检测错误:");
        for (std::size_t i = 0; i < errors.size(); ++i)
            lines.push_back(fmt::format("{}. {}", i + 1, errors[i]));
    } else {
        lines.emplace_back("数据检测通过");
    }
    if (!warnings.empty()) {
        lines.emplace_back();
        lines.emplace_back("检测警告:");
        for (std::size_t i = 0; i < warnings.size(); ++i)
            lines.push_back(fmt::format("{}. {}", i + 1, warnings[i]));
    }
    return join(lines, "\n");
}

}  // namespace qelvora
