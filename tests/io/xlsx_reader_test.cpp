#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/doctor_exception.hpp"
#include "io/xlsx_number_format.hpp"
#include "io/xlsx_reader.hpp"
#include "io/zip_reader.hpp"
#include "xlsx_reader_zip_support.hpp"

namespace qelvora {
namespace {

std::string fixture_path(const std::string& name) {
    return std::string(QELVORA_SOURCE_DIR) + "/tests/fixtures/xlsx/" + name;
}

std::string fixture_bytes(const std::string& name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sheet as xlsx-dump prints it, one JSON line per row.
std::vector<std::string> dump(const std::string& name) {
    const std::string bytes = fixture_bytes(name);
    std::vector<std::string> lines;
    for (const XlsxRow& row : read_xlsx_first_sheet(bytes)) lines.push_back(xlsx_row_json(row));
    return lines;
}

TEST(XlsxReader, OpenpyxlWorkbookYieldsEveryKindWithRowNumbers) {
    const std::vector<std::string> expected = {
        R"({"row": 1, "cells": [[1, "text", "机构"], [2, "text", "数量"], [3, "text", "比例"], [4, "text", "出院时间"], [5, "text", "有效"], [6, "text", "错误"]]})",
        R"({"row": 2, "cells": [[1, "text", "H001"], [2, "int", 3], [3, "float", 3.5], [4, "datetime", "2021-03-04T08:00:00"], [5, "bool", true], [6, "error", "#N/A"]]})",
        R"({"row": 3, "cells": [[1, "text", " 空格 "], [2, "int", -12], [3, "float", 0.1], [4, "datetime", "2021-03-04T08:00:00.123000"], [5, "bool", false], [6, "error", "#DIV/0!"]]})",
        // row 4 is blank and row 5 sparse
        R"({"row": 5, "cells": [[2, "int", 7], [6, "text", "尾"]]})",
        // custom CJK date, a time of day, exponent forms, a colour code (no date), elapsed hours (date)
        R"({"row": 8, "cells": [[1, "datetime", "2020-02-29T00:00:00"], [2, "datetime", "1899-12-30T13:30:00"], [3, "float", 1e+20], [4, "float", 4.611686018427388e+18], [5, "float", 44000.25], [6, "datetime", "1900-01-01T12:00:00"]]})",
    };
    EXPECT_EQ(dump("openpyxl_kinds.xlsx"), expected);
}

TEST(XlsxReader, SharedStringsFormulasAndTheFirstWorksheetInWorkbookOrder) {
    // The first <sheet> is a chart sheet and the first worksheet is stored as sheet2.xml.
    const std::string bytes = fixture_bytes("hand_shared.xlsx");
    XlsxReader reader = XlsxReader::open_bytes(bytes);
    EXPECT_EQ(reader.sheet_name(), "数据");
    const std::vector<std::string> expected = {
        // rich text joined, phonetic run left out, escapes decoded, an empty shared string kept
        R"({"row": 1, "cells": [[1, "text", "病案号"], [2, "text", "张 三"], [3, "text", "李四"], [4, "text", "行1\r\n行2"], [5, "text", ""]]})",
        // cached formula results; a formula without one is left out; built-in CJK date 31
        R"({"row": 2, "cells": [[1, "text", "病案号x"], [2, "int", 3], [3, "bool", true], [4, "error", "#DIV/0!"], [6, "datetime", "2021-03-04T00:00:00"]]})",
        // no r attributes: columns follow on, a valueless cell keeps its place; CJK date 57, quoted
        // text in a format is no date, a custom date-time code
        R"({"row": 3, "cells": [[1, "datetime", "2021-03-04T12:00:00"], [2, "int", 5], [3, "text", "富文本"], [5, "datetime", "2021-03-04T18:00:00"]]})",
        // out of order, with D5 twice: sorted, the later D5 counts; row 6 has only empty cells
        R"({"row": 5, "cells": [[2, "int", 2], [4, "int", 5]]})",
        // a row without r follows row 6; serials around the missing 1900-02-29; an ISO cell
        R"({"row": 7, "cells": [[1, "datetime", "1900-02-28T00:00:00"], [2, "datetime", "1900-02-28T00:00:00"], [3, "datetime", "1900-03-01T00:00:00"], [4, "datetime", "1900-01-01T00:00:00"], [5, "datetime", "2021-03-04T08:00:00"]]})",
        // exponent and fraction are floats; too big for 64 bits is a float; a date beyond 9999 stays a number
        R"({"row": 9, "cells": [[1, "float", 1000.0], [2, "float", -0.5], [3, "float", 1e+20], [4, "int", 3000000]]})",
    };
    std::vector<std::string> lines;
    XlsxRow row;
    while (reader.next_row(row)) lines.push_back(xlsx_row_json(row));
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(reader.next_row(row));
}

TEST(XlsxReader, Date1904System) {
    EXPECT_EQ(dump("openpyxl_1904.xlsx"), (std::vector<std::string>{
                                               R"({"row": 1, "cells": [[1, "text", "时间"]]})",
                                               R"({"row": 2, "cells": [[1, "datetime", "2021-03-04T08:00:00"]]})",
                                               R"({"row": 3, "cells": [[1, "datetime", "1904-01-01T00:00:00"]]})",
                                           }));
    // Prefixed element names, and a main document found through the package relationships.
    EXPECT_EQ(dump("hand_1904_prefixed.xlsx"),
              (std::vector<std::string>{
                  R"({"row": 1, "cells": [[1, "datetime", "1904-01-01T00:00:00"], [2, "datetime", "2021-02-28T12:00:00"], [3, "int", 12]]})"}));
    // As Excel 2013 and later save it: the extension's x15:workbookPr leaves the flag alone (serial 1
    // is 1904-01-02). Extension elements named like SpreadsheetML ones in the styles (a number
    // format list), the shared strings (a text) and a cell (a value) count for nothing; of a
    // compatibility block the fallback is read.
    EXPECT_EQ(dump("excel_1904_extensions.xlsx"),
              (std::vector<std::string>{
                  R"({"row": 1, "cells": [[1, "datetime", "1904-01-02T00:00:00"], [2, "datetime", "1904-01-01T00:00:00"], [3, "text", "病案号"], [4, "int", 2]]})",
                  R"({"row": 2, "cells": [[1, "int", 2]]})"}));
}

TEST(XlsxReader, ValidCellFormsOfOtherWriters) {
    // As openpyxl reads them, but for two things it gets wrong: it leaves _xHHHH_ escapes undecoded,
    // and it refuses an ISO cell of only whitespace. A time of day alone reads like a numeric time of
    // day with a time format: that time on day 0 of the date system.
    EXPECT_EQ(dump("hand_forms.xlsx"),
              (std::vector<std::string>{
                  // ISO cells: time of day alone, date alone, fraction and zone, time with a T, styled
                  R"({"row": 1, "cells": [[1, "datetime", "1899-12-30T10:10:10"], [2, "datetime", "2021-03-04T00:00:00"], [3, "datetime", "2021-03-04T10:10:10.500000"], [4, "datetime", "1899-12-30T08:30:00"], [5, "datetime", "2021-03-04T08:00:00"]]})",
                  // empty <v> of every type is no value; whitespace around a shared-string index;
                  // rich text with a phonetic run and an escape
                  R"({"row": 2, "cells": [[3, "text", "漢字\n"], [8, "text", "甲"]]})",
                  // whitespace and '+' in numbers, text results without a formula, a spaced boolean
                  R"({"row": 3, "cells": [[1, "int", 42], [2, "int", 7], [3, "float", 25.0], [4, "text", "无公式"], [5, "text", " "], [6, "bool", true]]})",
                  // inline strings: escapes (_x005F_ escapes the underscore), runs with a phonetic part
                  R"({"row": 4, "cells": [[1, "text", "A\tB_x0041_"], [2, "text", "漢字 "]]})",
                  // cells without r follow the cell before them
                  R"({"row": 5, "cells": [[2, "int", 2], [3, "int", 3], [5, "int", 5], [6, "int", 6]]})",
              }));
    // Strict namespaces, the main one under a prefix; ISO dates as Excel writes them there.
    EXPECT_EQ(dump("strict_namespaces.xlsx"),
              (std::vector<std::string>{
                  R"({"row": 1, "cells": [[1, "datetime", "2021-03-04T08:00:00"], [2, "datetime", "2021-03-05T00:00:00"], [3, "int", 3]]})"}));
}

TEST(XlsxReader, ReadsFromAFileAsFromBytes) {
    XlsxReader reader = XlsxReader::open_file(fixture_path("openpyxl_kinds.xlsx"));
    EXPECT_EQ(reader.sheet_name(), "首页");
    XlsxRow row;
    int rows = 0;
    while (reader.next_row(row)) ++rows;
    EXPECT_EQ(rows, 5);
}

TEST(XlsxReader, RejectsWhatIsNoUsableWorkbook) {
    const std::string prefix = "文件不是有效的xlsx工作簿: ";
    struct Case {
        std::string file;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"not_a_zip.xlsx", prefix + "文件不是zip格式或已损坏"},
        {"old_format.xlsx", prefix + "这是旧版Excel 97-2003工作簿（.xls），请在Excel中另存为.xlsx工作簿后重新上传"},
        {"encrypted.xlsx", prefix + "工作簿已加密（设置了打开密码），请取消密码后重新上传"},
        {"no_workbook.xlsx", prefix + "缺少工作簿部件（xl/workbook.xml）"},
        {"no_worksheet.xlsx", prefix + "工作簿中没有工作表"},
        {"dtd_entities.xlsx", prefix + "部件 xl/worksheets/sheet1.xml 含有不允许的DTD声明"},
        {"zip_bomb.xlsx", prefix + "部件 xl/worksheets/sheet1.xml 解压后过大（疑似zip炸弹）"},
        {"malformed_xml.xlsx", prefix + "部件 xl/worksheets/sheet1.xml 第1行第198列XML格式错误: mismatched tag"},
        {"bad_shared_index.xlsx", prefix + "工作表 S 的单元格 C3: 共享字符串编号无效: 7"},
        {"bad_checksum.xlsx", prefix + "部件已损坏: xl/worksheets/sheet1.xml: CRC error"},
        {"bad_cell_type.xlsx", prefix + "工作表 S 的单元格 A1: 未知的单元格类型: x"},
        {"bad_number.xlsx", prefix + "工作表 S 的单元格 B1: 数值无效: 1,5"},
        {"bad_iso_date.xlsx", prefix + "工作表 S 的单元格 A1: 日期值无效: 10:61"},
        {"no_namespace.xlsx", prefix + "部件 xl/worksheets/sheet1.xml 的根元素应为 worksheet（在其规定的命名空间中）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = fixture_bytes(c.file);
        for (const bool from_file : {false, true}) {
            try {
                XlsxReader reader =
                    from_file ? XlsxReader::open_file(fixture_path(c.file)) : XlsxReader::open_bytes(bytes);
                XlsxRow row;
                while (reader.next_row(row)) {
                }
                ADD_FAILURE() << "accepted";
            } catch (const DoctorException& e) {
                EXPECT_EQ(e.text(), c.text);
            }
        }
    }
    EXPECT_THROW(XlsxReader::open_bytes(""), DoctorException);
    EXPECT_THROW(XlsxReader::open_file(fixture_path("absent.xlsx")), DoctorException);
}

TEST(XlsxReader, AbandoningAStreamingReadMidwayIsClean) {
    // Large enough to be inflated on the second thread; the reader is dropped after one row.
    const std::string bytes = fixture_bytes("zip_bomb.xlsx");
    XlsxReadOptions one_parser;
    one_parser.parallel_from_bytes = UINT64_MAX;
    XlsxReader reader = XlsxReader::open_bytes(bytes, one_parser);
    XlsxRow row;
    ASSERT_TRUE(reader.next_row(row));
    EXPECT_EQ(xlsx_row_json(row), R"({"row": 1, "cells": [[1, "int", 1]]})");
}

TEST(XlsxNumberFormat, DateFormatCodes) {
    struct Case {
        const char* code;
        bool date;
    };
    const Case cases[] = {
        {"General", false},       {"0.00", false},           {"#,##0", false},
        {"0.00E+00", false},      {"@", false},              {"[Red]0.00", false},
        {"\"day\"\\ 0", false},   {"0_);[Red](0)", false},   {"[$-409]0.00", false},
        {"0;\"yes\"", false},     {"yyyy-mm-dd", true},      {"yyyy\"年\"m\"月\"d\"日\"", true},
        {"h:mm AM/PM", true},     {"[h]:mm:ss", true},       {"[mm]:ss", true},
        {"[$-804]yyyy/m/d", true}, {"mm:ss.0", true},        {"0.00;yyyy", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_date_format_code(c.code), c.date) << c.code;
    EXPECT_TRUE(is_builtin_date_format(14));
    EXPECT_TRUE(is_builtin_date_format(57));
    EXPECT_FALSE(is_builtin_date_format(49));
    EXPECT_FALSE(is_builtin_date_format(0));
}

TEST(XlsxNumberFormat, SerialsToDateTimes) {
    using S = DateSystem;
    EXPECT_EQ(excel_serial_to_datetime(44259.5, S::Excel1900)->iso(), "2021-03-04T12:00:00");
    EXPECT_EQ(excel_serial_to_datetime(0.25, S::Excel1900)->iso(), "1899-12-30T06:00:00");
    EXPECT_EQ(excel_serial_to_datetime(0, S::Excel1904)->iso(), "1904-01-01T00:00:00");
    // Rounded to the millisecond: a serial written with 16 digits still reads as 08:00 sharp.
    EXPECT_EQ(excel_serial_to_datetime(44259.33333333334, S::Excel1900)->iso(), "2021-03-04T08:00:00");
    // Carrying into the next day.
    EXPECT_EQ(excel_serial_to_datetime(44259.0 + 0.9999999999, S::Excel1900)->iso(), "2021-03-05T00:00:00");
    EXPECT_EQ(excel_serial_to_datetime(2958465.9999999, S::Excel1900)->iso(), "9999-12-31T23:59:59.991000");
    EXPECT_FALSE(excel_serial_to_datetime(2958466, S::Excel1900));
    EXPECT_FALSE(excel_serial_to_datetime(-700000, S::Excel1900));
    EXPECT_FALSE(excel_serial_to_datetime(std::numeric_limits<double>::quiet_NaN(), S::Excel1900));
}

TEST(ZipReader, ReadsEntriesAndReportsMissingOnes) {
    const std::string bytes = fixture_bytes("openpyxl_kinds.xlsx");
    const ZipReader zip = ZipReader::open_bytes(bytes);
    EXPECT_TRUE(zip.contains("xl/workbook.xml"));
    EXPECT_NE(zip.read_all("xl/workbook.xml").find("<sheets>"), std::string::npos);
    try {
        (void)zip.open("xl/absent.xml");
        ADD_FAILURE();
    } catch (const ZipReadError& e) {
        EXPECT_EQ(e.kind(), ZipReadError::Kind::Missing);
    }
    ZipLimits tight;
    tight.max_entry_bytes = 100;
    try {
        (void)zip.read_all("xl/worksheets/sheet1.xml", tight);
        ADD_FAILURE();
    } catch (const ZipReadError& e) {
        EXPECT_EQ(e.kind(), ZipReadError::Kind::TooLarge);
    }
}

std::string read_entry(const std::string& zip_bytes, ZipInflater inflater, std::size_t chunk = 1000) {
    const ZipReader zip = ZipReader::open_bytes(zip_bytes);
    ZipEntryStream stream = zip.open("part.xml", {}, inflater);
    std::string out(chunk, '\0');
    std::string result;
    while (const std::size_t n = stream.read(out.data(), out.size())) result.append(out, 0, n);
    return result;
}

TEST(ZipReader, IgzipInflatesAsLibzipAndChecksTheEntry) {
    // Several refills of igzip's input, read in odd-sized pieces.
    std::string data;
    std::uint32_t x = 12345;
    while (data.size() < (3u << 20)) {
        x = x * 1103515245u + 12345u;
        data += "<c r=\"A" + std::to_string(x >> 8) + "\"><v>" + std::to_string(x % 977) + "</v></c>";
    }
    const std::string bytes = testing::zip_of({{"part.xml", data}}, ZIP_CM_DEFLATE);
    EXPECT_EQ(read_entry(bytes, ZipInflater::Igzip), data);
    EXPECT_EQ(read_entry(bytes, ZipInflater::Igzip, 1 << 20), data);
    EXPECT_EQ(read_entry(bytes, ZipInflater::Libzip), data);

    const auto failure = [](const std::string& archive, ZipInflater inflater) -> std::string {
        try {
            (void)read_entry(archive, inflater);
        } catch (const ZipReadError& e) {
            return e.kind() == ZipReadError::Kind::Corrupt ? e.what() : "wrong kind";
        }
        return "accepted";
    };
    // A checksum that does not match, in both headers.
    std::string wrong_crc = bytes;
    const std::uint32_t crc = 0x7A1F2B3C;
    zip_stat_t stat;
    {
        const std::string copy = bytes;
        zip_error_t error;
        zip_source_t* source = zip_source_buffer_create(copy.data(), copy.size(), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_stat(archive, "part.xml", 0, &stat);
        zip_discard(archive);
    }
    const std::string stored(reinterpret_cast<const char*>(&stat.crc), 4);
    for (std::size_t at = wrong_crc.find(stored); at != std::string::npos; at = wrong_crc.find(stored, at + 4))
        wrong_crc.replace(at, 4, reinterpret_cast<const char*>(&crc), 4);
    EXPECT_EQ(failure(wrong_crc, ZipInflater::Igzip), "part.xml: CRC error");
    EXPECT_EQ(failure(wrong_crc, ZipInflater::Libzip), "part.xml: CRC error");
    // Damaged deflate data: refused as corrupt either way (the texts are the inflaters' own).
    std::string damaged = bytes;
    for (std::size_t i = 100; i < 4000; i += 7) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    EXPECT_NE(failure(damaged, ZipInflater::Igzip), "accepted");
    EXPECT_NE(failure(damaged, ZipInflater::Igzip), "wrong kind");
    // The limits hold for igzip too.
    ZipLimits tight;
    tight.max_entry_bytes = 1 << 20;
    const ZipReader zip = ZipReader::open_bytes(bytes);
    EXPECT_THROW((void)zip.open("part.xml", tight, ZipInflater::Igzip), ZipReadError);
}

}  // namespace
}  // namespace qelvora
