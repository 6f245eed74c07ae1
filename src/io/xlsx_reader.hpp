#pragma once
// Streaming reader of the first worksheet of an .xlsx workbook.
//
// The first worksheet is the first <sheet> of workbook.xml, in workbook order, whose relationship is a
// worksheet (chart sheets are passed over), found through the relationships, never by part name. Its
// XML is inflated in chunks into expat (a large sheet in batches of whole rows, parsed on several
// threads; see XlsxReadOptions), so memory grows with the shared-string table and the rows the caller
// keeps, not with the sheet.
//
// Every part is read by namespace (the transitional and the strict SpreadsheetML namespace), so
// extension elements never stand in for SpreadsheetML ones; extension lists and the choices of
// markup-compatibility blocks are skipped, their fallbacks read. A part whose root element is not the
// one its kind needs, in its namespace, is refused.
//
// What a cell yields (XlsxCell::value), exactly as the workbook holds it:
// - text: shared strings (rich-text runs joined, phonetic runs left out), inline strings, the cached
//   result of a string formula; _xHHHH_ escapes are decoded;
// - whole number (int64): a numeric cell whose XML text is an optional '-' and digits only ("3", "-12")
//   and fits in 64 bits. Anything else numeric is a fractional number (double): "3.5", "3.0", "1E3".
//   Whitespace around the number and a leading '+' are allowed.
//   (openpyxl writes Python ints as "3" and floats as "3.5"; Excel writes integral values as "3".)
// - date-time: a numeric cell whose style has a date format: the built-in formats 14-22, 27-36, 45-47
//   and 50-58 (the CJK date formats), or a format code with a y/m/d/h/s token outside quotes, escapes
//   and brackets, where [h], [m], [s] (elapsed time) count as tokens and colour, locale and condition
//   brackets do not; only the first section of the code is looked at. The serial is turned into a
//   date-time in the workbook's date system (1900, or 1904 when workbookPr says so), rounded to the
//   nearest millisecond; in the 1900 system serials below 60 are shifted one day for the missing
//   1900-02-29. A serial outside the years 1 to 9999 stays a number. Cells of type "d" (ISO 8601 text)
//   are date-times too: a date alone at midnight, a time of day alone on day 0 of the date system
//   (1899-12-30 or 1904-01-01), as a numeric time of day with a time format reads.
// - boolean: cells of type "b".
// - error: cells of type "e", as their text ("#DIV/0!").
// Formula cells yield their cached value; a formula without one is empty. An empty <v> (of only
// whitespace, but for a string result) is no value, as if absent.
//
// Rows and cells: a row carries its worksheet row number (the r attribute, else one more than the
// previous row's). A cell's column comes from its r attribute, else it follows the previous cell.
// Cells come sorted by column; of two cells with the same column the later one counts. A cell
// without a value is left out, and a row without any cell with a value is not yielded, so gaps show
// only in the row numbers. Rows come in the order of the sheet XML.
//
// Every rejection is a DoctorException with a Chinese text for the user (see xlsx_reader.cpp).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/datetime.hpp"

namespace qelvora {

struct XlsxError {
    std::string text;  // "#N/A", "#DIV/0!", ...
    bool operator==(const XlsxError&) const = default;
};

using XlsxValue = std::variant<std::monostate, std::string, std::int64_t, double, DateTime, bool, XlsxError>;

struct XlsxCell {
    int column = 0;  // 1 for column A
    XlsxValue value;
};

struct XlsxRow {
    std::int64_t row_number = 0;  // 1 for the first worksheet row
    std::vector<XlsxCell> cells;  // sorted by column, none empty
};

struct XlsxReadOptions {
    // A sheet part of at least this many bytes is parsed on several threads, in batches of about
    // batch_bytes of rows; the rows come out the same and in the same order either way.
    std::uint64_t parallel_from_bytes = std::uint64_t{8} << 20;
    std::size_t batch_bytes = std::size_t{1} << 20;
    // Parse threads; 0 takes one less than the machine has, at most 4 (fewer than 2: one thread).
    unsigned threads = 0;
};

class XlsxReader {
  public:
    // Opens the workbook at path (kept open while the reader lives).
    static XlsxReader open_file(const std::filesystem::path& path, const XlsxReadOptions& options = {});
    // Opens a workbook held in memory; the bytes must stay valid while the reader lives.
    static XlsxReader open_bytes(std::string_view bytes, const XlsxReadOptions& options = {});

    XlsxReader(XlsxReader&&) noexcept;
    XlsxReader& operator=(XlsxReader&&) noexcept;
    ~XlsxReader();

    // The name of the worksheet being read, as workbook.xml gives it.
    const std::string& sheet_name() const;

    // Fills row with the next row that has a cell and returns true; false at the end of the sheet.
    // row's buffers are reused, so passing the same row each time saves allocations.
    bool next_row(XlsxRow& row);

    struct State;

  private:
    explicit XlsxReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Every row of the first worksheet, for callers that keep the whole sheet anyway.
std::vector<XlsxRow> read_xlsx_first_sheet(std::string_view bytes);

// One row as a JSON line: {"row": 2, "cells": [[1, "text", "H001"], [4, "int", 3]]}: column from 1, kind,
// value; floats in shortest round-trip form, date-times in ISO form with microseconds only when set.
std::string xlsx_row_json(const XlsxRow& row);
// The same, appended to out (no newline).
void append_xlsx_row_json(std::string& out, const XlsxRow& row);

// The kind names of xlsx-dump: "text", "int", "float", "datetime", "bool", "error" ("empty").
std::string_view cell_kind_name(const XlsxValue& value);

}  // namespace qelvora
