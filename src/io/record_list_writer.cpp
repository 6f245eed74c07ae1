#include "io/record_list_writer.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "core/settings.hpp"
#include "util/py_float.hpp"

namespace qelvora {

namespace {

// Header row plus data rows must fit the spreadsheet's row limit.
constexpr long long kMaxRowsPerSheet = LXW_ROW_MAX - 1;

[[noreturn]] void fail(lxw_error error, std::string_view what) {
    throw std::runtime_error(fmt::format("{}: {}", what, lxw_strerror(error)));
}

lxw_datetime as_date(const Date& date) {
    return lxw_datetime{date.year(), static_cast<int>(date.month()), static_cast<int>(date.day()), 0, 0, 0.0};
}

void write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const CellValue& value,
                const RecordListWorkbook& book) {
    lxw_format* centred = book.centred_format();
    lxw_error error = LXW_NO_ERROR;
    if (std::holds_alternative<std::monostate>(value)) {
        error = worksheet_write_blank(sheet, row, col, centred);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        error = worksheet_write_boolean(sheet, row, col, *b ? 1 : 0, centred);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        error = worksheet_write_number(sheet, row, col, static_cast<double>(*i), centred);
    } else if (const auto* d = std::get_if<double>(&value)) {
        // The file format has no NaN or infinity; keep the value readable as text instead of corrupting the
        // sheet.
        error = std::isfinite(*d)
                    ? worksheet_write_number(sheet, row, col, *d, centred)
                    : worksheet_write_string(sheet, row, col, py_float_repr(*d).c_str(), centred);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        if (s->find('\0') != std::string::npos) {
            throw std::invalid_argument(
                fmt::format("text for cell ({}, {}) holds a NUL byte", row + 1, col + 1));
        }
        error = worksheet_write_string(sheet, row, col, s->c_str(), centred);
    } else {
        lxw_datetime date = std::holds_alternative<Date>(value) ? as_date(std::get<Date>(value))
                                                                : as_date(std::get<DateTime>(value).date());
        error = worksheet_write_datetime(sheet, row, col, &date, book.centred_date_format());
    }
    if (error != LXW_NO_ERROR) fail(error, fmt::format("cannot write cell ({}, {})", row + 1, col + 1));
}

}  // namespace

RecordList RecordList::from_rows(std::vector<RecordField> fields, std::vector<RecordRow> rows) {
    auto shared = std::make_shared<const std::vector<RecordRow>>(std::move(rows));
    RecordList list;
    list.fields = std::move(fields);
    list.size = shared->size();
    list.read_row = [shared](std::size_t index, RecordRow& values) {
        const RecordRow& row = (*shared)[index];
        values.insert(values.end(), row.begin(), row.end());
    };
    return list;
}

RecordListWorkbook::RecordListWorkbook(bool constant_memory) {
    // libxlsxwriter writes only to files: reserve a private temporary file for it, created exclusively
    // so that no other file of that name is ever overwritten.
    temp_dir_ = std::filesystem::temp_directory_path().string();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string candidate = (std::filesystem::path(temp_dir_) /
                                       fmt::format("qelvora-xlsx-{:08x}{:08x}.xlsx", random(), random()))
                                          .string();
        if (std::FILE* file = std::fopen(candidate.c_str(), "wbx")) {
            std::fclose(file);
            path_ = candidate;
        }
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary file for a workbook");
    lxw_workbook_options options{};
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    // Its own row files go to the same folder (by default they would go where tmpfile() puts them).
    options.tmpdir = temp_dir_.data();
    options.use_zip64 =
        LXW_TRUE;  // large lists exceed the 4 GB of plain zip entries only rarely, but then they must work
    workbook_ = workbook_new_opt(path_.c_str(), &options);
    if (workbook_ == nullptr) {
        std::filesystem::remove(path_);
        throw std::runtime_error("cannot create a workbook");
    }
    centred_ = workbook_add_format(workbook_);
    format_set_align(centred_, LXW_ALIGN_CENTER);
    format_set_align(centred_, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(centred_);
    centred_date_ = workbook_add_format(workbook_);
    format_set_align(centred_date_, LXW_ALIGN_CENTER);
    format_set_align(centred_date_, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(centred_date_);
    format_set_num_format(centred_date_, "yyyy-mm-dd");
}

RecordListWorkbook::~RecordListWorkbook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

RecordListWorksheet& RecordListWorkbook::add_worksheet(std::string_view name) {
    if (workbook_ == nullptr) throw std::logic_error("workbook already saved");
    const std::string text(name);
    const lxw_error valid = workbook_validate_sheet_name(workbook_, text.c_str());
    if (valid != LXW_NO_ERROR) fail(valid, fmt::format("invalid sheet name {}", text));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, text.c_str());
    if (sheet == nullptr) throw std::runtime_error(fmt::format("cannot add sheet {}", text));
    sheets_.push_back(std::unique_ptr<RecordListWorksheet>(new RecordListWorksheet(*this, sheet)));
    return *sheets_.back();
}

std::string RecordListWorkbook::save() {
    if (workbook_ == nullptr) throw std::logic_error("workbook already saved");
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;  // workbook_close frees it, also on failure
    lxw_error error;
    {
        // Closing writes the creation time through gmtime(), whose result buffer all threads share:
        // hospitals calculated at the same time close their workbooks one at a time.
        static std::mutex close_mutex;
        std::lock_guard lock(close_mutex);
        error = workbook_close(workbook);
    }
    if (error != LXW_NO_ERROR) fail(error, "cannot save workbook");
    std::ifstream in(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read back the saved workbook");
    return bytes;
}

void append_records_to_worksheet(RecordListWorksheet& worksheet, const RecordList& records, std::size_t begin,
                                 std::size_t end, const RecordListOptions& options) {
    end = std::min(end, records.size);
    if (begin >= end) return;
    const RecordListWorkbook& book = *worksheet.book_;
    lxw_worksheet* sheet = worksheet.sheet_;

    const std::unordered_set<std::string> excluded(options.excluded_fields.begin(),
                                                   options.excluded_fields.end());
    std::vector<std::size_t> kept;  // positions of the written fields in a record's values
    std::vector<const ValueConversion*> conversions;
    for (std::size_t i = 0; i < records.fields.size(); ++i) {
        const RecordField& field = records.fields[i];
        if (excluded.contains(field.key)) continue;
        kept.push_back(i);
        const auto found = options.conversions.find(field.key);
        conversions.push_back(found == options.conversions.end() ? nullptr : &found->second);
    }
    const std::size_t columns = kept.size() + options.extra_columns.size();
    if (columns > LXW_COL_MAX) throw std::invalid_argument("too many columns for a worksheet");

    const auto next_row = [&]() {
        if (worksheet.next_row_ >= LXW_ROW_MAX) throw std::runtime_error("worksheet row limit reached");
        return static_cast<lxw_row_t>(worksheet.next_row_++);
    };
    if (options.header) {
        const lxw_row_t row = next_row();
        lxw_col_t col = 0;
        for (const std::size_t i : kept) write_cell(sheet, row, col++, records.fields[i].description, book);
        for (const ExtraColumn& extra : options.extra_columns)
            write_cell(sheet, row, col++, extra.title, book);
    }
    RecordRow values;
    for (std::size_t index = begin; index < end; ++index) {
        values.clear();
        records.read_row(index, values);
        if (values.size() != records.fields.size()) {
            throw std::invalid_argument(fmt::format("record {} has {} values for {} fields", index,
                                                    values.size(), records.fields.size()));
        }
        const lxw_row_t row = next_row();
        lxw_col_t col = 0;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const CellValue& value = values[kept[k]];
            write_cell(sheet, row, col++, conversions[k] ? (*conversions[k])(value) : value, book);
        }
        for (const ExtraColumn& extra : options.extra_columns)
            write_cell(sheet, row, col++, extra.value(index), book);
    }
    if (columns > 0) {
        const lxw_error error = worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(columns - 1),
                                                     kRecordListColumnWidth, nullptr);
        if (error != LXW_NO_ERROR) fail(error, "cannot set column widths");
    }
}

std::string generate_workbook_stream(RecordListWorkbook& workbook) { return workbook.save(); }

std::string generate_excel_stream_of_record_list(const RecordList& records, const RecordListOptions& options,
                                                 long long rows_per_sheet) {
    if (rows_per_sheet < 1 || rows_per_sheet > kMaxRowsPerSheet) {
        throw std::invalid_argument(fmt::format("rows_of_excel_per_sheet must lie between 1 and {}: {}",
                                                kMaxRowsPerSheet, rows_per_sheet));
    }
    RecordListWorkbook workbook;
    if (records.size == 0) {
        workbook.add_worksheet("Sheet");
        return generate_workbook_stream(workbook);
    }
    const auto n = static_cast<std::size_t>(rows_per_sheet);
    for (std::size_t start = 0; start < records.size; start += n) {
        RecordListWorksheet& sheet = workbook.add_worksheet(fmt::format("{}-{}", start, start + n));
        append_records_to_worksheet(sheet, records, start, start + n, options);
    }
    return generate_workbook_stream(workbook);
}

std::string generate_excel_stream_of_record_list(const RecordList& records,
                                                 const RecordListOptions& options) {
    return generate_excel_stream_of_record_list(records, options, settings().rows_of_excel_per_sheet);
}

}  // namespace qelvora
