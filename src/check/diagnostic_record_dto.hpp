#pragma once
// DiagnosticRecordDTO (医院诊断记录表): the typed front-page record of the check, one value per field of
// diagnostic_record_fields (the field table is the record's only field list).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/diagnostic_record_do.hpp"
#include "store/field_conversion.hpp"
#include "store/record_crud.hpp"

namespace qelvora {

struct DiagnosticRecordDTO {
    // By field index: texts, integers, decimals (double) and date-times typed; a JSON field holds its
    // stored JSON text (texts trimmed, date-times in ISO form); NULL when absent.
    DiagnosticRecordValues values;
    // The converted object of C35x02C_40C (other operation codes), kept for the operation-code rule.
    std::vector<std::pair<std::string, std::string>> other_surgery_codes;

    const SqlValue& get(std::size_t field_index) const { return values[field_index]; }
    std::optional<std::string> text(std::size_t field_index) const { return as_text(values[field_index]); }
    std::optional<double> decimal(std::size_t field_index) const { return as_real(values[field_index]); }
    std::optional<std::int64_t> integer(std::size_t field_index) const {
        return as_integer(values[field_index]);
    }
    std::optional<DateTime> datetime(std::size_t field_index) const {
        return as_datetime(values[field_index]);
    }
    // Absent or empty text.
    bool is_empty_text(std::size_t field_index) const;
};

// Converts a raw row field by field: texts stripped and limited, integers and decimals in range,
// strict date-times, the JSON objects value by value. On failure out is unspecified and failures holds
// one entry per failed field (or JSON value), in field order; returns whether the row converted.
bool convert_diagnostic_record(const OdsDiagnosticRecordDO& row, DiagnosticRecordDTO& out,
                               ConversionFailures& failures);

}  // namespace qelvora
