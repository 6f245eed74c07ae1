// Fuzz target of the xlsx reader. The first input byte picks what the rest is:
//   even: a whole workbook file, as a user would upload it;
//   odd:  the sheet XML, the shared strings and the styles, separated by "\n====\n", which are packed
//         (stored, so the checksums hold) into a workbook around them. This reaches the XML handlers
//         far more often than mutating compressed bytes does.
// Bit 1 of the first byte has the sheet parsed on three threads in batches of single rows as well, and
// compared with the one parser: batches are scanned by the plain-content scanner (or expat where it
// declines), so rows that differ, or batches that accept what the one parser refuses, are findings.
// A DoctorException is the reader's answer to bad input; anything else escaping is a finding.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/doctor_exception.hpp"
#include "io/xlsx_reader.hpp"
#include "io/xlsx_reader_zip_support.hpp"

namespace {

constexpr std::string_view kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr std::string_view kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

std::string workbook_around(std::string_view parts) {
    std::vector<std::string_view> pieces;
    constexpr std::string_view kSeparator = "\n====\n";
    while (pieces.size() < 2) {
        const std::size_t at = parts.find(kSeparator);
        if (at == std::string_view::npos) break;
        pieces.push_back(parts.substr(0, at));
        parts.remove_prefix(at + kSeparator.size());
    }
    pieces.push_back(parts);
    std::vector<std::pair<std::string, std::string_view>> entries = {
        {"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRels}, {"xl/worksheets/sheet1.xml", pieces[0]}};
    if (pieces.size() > 1) entries.emplace_back("xl/sharedStrings.xml", pieces[1]);
    if (pieces.size() > 2) entries.emplace_back("xl/styles.xml", pieces[2]);
    return qelvora::testing::zip_of(entries);
}

}  // namespace

// The rows as JSON lines; false when the reader refused the workbook.
bool read_rows(const std::string& bytes, const qelvora::XlsxReadOptions& options, std::vector<std::string>& rows) {
    try {
        qelvora::XlsxReader reader = qelvora::XlsxReader::open_bytes(bytes, options);
        qelvora::XlsxRow row;
        while (reader.next_row(row)) rows.push_back(qelvora::xlsx_row_json(row));
        return true;
    } catch (const qelvora::DoctorException&) {
        return false;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = (data[0] & 1) != 0 ? workbook_around(input) : std::string(input);
    std::vector<std::string> serial;
    qelvora::XlsxReadOptions one;
    one.parallel_from_bytes = UINT64_MAX;
    const bool serial_ok = read_rows(bytes, one, serial);
    if ((data[0] & 2) == 0) return 0;
    qelvora::XlsxReadOptions batches;
    batches.parallel_from_bytes = 0;
    batches.batch_bytes = 1;
    batches.threads = 3;
    std::vector<std::string> batched;
    const bool batched_ok = read_rows(bytes, batches, batched);
    // Batches may refuse what the one parser takes (rows nested in other elements cannot be cut
    // into batches), never the other way round, and rows read both ways are the same.
    if (batched_ok && (!serial_ok || batched != serial)) {
        std::fprintf(stderr, "batches differ from the one parser (%s)\n", serial_ok ? "rows" : "accepted");
        std::abort();
    }
    return 0;
}
