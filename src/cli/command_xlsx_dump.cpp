#include <iostream>
#include <string>

#include "cli/command.hpp"
#include "core/base_dir.hpp"
#include "core/startup.hpp"
#include "io/xlsx_reader.hpp"

namespace qelvora::cli {
namespace {

// Shows support staff what the program reads from a workbook, without touching the database.
QELVORA_CLI_COMMAND(Command{
    "xlsx-dump", "Print the first worksheet as the reader sees it, one JSON line per row",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto file = std::make_shared<std::string>();
        sub.add_option("FILE", *file, "The .xlsx workbook")->required();
        return [&context, file] {
            // Settings and logs only: this command needs no database.
            start_core(StartupOptions{resolve_base_dir(context.base_dir)});
            XlsxReader reader = XlsxReader::open_file(*file);
            XlsxRow row;
            std::string out;
            while (reader.next_row(row)) {
                append_xlsx_row_json(out, row);
                out += '\n';
                if (out.size() > (1 << 16)) {
                    std::cout << out;
                    out.clear();
                }
            }
            std::cout << out << std::flush;
            return 0;
        };
    },
    60});

}  // namespace
}  // namespace qelvora::cli
