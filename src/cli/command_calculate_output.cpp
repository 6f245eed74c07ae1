#include "cli/command_calculate_output.hpp"

#include <fstream>
#include <iostream>
#include <system_error>

#include "app/calculate_workbook_task.hpp"
#include "core/log.hpp"
#include "util/datetime.hpp"

namespace qelvora::cli {

ChainProgressDTO log_progress_chain() {
    return ChainProgressDTO(
        get_cs_common_update_progress_callback(nullptr, [](const std::string& text) { QLOG_INFO("{}", text); }));
}

void write_result_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) throw std::system_error(errno, std::generic_category(), "无法写入文件: " + path.string());
}

int finish_checked_calculation(const CheckedCalculationResult& result, const std::optional<std::filesystem::path>& out) {
    if (result.refusal) {
        std::cout << *result.refusal << std::endl;
        return 1;
    }
    if (!result.calculation) {
        std::cout << result.check_text << '\n' << kCalculationRefusedText << std::endl;
        return 1;
    }
    const CalculationTaskResult& calculation = *result.calculation;
    const std::filesystem::path path = out.value_or(calculation_result_default_file_name(
        calculation.org_id_name_prefix_message_list_dict.size(), get_current_timestamp_str()));
    write_result_file(path, calculation.final_all_org_id_calculation_result_bytes);
    QLOG_INFO("export_calculation_result_excel_data - save to filename: {}", path.string());
    std::cout << calculation_dialog_plain_text(calculation.org_id_name_prefix_message_list_dict) << std::endl;
    return 0;
}

}  // namespace qelvora::cli
