#pragma once
// Where a sheet calculator reads the hospital group's checked records from: the records preloaded
// into memory once, or a fresh paged walk through the database for each sheet.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "calc/calculation_record.hpp"
#include "calc/string_pool.hpp"
#include "store/session.hpp"

namespace qelvora {

// The checked records of the given hospitals that the calculation reads: A01 in the list, A01 not
// "0", D01 present; in id order. Both sources select exactly these, so a hospital's results do not
// depend on whether its records were preloaded.
struct CalculationRecordQuery {
    std::vector<std::string> org_ids;
};

class CalculationRecordSource {
public:
    virtual ~CalculationRecordSource() = default;

    // The next batch of records in id order; empty at the end. A batch stays valid until the next call.
    virtual std::span<const CalcRecord> next_batch() = 0;
    // A handle to the record that stays valid as long as this source does: accumulators keep these.
    virtual const CalcRecord* pin(const CalcRecord& record) = 0;
    // The pool of every record's texts; it outlives the source.
    virtual const StringPool& pool() const = 0;
    virtual bool is_preloaded() const = 0;
};

// Calls visit(record, index) for every record of the source, index counting from 0.
template <class Visit>
void for_each_calculation_record(CalculationRecordSource& source, Visit&& visit) {
    std::size_t index = 0;
    for (auto batch = source.next_batch(); !batch.empty(); batch = source.next_batch()) {
        for (const CalcRecord& record : batch) visit(record, index++);
    }
}

// Reads the qualifying records into memory at once (timed).
std::vector<CalcRecord> load_calculation_records(Session& session, const CalculationRecordQuery& query,
                                                 StringPool& pool);

// The preloaded records; every pass walks the same vector, pinning returns the record itself.
class PreloadedRecordSource final : public CalculationRecordSource {
public:
    PreloadedRecordSource(const std::vector<CalcRecord>& records, const StringPool& pool)
        : records_(records), pool_(pool) {}
    std::span<const CalcRecord> next_batch() override;
    const CalcRecord* pin(const CalcRecord& record) override { return &record; }
    const StringPool& pool() const override { return pool_; }
    bool is_preloaded() const override { return true; }

private:
    const std::vector<CalcRecord>& records_;
    const StringPool& pool_;
    bool done_ = false;
};

// One paged walk: page_size records per query by id, through the caller's session; a pinned record is
// copied, so memory holds one page plus the records that accumulators counted.
class PagedRecordSource final : public CalculationRecordSource {
public:
    PagedRecordSource(Session& session, CalculationRecordQuery query, std::int64_t page_size, StringPool& pool);
    std::span<const CalcRecord> next_batch() override;
    const CalcRecord* pin(const CalcRecord& record) override;
    const StringPool& pool() const override { return pool_; }
    bool is_preloaded() const override { return false; }

private:
    Session& session_;
    CalculationRecordQuery query_;
    std::int64_t page_size_;
    StringPool& pool_;
    std::vector<CalcRecord> page_;
    std::optional<std::int64_t> last_id_;
    std::int64_t count_ = 0;
    bool done_ = false;
    std::deque<CalcRecord> pinned_;
};

}  // namespace qelvora
