#pragma once
// The record export: every imported front page of every hospital as three CSV tables (basic information,
// diagnoses, operations) in batches, packed into one password-protected zip.
#include <optional>
#include <string>

#include "store/session.hpp"
#include "store/sql_value.hpp"
#include "util/ordered_map.hpp"

namespace qelvora {

// The value as text without single quotes, commas and line feeds (carriage returns stay); a null, empty
// or zero value (the number 0, or the text "0" as the raw table stores it) gives the empty text.
std::string column_str_remove_symbols(const SqlValue& value);

// Slot ("x02" … "x40", characters 4 to 6 of keys such as C06x02C) → cleaned value, for a stored JSON map
// of a repeated column group; an absent or empty map gives an empty map. A JSON null is an empty value.
OrderedMap<std::string, std::string> get_extend_field_dict(const std::optional<std::string>& json_text);

// Reads ods_diagnostic_record in id order, export_batch_size rows at a time, and writes per batch
// "JBXX1_{offset}_{offset + B}.csv", "ZDXX1_…" and "SSXX1_…"; returns them zipped under password version d
// (an empty table gives a zip without entries). Runs inside the caller's session and transaction.
std::string generate_diagnostic_records_export_file(Session& session);

}  // namespace qelvora
