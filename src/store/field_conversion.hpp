#pragma once
// Typed conversion of one raw value into a field of a typed record, with the failure that the check
// reports field by field. Texts are stripped of surrounding white space (Python's str.strip) first.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_value.hpp"
#include "util/datetime.hpp"

namespace qelvora {

enum class ConversionFailureKind {
    Missing,      // a required field has no value
    TooLong,      // a text over its maximum length (code points)
    NotInteger,   // not a whole number or text holding one
    NotNumber,    // not a number or decimal text
    OutOfRange,   // a number outside its inclusive range
    NotDateTime,  // not a date-time or text of the strict date-time form
};

struct ConversionFailure {
    std::string field;               // field name
    std::optional<std::string> key;  // the key inside a JSON field's object
    ConversionFailureKind kind;
    std::string message;  // names the violated constraint and its limit
};

using ConversionFailures = std::vector<ConversionFailure>;

struct FieldSpec {
    std::string field;
    bool required = false;
    int max_length = 0;  // texts; 0 = unbounded
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
};

// Each returns the converted value (absent for a NULL input) or appends one failure and returns
// absent. An absent input of a required field is a Missing failure.
std::optional<std::string> convert_text(const SqlValue& input, const FieldSpec& spec, ConversionFailures& failures);
std::optional<std::int64_t> convert_integer(const SqlValue& input, const FieldSpec& spec, ConversionFailures& failures);
std::optional<double> convert_decimal(const SqlValue& input, const FieldSpec& spec, ConversionFailures& failures);
std::optional<DateTime> convert_strict_datetime(const SqlValue& input, const FieldSpec& spec,
                                                ConversionFailures& failures);

}  // namespace qelvora
