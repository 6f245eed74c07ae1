#include "io/csv_writer.hpp"

#include <gtest/gtest.h>

namespace qelvora {
namespace {

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndEndsEveryLineWithCrLf) {
    const std::vector<std::string> titles{"组织机构代码", "医疗机构名称", "a,b"};
    const std::vector<CsvRow> rows{
        {std::string("A001"), std::string("市一医院"), std::monostate{}},
        {std::string("x,y"), std::string("say \"hi\""), std::string("line\nbreak")},
        {std::string("cr\ronly"), std::string(" spaced "), std::string("'quote'")},
        {std::int64_t{-42}, 3.0, 0.1},
        {true, false, 3500.25},
        {Date::from_ymd(2024, 3, 5), DateTime::from_parts(2024, 3, 5, 14, 7, 9),
         DateTime::from_parts(2024, 3, 5, 14, 7, 9, 120)},
        {std::string("short row")},
    };
    EXPECT_EQ(write_list_to_csv(rows, titles),
              "组织机构代码,医疗机构名称,\"a,b\"\r\n"
              "A001,市一医院,\r\n"
              "\"x,y\",\"say \"\"hi\"\"\",\"line\nbreak\"\r\n"
              "\"cr\ronly\", spaced ,'quote'\r\n"
              "-42,3.0,0.1\r\n"
              "True,False,3500.25\r\n"
              "2024-03-05,2024-03-05 14:07:09,2024-03-05 14:07:09.000120\r\n"
              "short row\r\n");
}

TEST(CsvWriter, TableWithoutRowsIsTheHeaderLineWithoutBom) {
    const std::string csv = write_list_to_csv({}, {"病案号", "出院时间"});
    EXPECT_EQ(csv, "病案号,出院时间\r\n");
    EXPECT_NE(csv.substr(0, 3), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace qelvora
