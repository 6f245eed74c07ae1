#pragma once
// The four-step import of one workbook into a raw table, shared by both workbook kinds, and the helpers
// that both kinds use. The services keep no state; each kind is one stateless instance.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress_chain.hpp"
#include "importer/sheet_table.hpp"
#include "importer/upload_contract.hpp"
#include "store/bulk_insert.hpp"

namespace qelvora {

struct ProcessedSheet {
    SheetTable table;
    std::int64_t row_num = 0;          // rows left to insert
    std::int64_t removed_row_num = 0;  // rows of frozen organisations
    std::string filename;
};

class ImportExcelInterfaceService {
  public:
    virtual ~ImportExcelInterfaceService() = default;

    // Reads, processes and appends the workbook's rows to the kind's raw table inside the caller's
    // transaction; returns the number of rows inserted. Every rejection is a DoctorException thrown before
    // anything is inserted.
    std::int64_t main(std::string_view file_contents, const std::string& filename, Session& db_session,
                      const ChainProgressDTO& chain_progress = ChainProgressDTO(),
                      const std::vector<std::string>& skip_org_id_tuple = {}) const;

    virtual SheetTable analyze_excel_file(std::string_view file_contents) const;
    virtual ProcessedSheet process_excel_data(SheetTable table, const std::string& filename,
                                              const std::vector<std::string>& skip_org_id_tuple) const = 0;
    virtual void insert_into_db(const ProcessedSheet& sheet, Session& db_session) const = 0;
};

// --- helpers of both kinds ---

// Reads the first worksheet: row 1 gives the titles, the rows after it the data.
SheetTable read_sheet_table(std::string_view file_contents);
// Drops rows whose cells are all empty; the others keep their row numbers.
void drop_blank_rows(SheetTable& table);
// Trims every title; replaces the given spellings.
void normalize_titles(SheetTable& table,
                      const std::vector<std::pair<std::string, std::string>>& aliases = {});
// Drops the columns with one of these titles.
void drop_titled_columns(SheetTable& table, const std::vector<std::string>& titles);
// Replaces titles by codes; rejects the workbook when a column is outside the contract.
void map_titles_to_codes(SheetTable& table, const UploadContract& contract);
// The column of that code, added empty when the sheet lacks it.
int ensure_column(SheetTable& table, const std::string& code);
// Turns the column's cells into trimmed text; cells of white space only become empty.
void column_to_trimmed_text(SheetTable& table, int column);
// Rejects the workbook when a listed column has an empty cell, or else a cell over 255 characters.
void check_empty_and_length(const SheetTable& table, const std::vector<int>& columns,
                            const UploadContract& contract);
// Removes the rows whose code in the column is one of the frozen codes; returns how many.
std::int64_t remove_frozen_rows(SheetTable& table, int column,
                                const std::vector<std::string>& skip_org_id_tuple);
// Drops the columns that have no value in any row.
void drop_empty_columns(SheetTable& table);
// Folds the columns other than keep whose name contains the pattern into one JSON column.
void merge_columns_into_json(SheetTable& table, const std::string& keep_column_name,
                             const std::string& remove_regex_pattern,
                             const std::string& combined_column_name);
// Frees the cells of dropped columns (one pass over the rows).
void compact_dropped_cells(SheetTable& table);
// Fills the values of one row, one per column (monostate = NULL).
using RowFiller = std::function<void(std::size_t row, std::vector<SqlValue>& values)>;
// Appends row_count rows through the given table insert, one batch of chunk_rows rows at a time, so only
// one chunk's values exist at once besides the sheet.
void insert_in_chunks(Session& db_session, const std::vector<std::string>& columns, std::size_t row_count,
                      const RowFiller& fill, std::size_t chunk_rows,
                      void (*insert)(Session&, const InsertBatch&));
// Logs the process memory and the table's memory per column, largest first.
void log_table_memory(const SheetTable& table, std::string_view stage);

inline constexpr std::size_t kMaxCellLength = 255;

}  // namespace qelvora
