// The sheet parsed in batches on several threads must give exactly what one parser gives.
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/doctor_exception.hpp"
#include "io/xlsx_reader.hpp"
#include "xlsx_reader_zip_support.hpp"

namespace qelvora {
namespace {

// Runs each workbook through the reader under two option sets, one that keeps a single parser and
// one that cuts the sheet into batches, and compares the outcomes. The bytes come from a fixture,
// from a small zip assembled in memory or from a sheet written by libxlsxwriter. lines() turns
// each row into JSON and a DoctorException into a last line, so failures are compared as plain
// data too. Some tests also compare with literal rows, because two equal readings could both be
// wrong.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The braces pick the iterator-range constructor, since stream iterators do not convert to
    // char.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixture_bytes(const std::string& name) {
    return read_file(std::string(QELVORA_SOURCE_DIR) + "/tests/fixtures/xlsx/" + name);
}

XlsxReadOptions one_thread() {
    XlsxReadOptions options;
    // No sheet reaches this size, so the single parser is used whatever the fixture; its result is
    // the reference for the batched one.
    options.parallel_from_bytes = UINT64_MAX;
    return options;
}

// Every row its own batch, on three threads.
XlsxReadOptions tiny_batches(std::size_t batch_bytes = 1) {
    XlsxReadOptions options;
    // Zero lets even the smallest fixture qualify for batches.
    options.parallel_from_bytes = 0;
    // Any row reaches the default of 1 byte. LargeGeneratedSheet passes larger sizes, so there
    // several rows share a batch.
    options.batch_bytes = batch_bytes;
    options.threads = 3;
    return options;
}

// The JSON lines, or the failure text as the last line.
std::vector<std::string> lines(const std::string& bytes, const XlsxReadOptions& options) {
    std::vector<std::string> result;
    try {
        // Opened inside the try, so a workbook refused on opening is recorded like one that fails
        // at a later row.
        XlsxReader reader = XlsxReader::open_bytes(bytes, options);
        XlsxRow row;
        while (reader.next_row(row)) result.push_back(xlsx_row_json(row));
    } catch (const DoctorException& e) {
        // Rows read before the failure stay in front of it. Other exception types are not caught
        // and fail the test.
        result.push_back("failure: " + e.text());
    }
    return result;
}

TEST(XlsxReaderParallel, SameRowsAsOneParserForEveryFixture) {
    for (const char* name : {"openpyxl_kinds.xlsx", "openpyxl_1904.xlsx", "hand_shared.xlsx", "hand_1904_prefixed.xlsx",
                             "hand_lexical.xlsx", "dtd_entities.xlsx", "bad_shared_index.xlsx", "bad_checksum.xlsx",
                             "excel_1904_extensions.xlsx", "hand_forms.xlsx", "strict_namespaces.xlsx",
                             "bad_cell_type.xlsx", "no_namespace.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string bytes = fixture_bytes(name);
        // Whole lists are compared, so for the bad fixtures the rows before the failure must match
        // as well. That can be asked here because no good row shares a batch with the failing one.
        EXPECT_EQ(lines(bytes, tiny_batches()), lines(bytes, one_thread()));
    }
}

// A workbook around the given cell data (stored, so the checksums hold).
std::string workbook_with_rows(const std::string& rows) {
    // The rows are spliced in unescaped, so broken markup reaches the reader as written. The root
    // binds x14ac, which makes x14ac:dyDescent valid below, while the prefix u stays unbound.
    const std::string sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><sheetData>)" +
        rows + "</sheetData></worksheet>";
    return testing::zip_of({
        {"xl/workbook.xml",
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
         R"(Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet}});
}

TEST(XlsxReaderParallel, BatchesOfEveryXmlFormReadAsOneParserReadsThem) {
    // Batches in the plain forms are scanned without expat, the others handed to it: either way the
    // rows, or the failure, are the one parser's. Where expat names a line and column, batches count
    // them from the batch, so only the rest of its text is compared.
    const std::regex position("第[0-9]+行第[0-9]+列");
    // Returns the single parser's lines, with any position in the last one masked, so that a
    // caller can also check them against literal rows.
    const auto same_as_one_parser = [&](const std::string& rows) -> std::vector<std::string> {
        SCOPED_TRACE(rows);
        const std::string bytes = workbook_with_rows(rows);
        std::vector<std::string> serial = lines(bytes, one_thread());
        std::vector<std::string> batched = lines(bytes, tiny_batches());
        // back() below needs a line on both sides, and two empty lists would be equal without
        // proving anything.
        if (serial.empty() || batched.empty()) {
            ADD_FAILURE() << "nothing read";
            return serial;
        }
        // A failure is the last line, so only that one is masked: 第1行第198列 becomes 第?行第?列.
        for (auto* side : {&serial, &batched})
            side->back() = std::regex_replace(side->back(), position, "第?行第?列");
        // A row's JSON starts with a brace and cannot be taken for a failure. If only the batched
        // side fails, the full comparison in the other branch reports it.
        if (serial.back().starts_with("failure: ")) {
            // A batch fails whole, so fewer rows may come before the failure.
            EXPECT_EQ(batched.back(), serial.back());
        } else {
            EXPECT_EQ(batched, serial);
        }
        return serial;
    };
    const std::string cell = R"(<c r="A1" t="inlineStr"><is><t>)";
    const std::string end = "</t></is></c></row>";
    // The hexadecimal and decimal references and the first three raw bytes of the last text all
    // mean 中 (0x4E2D is 20013). An XML parser must also turn the CR LF pair into a single LF.
    for (const std::string& text :
         {std::string("a&amp;b&#x4E2D;&#20013;&lt;&gt;&quot;&apos;"), std::string("tab\tand\nline"),
          std::string("cr\r\nlf"), std::string("<![CDATA[<c>]]>"), std::string("a<!-- note -->b"),
          std::string("a<?pi x?>b"), std::string("\xE4\xB8\xAD\xF0\x9F\x98\x80")}) {
        same_as_one_parser(R"(<row r="1">)" + cell + text + end);
    }
    EXPECT_EQ(same_as_one_parser(R"(<row r="1">)" + cell + "a&amp;b&#x4E2D;" + end),
              std::vector<std::string>{R"({"row": 1, "cells": [[1, "text", "a&b中"]]})"});
    // Only agreement is checked, not which entries fail. The invalid ones include an unbound
    // prefix, a repeated attribute, a bare ]]> in text, bytes that are not UTF-8, U+FFFE and an
    // encoded surrogate. The last two, cell type q and row 0, are well-formed XML that breaks the
    // sheet's own rules.
    for (const std::string& rows : {
             // forms of the markup that are valid
             std::string(R"(<row r="1" spans="1:2" x14ac:dyDescent="0.25"><c r="A1" s='0'><v>1</v></c >)"
                         R"(<c r="B1" t="inlineStr"><is><t xml:space="preserve"> x </t></is></c></row>)"),
             std::string(R"(<row r="1"><c r="A1"/><c r="B1"><v/></c><c r="C1" t="s&#9;"><v>1</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1" s="1	"><v>2</v></c></row>)"),
             std::string(R"(<row r="2" note="a>b"><c r="A2"><f>1+1</f><v>2</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1"><x:foo xmlns:x="urn:x"/><v>3</v></c></row>)"),
             std::string(R"(<row r="1"><extLst><ext><c r="A1"><v>9</v></c></ext></extLst><c r="B1"><v>2</v></c></row>)"),
             std::string(R"(<row><c><v>1</v></c></row><row><c><v>2</v></c></row>)"),
             // and forms that are not
             std::string(R"(<row r="1" u:x="1"><c r="A1"><v>1</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1" r="B1"><v>1</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1"s="1"><v>1</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1"><v>1</v></row>)"),
             std::string(R"(<row r="1"><c r="A1"><v>1]]>2</v></c></row>)"),
             std::string("<row r=\"1\"><c r=\"A1\"><v>1\x01</v></c></row>"),
             std::string("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xFF</v></c></row>"),
             std::string("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xEF\xBF\xBE</v></c></row>"),
             std::string("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xED\xA0\x80</v></c></row>"),
             std::string(R"(<row r="1"><c r="A1"><v>&#0;</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1"><v>&bogus;</v></c></row>)"),
             std::string(R"(<row r="1"><c r="A1" t="q"><v>1</v></c></row>)"),
             std::string(R"(<row r="0"><c r="A1"><v>1</v></c></row>)"),
         }) {
        same_as_one_parser(rows);
    }
}

TEST(XlsxReaderParallel, FailsAsOneParserDoes) {
    // The rows before the failure may differ (a batch fails whole), the failure may not.
    const std::string bytes = fixture_bytes("zip_bomb.xlsx");
    EXPECT_EQ(lines(bytes, tiny_batches()).back(), lines(bytes, one_thread()).back());
}

// The text of row 1 contains a row tag numbered 99. Taking it for markup would cut a batch in the
// middle of a cell or add a row.
TEST(XlsxReaderParallel, MarkupHoldingRowTagsIsNoRow) {
    const std::vector<std::string> expected = {
        R"({"row": 1, "cells": [[1, "text", "<row r=\"99\"><c>"]]})",
        R"({"row": 2, "cells": [[1, "text", "second"]]})",
        R"({"row": 4, "cells": [[2, "int", 4]]})",
        R"({"row": 6, "cells": [[3, "int", 6]]})",
    };
    const std::string bytes = fixture_bytes("hand_lexical.xlsx");
    EXPECT_EQ(lines(bytes, one_thread()), expected);
    EXPECT_EQ(lines(bytes, tiny_batches()), expected);
}

TEST(XlsxReaderParallel, LargeGeneratedSheet) {
    const auto path = std::filesystem::path(std::getenv("QELVORA_TEST_TMP") ? std::getenv("QELVORA_TEST_TMP") : "/tmp") /
                      "xlsx_reader_parallel.xlsx";
    lxw_workbook_options workbook_options{};
    // In this mode libxlsxwriter flushes a row once a later one is begun, so cells must be written
    // in ascending row order, as the loops do. Strings are stored inline, not in a shared table.
    workbook_options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &workbook_options);
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "S");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    for (lxw_row_t r = 0; r < 3000; ++r) {
        if (r % 97 == 5) continue;  // gaps
        for (lxw_col_t c = 0; c < 12; ++c) {
            // Leaves out one or two of the twelve cells, so each row written keeps at least ten
            // and the gaps move from row to row.
            if ((r + c) % 7 == 0) continue;
            switch (c % 4) {
                // The & and < have to be escaped in the XML, so these cells exercise entity
                // decoding in every batch size.
                case 0: worksheet_write_string(sheet, r, c, ("文本 & <" + std::to_string(r * c) + ">").c_str(), nullptr); break;
                case 1: worksheet_write_number(sheet, r, c, r * 1000.0 + c, nullptr); break;
                case 2: worksheet_write_number(sheet, r, c, r / 7.0, nullptr); break;
                default: {
                    // Here c is 3, 7 or 11, giving days 4, 8 and 12, valid in any month. The half
                    // second tests fractions of a second.
                    lxw_datetime t{2021, 1 + static_cast<int>(r % 12), 1 + static_cast<int>(c), 8, 30, 15.5};
                    worksheet_write_datetime(sheet, r, c, &t, date);
                }
            }
        }
    }
    // The file is complete only after closing, so this must come before reading it back.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    const std::string bytes = read_file(path);
    const std::vector<std::string> expected = lines(bytes, one_thread());
    // The loop skips 31 of the 3000 rows, leaving 2969. The bound catches a reference reading that
    // stopped early, which the batched one might match.
    ASSERT_GT(expected.size(), 2900u);
    for (const std::size_t batch : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE(batch);
        EXPECT_EQ(lines(bytes, tiny_batches(batch)), expected);
    }
}

// The reader is destroyed with later rows unread, while its threads may still have work. No
// assertion covers that moment; a destructor that never finished would show as a hanging test.
TEST(XlsxReaderParallel, AbandonedReaderStopsItsThreads) {
    const std::string bytes = fixture_bytes("hand_shared.xlsx");
    XlsxReader reader = XlsxReader::open_bytes(bytes, tiny_batches());
    XlsxRow row;
    ASSERT_TRUE(reader.next_row(row));
    EXPECT_EQ(row.row_number, 1);
}

}  // namespace
}  // namespace qelvora
