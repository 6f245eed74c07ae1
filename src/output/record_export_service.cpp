/*
 * Exports stored front pages as CSV text in batches and packs the files into one zip. The export
 * function pages through the table by id and hands the values of a row to add_record, which
 * spreads one record over three tables: a basic row, a main diagnosis row, and further rows for
 * groups that have content. The enum, the code list and the SELECT share one column order, and
 * changing one means changing the others. Rows are buffered briefly and turned into text at
 * intervals, while the finished text of the batches stays in memory until the zip is made.
 */
#include "output/record_export_service.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/timing.hpp"
#include "io/csv_writer.hpp"
#include "io/zip_writer.hpp"
#include "store/diagnostic_record_fields.hpp"
#include "store/record_crud.hpp"
#include "store/table_info.hpp"
#include "util/py_float.hpp"

namespace qelvora {

namespace {

// The columns the export reads, in this order (after id).
enum Column : std::size_t {
    // The enumerators index the value vector of a record. Position 0 is A01, not the id, which is
    // read separately.
    A01, A02, B16C, A48, B12, B15, A12C, A14, A16, B20, A17, A18x01, B34C, D01, B22, B23,
    C03C, C04N, C05C, C14x01C, C15x01N, C16x01, C18x01, C06x01C, C07x01N, C08x01C,
    C35x01C, C36x01N, C37x01, C39x01,
    C06x02C_40C, C07x02N_40N, C08x02C_40C, C35x02C_40C, C36x02N_40N, C37x02_40, C39x02_40,
    kColumnCount
};
// Must list the codes in the order of the enum. A surplus entry fails to compile, but a swapped
// pair would silently put values under the wrong title.
constexpr std::array<std::string_view, kColumnCount> kColumnCodes = {
    "A01", "A02", "B16C", "A48", "B12", "B15", "A12C", "A14", "A16", "B20", "A17", "A18x01", "B34C", "D01", "B22", "B23",
    "C03C", "C04N", "C05C", "C14x01C", "C15x01N", "C16x01", "C18x01", "C06x01C", "C07x01N", "C08x01C",
    "C35x01C", "C36x01N", "C37x01", "C39x01",
    "C06x02C_40C", "C07x02N_40N", "C08x02C_40C", "C35x02C_40C", "C36x02N_40N", "C37x02_40", "C39x02_40"};

const std::vector<std::string> kBasicTitles = {
    "组织机构代码", "医疗机构名称", "出院科别", "病案号", "入院时间", "出院时间", "性别", "年龄（岁）",
    "年龄不足1周岁的年龄（天）", "实际住院（天）", "新生儿入院体重（克）", "新生儿出生体重(克)", "离院方式",
    "住院总费用", "科主任", "主（副主）任医师"};
// The first seven titles of the three tables belong to the shared leading cells of add_record; the
// other five here match the cells it adds per diagnosis.
const std::vector<std::string> kDiseaseTitles = {"组织机构代码", "医疗机构名称", "出院科别", "病案号",
                                                 "入院时间",     "出院时间",     "性别",     "离院方式",
                                                 "诊断编码",     "诊断名称",     "入院病情", "诊断类型"};
const std::vector<std::string> kSurgeryTitles = {"组织机构代码", "医疗机构名称", "出院科别",     "病案号",
                                                 "入院时间",     "出院时间",     "性别",         "手术操作编码",
                                                 "手术操作名称", "手术操作日期", "手术操作者", "手术操作类型"};

// Slot 1 has columns of its own, such as C06x01C and C35x01C, so the JSON maps are read from slot
// 2 on.
constexpr int kFirstSlot = 2;
constexpr int kLastSlot = 40;
// Records whose rows are turned into CSV text at once: bounds the rows held as values.
constexpr std::size_t kRecordsPerChunk = 1000;

// Keeps the value's type and does no cleaning. A new alternative in SqlValue has to be convertible
// to CellValue, or this stops compiling.
CellValue as_stored(const SqlValue& value) {
    return std::visit([](const auto& v) -> CellValue { return v; }, value);
}

// Takes pointers because an initializer list of strings would copy them.
bool any_non_empty(std::initializer_list<const std::string*> values) {
    return std::any_of(values.begin(), values.end(), [](const std::string* v) { return !v->empty(); });
}

// One CSV table of a batch: the header once, then the rows, turned into text a chunk at a time.
class CsvTable {
  public:
    // Writing an empty list gives the header text alone; its length is what flush later cuts off.
    // The members are initialised in declaration order, so text_ has to stay declared before
    // header_size_.
    explicit CsvTable(const std::vector<std::string>& titles)
        : titles_(titles), text_(write_list_to_csv({}, titles)), header_size_(text_.size()) {}

    void add(CsvRow row) { pending_.push_back(std::move(row)); }

    void flush() {
        if (pending_.empty()) return;
        // The writer puts the header in front of its output again, so the append starts behind it
        // and the table keeps a single header.
        text_.append(write_list_to_csv(pending_, titles_), header_size_);
        pending_.clear();
    }

    // Writes out the rows still pending, then moves the text away, so the table is finished after
    // this call. Without added rows the result is the header alone.
    std::string take() {
        flush();
        return std::move(text_);
    }

  private:
    // Held by reference, so the title list has to outlive the table; the lists used here are
    // file-level constants.
    const std::vector<std::string>& titles_;
    std::string text_;
    std::size_t header_size_;
    std::vector<CsvRow> pending_;
};

struct BatchTables {
    CsvTable basic{kBasicTitles};
    CsvTable disease{kDiseaseTitles};
    CsvTable surgery{kSurgeryTitles};

    void flush() {
        basic.flush();
        disease.flush();
        surgery.flush();
    }
};

// Two digits with a leading zero, to match the slots cut from the JSON keys: 2 gives "x02", 40
// gives "x40".
std::string slot_name(int slot) { return fmt::format("x{:02}", slot); }

// A missing slot gives a reference to one shared empty string; otherwise the reference points into
// the map, which must outlive it.
const std::string& slot_value(const OrderedMap<std::string, std::string>& slots, const std::string& slot) {
    static const std::string empty;
    const auto it = slots.find(slot);
    return it == slots.end() ? empty : it->second;
}

std::optional<std::string> json_text_of(const SqlValue& value) {
    if (is_null(value)) return std::nullopt;
    return display_text(value);
}

// Expects the values in Column order and appends rows without flushing them. A group here is a
// code with its name and its companion cells.
void add_record(const std::vector<SqlValue>& v, BatchTables& tables) {
    const auto clean = [&](Column c) { return column_str_remove_symbols(v[c]); };
    const CsvRow leading = {clean(A01), clean(A02), clean(B16C), clean(A48),
                            as_stored(v[B12]), as_stored(v[B15]), as_stored(v[A12C])};
    // Starts from a copy of the seven leading cells: 7 + 9 make the 16 basic columns, 7 + 5 the 12
    // of the other two tables.
    const auto row_with = [&](std::initializer_list<CellValue> rest) {
        CsvRow row = leading;
        row.insert(row.end(), rest);
        return row;
    };

    tables.basic.add(row_with({as_stored(v[A14]), as_stored(v[A16]), as_stored(v[B20]), as_stored(v[A17]),
                               as_stored(v[A18x01]), clean(B34C), as_stored(v[D01]), clean(B22), clean(B23)}));

    const std::string discharge = clean(B34C);
    // Written without a content check, so a record has a main diagnosis row even if code, name and
    // condition are empty.
    tables.disease.add(row_with({discharge, clean(C03C), clean(C04N), clean(C05C), std::string("主要诊断")}));

    const std::string main_code = clean(C14x01C), main_name = clean(C15x01N);
    const CellValue main_date = as_stored(v[C16x01]);
    // Code, name or date is enough for a row; an operator alone is not. The date is kept as
    // stored, so it is tested by the text it would have in the CSV.
    if (any_non_empty({&main_code, &main_name}) || !csv_field_text(main_date).empty()) {
        tables.surgery.add(row_with({main_code, main_name, main_date, clean(C18x01), std::string("主要手术")}));
    }

    const std::string other_code = clean(C06x01C), other_name = clean(C07x01N), other_condition = clean(C08x01C);
    if (any_non_empty({&other_code, &other_name, &other_condition})) {
        tables.disease.add(row_with({discharge, other_code, other_name, other_condition, std::string("其他诊断")}));
    }

    const std::string op_code = clean(C35x01C), op_name = clean(C36x01N);
    const CellValue op_date = as_stored(v[C37x01]);
    if (any_non_empty({&op_code, &op_name}) || !csv_field_text(op_date).empty()) {
        tables.surgery.add(row_with({op_code, op_name, op_date, clean(C39x01), std::string("其他手术")}));
    }

    const auto slots_of = [&](Column c) { return get_extend_field_dict(json_text_of(v[c])); };
    const auto disease_codes = slots_of(C06x02C_40C), disease_names = slots_of(C07x02N_40N),
               disease_conditions = slots_of(C08x02C_40C);
    const auto surgery_codes = slots_of(C35x02C_40C), surgery_names = slots_of(C36x02N_40N),
               surgery_dates = slots_of(C37x02_40), surgery_operators = slots_of(C39x02_40);
    // Records without repeated groups leave here and skip 39 rounds of lookups.
    if (disease_codes.empty() && disease_names.empty() && disease_conditions.empty() && surgery_codes.empty() &&
        surgery_names.empty() && surgery_dates.empty() && surgery_operators.empty()) {
        return;
    }
    // Walking the slot numbers instead of the maps joins values by slot, even where a map lacks
    // one: a code in x03 without a name still gives a row. Keys outside x02 to x40 are not looked
    // up.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        const std::string key = slot_name(slot);
        const std::string& code = slot_value(disease_codes, key);
        const std::string& name = slot_value(disease_names, key);
        const std::string& condition = slot_value(disease_conditions, key);
        if (any_non_empty({&code, &name, &condition})) {
            // The slot rows carry the discharge method as stored.
            tables.disease.add(row_with({as_stored(v[B34C]), code, name, condition, std::string("其他诊断")}));
        }
        const std::string& op = slot_value(surgery_codes, key);
        const std::string& op_slot_name = slot_value(surgery_names, key);
        const std::string& date = slot_value(surgery_dates, key);
        const std::string& operator_name = slot_value(surgery_operators, key);
        // Here, unlike for the two operations above, an operator alone does give a row.
        if (any_non_empty({&op, &op_slot_name, &date, &operator_name})) {
            tables.surgery.add(row_with({op, op_slot_name, date, operator_name, std::string("其他手术")}));
        }
    }
}

std::string select_batch_sql() {
    std::vector<std::string> columns = {"id"};
    for (const std::string_view code : kColumnCodes) {
        diagnostic_field_index(code);  // a code that is not a front-page field is a programming error
        columns.emplace_back(code);
    }
    // The first parameter is the last id already read, the second the batch size. The ORDER BY is
    // what makes the last row's id a valid starting point for the next batch.
    return "SELECT " + quoted_column_list(columns) +
           " FROM \"ods_diagnostic_record\" WHERE \"id\" > ? ORDER BY \"id\" LIMIT ?";
}

}  // namespace

std::string column_str_remove_symbols(const SqlValue& value) {
    std::string text;
    if (const auto* t = std::get_if<std::string>(&value)) {
        // The test is on the exact text, so "0" becomes empty while "0.0" stored as text is kept.
        if (*t == "0") return {};
        text = *t;
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (*i == 0) return {};
        text = fmt::format("{}", *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (*d == 0) return {};
        text = py_float_repr(*d);
    } else {
        text = display_text(value);
    }
    std::erase_if(text, [](char ch) { return ch == '\'' || ch == ',' || ch == '\n'; });
    return text;
}

OrderedMap<std::string, std::string> get_extend_field_dict(const std::optional<std::string>& json_text) {
    OrderedMap<std::string, std::string> slots;
    if (!json_text || json_text->empty()) return slots;
    // With exceptions turned off, malformed text comes back as a discarded value and is reported
    // below together with non-object JSON, which ends the export.
    const auto parsed = nlohmann::ordered_json::parse(*json_text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        throw std::invalid_argument("stored JSON column is not an object: " + *json_text);
    }
    for (const auto& [key, value] : parsed.items()) {
        // Starts out as null and stays so for a JSON null, which keeps the slot in the map.
        SqlValue item;
        if (value.is_string()) {
            item = value.get<std::string>();
        } else if (value.is_number_integer()) {
            item = value.get<std::int64_t>();
        } else if (value.is_number()) {
            item = value.get<double>();
        } else if (value.is_boolean()) {
            item = std::string(value.get<bool>() ? "True" : "False");
        } else if (!value.is_null()) {
            // Nested arrays and objects are kept as JSON text, which then loses its commas and
            // single quotes in the cleaning.
            item = value.dump();
        }
        // C06x02C gives "x02"; keys under six characters are used whole. If two keys give the same
        // slot, the later one wins.
        slots[key.size() >= 6 ? key.substr(3, 3) : key] = column_str_remove_symbols(item);
    }
    return slots;
}

std::string generate_diagnostic_records_export_file(Session& session) {
    const long long batch_size = settings().export_batch_size;
    // A size of 0 would leave offset where it is, and the loop below would not end.
    if (batch_size < 1) throw std::invalid_argument(fmt::format("export_batch_size must be at least 1: {}", batch_size));
    // The count sets the number of batches: 2500 records at a size of 1000 make three.
    const std::int64_t total = get_db_ods_diagnostic_records_count(session);
    TimerContext timed(fmt::format("generate_diagnostic_records_export_file, count: {}", total));

    FileNameBytesDict files;
    sqlite3_stmt* statement = session.prepare_raw(select_batch_sql());
    std::vector<SqlValue> values(kColumnCount);
    // Paging goes by id, not by offset, so gaps do no harm. With ids 1, 2, 5, 9 and a size of 2,
    // the second batch asks for ids above 2 and gets 5 and 9. Starting at 0 requires ids to be
    // positive.
    std::int64_t last_id = 0;
    for (std::int64_t offset = 0; offset < total; offset += batch_size) {
        BatchTables tables;
        bind_value(statement, 1, SqlValue{last_id});
        bind_value(statement, 2, SqlValue{static_cast<std::int64_t>(batch_size)});
        std::size_t in_chunk = 0;
        try {
            while (Session::step(statement)) {
                last_id = sqlite3_column_int64(statement, 0);
                // Result column 0 is the id, hence the shift by one. The vector is reused from row
                // to row, so add_record has to copy what it keeps.
                for (std::size_t c = 0; c < kColumnCount; ++c) read_value_into(statement, static_cast<int>(c) + 1, values[c]);
                add_record(values, tables);
                // A batch of 2500 is flushed at 1000 and 2000 records; take() writes the last 500.
                if (++in_chunk == kRecordsPerChunk) {
                    tables.flush();
                    in_chunk = 0;
                }
            }
        } catch (...) {
            // The statement belongs to the session's connection, so it is not left in the middle
            // of a read when the error goes on to the caller.
            sqlite3_reset(statement);
            throw;
        }
        // SQLite refuses new bindings on a statement that is still running, so the reset has to
        // come before the next round.
        sqlite3_reset(statement);

        // The range counts records, not ids, and its end is not cut to the total: the third of
        // those batches is named 2000_3000.
        const std::string range = fmt::format("{}_{}", offset, offset + batch_size);
        const auto& s = settings();
        files[fmt::format("{}_{}.csv", s.diagnostic_record_export_basic_info, range)] = tables.basic.take();
        files[fmt::format("{}_{}.csv", s.diagnostic_record_export_disease_info, range)] = tables.disease.take();
        files[fmt::format("{}_{}.csv", s.diagnostic_record_export_surgery_info, range)] = tables.surgery.take();
        QLOG_INFO("已处理完成 {}/{} 病案数据", std::min<std::int64_t>(offset + batch_size, total), total);
    }
    return zip_file_name_bytes_dict_into_package(files, settings().zip_password_bytes_version_d());
}

}  // namespace qelvora
