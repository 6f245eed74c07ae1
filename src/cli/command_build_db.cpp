#include <iostream>

#include "app/database_builder.hpp"
#include "cli/command.hpp"
#include "core/base_dir.hpp"

namespace qelvora::cli {
namespace {

struct BuildDbOptions {
    std::string dictionaries;
    std::string out;
    std::string schema;
    bool force = false;
};

// No start-up: this command makes the database that the start-up needs.
QELVORA_CLI_COMMAND(Command{
    "build-db", "Create a database file from the schema and dictionary CSV files",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto options = std::make_shared<BuildDbOptions>();
        sub.add_option("--dictionaries", options->dictionaries, "Folder of dim_*.csv files")->required();
        sub.add_option("--out", options->out, "Database file to create")->required();
        sub.add_option("--schema", options->schema, "schema.sql (default: app/resources/schema.sql)");
        sub.add_flag("--force", options->force, "Replace an existing file");
        return [options, &context] {
            BuildDatabaseOptions build{options->dictionaries, options->out, options->schema, options->force};
            if (build.schema.empty()) build.schema = resolve_base_dir(context.base_dir) / "app/resources/schema.sql";
            const auto report = build_database(build);
            for (const auto& [table, rows] : report.rows_per_table) std::cout << table << '\t' << rows << '\n';
            std::cout << "已生成数据库: " << build.out.string() << std::endl;
            return 0;
        };
    },
    90});

}  // namespace
}  // namespace qelvora::cli
