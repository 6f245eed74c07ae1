#pragma once
// Editing an existing workbook (the result template) in memory: look up and delete sheets, write cell
// values, alignment and column widths, and save. Every part that is not edited is saved byte for byte
// as it was read, so headings, merged cells, fonts, fills, borders and widths of the template survive.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/cell_value.hpp"

namespace qelvora {

class XlsxBook;
namespace detail {
struct XlsxBookImpl;
struct XlsxSheetState;
}  // namespace detail

// A worksheet of an XlsxBook. The handle is valid while its book lives and the sheet is not deleted.
// Rows and columns count from 1 (row 1 column 1 is A1).
class XlsxSheet {
  public:
    const std::string& name() const;

    // Writes the value into the cell: numbers, texts (stored inline), booleans, dates and date-times
    // (as date serials with a date format when the cell's style has none). An absent value leaves the
    // cell's content as it is. A formula in the cell is replaced. Throws std::invalid_argument for a
    // position outside the sheet or a text longer than a cell can hold.
    void set_value(std::uint32_t row, std::uint32_t column, const CellValue& value);

    // Centres the cell both ways and wraps its text; the new cell style is derived from the cell's
    // current one, so font, fill, border and number format stay.
    void set_alignment_center_wrap(std::uint32_t row, std::uint32_t column);

    // Both of the above in one lookup of the cell.
    void set_value_centered(std::uint32_t row, std::uint32_t column, const CellValue& value);

    // Width in characters, as the spreadsheet counts them.
    void set_column_width(std::uint32_t column, double width);

    // set_list_on_worksheet's way for rows that all lie below every row of the sheet: the same cells,
    // kept as text until saved. False (and nothing written) when a row of the sheet is in the way.
    bool append_rows_if_below(const std::vector<std::vector<CellValue>>& rows, std::uint32_t first_row,
                              std::uint32_t first_column);

  private:
    friend class XlsxBook;
    explicit XlsxSheet(detail::XlsxSheetState* state) : state_(state) {}
    detail::XlsxSheetState* state_;
};

class XlsxBook {
  public:
    // Reads a workbook package. Throws ZipReadError for a broken archive and std::runtime_error for a
    // package without a workbook or with a part that is not well-formed XML.
    static XlsxBook open(std::string_view bytes);

    XlsxBook(XlsxBook&&) noexcept;
    XlsxBook& operator=(XlsxBook&&) noexcept;
    ~XlsxBook();

    // Sheet names in the workbook's tab order.
    std::vector<std::string> sheet_names() const;
    bool has_sheet(std::string_view name) const;

    // The sheet of that name; a missing one is a DoctorException naming it.
    XlsxSheet sheet(std::string_view name);

    // Removes the sheet with its part and the parts only it used, its entries in the workbook,
    // relationships, content types, document properties, defined names and calculation chain. A
    // missing sheet is a DoctorException; deleting the last sheet is an error (a workbook needs one).
    void delete_sheet(std::string_view name);

    // The workbook as xlsx bytes. The book stays usable and can be saved again.
    std::string save() const;

  private:
    explicit XlsxBook(std::unique_ptr<detail::XlsxBookImpl> impl);
    std::unique_ptr<detail::XlsxBookImpl> impl_;
};

// The workbook as xlsx bytes; copying a workbook is opening these bytes again.
inline std::string generate_workbook_stream(const XlsxBook& workbook) { return workbook.save(); }

// Writes rows[k][m] to row first_row + k, column first_column + m, and centres and wraps each of those
// cells; an absent value keeps the cell's content but still gets the alignment. Rows may differ in length.
void set_list_on_worksheet(XlsxSheet& worksheet, const std::vector<std::vector<CellValue>>& rows,
                           std::uint32_t first_row, std::uint32_t first_column);

}  // namespace qelvora
