#pragma once
// The first worksheet of an uploaded workbook in memory: named columns and sparse rows that keep their
// workbook row numbers.
//
// Compact, because the import holds the whole sheet: every cell is 16 bytes in one array (texts of up
// to 12 bytes and all other values inline), longer texts are stored once in the table's text pool
// however many cells hold them, and a row is a run of cells in that array.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/xlsx_reader.hpp"

namespace qelvora {

// Distinct texts, each stored once; an id stays valid, and a text's bytes stay where they are, for the
// pool's life.
class TextPool {
  public:
    std::uint32_t intern(std::string_view text);
    std::string_view get(std::uint32_t id) const { return texts_[id]; }
    std::size_t size() const { return texts_.size(); }
    // Bytes held, texts and index.
    std::size_t memory_bytes() const;

  private:
    void grow();
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = 0;
    std::size_t block_size_ = 0;
    std::size_t allocated_ = 0;
    std::vector<std::string_view> texts_;
    std::vector<std::uint32_t> slots_;  // open addressing: id + 1, 0 for a free slot
};

// An error value of a cell, as its text ("#N/A").
struct SheetError {
    std::string_view text;
};

// A cell's value as processing reads it; texts are views into the table (valid while it lives and the
// cell is not set again).
using SheetValue = std::variant<std::monostate, std::string_view, std::int64_t, double, DateTime, bool, SheetError>;

enum class CellKind : std::uint8_t { Empty, Text, Int, Float, DateTime, Bool, Error };

struct SheetCell {
    std::uint16_t column = 0;  // index of the sheet column (0 for A)
    CellKind kind = CellKind::Empty;
    std::uint8_t size = 0;  // length of an inline text, kPooled when data holds a pool id
    char data[12] = {};
    static constexpr std::uint8_t kPooled = 0xFF;
};
static_assert(sizeof(SheetCell) == 16);

struct SheetRow {
    std::int64_t row_number = 0;
    std::uint64_t first = 0;  // index of its first cell in SheetTable::cells
    std::uint32_t count = 0;  // its cells, sorted by column, none absent (an emptied one is Empty)
};

// The cells of all rows, in blocks that never move (growing a single array would copy it, and hold
// both copies at once); a row's cells are one run within a block.
class CellStore {
  public:
    // Room for a run of count cells (at most kBlockCells); returns the index of its first.
    std::uint64_t add_run(std::uint32_t count);
    SheetCell* at(std::uint64_t index) { return blocks_[index / kBlockCells].get() + index % kBlockCells; }
    const SheetCell* at(std::uint64_t index) const {
        return blocks_[index / kBlockCells].get() + index % kBlockCells;
    }
    std::size_t memory_bytes() const { return blocks_.size() * kBlockCells * sizeof(SheetCell); }

    static constexpr std::uint64_t kBlockCells = std::uint64_t{1} << 16;  // more than a row can hold

  private:
    std::vector<std::unique_ptr<SheetCell[]>> blocks_;
    std::uint64_t used_ = 0;  // cells used in the last block
};

struct SheetTable {
    // Name of every sheet column (index = column number - 1): the title, later the field code.
    std::vector<std::string> columns;
    std::vector<char> dropped;  // per column: left out of everything that follows
    // Data rows (row 2 on) with their workbook row numbers.
    std::vector<SheetRow> rows;
    CellStore cells;
    TextPool texts;
    // Columns made by processing (the combined JSON columns): one pool text per row, kNull = absent.
    std::vector<std::string> added_columns;
    std::vector<std::vector<std::uint32_t>> added_values;
    static constexpr std::uint32_t kNull = UINT32_MAX;

    // Indexes of the columns not dropped, in sheet order.
    std::vector<int> live_columns() const;
    // Names of those columns.
    std::vector<std::string> live_column_names() const;
    // Index of the live column of that name.
    std::optional<int> find_column(std::string_view name) const;
    // Appends an empty column and returns its index.
    int add_column(std::string name);

    // Appends a row the reader gave, its texts pooled.
    void append_row(const XlsxRow& row);
    std::span<SheetCell> cells_of(const SheetRow& row) { return {cells.at(row.first), row.count}; }
    std::span<const SheetCell> cells_of(const SheetRow& row) const { return {cells.at(row.first), row.count}; }
    // The cell of a row in a column, null when there is none.
    SheetCell* find(const SheetRow& row, int column_index);
    const SheetCell* find(const SheetRow& row, int column_index) const;

    SheetValue value(const SheetCell& cell) const;
    // The value of a row in a column, monostate when the cell is absent or empty.
    SheetValue cell(const SheetRow& row, int column_index) const;
    // Sets a cell; a text is copied in (it may be a view into this table).
    void set(SheetCell& cell, const SheetValue& value);
};

// Empty: no value, or an empty text.
bool is_empty_cell(const SheetValue& value);
// The text form of a cell: texts as they are, whole numbers as digits, fractional numbers in decimal
// notation, date-times as YYYY-MM-DD HH:MM:SS (with the fraction of a second when there is one),
// booleans as True/False, errors as their text.
std::string cell_text(const SheetValue& value);
std::string cell_text(const XlsxValue& value);
// A fractional number in ordinary decimal notation (shortest digits that read back the same).
std::string decimal_text(double value);

}  // namespace qelvora
