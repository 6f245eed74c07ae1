#include <iostream>

#include "app/import_task.hpp"
#include "cli/command.hpp"

namespace qelvora::cli {
namespace {

std::function<std::function<int()>(CLI::App&, Context&)> import_command(ImportKind kind) {
    return [kind](CLI::App& sub, Context& context) -> std::function<int()> {
        auto file = std::make_shared<std::string>();
        sub.add_option("FILE", *file, "Workbook (.xlsx)")->required();
        return [kind, file, &context] {
            start_for_command(context);
            std::cout << import_workbook_file(kind, *file) << std::endl;
            return 0;
        };
    };
}

QELVORA_CLI_COMMAND(Command{"import-records", "Import a front-page workbook into the raw front-page table",
                            import_command(ImportKind::DiagnosticRecords), 30});
QELVORA_CLI_COMMAND(Command{"import-staff", "Import a staff workbook into the raw staff table",
                            import_command(ImportKind::MedicalStaff), 31});

}  // namespace
}  // namespace qelvora::cli
