#pragma once
// What the generic operations (paging, counts, deletes, filters) need to know of one table.
#include <string>
#include <string_view>
#include <vector>

namespace qelvora {

struct TableInfo {
    std::string table_name;               // ods_diagnostic_record
    std::string model_name;               // OdsDiagnosticRecordDO
    std::vector<std::string> columns;     // every column, declaration order, id first
    std::vector<std::string> row_columns; // the columns a loaded row reads (eager ones), id first

    bool has_column(std::string_view column) const;
};

// "col1", "col2", ... with every name double-quoted (index is a keyword).
std::string quoted_column_list(const std::vector<std::string>& columns);
std::string quote_identifier(std::string_view name);

}  // namespace qelvora
