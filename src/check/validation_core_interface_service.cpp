#include "check/validation_core_interface_service.hpp"

#include "core/log.hpp"
#include "util/render.hpp"

namespace qelvora {

std::vector<SingleValidationDTO> ValidationCoreInterfaceService::validate(
    Session& db_session, const ChainProgressDTO& chain_progress, const std::string& org_id,
    ValidationResultDTO& output_validation_result_dto) const {
    // The pass rebuilds its checked table from the raw table, which it never writes: its many small
    // commits need not wait for the disk. A power cut can undo only checked rows, and a check that did
    // not finish has to run again anyway.
    const DeferredSyncScope deferred_sync(db_session);
    PassResult result = _validate_from_ods_to_dw(db_session, chain_progress, org_id);
    _fill_in_output_validation_result_dto(output_validation_result_dto, *result.counter);
    return std::move(result.findings);
}

void ValidationCoreInterfaceService::_add_single_validation(
    const std::string& excel_filename, std::int64_t excel_row, std::string excel_field,
    std::optional<std::string> excel_value, std::size_t error_property,
    std::vector<SingleValidationDTO>& validation_dto_list, ErrorCounterDTO& counter_dto,
    std::optional<std::string> error_description) {
    const CounterFieldMeta& meta = counter_dto.fields()[error_property];
    if (!error_description) error_description = string_format_add_placeholder_one(meta.description);
    const auto color = _get_error_color(counter_dto, error_property);
    validation_dto_list.push_back(
        SingleValidationDTO{excel_filename, excel_row, std::move(excel_field), std::move(excel_value),
                            std::move(*error_description),
                            color ? std::string(validation_error_color_value(*color)) : std::string()});
    counter_dto.increment_property(error_property);
}

std::optional<ValidationErrorColorEnum> ValidationCoreInterfaceService::_get_error_color(
    const ErrorCounterDTO& counter_dto, std::size_t error_property) {
    return counter_dto.fields()[error_property].error_color;
}

std::optional<std::string> ValidationCoreInterfaceService::_get_alias_overall_message(
    const ErrorCounterDTO& counter_dto, std::size_t error_property) {
    return counter_dto.overall_message(counter_dto.fields()[error_property].alias_overall_message_property);
}

void ValidationCoreInterfaceService::_fill_in_output_validation_result_dto(
    ValidationResultDTO& output_validation_result_dto, const ErrorCounterDTO& counter_dto) {
    const auto fields = counter_dto.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto color = _get_error_color(counter_dto, i);
        const std::int64_t count = counter_dto.count(i);
        if (!color || count <= 0) continue;
        std::string text = _get_alias_overall_message(counter_dto, i)
                               .value_or(string_format_count(fields[i].description, count));
        (*color == ValidationErrorColorEnum::Red ? output_validation_result_dto.errors
                                                 : output_validation_result_dto.warnings)
            .push_back(std::move(text));
    }
}

void ValidationCoreInterfaceService::_raw_validation_post_process(
    const TableRow& raw_row, std::int64_t excel_row, const std::string& excel_filename,
    std::vector<SingleValidationDTO>& validation_dto_list, ErrorCounterDTO& error_counter,
    const ConversionFailures& conversion_failure) const {
    for (const ConversionFailure& failure : conversion_failure) {
        std::vector<const std::string*> location{&failure.field};
        if (failure.key) location.push_back(&*failure.key);
        bool reported = false;
        for (const std::string* element : location) {
            // A failure with nothing else to report it by is reported under its own field, so that no
            // row leaves the check without a finding.
            const bool last_chance = !reported && element == location.back();
            if (!_is_add_error_in_raw_validation(raw_row, *element) && !last_chance) {
                QLOG_INFO("Skip the error of field {} in row {} of {}: {}", *element, excel_row,
                          excel_filename, failure.message);
                continue;
            }
            reported = true;
            _single_raw_validation_post_process(
                excel_filename, excel_row, _get_alias_error_field_in_raw_validation(raw_row, *element),
                _get_excel_value_in_raw_validation(raw_row, *element), failure.message, failure.kind,
                validation_dto_list, error_counter);
        }
    }
}

bool ValidationCoreInterfaceService::_is_add_error_in_raw_validation(const TableRow&,
                                                                     const std::string&) const {
    return true;
}

std::optional<std::string> ValidationCoreInterfaceService::_get_excel_value_in_raw_validation(
    const TableRow& raw_row, const std::string& field) const {
    const SqlValue& value = raw_row.values[row_position(_raw_table_info(), field)];
    if (is_null(value)) return std::nullopt;
    return display_text(value);
}

void ValidationCoreInterfaceService::_single_raw_validation_post_process(
    const std::string& excel_filename, std::int64_t excel_row, std::string alias_error_field,
    std::optional<std::string> excel_value, const std::string& raw_default_error_message,
    ConversionFailureKind raw_error_type, std::vector<SingleValidationDTO>& validation_dto_list,
    ErrorCounterDTO& error_counter) const {
    if (raw_error_type == ConversionFailureKind::Missing) {
        _add_single_validation(excel_filename, excel_row, std::move(alias_error_field),
                               std::move(excel_value), error_counter.index_of("none_field_error_count"),
                               validation_dto_list, error_counter);
    } else {
        _add_single_validation(excel_filename, excel_row, std::move(alias_error_field),
                               std::move(excel_value), error_counter.index_of("other_error_counter"),
                               validation_dto_list, error_counter, raw_default_error_message);
    }
}

}  // namespace qelvora
