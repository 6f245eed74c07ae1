#pragma once
// Builds a database file: the schema, then every dictionary table from one CSV file per table.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qelvora {

struct BuildDatabaseOptions {
    std::filesystem::path dictionaries;  // folder of dim_*.csv files
    std::filesystem::path out;           // database file to create
    std::filesystem::path schema;        // schema.sql
    bool force = false;                  // replace an existing file
};

struct BuildDatabaseReport {
    std::vector<std::pair<std::string, std::int64_t>> rows_per_table;  // in load order
};

// Creates the file from the schema and fills each dim_ table from DIR/<table>.csv (UTF-8, RFC 4180,
// a header row naming the table's columns without id, create_time and update_time). combined_code and
// code of the code tables take the form the import gives the records' codes (diagnosis codes upper
// case with † as +, operation codes lower case); rows equal in key after that are one row when they
// agree in every column and are refused, naming both lines, when they do not. combined_code of
// dim_full_disease, dim_professional_disease and dim_professional_surgery is then stored
// Base64-encoded; an empty cell is stored as NULL. Only dim_external_declare_major may be absent. The database is
// written to a temporary file beside the target and renamed at the end, so a failure leaves no
// partial database. Throws DoctorException naming the file, the line and the reason.
BuildDatabaseReport build_database(const BuildDatabaseOptions& options);

// One parsed CSV file: the header and the records with the line on which each starts.
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::pair<std::size_t, std::vector<std::string>>> records;
};
// Parses RFC 4180 text (a UTF-8 byte-order mark is skipped; CRLF or LF line ends). Throws
// DoctorException "{name} 第{line}行: {reason}" for malformed input.
CsvTable parse_csv(const std::string& text, const std::string& name);

}  // namespace qelvora
