#include "importer/sheet_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

#include <fmt/format.h>

#include "util/py_float.hpp"

namespace qelvora {
namespace {

static_assert(std::is_trivially_copyable_v<DateTime> && sizeof(DateTime) <= sizeof(SheetCell::data));

// Texts go into blocks of at least this size; a longer text gets a block of its own.
constexpr std::size_t kPoolBlockBytes = std::size_t{1} << 20;

std::size_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }

template <class T>
T load(const SheetCell& cell) {
    T value;
    std::memcpy(&value, cell.data, sizeof(T));
    return value;
}

template <class T>
void store(SheetCell& cell, CellKind kind, const T& value) {
    cell.kind = kind;
    cell.size = 0;
    std::memcpy(cell.data, &value, sizeof(T));
}

SheetValue view_of(const XlsxValue& value) {
    struct Visitor {
        SheetValue operator()(std::monostate) const { return {}; }
        SheetValue operator()(const std::string& v) const { return std::string_view(v); }
        SheetValue operator()(std::int64_t v) const { return v; }
        SheetValue operator()(double v) const { return v; }
        SheetValue operator()(const DateTime& v) const { return v; }
        SheetValue operator()(bool v) const { return v; }
        SheetValue operator()(const XlsxError& v) const { return SheetError{v.text}; }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace

// ---- the text pool --------------------------------------------------------------------------------

std::uint32_t TextPool::intern(std::string_view text) {
    if (slots_.empty() || (texts_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash_text(text) & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) {
            if (blocks_.empty() || block_used_ + text.size() > block_size_) {
                block_size_ = std::max(kPoolBlockBytes, text.size());
                blocks_.push_back(std::make_unique<char[]>(block_size_));
                allocated_ += block_size_;
                block_used_ = 0;
            }
            char* at = blocks_.back().get() + block_used_;
            if (!text.empty()) std::memcpy(at, text.data(), text.size());
            block_used_ += text.size();
            texts_.emplace_back(at, text.size());
            slots_[i] = static_cast<std::uint32_t>(texts_.size());
            return slots_[i] - 1;
        }
        if (texts_[slot - 1] == text) return slot - 1;
    }
}

void TextPool::grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t id = 0; id < texts_.size(); ++id) {
        std::size_t i = hash_text(texts_[id]) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = static_cast<std::uint32_t>(id + 1);
    }
    slots_ = std::move(slots);
}

std::size_t TextPool::memory_bytes() const {
    return allocated_ + texts_.capacity() * sizeof(std::string_view) +
           slots_.capacity() * sizeof(std::uint32_t);
}

// ---- the table ------------------------------------------------------------------------------------

std::uint64_t CellStore::add_run(std::uint32_t count) {
    if (blocks_.empty() || used_ + count > kBlockCells) {
        blocks_.push_back(std::make_unique<SheetCell[]>(kBlockCells));
        used_ = 0;
    }
    const std::uint64_t first = (blocks_.size() - 1) * kBlockCells + used_;
    used_ += count;
    return first;
}

std::vector<int> SheetTable::live_columns() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!dropped[i]) out.push_back(static_cast<int>(i));
    return out;
}

std::vector<std::string> SheetTable::live_column_names() const {
    std::vector<std::string> out;
    for (const int i : live_columns()) out.push_back(columns[static_cast<std::size_t>(i)]);
    return out;
}

std::optional<int> SheetTable::find_column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!dropped[i] && columns[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

int SheetTable::add_column(std::string name) {
    columns.push_back(std::move(name));
    dropped.push_back(0);
    return static_cast<int>(columns.size() - 1);
}

void SheetTable::append_row(const XlsxRow& row) {
    SheetRow& out = rows.emplace_back();
    out.row_number = row.row_number;
    out.count = static_cast<std::uint32_t>(row.cells.size());
    out.first = cells.add_run(out.count);
    SheetCell* c = cells.at(out.first);
    for (const XlsxCell& cell : row.cells) {
        c->column = static_cast<std::uint16_t>(cell.column - 1);
        set(*c++, view_of(cell.value));
    }
}

SheetCell* SheetTable::find(const SheetRow& row, int column_index) {
    const auto span = cells_of(row);
    auto it = std::lower_bound(span.begin(), span.end(), column_index,
                               [](const SheetCell& c, int col) { return c.column < col; });
    return it != span.end() && it->column == column_index ? &*it : nullptr;
}

const SheetCell* SheetTable::find(const SheetRow& row, int column_index) const {
    return const_cast<SheetTable*>(this)->find(row, column_index);
}

SheetValue SheetTable::value(const SheetCell& cell) const {
    switch (cell.kind) {
        case CellKind::Empty:
            return {};
        case CellKind::Text:
        case CellKind::Error: {
            const std::string_view text = cell.size == SheetCell::kPooled
                                              ? texts.get(load<std::uint32_t>(cell))
                                              : std::string_view(cell.data, cell.size);
            if (cell.kind == CellKind::Error) return SheetError{text};
            return text;
        }
        case CellKind::Int:
            return load<std::int64_t>(cell);
        case CellKind::Float:
            return load<double>(cell);
        case CellKind::DateTime:
            return load<DateTime>(cell);
        case CellKind::Bool:
            return cell.data[0] != 0;
    }
    return {};
}

SheetValue SheetTable::cell(const SheetRow& row, int column_index) const {
    const SheetCell* c = find(row, column_index);
    if (c == nullptr) return {};
    SheetValue v = value(*c);
    return is_empty_cell(v) ? SheetValue{} : v;
}

void SheetTable::set(SheetCell& cell, const SheetValue& value) {
    const auto set_text = [&](CellKind kind, std::string_view text) {
        cell.kind = kind;
        if (text.size() <= sizeof(cell.data)) {
            // memmove: the text may be this very cell's inline bytes
            std::memmove(cell.data, text.data(), text.size());
            cell.size = static_cast<std::uint8_t>(text.size());
        } else {
            const std::uint32_t id = texts.intern(text);
            std::memcpy(cell.data, &id, sizeof id);
            cell.size = SheetCell::kPooled;
        }
    };
    struct Visitor {
        SheetCell& cell;
        const decltype(set_text)& text;
        void operator()(std::monostate) const {
            cell.kind = CellKind::Empty;
            cell.size = 0;
        }
        void operator()(std::string_view v) const { text(CellKind::Text, v); }
        void operator()(std::int64_t v) const { store(cell, CellKind::Int, v); }
        void operator()(double v) const { store(cell, CellKind::Float, v); }
        void operator()(const DateTime& v) const { store(cell, CellKind::DateTime, v); }
        void operator()(bool v) const { store(cell, CellKind::Bool, static_cast<char>(v ? 1 : 0)); }
        void operator()(const SheetError& v) const { text(CellKind::Error, v.text); }
    };
    std::visit(Visitor{cell, set_text}, value);
}

bool is_empty_cell(const SheetValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return true;
    if (const auto* text = std::get_if<std::string_view>(&value)) return text->empty();
    return false;
}

std::string decimal_text(double value) {
    std::string text = py_float_repr(value);
    if (text.find('e') == std::string::npos || !std::isfinite(value)) return text;
    // Spell out the exponent: enough fixed digits for the shortest form, trailing zeros removed.
    text = fmt::format("{:.17f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text += '0';
    return text;
}

std::string cell_text(const SheetValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::string_view v) const { return std::string(v); }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return decimal_text(v); }
        std::string operator()(const DateTime& v) const {
            return v.microsecond() ? fmt::format("{}.{:06d}", v.display(), v.microsecond()) : v.display();
        }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(const SheetError& v) const { return std::string(v.text); }
    };
    return std::visit(Visitor{}, value);
}

std::string cell_text(const XlsxValue& value) { return cell_text(view_of(value)); }

}  // namespace qelvora
