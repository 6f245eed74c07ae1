// The window's data view without the window: counts, previews and the two delete buttons.
#include <iostream>

#include "cli/command.hpp"
#include "store/preview_query.hpp"
#include "store/record_crud.hpp"

namespace qelvora::cli {
namespace {

// Tabs and line ends inside a value would break the tab-separated layout.
std::string cell(const std::optional<std::string>& value) {
    std::string out = value.value_or("");
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

template <class VO>
void print_preview(const std::vector<VO>& rows) {
    const auto& fields = VO::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) std::cout << (i ? "\t" : "") << fields[i].title;
    std::cout << '\n';
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.values.size(); ++i) std::cout << (i ? "\t" : "") << cell(row.values[i]);
        std::cout << '\n';
    }
    std::cout.flush();
}

QELVORA_CLI_COMMAND(Command{
    "counts", "Print the row counts of the raw front-page and staff tables",
    [](CLI::App&, Context& context) -> std::function<int()> {
        return [&context] {
            start_for_command(context);
            const auto [records, staff] = get_db_session([](Session& s) {
                return s.begin([&] {
                    return std::pair{get_db_ods_diagnostic_records_count(s), get_db_ods_medical_staff_count(s)};
                });
            });
            std::cout << "共" << records << "条\n" << "共" << staff << "条" << std::endl;
            return 0;
        };
    },
    20});

QELVORA_CLI_COMMAND(Command{
    "preview", "Print the first 100 raw rows as the window previews them (records or staff)",
    [](CLI::App& sub, Context& context) -> std::function<int()> {
        auto which = std::make_shared<std::string>();
        sub.add_option("table", *which, "records or staff")->required()->check(CLI::IsMember({"records", "staff"}));
        return [which, &context] {
            start_for_command(context);
            get_db_session([&](Session& s) {
                s.begin([&] {
                    if (*which == "records") {
                        print_preview(query_readable_diagnostic_record_vo_list(s, 1, 100));
                    } else {
                        print_preview(query_readable_medical_staff_vo_list(s, 1, 100));
                    }
                });
            });
            return 0;
        };
    },
    21});

QELVORA_CLI_COMMAND(Command{
    "delete-records", "Delete every raw and checked front-page row",
    [](CLI::App&, Context& context) -> std::function<int()> {
        return [&context] {
            start_for_command(context);
            get_db_session([](Session& s) { s.begin([&] { delete_all_diagnostic_data_crud(s); }); });
            std::cout << "病案首页表已经删除" << std::endl;
            return 0;
        };
    },
    22});

QELVORA_CLI_COMMAND(Command{
    "delete-staff", "Delete every raw and checked staff row",
    [](CLI::App&, Context& context) -> std::function<int()> {
        return [&context] {
            start_for_command(context);
            get_db_session([](Session& s) { s.begin([&] { delete_all_staff_data_crud(s); }); });
            std::cout << "人员信息表已经删除" << std::endl;
            return 0;
        };
    },
    23});

}  // namespace
}  // namespace qelvora::cli
