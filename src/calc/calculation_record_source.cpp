/*
 * Reads the qualifying rows of dw_diagnostic_record into CalcRecord values, either all at once or
 * page by page. The SELECT list and the row reader walk diagnostic_record_fields in the same order
 * with the same filter, so columns are matched by counting and a change to one needs the same
 * change in the other. Texts are interned in the caller's StringPool. The paged walk resumes each
 * query after the last id it read and refills one buffer, so whatever must outlive a page has to
 * be pinned.
 */
#include "calc/calculation_record_source.hpp"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/memory.hpp"
#include "core/timing.hpp"
#include "store/table_info.hpp"
#include "util/strict_datetime.hpp"

namespace qelvora {

// Finds the first place in the key where prefix, at least one digit and suffix follow one another,
// ignoring ASCII case; text before and after is allowed. With prefix "ab" and suffix "c", the key
// "xAB07C" matches at offset 1 and gives 7.
std::optional<int> NumberedKeyPattern::index_of(std::string_view key) const {
    const auto ieq = [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    };
    const auto matches_at = [&](std::size_t at, std::string_view part) {
        if (at + part.size() > key.size()) return false;
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (!ieq(key[at + i], part[i])) return false;
        }
        return true;
    };
    for (std::size_t start = 0; start + prefix.size() <= key.size(); ++start) {
        if (!matches_at(start, prefix)) continue;
        std::size_t end = start + prefix.size();
        long long value = 0;
        while (end < key.size() && key[end] >= '0' && key[end] <= '9') {
            // Growth stops once the value has six digits, so the largest result is 999999 and fits
            // an int. Further digits are still stepped over, so the suffix is tested after the
            // whole run.
            if (value < 100000) value = value * 10 + (key[end] - '0');
            ++end;
        }
        if (end == start + prefix.size()) continue;
        // The suffixes are letters, so fewer digits can never let them match: no backtracking needed.
        if (!matches_at(end, suffix)) continue;
        return static_cast<int>(value);
    }
    return std::nullopt;
}

namespace {

// The column list of the query: id, then every column a checked row loads, in field order.
const std::string& select_columns() {
    static const std::string columns = [] {
        std::vector<std::string> names{"id"};
        for (const auto& field : diagnostic_record_fields) {
            if (calc_column_kind(field) != CalcColumnKind::None) names.emplace_back(field.code);
        }
        return quoted_column_list(names);
    }();
    return columns;
}

// The placeholders come in the order hospitals, after-id, limit, and run_record_query must bind in
// that order. Two hospitals with both flags set take positions 1 and 2, the id 3 and the limit 4.
std::string record_query_sql(std::size_t org_count, bool after_id, bool limited) {
    std::string sql = "SELECT " + select_columns() + " FROM dw_diagnostic_record WHERE \"A01\" IN (";
    for (std::size_t i = 0; i < org_count; ++i) sql += i ? ", ?" : "?";
    sql += ") AND \"A01\" <> '0' AND \"D01\" IS NOT NULL";
    if (after_id) sql += " AND \"id\" > ?";
    sql += " ORDER BY \"id\"";
    if (limited) sql += " LIMIT ?";
    return sql;
}

std::string_view column_text(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length because SQLite may convert the value first, and the
    // length then counts the converted bytes. The view points into SQLite's memory and ends with
    // the next step or reset, so callers intern or parse it at once.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

const std::vector<NumberedKeyPattern>& numbered_patterns() {
    static const std::vector<NumberedKeyPattern> patterns = [] {
        std::vector<NumberedKeyPattern> out(detail::calc_count(CalcColumnKind::Numbered));
        for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
            if (calc_column_kind(diagnostic_record_fields[i]) != CalcColumnKind::Numbered) continue;
            const auto* group = find_repeated_group(diagnostic_record_fields[i].code);
            out[static_cast<std::size_t>(detail::calc_layout.slot[i])] =
                group ? NumberedKeyPattern{group->stem, group->suffix} : NumberedKeyPattern{};
        }
        return out;
    }();
    return patterns;
}

}  // namespace

NumberedKeyPattern numbered_key_pattern(NumberedField field) { return numbered_patterns()[field.slot]; }

namespace {

// Reads the current row of the statement into record (its buffers reused).
void read_record(sqlite3_stmt* statement, CalcRecord& record, StringPool& pool) {
    record.id = sqlite3_column_int64(statement, 0);
    // The numbered values are appended, so those of the record last held in this buffer must go
    // first; the other loaded columns are overwritten slot by slot.
    record.numbered.clear();
    int column = 1;
    std::size_t numbered_slot = 0;
    for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
        const auto kind = calc_column_kind(diagnostic_record_fields[i]);
        if (kind == CalcColumnKind::None) continue;
        const auto slot = static_cast<std::size_t>(detail::calc_layout.slot[i]);
        // Asked before column_text, since the type is no longer defined after SQLite has converted
        // the value.
        const bool null = sqlite3_column_type(statement, column) == SQLITE_NULL;
        switch (kind) {
            case CalcColumnKind::Text:
                record.texts[slot] = null ? kNullText : pool.intern(column_text(statement, column));
                break;
            case CalcColumnKind::Integer:
                record.integers[slot] = null ? CalcRecord::kNoInteger : sqlite3_column_int64(statement, column);
                break;
            case CalcColumnKind::Real:
                record.reals[slot] = null ? std::numeric_limits<double>::quiet_NaN()
                                          : sqlite3_column_double(statement, column);
                break;
            case CalcColumnKind::DateTime: {
                std::optional<DateTime> value;
                if (!null) value = parse_db_datetime(column_text(statement, column));
                // The raw tick count lets CalculationStaff::attribute compare this with a staff
                // period as plain integers.
                record.datetimes[slot] =
                    value ? value->tp.time_since_epoch().count() : CalcRecord::kNoInteger;
                break;
            }
            case CalcColumnKind::Numbered: {
                // All numbered columns share one vector, and a column's values run from its begin
                // to the next one's. Counts of 2, 0 and 3 give begins 0, 2, 2 and a closing 5, so
                // a null column is an empty range.
                record.numbered_begin[numbered_slot] = static_cast<std::uint16_t>(record.numbered.size());
                if (!null) {
                    const std::string_view text = column_text(statement, column);
                    // With exceptions off, bad JSON comes back as a discarded value and is
                    // reported below with column and record id. The ordered type keeps the keys in
                    // stored order, which decides which of two keys for one index is the later.
                    const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
                    if (parsed.is_discarded() || !parsed.is_object()) {
                        throw std::runtime_error("stored JSON column " +
                                                 std::string(diagnostic_record_fields[i].code) +
                                                 " of record " + std::to_string(record.id) + " is not an object");
                    }
                    const NumberedKeyPattern& pattern = numbered_patterns()[slot];
                    for (const auto& [key, value] : parsed.items()) {
                        const auto index = pattern.index_of(key);
                        if (!index) continue;
                        // Strings are interned without quotes, other values as their JSON text, so
                        // 12 and "12" get the same id. A JSON null still takes up its index.
                        const TextId id = value.is_null()     ? kNullText
                                          : value.is_string() ? pool.intern(value.get_ref<const std::string&>())
                                                              : pool.intern(value.dump());
                        // A later key naming the same index replaces the value in place.
                        bool replaced = false;
                        // The search starts at this column's begin, so an equal index in an
                        // earlier column stays untouched.
                        for (std::size_t k = record.numbered_begin[numbered_slot]; k < record.numbered.size(); ++k) {
                            if (record.numbered[k].index == *index) {
                                record.numbered[k].value = id;
                                replaced = true;
                            }
                        }
                        if (!replaced) record.numbered.push_back({static_cast<std::uint16_t>(*index), id});
                    }
                }
                ++numbered_slot;
                break;
            }
            case CalcColumnKind::None: break;
        }
        ++column;
    }
    record.numbered_begin[numbered_slot] = static_cast<std::uint16_t>(record.numbered.size());
}

// Runs the query into records (refilled in place); returns the number of rows read.
std::size_t run_record_query(Session& session, const CalculationRecordQuery& query,
                             std::optional<std::int64_t> after_id, std::optional<std::int64_t> limit,
                             std::vector<CalcRecord>& records, StringPool& pool) {
    sqlite3_stmt* statement =
        session.prepare_raw(record_query_sql(query.org_ids.size(), after_id.has_value(), limit.has_value()));
    int position = 1;
    for (const auto& org_id : query.org_ids) {
        sqlite3_bind_text(statement, position++, org_id.data(), static_cast<int>(org_id.size()), SQLITE_TRANSIENT);
    }
    if (after_id) sqlite3_bind_int64(statement, position++, *after_id);
    if (limit) sqlite3_bind_int64(statement, position++, *limit);
    std::size_t n = 0;
    try {
        while (Session::step(statement)) {
            // Elements left from the previous page are refilled with their buffers; the vector
            // grows only beyond them, and the resize below drops the surplus. After a page of 500,
            // one of 120 drops 380.
            if (n == records.size()) records.emplace_back();
            read_record(statement, records[n], pool);
            ++n;
        }
    } catch (...) {
        sqlite3_reset(statement);
        throw;
    }
    sqlite3_reset(statement);
    records.resize(n);
    return n;
}

}  // namespace

std::vector<CalcRecord> load_calculation_records(Session& session, const CalculationRecordQuery& query,
                                                 StringPool& pool) {
    TimerContext timed("load_calculation_records");
    std::vector<CalcRecord> records;
    if (query.org_ids.empty()) return records;
    run_record_query(session, query, std::nullopt, std::nullopt, records, pool);
    records.shrink_to_fit();
    return records;
}

std::span<const CalcRecord> PreloadedRecordSource::next_batch() {
    if (done_) return {};
    done_ = true;
    return {records_.data(), records_.size()};
}

// A page size below 1 becomes 1: SQLite returns no rows for LIMIT 0, which would end the walk, and
// treats a negative limit as none.
PagedRecordSource::PagedRecordSource(Session& session, CalculationRecordQuery query, std::int64_t page_size,
                                     StringPool& pool)
    : session_(session), query_(std::move(query)), page_size_(page_size < 1 ? 1 : page_size), pool_(pool) {}

// With page size 2 and ids 3, 5, 9 the pages are {3, 5}, then {9} for ids above 5; a third query
// finds nothing and ends the walk.
std::span<const CalcRecord> PagedRecordSource::next_batch() {
    if (done_) return {};
    if (query_.org_ids.empty()) {
        done_ = true;
        return {};
    }
    // Adds the page handed out by the previous call, so the log counts records already visited and
    // the first call logs nothing.
    count_ += static_cast<std::int64_t>(page_.size());
    if (!page_.empty()) {
        QLOG_INFO("Processed count: {} of pk_attr: DwDiagnosticRecordDO.id - memory_info: {}", count_,
                  get_app_current_memory_str_in_mb());
    }
    run_record_query(session_, query_, last_id_, page_size_, page_, pool_);
    if (page_.empty()) {
        done_ = true;
        return {};
    }
    last_id_ = page_.back().id;
    return {page_.data(), page_.size()};
}

const CalcRecord* PagedRecordSource::pin(const CalcRecord& record) {
    // Records are visited once, in id order: a record is pinned again only while it is being visited.
    if (!pinned_.empty() && pinned_.back().id == record.id) return &pinned_.back();
    // A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
    // stay valid; a vector would move them.
    return &pinned_.emplace_back(record);
}

}  // namespace qelvora
