#pragma once
// The common frame of the two check passes: the pass loop over a raw table, turning failed
// conversions into findings, recording findings in a counter record, and the summary texts.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check/batch_queue.hpp"
#include "check/error_counter.hpp"
#include "check/validation_result.hpp"
#include "core/progress_chain.hpp"
#include "core/settings.hpp"
#include "store/criterion.hpp"
#include "store/field_conversion.hpp"
#include "store/model_query.hpp"
#include "store/session.hpp"
#include "store/table_row.hpp"

namespace qelvora {

class ValidationCoreInterfaceService {
  public:
    virtual ~ValidationCoreInterfaceService() = default;

    // Runs the pass (all organisations when org_id is empty), adds its summary texts to
    // output_validation_result_dto and returns its findings in recording order.
    std::vector<SingleValidationDTO> validate(Session& db_session, const ChainProgressDTO& chain_progress,
                                              const std::string& org_id,
                                              ValidationResultDTO& output_validation_result_dto) const;

    struct PassResult {
        std::vector<SingleValidationDTO> findings;
        std::unique_ptr<ErrorCounterDTO> counter;
    };
    // The pass loop: empties the checked rows, converts and checks the raw rows, writes the kept ones.
    virtual PassResult _validate_from_ods_to_dw(Session& db_session, const ChainProgressDTO& chain_progress,
                                                const std::string& org_id) const = 0;

    // Records one finding and counts it under the counter field; without a description the field's
    // template with {count} = 1 is the message.
    static void _add_single_validation(const std::string& excel_filename, std::int64_t excel_row,
                                       std::string excel_field, std::optional<std::string> excel_value,
                                       std::size_t error_property,
                                       std::vector<SingleValidationDTO>& validation_dto_list,
                                       ErrorCounterDTO& counter_dto,
                                       std::optional<std::string> error_description = std::nullopt);
    static std::optional<ValidationErrorColorEnum> _get_error_color(const ErrorCounterDTO& counter_dto,
                                                                    std::size_t error_property);
    static std::optional<std::string> _get_alias_overall_message(const ErrorCounterDTO& counter_dto,
                                                                 std::size_t error_property);
    // Appends, in field order, the text of every coloured counter above zero: red to errors, yellow
    // to warnings; the overall message where the field names one, else its template with the count.
    static void _fill_in_output_validation_result_dto(ValidationResultDTO& output_validation_result_dto,
                                                      const ErrorCounterDTO& counter_dto);

  protected:
    // Turns the failures of one raw row's conversion into findings: for every failure and every
    // element of its location (the field, then the key inside a JSON field) that the pass reports.
    void _raw_validation_post_process(const TableRow& raw_row, std::int64_t excel_row,
                                      const std::string& excel_filename,
                                      std::vector<SingleValidationDTO>& validation_dto_list,
                                      ErrorCounterDTO& error_counter,
                                      const ConversionFailures& conversion_failure) const;
    virtual bool _is_add_error_in_raw_validation(const TableRow& raw_row, const std::string& field) const;
    // The text of the raw row's column of that name; absent when it is null.
    virtual std::optional<std::string> _get_excel_value_in_raw_validation(const TableRow& raw_row,
                                                                          const std::string& field) const;
    virtual std::string _get_alias_error_field_in_raw_validation(const TableRow& raw_row,
                                                                 const std::string& field) const = 0;
    // Counts a failure under none_field_error_count when the value is missing, else under
    // other_error_counter with the conversion's own message; both passes' counters have both fields.
    virtual void _single_raw_validation_post_process(const std::string& excel_filename,
                                                     std::int64_t excel_row, std::string alias_error_field,
                                                     std::optional<std::string> excel_value,
                                                     const std::string& raw_default_error_message,
                                                     ConversionFailureKind raw_error_type,
                                                     std::vector<SingleValidationDTO>& validation_dto_list,
                                                     ErrorCounterDTO& error_counter) const;
    // The raw table whose columns _get_excel_value_in_raw_validation reads by name.
    virtual const TableInfo& _raw_table_info() const = 0;

    // Walks the qualifying raw rows by id in pages of low_batch_size. per_row(row, kept) converts and
    // checks one row, appends what goes to the checked table, and returns whether the row converted; for
    // a converted row at position i the kept records are handed to insert(db_session, kept) when
    // i mod low_batch_size is low_batch_size - 1, and the progress is reported when i mod
    // update_progress_batch is 0. After the last row: the rest is inserted, then complete and
    // completed_text.
    //
    // Three stages overlap, each on its own thread, joined by short queues: reading the pages of raw
    // rows (with a session of its own), converting and checking their rows in order (per_row and
    // progress_text run there), and writing the kept records through db_session on this thread. The raw
    // table is not written during the pass, so the walk sees the same rows either way. Pages and batches
    // go back to the stage that fills them, which reuses their buffers. The first failure of any stage
    // ends all three and passes on here; what was written before it stays.
    template <class Model, class Kept, class PerRow, class Insert, class ProgressText>
    static void run_pass_loop(Session& db_session, const ChainProgressDTO& chain_progress,
                              std::int64_t raw_count, const Criterion& criterion, PerRow&& per_row,
                              Insert&& insert, ProgressText&& progress_text,
                              const std::string& completed_text) {
        ChainProgressDTO sub = chain_progress.create_sub_chain_progress(raw_count);
        const std::int64_t batch = std::max<long long>(1, settings().low_batch_size);
        const std::int64_t update = std::max<long long>(1, settings().update_progress_batch);
        BatchQueue<std::vector<Model>> pages(1);
        BatchQueue<std::vector<Model>> spent_pages(2);
        BatchQueue<std::vector<Kept>> kept_batches(1);
        BatchQueue<std::vector<Kept>> written(2);
        std::exception_ptr read_failure;
        std::exception_ptr check_failure;
        std::thread reader([&] {
            try {
                get_autocommit_db_session([&](Session& read_session) {
                    auto walk = model_yield_limit<Model>(read_session, batch, criterion);
                    std::vector<Model> page = reused_page(spent_pages);
                    while (walk.next_page(page)) {
                        if (!pages.push(std::move(page))) return;
                        page = reused_page(spent_pages);
                    }
                });
            } catch (...) {
                read_failure = std::current_exception();
            }
            pages.close();
        });
        std::thread checker([&] {
            try {
                std::vector<Kept> kept;
                std::int64_t i = 0;
                while (auto page = pages.pop()) {
                    for (const Model& row : *page) {
                        if (per_row(row, kept)) {
                            if (i % batch == batch - 1 && !kept.empty()) {
                                if (!kept_batches.push(std::move(kept))) break;
                                kept = reused_batch(written);
                            }
                            if (i % update == 0)
                                sub.set_tail_current_progress(i).notify_external(progress_text(i));
                        }
                        ++i;
                    }
                    spent_pages.try_push(*page);
                    if (kept_batches.stopped()) break;
                }
                if (kept_batches.stopped()) {
                    pages.stop();  // the writing stage failed: stop reading too
                } else if (!kept.empty()) {
                    kept_batches.push(std::move(kept));
                }
            } catch (...) {
                check_failure = std::current_exception();
                pages.stop();
            }
            kept_batches.close();
        });
        auto join = [&] {
            reader.join();
            checker.join();
        };
        try {
            while (auto kept = kept_batches.pop()) {
                insert(db_session, *kept);
                written.try_push(*kept);
            }
        } catch (...) {
            kept_batches.stop();
            pages.stop();
            join();
            throw;
        }
        join();
        if (read_failure) std::rethrow_exception(read_failure);
        if (check_failure) std::rethrow_exception(check_failure);
        sub.set_tail_completed_progress().notify_external(completed_text);
    }

  private:
    // A page handed back by the checking stage (its rows are refilled in place), or a new one.
    template <class Model>
    static std::vector<Model> reused_page(BatchQueue<std::vector<Model>>& spent) {
        auto page = spent.try_pop();
        return page ? std::move(*page) : std::vector<Model>();
    }
    // A written batch handed back by the writing stage, emptied here, or a new one: the records' memory
    // is then freed by the thread that allocated it instead of contending for its allocator.
    template <class Kept>
    static std::vector<Kept> reused_batch(BatchQueue<std::vector<Kept>>& written) {
        auto batch = written.try_pop();
        if (!batch) return {};
        batch->clear();
        return std::move(*batch);
    }
};

}  // namespace qelvora
