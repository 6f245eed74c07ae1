#include "io/xlsx_reader.hpp"
#include "io/package_part.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/doctor_exception.hpp"
#include "io/xlsx_number_format.hpp"
#include "io/xlsx_xml_parser.hpp"
#include "io/zip_reader.hpp"
#include "util/json_text.hpp"
#include "util/strict_datetime.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

// Limits on what one workbook may inflate to. The sheet streams; the other parts are held whole.
constexpr std::uint64_t kMaxSheetBytes = std::uint64_t{8} << 30;
constexpr std::uint64_t kMaxSharedStringsBytes = std::uint64_t{512} << 20;
constexpr std::uint64_t kMaxSmallPartBytes = std::uint64_t{64} << 20;
// One cell's text; the format itself allows 32,767 characters.
constexpr std::size_t kMaxCellTextBytes = std::size_t{4} << 20;
// Sheets above this size are inflated on a second thread while expat parses.
constexpr std::uint64_t kPrefetchFromBytes = std::uint64_t{4} << 20;
constexpr int kMaxColumn = 16384;

const std::string kEncryptedText =
    invalid_workbook_text("工作簿已加密（设置了打开密码），请取消密码后重新上传");
const std::string kXlsText =
    invalid_workbook_text("这是旧版Excel 97-2003工作簿（.xls），请在Excel中另存为.xlsx工作簿后重新上传");

DoctorException zip_failure(const ZipReadError& error) {
    switch (error.kind()) {
        case ZipReadError::Kind::NotZip:
            return DoctorException(invalid_workbook_text("文件不是zip格式或已损坏"));
        case ZipReadError::Kind::Encrypted:
            return DoctorException(kEncryptedText);
        case ZipReadError::Kind::TooLarge:
            return DoctorException(
                invalid_workbook_text(fmt::format("部件 {} 解压后过大（疑似zip炸弹）", error.what())));
        case ZipReadError::Kind::Missing:
            return DoctorException(invalid_workbook_text(fmt::format("缺少部件 {}", error.what())));
        case ZipReadError::Kind::Corrupt:
            break;
    }
    return DoctorException(invalid_workbook_text(fmt::format("部件已损坏: {}", error.what())));
}

ZipLimits limits_of(std::uint64_t max_bytes) {
    ZipLimits limits;
    limits.max_entry_bytes = max_bytes;
    return limits;
}

// ---- chunk sources ---------------------------------------------------------------------------------

class EntrySource final : public XmlChunkSource {
  public:
    explicit EntrySource(ZipEntryStream stream) : stream_(std::move(stream)), buffer_(kChunk, '\0') {}
    std::string_view next() override {
        try {
            return {buffer_.data(), stream_.read(buffer_.data(), buffer_.size())};
        } catch (const ZipReadError& error) {
            throw zip_failure(error);
        }
    }

  private:
    static constexpr std::size_t kChunk = 1 << 16;
    ZipEntryStream stream_;
    std::string buffer_;
};

// Inflates ahead on its own thread, so that inflating and parsing overlap.
class PrefetchSource final : public XmlChunkSource {
  public:
    explicit PrefetchSource(ZipEntryStream stream) : stream_(std::move(stream)) {
        for (auto& buffer : buffers_) buffer.resize(kChunk);
        thread_ = std::thread([this] { produce(); });
    }
    ~PrefetchSource() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    std::string_view next() override {
        std::unique_lock lock(mutex_);
        if (holding_) {
            ++consumed_;
            holding_ = false;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return produced_ > consumed_ || end_; });
        if (produced_ > consumed_) {
            holding_ = true;
            const std::size_t slot = consumed_ % kSlots;
            return {buffers_[slot].data(), sizes_[slot]};
        }
        if (error_) std::rethrow_exception(error_);
        return {};
    }

  private:
    void produce() {
        for (;;) {
            std::size_t slot = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return produced_ - consumed_ < kSlots || stop_; });
                if (stop_) return;
                slot = produced_ % kSlots;
            }
            std::size_t n = 0;
            std::exception_ptr error;
            try {
                n = stream_.read(buffers_[slot].data(), kChunk);
            } catch (const ZipReadError& e) {
                error = std::make_exception_ptr(zip_failure(e));
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            if (error || n == 0) {
                error_ = error;
                end_ = true;
                changed_.notify_all();
                return;
            }
            sizes_[slot] = n;
            ++produced_;
            changed_.notify_all();
        }
    }

    static constexpr std::size_t kChunk = 1 << 20;
    static constexpr std::size_t kSlots = 4;
    ZipEntryStream stream_;
    std::array<std::string, kSlots> buffers_;
    std::array<std::size_t, kSlots> sizes_{};
    std::size_t produced_ = 0;
    std::size_t consumed_ = 0;
    bool holding_ = false;
    bool end_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// ---- small helpers ---------------------------------------------------------------------------------

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

template <typename Int>
std::optional<Int> parse_int(std::string_view text) {
    text = trim_ascii(text);
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string column_letters(int column) {
    std::string letters;
    while (column > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return letters;
}

// Column of a cell reference such as "AB12" (the row digits are not needed); 0 when malformed.
int column_of_reference(const char* reference) {
    int column = 0;
    const char* p = reference;
    for (; *p != '\0'; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + (c - 'A' + 1);
        if (column > kMaxColumn) return 0;
    }
    if (p == reference) return 0;
    return column;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of an "_xHHHH_" escape at text[i], or -1.
int escape_at(std::string_view text, std::size_t i) {
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
    int unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = hex_digit(text[k]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Decodes the "_xHHHH_" escapes (UTF-16 code units) with which the format stores control characters,
// from offset from on. Text without "_x" is left alone at the cost of one search.
void decode_escapes(std::string& text, std::size_t from = 0) {
    if (text.find("_x", from) == std::string::npos) return;
    std::string out(text, 0, from);
    const std::string_view view(text);
    for (std::size_t i = from; i < view.size();) {
        const int unit = escape_at(view, i);
        if (unit < 0) {
            out += view[i++];
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escape_at(view, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8_append(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {  // a lone surrogate has no UTF-8 form: keep the text
            out.append(view.substr(i, 7));
        } else {
            utf8_append(out, static_cast<char32_t>(unit));
        }
        i += 7;
    }
    text = std::move(out);
}

void assign_text(XlsxValue& value, std::string_view text) {
    if (auto* s = std::get_if<std::string>(&value)) {
        s->assign(text);
    } else {
        value.emplace<std::string>(text);
    }
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ---- the package parts -----------------------------------------------------------------------------

// A part parsed whole with its own handlers.
class WholePartParser : public XmlPartParser {
  public:
    using XmlPartParser::XmlPartParser;
    void parse_all() {
        while (run()) {
        }
    }
};

struct Relationship {
    std::string type;
    std::string target;
    bool external = false;
};

class RelationshipsParser final : public WholePartParser {
  public:
    RelationshipsParser(std::string part, XmlChunkSource& source) : WholePartParser(std::move(part), source) {
        expect_root({XmlNs::Package, "Relationships"});
    }
    std::unordered_map<std::string, Relationship> by_id;
    std::vector<std::string> order;

  protected:
    void on_start(XmlName name, const char** attributes) override {
        if (name.ns != XmlNs::Package || name.local != "Relationship") return;
        const char* id = attribute(attributes, "Id");
        const char* type = attribute(attributes, "Type");
        const char* target = attribute(attributes, "Target");
        if (id == nullptr || type == nullptr || target == nullptr) return;
        const char* mode = attribute(attributes, "TargetMode");
        if (by_id
                .emplace(id,
                         Relationship{type, target, mode != nullptr && std::strcmp(mode, "External") == 0})
                .second) {
            order.emplace_back(id);
        }
    }
    void on_end(XmlName) override {}
    void on_text(const char*, int) override {}
};

struct SheetEntry {
    std::string name;
    std::string relationship_id;
};

class WorkbookParser final : public WholePartParser {
  public:
    WorkbookParser(std::string part, XmlChunkSource& source) : WholePartParser(std::move(part), source) {
        expect_root({XmlNs::Main, "workbook"});
    }
    std::vector<SheetEntry> sheets;
    bool date1904 = false;

  protected:
    void on_start(XmlName name, const char** attributes) override {
        if (name.ns != XmlNs::Main) return;
        if (name.local == "workbookPr") {
            const char* value = attribute(attributes, "date1904");
            const std::string_view flag = value != nullptr ? trim_ascii(value) : std::string_view();
            date1904 = flag == "1" || flag == "true";
        } else if (name.local == "sheet") {
            const char* sheet_name = attribute(attributes, "name");
            const char* id = attribute(attributes, XmlNs::Relationships, "id");
            if (id != nullptr) sheets.push_back({sheet_name != nullptr ? sheet_name : "", id});
        }
    }
    void on_end(XmlName) override {}
    void on_text(const char*, int) override {}
};

class StylesParser final : public WholePartParser {
  public:
    StylesParser(std::string part, XmlChunkSource& source) : WholePartParser(std::move(part), source) {
        expect_root({XmlNs::Main, "styleSheet"});
    }
    std::map<int, std::string> custom_formats;
    std::vector<int> cell_format_ids;  // numFmtId of each cellXfs entry

  protected:
    void on_start(XmlName element, const char** attributes) override {
        if (element.ns != XmlNs::Main) return;
        const std::string_view name = element.local;
        if (name == "numFmts") {
            in_num_fmts_ = true;
        } else if (name == "cellXfs") {
            in_cell_xfs_ = true;
        } else if (name == "numFmt" && in_num_fmts_) {
            const char* id = attribute(attributes, "numFmtId");
            const char* code = attribute(attributes, "formatCode");
            const auto number = id != nullptr ? parse_int<int>(id) : std::nullopt;
            if (number && code != nullptr) custom_formats[*number] = code;
        } else if (name == "xf" && in_cell_xfs_) {
            const char* id = attribute(attributes, "numFmtId");
            cell_format_ids.push_back(id != nullptr ? parse_int<int>(id).value_or(0) : 0);
        }
    }
    void on_end(XmlName element) override {
        if (element.ns != XmlNs::Main) return;
        if (element.local == "numFmts") in_num_fmts_ = false;
        if (element.local == "cellXfs") in_cell_xfs_ = false;
    }
    void on_text(const char*, int) override {}

  private:
    bool in_num_fmts_ = false;
    bool in_cell_xfs_ = false;
};

// All shared strings in one buffer; string i runs from ends[i-1] (or 0) to ends[i].
struct SharedStrings {
    std::string pool;
    std::vector<std::uint32_t> ends;
    std::size_t size() const { return ends.size(); }
    std::string_view get(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(pool).substr(begin, ends[i] - begin);
    }
};

class SharedStringsParser final : public WholePartParser {
  public:
    SharedStringsParser(std::string part, XmlChunkSource& source, SharedStrings& strings)
        : WholePartParser(std::move(part), source), strings_(strings) {
        expect_root({XmlNs::Main, "sst"});
    }

  protected:
    void on_start(XmlName element, const char**) override {
        if (element.ns != XmlNs::Main) return;
        const std::string_view name = element.local;
        if (name == "si") {
            in_item_ = true;
            start_ = strings_.pool.size();
        } else if (name == "rPh") {
            ++phonetic_depth_;
        } else if (name == "t" && in_item_ && phonetic_depth_ == 0) {
            in_text_ = true;
        }
    }
    void on_end(XmlName element) override {
        if (element.ns != XmlNs::Main) return;
        const std::string_view name = element.local;
        if (name == "t") {
            in_text_ = false;
        } else if (name == "rPh") {
            if (phonetic_depth_ > 0) --phonetic_depth_;
        } else if (name == "si" && in_item_) {
            in_item_ = false;
            decode_escapes(strings_.pool, start_);
            strings_.ends.push_back(static_cast<std::uint32_t>(strings_.pool.size()));
        }
    }
    void on_text(const char* text, int length) override {
        if (!in_text_) return;
        if (strings_.pool.size() - start_ + static_cast<std::size_t>(length) > kMaxCellTextBytes) {
            fail(invalid_workbook_text(fmt::format("部件 {} 第{}行的文本过长", part(), line())));
            return;
        }
        strings_.pool.append(text, static_cast<std::size_t>(length));
    }

  private:
    SharedStrings& strings_;
    std::size_t start_ = 0;
    bool in_item_ = false;
    bool in_text_ = false;
    int phonetic_depth_ = 0;
};

// ---- the worksheet ---------------------------------------------------------------------------------

// Name comparison that the compiler turns into a few loads: it runs for every element of a sheet.
template <std::size_t N>
bool named(std::string_view name, const char (&literal)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// A row as a batch parser leaves it: rows without an r attribute are numbered once batches are
// joined in order, so the number only counts when explicit.
struct ParsedRow {
    std::int64_t number = 0;
    bool explicit_number = false;
    std::vector<XlsxCell> cells;
};

enum class CellType { Number, Shared, Inline, FormulaText, Boolean, Error, IsoDate };

struct SheetContext {
    const SharedStrings* strings = nullptr;
    std::vector<bool> date_styles;
    DateSystem system = DateSystem::Excel1900;
    std::string sheet_name;
};

// Where a sheet parser's events come from: expat, over a whole part or a batch of rows ...
class ExpatSheetEvents : public XmlPartParser {
  public:
    using XmlPartParser::XmlPartParser;
};

// ... or the plain-content scanner, over a batch; anything a handler refuses sends the batch to expat,
// which then gives the exact failure text.
class PlainSheetEvents : public PlainContentHandler {
  public:
    bool refused() const override { return refused_; }

  protected:
    void fail(std::string) { refused_ = true; }
    void suspend() {}
    std::uint64_t line() const { return 0; }
    void expect_root(XmlRoot) {}
    static const char* attribute(const char** attributes, std::string_view name) {
        return XmlPartParser::attribute(attributes, name);
    }

  private:
    bool refused_ = false;
};

template <class Events>
class BasicSheetParser final : public Events {
  public:
    template <class... Args>
    explicit BasicSheetParser(const SheetContext& context, Args&&... args)
        : Events(std::forward<Args>(args)...), context_(context) {
        this->expect_root({XmlNs::Main, "worksheet"});
    }

    bool sheet_done() const { return sheet_done_; }

    // Collect every row (also rows without cells) into rows instead of stopping after each one; the
    // part is then a batch of rows inside a sheetData element.
    void collect_rows_into(std::vector<ParsedRow>* rows) {
        batch_ = rows;
        this->expect_root({XmlNs::Main, "sheetData"});
    }

    // Moves the finished row into out (trading buffers with it); false when none is waiting.
    bool take_row(XlsxRow& out) {
        if (!row_ready_) return false;
        row_ready_ = false;
        out.row_number = row_number_;
        out.cells.resize(used_);
        for (std::size_t i = 0; i < used_; ++i) {
            out.cells[i].column = work_[i].column;
            std::swap(out.cells[i].value, work_[i].value);
        }
        return true;
    }

    void on_start(XmlName element, const char** attributes) override {
        if (element.ns != XmlNs::Main) return;
        const std::string_view name = element.local;
        if (!in_sheet_data_) {
            if (named(name, "sheetData")) in_sheet_data_ = true;
            return;
        }
        if (in_cell_) {
            if (named(name, "v")) {
                in_value_ = true;
                has_value_ = true;
                text_.clear();
            } else if (named(name, "is")) {
                in_inline_ = true;
                has_value_ = true;
                text_.clear();
            } else if (named(name, "rPh")) {
                ++phonetic_depth_;
            } else if (named(name, "t") && in_inline_ && phonetic_depth_ == 0) {
                in_value_ = true;
            }
        } else if (named(name, "c")) {
            start_cell(attributes);
        } else if (named(name, "row")) {
            start_row(attributes);
        }
    }

    void on_end(XmlName element) override {
        if (!in_sheet_data_ || element.ns != XmlNs::Main) return;
        const std::string_view name = element.local;
        if (in_cell_) {
            if (named(name, "v") || named(name, "t")) {
                in_value_ = false;
            } else if (named(name, "is")) {
                in_inline_ = false;
            } else if (named(name, "rPh")) {
                if (phonetic_depth_ > 0) --phonetic_depth_;
            } else if (named(name, "c")) {
                in_cell_ = false;
                finish_cell();
            }
        } else if (named(name, "row")) {
            in_row_ = false;
            if (used_ > 0 && !ordered_) sort_cells();
            if (batch_ != nullptr) {
                batch_->push_back(
                    {row_number_, row_explicit_,
                     std::vector<XlsxCell>(
                         std::make_move_iterator(work_.begin()),
                         std::make_move_iterator(work_.begin() + static_cast<std::ptrdiff_t>(used_)))});
            } else if (used_ > 0) {
                row_ready_ = true;
                this->suspend();
            }
        } else if (named(name, "sheetData")) {
            in_sheet_data_ = false;
            sheet_done_ = true;
            this->suspend();  // nothing after the cells matters
        }
    }

    void on_text(const char* text, int length) override {
        if (!in_value_) return;
        if (text_.size() + static_cast<std::size_t>(length) > kMaxCellTextBytes) {
            cell_failure("内容过长");
            return;
        }
        text_.append(text, static_cast<std::size_t>(length));
    }

  private:
    void start_row(const char** attributes) {
        const char* r = Events::attribute(attributes, "r");
        row_explicit_ = r != nullptr;
        if (r != nullptr) {
            const auto number = parse_int<std::int64_t>(r);
            if (!number || *number < 1 || *number > kMaxRowNumber) {
                this->fail(invalid_workbook_text(
                    fmt::format("工作表 {} 第{}行的行号无效: {}", context_.sheet_name, this->line(), r)));
                return;
            }
            row_number_ = *number;
        } else {
            row_number_ = last_row_number_ + 1;
        }
        last_row_number_ = row_number_;
        in_row_ = true;
        used_ = 0;
        last_column_ = 0;
        last_stored_column_ = 0;
        ordered_ = true;
    }

    void start_cell(const char** attributes) {
        if (!in_row_) {
            this->fail(invalid_workbook_text(
                fmt::format("工作表 {} 第{}行: 单元格不在行内", context_.sheet_name, this->line())));
            return;
        }
        in_cell_ = true;
        has_value_ = false;
        in_value_ = false;
        in_inline_ = false;
        phonetic_depth_ = 0;
        style_ = 0;
        type_ = CellType::Number;
        const char* reference = nullptr;
        const char* type = nullptr;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            // The three attributes that matter are one letter long and never prefixed.
            if (a[0][0] == '\0' || a[0][1] != '\0') continue;
            switch (a[0][0]) {
                case 'r':
                    reference = a[1];
                    break;
                case 's':
                    style_ = parse_int<int>(a[1]).value_or(0);
                    break;
                case 't':
                    type = a[1];
                    break;
                default:
                    break;
            }
        }
        if (reference != nullptr) {
            column_ = column_of_reference(reference);
            if (column_ == 0) {
                column_ = last_column_ + 1;  // for the message
                cell_failure(fmt::format("单元格引用无效: {}", reference));
                return;
            }
        } else {
            column_ = last_column_ + 1;
            if (column_ > kMaxColumn) {
                cell_failure("超出最大列数");
                return;
            }
        }
        last_column_ = column_;
        if (type != nullptr) set_type(type);  // after the column, which its message names
    }

    void set_type(std::string_view t) {
        if (t == "n") {
            type_ = CellType::Number;
        } else if (t == "s") {
            type_ = CellType::Shared;
        } else if (t == "inlineStr") {
            type_ = CellType::Inline;
        } else if (t == "str") {
            type_ = CellType::FormulaText;
        } else if (t == "b") {
            type_ = CellType::Boolean;
        } else if (t == "e") {
            type_ = CellType::Error;
        } else if (t == "d") {
            type_ = CellType::IsoDate;
        } else {
            cell_failure(fmt::format("未知的单元格类型: {}", t));
        }
    }

    void finish_cell() {
        if (!has_value_) return;
        if (used_ == work_.size()) work_.emplace_back();
        XlsxCell& cell = work_[used_];
        cell.column = column_;
        if (!convert(cell.value)) return;
        ++used_;
        if (column_ <= last_stored_column_) ordered_ = false;
        last_stored_column_ = column_;
    }

    // False for a cell without a value (and after a failure).
    bool convert(XlsxValue& value) {
        // An empty <v> is no value, as if it were absent (some exporting tools write <v></v>); a
        // formula's cached text result, and inline text, keep what they hold.
        if (type_ == CellType::FormulaText ? text_.empty()
                                           : type_ != CellType::Inline && trim_ascii(text_).empty()) {
            return false;
        }
        switch (type_) {
            case CellType::Shared: {
                const auto index = parse_int<std::size_t>(text_);
                if (!index || *index >= context_.strings->size()) {
                    cell_failure(fmt::format("共享字符串编号无效: {}", text_));
                    return false;
                }
                assign_text(value, context_.strings->get(*index));
                return true;
            }
            case CellType::Inline:
            case CellType::FormulaText:
                decode_escapes(text_);
                assign_text(value, text_);
                return true;
            case CellType::Error:
                value = XlsxError{text_};
                return true;
            case CellType::Boolean: {
                const std::string_view t = trim_ascii(text_);
                if (t == "1" || t == "true") {
                    value = true;
                } else if (t == "0" || t == "false") {
                    value = false;
                } else {
                    cell_failure(fmt::format("布尔值无效: {}", text_));
                    return false;
                }
                return true;
            }
            case CellType::IsoDate: {
                const auto parsed = parse_iso_cell(trim_ascii(text_));
                if (!parsed) {
                    cell_failure(fmt::format("日期值无效: {}", text_));
                    return false;
                }
                value = *parsed;
                return true;
            }
            case CellType::Number:
                return convert_number(value);
        }
        return false;
    }

    // An ISO 8601 date-time, date alone (at midnight) or time of day alone. A time of day becomes
    // what a numeric time of day with a time format reads as: that time on day 0 of the date system.
    std::optional<DateTime> parse_iso_cell(std::string_view t) const {
        if (t.find_first_of("T ") != std::string_view::npos && !t.starts_with('T'))
            return parse_strict_datetime(t);
        if (t.find(':') == std::string_view::npos) {
            if (t.size() != 10) return std::nullopt;
            return parse_strict_datetime(std::string(t) + "T00:00:00");
        }
        if (t.starts_with('T')) t.remove_prefix(1);
        const DateTime day0 = *excel_serial_to_datetime(0, context_.system);
        return parse_strict_datetime(day0.iso().substr(0, 11) + std::string(t));
    }

    bool convert_number(XlsxValue& value) {
        std::string_view t = trim_ascii(text_);
        // The lexical form of a double allows a leading '+'.
        if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
        const bool is_date = style_ >= 0 && static_cast<std::size_t>(style_) < context_.date_styles.size() &&
                             context_.date_styles[static_cast<std::size_t>(style_)];
        const bool integral_text = t != "-" && std::all_of(t.begin() + (t.front() == '-' ? 1 : 0), t.end(),
                                                           [](char c) { return c >= '0' && c <= '9'; });
        std::int64_t whole = 0;
        const bool is_whole =
            integral_text && std::from_chars(t.data(), t.data() + t.size(), whole).ec == std::errc();
        if (is_whole && !is_date) {
            value = whole;
            return true;
        }
        double number = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
        if ((ec != std::errc() && ec != std::errc::result_out_of_range) || end != t.data() + t.size()) {
            cell_failure(fmt::format("数值无效: {}", text_));
            return false;
        }
        if (ec == std::errc::result_out_of_range) number = std::strtod(std::string(t).c_str(), nullptr);
        if (is_date) {
            if (const auto date_time = excel_serial_to_datetime(number, context_.system)) {
                value = *date_time;
                return true;
            }
        }
        if (is_whole) {
            value = whole;
        } else {
            value = number;
        }
        return true;
    }

    void cell_failure(const std::string& detail) {
        this->fail(invalid_workbook_text(fmt::format("工作表 {} 的单元格 {}{}: {}", context_.sheet_name,
                                               column_letters(column_), row_number_, detail)));
    }

    void sort_cells() {
        auto begin = work_.begin();
        auto end = begin + static_cast<std::ptrdiff_t>(used_);
        std::stable_sort(begin, end,
                         [](const XlsxCell& a, const XlsxCell& b) { return a.column < b.column; });
        // Of equal columns the last one written counts.
        std::size_t out = 0;
        for (std::size_t i = 0; i < used_; ++i) {
            if (i + 1 < used_ && work_[i + 1].column == work_[i].column) continue;
            if (out != i) std::swap(work_[out], work_[i]);
            ++out;
        }
        used_ = out;
    }

    static constexpr std::int64_t kMaxRowNumber = std::int64_t{1} << 40;

    const SheetContext& context_;
    std::vector<XlsxCell> work_;
    std::size_t used_ = 0;
    std::int64_t row_number_ = 0;
    std::int64_t last_row_number_ = 0;
    int last_column_ = 0;
    int last_stored_column_ = 0;
    int column_ = 0;
    int style_ = 0;
    CellType type_ = CellType::Number;
    bool ordered_ = true;
    bool in_sheet_data_ = false;
    bool in_row_ = false;
    bool in_cell_ = false;
    bool in_value_ = false;
    bool in_inline_ = false;
    bool has_value_ = false;
    bool row_ready_ = false;
    bool sheet_done_ = false;
    bool row_explicit_ = false;
    std::vector<ParsedRow>* batch_ = nullptr;
    int phonetic_depth_ = 0;
    std::string text_;
};

using SheetParser = BasicSheetParser<ExpatSheetEvents>;
using PlainSheetParser = BasicSheetParser<PlainSheetEvents>;

// ---- the worksheet on several threads -------------------------------------------------------------

// Parses a large sheet on several threads. One thread inflates and cuts the cell data into batches of
// whole rows, at "<row" tags found by a small lexer that steps over comments, CDATA and processing
// instructions (elsewhere '<' cannot occur inside markup or text, so every cut is at a real tag) and
// never cuts inside a markup-compatibility block; workers parse each batch with its own expat parser
// inside a sheetData element of the sheet's own name that declares the namespaces in scope at the
// sheet's sheetData; the reader hands the rows out in order. The markup around the cell data is parsed on its own at the end,
// so the whole part is still checked to be well-formed.
class ParallelSheet {
  public:
    ParallelSheet(ZipEntryStream stream, std::string part, const SheetContext& context,
                  std::size_t batch_bytes, unsigned workers)
        : source_(std::move(stream)),
          part_(std::move(part)),
          context_(context),
          batch_bytes_(batch_bytes),
          max_in_flight_(2 * workers + 2) {
        splitter_ = std::thread([this] { split(); });
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    }

    ~ParallelSheet() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        splitter_.join();
        for (auto& worker : workers_) worker.join();
    }

    bool next_row(XlsxRow& out) {
        if (failure_) std::rethrow_exception(failure_);
        for (;;) {
            if (!current_) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] {
                    return (!batches_.empty() && batches_.front()->parsed) ||
                           (batches_.empty() && split_done_);
                });
                if (batches_.empty()) {
                    if (split_error_) {
                        failure_ = split_error_;
                        std::rethrow_exception(failure_);
                    }
                    return false;
                }
                current_ = std::move(batches_.front());
                batches_.pop_front();
                next_in_batch_ = 0;
                changed_.notify_all();  // room for another batch
            }
            if (current_->error) {
                failure_ = current_->error;
                current_.reset();
                std::rethrow_exception(failure_);
            }
            while (next_in_batch_ < current_->rows.size()) {
                ParsedRow& row = current_->rows[next_in_batch_++];
                const std::int64_t number = row.explicit_number ? row.number : last_row_number_ + 1;
                last_row_number_ = number;
                if (row.cells.empty()) continue;
                out.row_number = number;
                std::swap(out.cells, row.cells);
                return true;
            }
            current_.reset();
        }
    }

  private:
    struct Batch {
        std::string xml;
        std::size_t rows_begin = 0;  // the rows inside the sheetData element around them
        std::size_t rows_end = 0;
        std::vector<ParsedRow> rows;
        std::exception_ptr error;
        bool parsed = false;
    };

    class StringSource final : public XmlChunkSource {
      public:
        explicit StringSource(const std::string& text) : text_(text) {}
        std::string_view next() override { return std::exchange(done_, true) ? std::string_view() : text_; }

      private:
        const std::string& text_;
        bool done_ = false;
    };

    // The markup around the cell data: the header, then (once the cell data are cut into batches) the
    // rest of the part as it is inflated.
    class SkeletonSource final : public XmlChunkSource {
      public:
        SkeletonSource(ParallelSheet& sheet, std::string head) : sheet_(sheet), head_(std::move(head)) {}
        void set_tail(std::string tail) {
            tail_ = std::move(tail);
            tail_set_ = true;
        }
        std::string_view next() override {
            if (step_ == 0) {
                step_ = 1;
                return head_;
            }
            if (!tail_set_) {  // the header ended without the cell data the splitter saw
                throw DoctorException(invalid_workbook_text(fmt::format("部件 {} 中找不到单元格数据", sheet_.part_)));
            }
            if (step_ == 1) {
                step_ = 2;
                if (!tail_.empty()) return tail_;
            }
            return sheet_.eof_ ? std::string_view() : sheet_.source_.next();
        }

      private:
        ParallelSheet& sheet_;
        std::string head_;
        std::string tail_;
        bool tail_set_ = false;
        int step_ = 0;
    };

    // Stops at the start of the cell data, where it knows the namespace declarations in scope.
    class SkeletonParser final : public XmlPartParser {
      public:
        SkeletonParser(std::string part, XmlChunkSource& source) : XmlPartParser(std::move(part), source) {
            expect_root({XmlNs::Main, "worksheet"});
        }

        // The same declarations, as the plain-content scanner takes them.
        PlainContentScope plain_scope() const {
            PlainContentScope scope;
            std::vector<std::string_view> done;
            for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
                if (std::find(done.begin(), done.end(), it->first) != done.end()) continue;
                done.push_back(it->first);
                if (classify_namespace(it->second) == XmlNs::Main) scope.main_prefixes.push_back(it->first);
                if (!it->second.empty()) scope.declared_prefixes.push_back(it->first);
            }
            return scope;
        }

        // The declarations in scope at the start of the cell data, as attributes of a start tag.
        std::string declarations() const {
            std::string out;
            std::vector<std::string_view> done;
            for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
                if (std::find(done.begin(), done.end(), it->first) != done.end()) continue;
                done.push_back(it->first);
                out += it->first.empty() ? " xmlns=\"" : " xmlns:" + it->first + "=\"";
                for (const char c : it->second) {
                    switch (c) {
                        case '&': out += "&amp;"; break;
                        case '<': out += "&lt;"; break;
                        case '"': out += "&quot;"; break;
                        case '\t': out += "&#9;"; break;
                        case '\n': out += "&#10;"; break;
                        case '\r': out += "&#13;"; break;
                        default: out += c;
                    }
                }
                out += '"';
            }
            return out;
        }

      protected:
        void on_start(XmlName name, const char**) override {
            if (!at_cells_ && name.ns == XmlNs::Main && name.local == "sheetData") {
                at_cells_ = true;
                suspend();
            }
        }
        void on_end(XmlName) override {}
        void on_text(const char*, int) override {}
        void on_namespace_start(const char* prefix, const char* uri) override {
            bindings_.emplace_back(prefix != nullptr ? prefix : "", uri != nullptr ? uri : "");
        }
        void on_namespace_end(const char* prefix) override {
            const std::string_view name = prefix != nullptr ? prefix : "";
            for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
                if (it->first == name) {
                    bindings_.erase(std::next(it).base());
                    break;
                }
            }
        }

      private:
        std::vector<std::pair<std::string, std::string>> bindings_;  // prefix ("" for the default), URI
        bool at_cells_ = false;
    };

    static constexpr std::size_t kMaxHeaderBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxBatchBytes = std::size_t{256} << 20;

    // Appends one more chunk to buffer; false at the end of the part.
    bool more(std::string& buffer) {
        if (eof_) return false;
        if (stopping()) throw Stopped{};  // once per chunk: the lock is too dear for every tag
        const std::string_view chunk = source_.next();
        buffer += chunk;
        eof_ = chunk.empty();
        return !chunk.empty();
    }

    std::size_t find(std::string& buffer, std::string_view what, std::size_t from) {
        for (;;) {
            const std::size_t at = buffer.find(what, from);
            if (at != std::string::npos) return at;
            from = buffer.size() >= what.size() ? std::max(from, buffer.size() - what.size() + 1) : from;
            if (!more(buffer)) return std::string::npos;
        }
    }

    // The '>' ending the tag whose name ends at from ('>' may stand inside a quoted attribute value),
    // or npos at the end of the part.
    std::size_t tag_end(std::string& buffer, std::size_t from) {
        std::size_t gt = from;
        char quote = 0;
        for (;;) {
            while (gt < buffer.size() && (quote != 0 || buffer[gt] != '>')) {
                if (quote == 0 && (buffer[gt] == '"' || buffer[gt] == '\'')) {
                    quote = buffer[gt];
                } else if (quote != 0 && buffer[gt] == quote) {
                    quote = 0;
                }
                ++gt;
            }
            if (gt < buffer.size()) return gt;
            if (!more(buffer)) return std::string::npos;
        }
    }

    struct Stopped {};  // the reader is going away

    // The bytes that end a tag name.
    static constexpr std::array<bool, 256> kNameEnd = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view(" \t\r\n/>")) table[static_cast<unsigned char>(c)] = true;
        return table;
    }();

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    // Hands a batch to the workers; false when the reader is going away.
    bool emit(std::string_view rows) {
        auto batch = std::make_shared<Batch>();
        batch->xml.reserve(batch_open_.size() + rows.size() + batch_close_.size());
        batch->xml += batch_open_;
        batch->rows_begin = batch->xml.size();
        batch->xml += rows;
        batch->rows_end = batch->xml.size();
        batch->xml += batch_close_;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return batches_.size() < max_in_flight_ || stop_; });
        if (stop_) return false;
        batches_.push_back(batch);
        pending_.push_back(batch);
        changed_.notify_all();
        return true;
    }

    void split() {
        std::exception_ptr error;
        try {
            split_sheet();
        } catch (const Stopped&) {
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        split_error_ = error;
        split_done_ = true;
        changed_.notify_all();
    }

    void split_sheet() {
        std::string buffer;
        std::size_t pos = 0;
        std::size_t batch_start = 0;
        int alternate_depth = 0;
        bool in_body = false;
        for (;;) {
            std::size_t lt = buffer.find('<', pos);
            while (lt == std::string::npos) {
                pos = buffer.size();
                if (!more(buffer)) break;
                lt = buffer.find('<', pos);
            }
            if (lt == std::string::npos) break;  // the part ends inside the sheet; the skeleton says so
            pos = lt;
            while (buffer.size() < pos + 16 && more(buffer)) {
            }
            const std::string_view rest = std::string_view(buffer).substr(pos);
            std::string_view terminator;
            const char second = rest.size() > 1 ? rest[1] : '\0';
            if (second != '!' && second != '?') {
                // an element's tag: the common case, with no markup to step over
            } else if (rest.starts_with("<!--")) {
                terminator = "-->";
            } else if (rest.starts_with("<![CDATA[")) {
                terminator = "]]>";
            } else if (rest.starts_with("<?")) {
                terminator = "?>";
            } else if (rest.starts_with("<!")) {
                if (!in_body) {
                    throw DoctorException(
                        invalid_workbook_text(fmt::format("部件 {} 含有不允许的DTD声明", part_)));
                }
                pos += 2;  // not XML; the batch parser reports it
                continue;
            }
            if (!terminator.empty()) {
                const std::size_t end = find(buffer, terminator, pos + 2);
                if (end == std::string::npos) break;
                pos = end + terminator.size();
                continue;
            }
            const bool closing = rest.size() > 1 && rest[1] == '/';
            const std::size_t name_begin = pos + (closing ? 2 : 1);
            std::size_t name_end = name_begin;
            for (;;) {
                while (name_end < buffer.size() && !kNameEnd[static_cast<unsigned char>(buffer[name_end])])
                    ++name_end;
                if (name_end < buffer.size() || !more(buffer)) break;
            }
            const std::string_view qualified = std::string_view(buffer).substr(name_begin, name_end - name_begin);
            std::string_view name = qualified;
            if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
                name.remove_prefix(colon + 1);
            if (!in_body && buffer.size() > kMaxHeaderBytes) {
                throw DoctorException(invalid_workbook_text(fmt::format("部件 {} 中找不到单元格数据", part_)));
            }
            if (in_body && pos - batch_start > kMaxBatchBytes) {
                throw DoctorException(invalid_workbook_text(fmt::format("部件 {} 中有过长的行", part_)));
            }
            // Only three names matter here; most tags are c, v, is and t and leave after one compare.
            if (name.size() != 3 && name.size() != 9 && name.size() != 16) {
                pos = name_end;
                continue;
            }

            if (!in_body) {
                if (closing || name != "sheetData") {
                    pos = name_end;
                    continue;
                }
                const std::string qualified_name(qualified);  // tag_end may move the buffer
                const std::size_t gt = tag_end(buffer, name_end);
                if (gt == std::string::npos) break;
                // Each batch is parsed as a sheetData element of the same name, carrying the namespace
                // declarations that are in scope here.
                batch_close_ = "</" + qualified_name + ">";
                start_skeleton(buffer.substr(0, gt + 1));
                batch_open_ = "<" + qualified_name + skeleton_->declarations() + ">";
                plain_scope_ = skeleton_->plain_scope();
                pos = gt + 1;
                if (buffer[gt - 1] == '/') {  // <sheetData/>: no cells
                    finish(buffer.substr(pos));
                    return;
                }
                in_body = true;
                batch_start = pos;
                continue;
            }
            if (closing && name == "sheetData") {
                if (!emit(std::string_view(buffer).substr(batch_start, pos - batch_start))) return;
                finish(buffer.substr(pos));
                return;
            }
            if (name == "AlternateContent") {
                // Its choice and fallback may both hold rows: a batch holds the whole block.
                if (closing) {
                    if (alternate_depth > 0) --alternate_depth;
                } else if (const std::size_t gt = tag_end(buffer, name_end);
                           gt != std::string::npos && buffer[gt - 1] != '/') {
                    ++alternate_depth;
                }
                pos = name_end;
                continue;
            }
            if (!closing && name == "row" && alternate_depth == 0 && pos - batch_start >= batch_bytes_) {
                if (!emit(std::string_view(buffer).substr(batch_start, pos - batch_start))) return;
                buffer.erase(0, pos);
                pos = 0;
                batch_start = 0;
                continue;
            }
            pos = name_end;
        }
        // The part ended before the cell data did: the skeleton reports the missing end.
        if (in_body && !emit(std::string_view(buffer).substr(batch_start))) return;
        if (!in_body) start_skeleton(std::move(buffer), true);
        finish(std::string());
    }

    // Parses the markup before the cell data (with tail_known, the whole part it was given).
    void start_skeleton(std::string head, bool tail_known = false) {
        skeleton_source_ = std::make_unique<SkeletonSource>(*this, std::move(head));
        if (tail_known) skeleton_source_->set_tail({});
        skeleton_ = std::make_unique<SkeletonParser>(part_, *skeleton_source_);
        skeleton_->run();
    }

    // Parses the markup after the cell data, inflating the rest of the part (which proves its checksum).
    void finish(std::string tail) {
        skeleton_source_->set_tail(std::move(tail));
        while (skeleton_->run()) {
        }
    }

    void work() {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [this] { return !pending_.empty() || stop_ || (split_done_ && pending_.empty()); });
                if (stop_ || pending_.empty()) return;
                batch = std::move(pending_.front());
                pending_.pop_front();
            }
            try {
                if (!parse_plain(*batch)) {
                    batch->rows.clear();
                    StringSource source(batch->xml);
                    SheetParser parser(context_, part_, source);
                    parser.collect_rows_into(&batch->rows);
                    while (parser.run()) {
                    }
                }
            } catch (...) {
                batch->error = std::current_exception();
            }
            std::string().swap(batch->xml);
            std::lock_guard lock(mutex_);
            batch->parsed = true;
            changed_.notify_all();
        }
    }

    // The plain-content scanner's pass over a batch, several times faster than expat's; false when the
    // batch needs expat (for any form the scanner leaves to it, and for every failure).
    bool parse_plain(Batch& batch) const {
        static const char* const kNoAttributes[] = {nullptr};
        PlainSheetParser parser(context_);
        parser.collect_rows_into(&batch.rows);
        parser.on_start({XmlNs::Main, "sheetData"}, const_cast<const char**>(kNoAttributes));
        return scan_plain_content(
            std::string_view(batch.xml).substr(batch.rows_begin, batch.rows_end - batch.rows_begin), plain_scope_,
            parser);
    }

    PrefetchSource source_;  // inflates on a thread of its own
    std::string part_;
    const SheetContext& context_;
    std::size_t batch_bytes_;
    std::size_t max_in_flight_;
    bool eof_ = false;  // splitter thread only
    std::unique_ptr<SkeletonSource> skeleton_source_;  // splitter thread only
    std::unique_ptr<SkeletonParser> skeleton_;
    std::string batch_open_;
    std::string batch_close_;
    PlainContentScope plain_scope_;  // set before the first batch

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Batch>> batches_;  // in sheet order, until handed out
    std::deque<std::shared_ptr<Batch>> pending_;  // waiting for a worker
    bool split_done_ = false;
    bool stop_ = false;
    std::exception_ptr split_error_;

    std::shared_ptr<Batch> current_;  // reader thread only
    std::exception_ptr failure_;
    std::size_t next_in_batch_ = 0;
    std::int64_t last_row_number_ = 0;

    std::thread splitter_;
    std::vector<std::thread> workers_;
};

// What a file that is not a zip is: an OLE compound file holds either an old binary workbook or an
// encrypted new one (whose package sits in an "EncryptedPackage" stream).
constexpr unsigned char kCompoundFileMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool is_compound_file(std::string_view head) {
    return head.size() >= 8 && std::memcmp(head.data(), kCompoundFileMagic, 8) == 0;
}

[[noreturn]] void reject_compound_file(std::string_view bytes) {
    static const std::string marker = [] {
        std::string m;
        for (const char c : std::string_view("EncryptedPackage")) {
            m += c;
            m += '\0';
        }
        return m;
    }();
    if (bytes.find(marker) != std::string_view::npos) throw DoctorException(kEncryptedText);
    throw DoctorException(kXlsText);
}

void check_head(std::string_view head, std::string_view whole_if_known) {
    if (head.empty()) throw DoctorException(invalid_workbook_text("文件为空"));
    if (is_compound_file(head)) reject_compound_file(whole_if_known);
}

}  // namespace

// ---- the reader ------------------------------------------------------------------------------------

struct XlsxReader::State {
    explicit State(ZipReader archive) : zip(std::move(archive)) {}

    ZipReader zip;
    std::vector<std::string> lower_names;  // filled on the first case-insensitive lookup
    std::vector<std::string> names;
    SharedStrings strings;
    SheetContext context;
    std::unique_ptr<XmlChunkSource> sheet_source;
    std::unique_ptr<SheetParser> sheet_parser;
    std::unique_ptr<ParallelSheet> parallel;
    bool done = false;

    // The stored name of a part; part names are case-insensitive in the package format.
    std::optional<std::string> find_part(const std::string& name) {
        if (zip.contains(name)) return name;
        if (names.empty()) {
            names = zip.names();
            for (const auto& n : names) lower_names.push_back(ascii_lower(n));
        }
        const std::string wanted = ascii_lower(name);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (lower_names[i] == wanted) return names[i];
        }
        return std::nullopt;
    }

    ZipEntryStream open_part(const std::string& name, std::uint64_t max_bytes,
                             ZipInflater inflater = ZipInflater::Libzip) {
        try {
            return zip.open(name, limits_of(max_bytes), inflater);
        } catch (const ZipReadError& error) {
            throw zip_failure(error);
        }
    }

    void open_workbook(const XlsxReadOptions& options) {
        // The main document, as the package relationships name it.
        const std::string workbook_part = main_document_part().value_or("xl/workbook.xml");
        const auto workbook_name = find_part(workbook_part);
        if (!workbook_name) throw DoctorException(invalid_workbook_text("缺少工作簿部件（xl/workbook.xml）"));

        EntrySource workbook_source(open_part(*workbook_name, kMaxSmallPartBytes));
        WorkbookParser workbook(*workbook_name, workbook_source);
        workbook.parse_all();
        context.system = workbook.date1904 ? DateSystem::Excel1904 : DateSystem::Excel1900;

        std::unordered_map<std::string, Relationship> relationships;
        std::vector<std::string> order;
        if (const auto rels_name = find_part(rels_of(*workbook_name))) {
            EntrySource rels_source(open_part(*rels_name, kMaxSmallPartBytes));
            RelationshipsParser rels(*rels_name, rels_source);
            rels.parse_all();
            relationships = std::move(rels.by_id);
            order = std::move(rels.order);
        }

        std::optional<std::string> sheet_part;
        for (const auto& sheet : workbook.sheets) {
            const auto found = relationships.find(sheet.relationship_id);
            if (found == relationships.end() || found->second.external ||
                !ends_with(found->second.type, "/worksheet")) {
                continue;
            }
            sheet_part = resolve_target(*workbook_name, found->second.target);
            context.sheet_name = sheet.name;
            break;
        }
        if (!sheet_part) throw DoctorException(invalid_workbook_text("工作簿中没有工作表"));
        const auto sheet_name_in_zip = find_part(*sheet_part);
        if (!sheet_name_in_zip)
            throw DoctorException(invalid_workbook_text(fmt::format("缺少部件 {}", *sheet_part)));

        for (const auto& id : order) {
            const Relationship& rel = relationships[id];
            if (rel.external) continue;
            if (ends_with(rel.type, "/sharedStrings")) {
                read_shared_strings(resolve_target(*workbook_name, rel.target));
            } else if (ends_with(rel.type, "/styles")) {
                read_styles(resolve_target(*workbook_name, rel.target));
            }
        }
        context.strings = &strings;

        ZipEntryStream sheet_stream = open_part(*sheet_name_in_zip, kMaxSheetBytes, ZipInflater::Igzip);
        const std::uint64_t size = zip.declared_size(*sheet_name_in_zip);
        const unsigned threads = options.threads != 0
                                     ? options.threads
                                     : std::min(4u, std::max(1u, std::thread::hardware_concurrency()) - 1);
        if (size >= options.parallel_from_bytes && threads >= 2) {
            parallel = std::make_unique<ParallelSheet>(std::move(sheet_stream), *sheet_name_in_zip, context,
                                                       options.batch_bytes, threads);
        } else if (size >= kPrefetchFromBytes) {
            sheet_source = std::make_unique<PrefetchSource>(std::move(sheet_stream));
        } else {
            sheet_source = std::make_unique<EntrySource>(std::move(sheet_stream));
        }
        if (!parallel)
            sheet_parser = std::make_unique<SheetParser>(context, *sheet_name_in_zip, *sheet_source);
    }

    std::optional<std::string> main_document_part() {
        const auto root_rels = find_part("_rels/.rels");
        if (!root_rels) return std::nullopt;
        EntrySource source(open_part(*root_rels, kMaxSmallPartBytes));
        RelationshipsParser rels(*root_rels, source);
        rels.parse_all();
        for (const auto& id : rels.order) {
            const Relationship& rel = rels.by_id[id];
            if (!rel.external && ends_with(rel.type, "/officeDocument"))
                return resolve_target("", rel.target);
        }
        return std::nullopt;
    }

    void read_shared_strings(const std::string& target) {
        const auto name = find_part(target);
        if (!name) return;  // a dangling relationship; a cell that needs a string fails later
        EntrySource source(open_part(*name, kMaxSharedStringsBytes));
        SharedStringsParser parser(*name, source, strings);
        parser.parse_all();
    }

    void read_styles(const std::string& target) {
        const auto name = find_part(target);
        if (!name) return;
        EntrySource source(open_part(*name, kMaxSmallPartBytes));
        StylesParser styles(*name, source);
        styles.parse_all();
        context.date_styles.reserve(styles.cell_format_ids.size());
        for (const int id : styles.cell_format_ids) {
            const auto custom = styles.custom_formats.find(id);
            context.date_styles.push_back(custom != styles.custom_formats.end()
                                              ? is_date_format_code(custom->second)
                                              : is_builtin_date_format(id));
        }
    }
};

XlsxReader::XlsxReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
XlsxReader::XlsxReader(XlsxReader&&) noexcept = default;
XlsxReader& XlsxReader::operator=(XlsxReader&&) noexcept = default;
XlsxReader::~XlsxReader() = default;

XlsxReader XlsxReader::open_file(const std::filesystem::path& path, const XlsxReadOptions& options) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw DoctorException(fmt::format("无法打开文件: {}", path.string()));
    std::string head(8, '\0');
    file.read(head.data(), 8);
    head.resize(static_cast<std::size_t>(file.gcount()));
    if (is_compound_file(head)) {
        file.seekg(0);
        const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        reject_compound_file(whole);
    }
    check_head(head, head);
    file.close();
    std::unique_ptr<State> state;
    try {
        state = std::make_unique<State>(ZipReader::open_file(path));
    } catch (const ZipReadError& error) {
        throw zip_failure(error);
    }
    state->open_workbook(options);
    return XlsxReader(std::move(state));
}

XlsxReader XlsxReader::open_bytes(std::string_view bytes, const XlsxReadOptions& options) {
    check_head(bytes.substr(0, 8), bytes);
    std::unique_ptr<State> state;
    try {
        state = std::make_unique<State>(ZipReader::open_bytes(bytes));
    } catch (const ZipReadError& error) {
        throw zip_failure(error);
    }
    state->open_workbook(options);
    return XlsxReader(std::move(state));
}

const std::string& XlsxReader::sheet_name() const { return state_->context.sheet_name; }

bool XlsxReader::next_row(XlsxRow& row) {
    State& s = *state_;
    if (s.parallel) return s.parallel->next_row(row);
    while (!s.done) {
        if (s.sheet_parser->sheet_done()) {
            s.done = true;
            // Parse what follows the cells too: the part must be well-formed to its end, and only the
            // end of an entry proves its checksum.
            while (s.sheet_parser->run()) {
            }
            break;
        }
        if (!s.sheet_parser->run()) {
            s.done = true;
            break;
        }
        if (s.sheet_parser->take_row(row)) return true;
    }
    return false;
}

std::vector<XlsxRow> read_xlsx_first_sheet(std::string_view bytes) {
    XlsxReader reader = XlsxReader::open_bytes(bytes);
    std::vector<XlsxRow> rows;
    XlsxRow row;
    while (reader.next_row(row)) rows.push_back(std::move(row));
    return rows;
}

void append_xlsx_row_json(std::string& out, const XlsxRow& row) {
    // Written directly rather than through a JSON value tree or format strings: xlsx-dump prints millions
    // of cells.
    const auto append_int = [&out](std::int64_t v) {
        const fmt::format_int digits(v);
        out.append(digits.data(), digits.size());
    };
    const auto append_text = [&out](std::string_view text) {
        const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
        });
        if (!plain) {
            out += json_quote(text);
            return;
        }
        out += '"';
        out += text;
        out += '"';
    };
    out += R"({"row": )";
    append_int(row.row_number);
    out += R"(, "cells": [)";
    bool first = true;
    for (const XlsxCell& cell : row.cells) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        append_int(cell.column);
        out += ", \"";
        out += cell_kind_name(cell.value);
        out += "\", ";
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    out += "null";
                } else if constexpr (std::is_same_v<T, std::string>) {
                    append_text(v);
                } else if constexpr (std::is_same_v<T, XlsxError>) {
                    append_text(v.text);
                } else if constexpr (std::is_same_v<T, bool>) {
                    out += v ? "true" : "false";
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    append_int(v);
                } else {
                    out +=
                        to_json_text(JsonValue(v));  // floats as Python writes them, date-times in ISO form
                }
            },
            cell.value);
        out += ']';
    }
    out += "]}";
}

std::string xlsx_row_json(const XlsxRow& row) {
    std::string out;
    append_xlsx_row_json(out, row);
    return out;
}

std::string_view cell_kind_name(const XlsxValue& value) {
    static constexpr std::string_view kNames[] = {"empty",    "text", "int",  "float",
                                                  "datetime", "bool", "error"};
    return kNames[value.index()];
}

}  // namespace qelvora
