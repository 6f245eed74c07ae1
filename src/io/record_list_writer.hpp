#pragma once
// Lists of typed records as new workbooks: one column per field, titled by the field's Chinese
// description, one row per record. The writer knows no record type: callers describe their fields and
// hand over each record's values in field order, read on demand so that long lists are not copied.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/cell_value.hpp"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace qelvora {

struct RecordField {
    std::string key;          // the field's name, used for exclusions and conversions
    std::string description;  // the column title
};

using RecordRow = std::vector<CellValue>;

// size records of one type; read_row(i, values) fills the values of record i in field order (values is
// cleared before each call).
struct RecordList {
    std::vector<RecordField> fields;
    std::size_t size = 0;
    std::function<void(std::size_t index, RecordRow& values)> read_row;

    static RecordList from_rows(std::vector<RecordField> fields, std::vector<RecordRow> rows);

    // Adapts a list of records: to_row(record, values) appends one record's values. The records must
    // outlive the RecordList.
    template <class Record, class ToRow>
    static RecordList of(std::vector<RecordField> fields, const std::vector<Record>& records, ToRow to_row) {
        RecordList list;
        list.fields = std::move(fields);
        list.size = records.size();
        list.read_row = [&records, to_row](std::size_t index, RecordRow& values) {
            to_row(records[index], values);
        };
        return list;
    }
};

// A column after the fields, computed from the record's position in the whole list.
struct ExtraColumn {
    std::string title;
    std::function<CellValue(std::size_t index)> value;
};

using ValueConversion = std::function<CellValue(const CellValue&)>;

struct RecordListOptions {
    std::vector<std::string> excluded_fields;            // field keys left out
    std::vector<ExtraColumn> extra_columns;              // appended in this order
    std::map<std::string, ValueConversion> conversions;  // field key → replacement of its value
    bool header = true;
};

class RecordListWorkbook;

// A worksheet being filled row by row from the top.
class RecordListWorksheet {
  public:
    std::size_t next_row() const { return next_row_; }

  private:
    friend class RecordListWorkbook;
    friend void append_records_to_worksheet(RecordListWorksheet&, const RecordList&, std::size_t, std::size_t,
                                            const RecordListOptions&);
    RecordListWorksheet(RecordListWorkbook& book, lxw_worksheet* sheet) : book_(&book), sheet_(sheet) {}
    RecordListWorkbook* book_;
    lxw_worksheet* sheet_;
    std::size_t next_row_ = 0;
};

// A new workbook with no sheet yet. With constant memory each finished row goes straight to a temporary
// file and texts are stored inline, so memory stays flat however long the list.
class RecordListWorkbook {
  public:
    explicit RecordListWorkbook(bool constant_memory = true);
    ~RecordListWorkbook();
    RecordListWorkbook(const RecordListWorkbook&) = delete;
    RecordListWorkbook& operator=(const RecordListWorkbook&) = delete;

    // Sheet names follow the spreadsheet's rules (at most 31 characters, none of []:*?/\, unique);
    // a name that breaks them is an error.
    RecordListWorksheet& add_worksheet(std::string_view name);

    // The workbook's bytes; afterwards the workbook is closed and can take nothing more.
    std::string save();

    // Cell formats shared by every sheet: centred and wrapped, and the same with a date format.
    lxw_format* centred_format() const { return centred_; }
    lxw_format* centred_date_format() const { return centred_date_; }

  private:
    std::string temp_dir_;
    std::string path_;
    lxw_workbook* workbook_ = nullptr;
    lxw_format* centred_ = nullptr;
    lxw_format* centred_date_ = nullptr;
    std::vector<std::unique_ptr<RecordListWorksheet>> sheets_;
};

// Width of every written column, in characters.
inline constexpr double kRecordListColumnWidth = 30;

// Appends records [begin, end) of the list below what the sheet holds: the header row (descriptions
// minus exclusions, then the extra titles) when options.header is set, then one row per record. Every
// date-time is written as its date; absent values as empty cells. Every written cell is centred both
// ways and wrapped; every written column is kRecordListColumnWidth wide. An empty range writes nothing.
void append_records_to_worksheet(RecordListWorksheet& worksheet, const RecordList& records, std::size_t begin,
                                 std::size_t end, const RecordListOptions& options = {});

// The workbook as xlsx bytes.
std::string generate_workbook_stream(RecordListWorkbook& workbook);

// The whole list as a workbook: an empty list gives one empty sheet "Sheet"; otherwise runs of n =
// rows_per_sheet records go to sheets named "{start}-{start + n}", each with its own header.
std::string generate_excel_stream_of_record_list(const RecordList& records, const RecordListOptions& options,
                                                 long long rows_per_sheet);
// The same with n = settings().rows_of_excel_per_sheet.
std::string generate_excel_stream_of_record_list(const RecordList& records,
                                                 const RecordListOptions& options = {});

}  // namespace qelvora
