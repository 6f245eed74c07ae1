// The sheet parsed in batches on several threads must give exactly what one parser gives.
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/doctor_exception.hpp"
#include "io/xlsx_reader.hpp"

namespace qelvora {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixture_bytes(const std::string& name) {
    return read_file(std::string(QELVORA_SOURCE_DIR) + "/tests/fixtures/xlsx/" + name);
}

XlsxReadOptions one_thread() {
    XlsxReadOptions options;
    options.parallel_from_bytes = UINT64_MAX;
    return options;
}

// Every row its own batch, on three threads.
XlsxReadOptions tiny_batches(std::size_t batch_bytes = 1) {
    XlsxReadOptions options;
    options.parallel_from_bytes = 0;
    options.batch_bytes = batch_bytes;
    options.threads = 3;
    return options;
}

// The JSON lines, or the failure text as the last line.
std::vector<std::string> lines(const std::string& bytes, const XlsxReadOptions& options) {
    std::vector<std::string> result;
    try {
        XlsxReader reader = XlsxReader::open_bytes(bytes, options);
        XlsxRow row;
        while (reader.next_row(row)) result.push_back(xlsx_row_json(row));
    } catch (const DoctorException& e) {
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
        EXPECT_EQ(lines(bytes, tiny_batches()), lines(bytes, one_thread()));
    }
}

TEST(XlsxReaderParallel, FailsAsOneParserDoes) {
    // The rows before the failure may differ (a batch fails whole), the failure may not.
    const std::string bytes = fixture_bytes("zip_bomb.xlsx");
    EXPECT_EQ(lines(bytes, tiny_batches()).back(), lines(bytes, one_thread()).back());
}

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
    workbook_options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &workbook_options);
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "S");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    for (lxw_row_t r = 0; r < 3000; ++r) {
        if (r % 97 == 5) continue;  // gaps
        for (lxw_col_t c = 0; c < 12; ++c) {
            if ((r + c) % 7 == 0) continue;
            switch (c % 4) {
                case 0: worksheet_write_string(sheet, r, c, ("文本 & <" + std::to_string(r * c) + ">").c_str(), nullptr); break;
                case 1: worksheet_write_number(sheet, r, c, r * 1000.0 + c, nullptr); break;
                case 2: worksheet_write_number(sheet, r, c, r / 7.0, nullptr); break;
                default: {
                    lxw_datetime t{2021, 1 + static_cast<int>(r % 12), 1 + static_cast<int>(c), 8, 30, 15.5};
                    worksheet_write_datetime(sheet, r, c, &t, date);
                }
            }
        }
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    const std::string bytes = read_file(path);
    const std::vector<std::string> expected = lines(bytes, one_thread());
    ASSERT_GT(expected.size(), 2900u);
    for (const std::size_t batch : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE(batch);
        EXPECT_EQ(lines(bytes, tiny_batches(batch)), expected);
    }
}

TEST(XlsxReaderParallel, AbandonedReaderStopsItsThreads) {
    const std::string bytes = fixture_bytes("hand_shared.xlsx");
    XlsxReader reader = XlsxReader::open_bytes(bytes, tiny_batches());
    XlsxRow row;
    ASSERT_TRUE(reader.next_row(row));
    EXPECT_EQ(row.row_number, 1);
}

}  // namespace
}  // namespace qelvora
