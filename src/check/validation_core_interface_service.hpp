#pragma once
// The common frame of the two check passes: the pass loop over a raw table, turning failed
// conversions into findings, recording findings in a counter record, and the summary texts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
                                       std::size_t error_property, std::vector<SingleValidationDTO>& validation_dto_list,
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
                                      ErrorCounterDTO& error_counter, const ConversionFailures& conversion_failure) const;
    virtual bool _is_add_error_in_raw_validation(const TableRow& raw_row, const std::string& field) const;
    // The text of the raw row's column of that name; absent when it is null.
    virtual std::optional<std::string> _get_excel_value_in_raw_validation(const TableRow& raw_row,
                                                                          const std::string& field) const;
    virtual std::string _get_alias_error_field_in_raw_validation(const TableRow& raw_row,
                                                                 const std::string& field) const = 0;
    virtual void _single_raw_validation_post_process(const std::string& excel_filename, std::int64_t excel_row,
                                                     std::string alias_error_field,
                                                     std::optional<std::string> excel_value,
                                                     const std::string& raw_default_error_message,
                                                     ConversionFailureKind raw_error_type,
                                                     std::vector<SingleValidationDTO>& validation_dto_list,
                                                     ErrorCounterDTO& error_counter) const = 0;
    // The raw table whose columns _get_excel_value_in_raw_validation reads by name.
    virtual const TableInfo& _raw_table_info() const = 0;

    // Walks the qualifying raw rows by id in pages of low_batch_size. per_row(row) converts and checks
    // one row and returns whether it converted; for a converted row at position i, flush() runs when
    // i mod low_batch_size is low_batch_size - 1 and the progress is reported when i mod
    // update_progress_batch is 0. After the last row: flush(), complete, completed_text.
    template <class Model, class PerRow, class Flush, class ProgressText>
    static void run_pass_loop(Session& db_session, const ChainProgressDTO& chain_progress, std::int64_t raw_count,
                              const Criterion& criterion, PerRow&& per_row, Flush&& flush,
                              ProgressText&& progress_text, const std::string& completed_text) {
        ChainProgressDTO sub = chain_progress.create_sub_chain_progress(raw_count);
        const std::int64_t batch = std::max<long long>(1, settings().low_batch_size);
        const std::int64_t update = std::max<long long>(1, settings().update_progress_batch);
        std::int64_t i = 0;
        for (const Model& row : model_yield_limit<Model>(db_session, batch, criterion)) {
            if (per_row(row)) {
                if (i % batch == batch - 1) flush();
                if (i % update == 0) sub.set_tail_current_progress(i).notify_external(progress_text(i));
            }
            ++i;
        }
        flush();
        sub.set_tail_completed_progress().notify_external(completed_text);
    }
};

}  // namespace qelvora
