// The data check without the window: the check dialog's text on stdout, the two report workbooks
// saved under the dialog's default names.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "app/check_task.hpp"
#include "cli/command.hpp"
#include "core/log.hpp"
#include "util/datetime.hpp"

namespace qelvora::cli {
namespace {

void write_bytes(const std::filesystem::path& path, const std::string& bytes, std::string_view log_label) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::system_error(errno, std::generic_category(), "无法写入文件: " + path.string());
    QLOG_INFO("{} - save to filename: {}", log_label, path.string());
}

QELVORA_CLI_COMMAND(Command{
    "check",
    "Run the data check; print its summary and save the two report workbooks (exit 1 with red errors)",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto report_dir = std::make_shared<std::string>(".");
        sub.add_option("--report-dir", *report_dir,
                       "Folder for the report workbooks (default: the current folder)");
        return [report_dir, &context] {
            start_for_command(context);
            const std::filesystem::path dir(*report_dir);
            // Checked before the check runs, so that a wrong folder does not cost a whole check.
            if (!std::filesystem::is_directory(dir))
                throw std::runtime_error("报告文件夹不存在: " + dir.string());
            if (auto refusal = check_refusal_message()) {
                std::cout << *refusal << std::endl;
                return 1;
            }
            ChainProgressDTO chain;
            const CheckTaskResult result = run_check_task(chain);
            const std::string timestamp = get_current_timestamp_str();
            write_bytes(dir / ("病案首页信息 - 字段问题导出_" + timestamp + ".xlsx"),
                        result.diagnostic_validation_error_messages_excel_stream,
                        "export_diagnostic_validation_excel_data");
            write_bytes(dir / ("申报人员信息 - 字段问题导出_" + timestamp + ".xlsx"),
                        result.medical_staff_validation_error_messages_excel_stream,
                        "export_medical_staff_validation_excel_data");
            std::cout << validation_dialog_plain_text(result.errors, result.warnings) << std::endl;
            return result.errors.empty() ? 0 : 1;
        };
    },
    40});

}  // namespace
}  // namespace qelvora::cli
