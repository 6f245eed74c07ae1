// The typed conversion of a raw front page, value by value.
#include "check/diagnostic_record_dto.hpp"
#include "check_fixture.hpp"
#include "util/json_text.hpp"

namespace qelvora::testing {
namespace {

class DiagnosticRecordDtoTest : public CheckTest {
  protected:
    // Converts good_record() with one column changed; the converted value as stored, or the failures.
    std::pair<std::string, ConversionFailures> convert(const std::string& column, SqlValue raw) {
        TearDown();
        SetUp();
        insert_records({with(good_record(), {{column, raw}})});
        const auto rows = get_db_session([](Session& s) { return query_all<OdsDiagnosticRecordDO>(s); });
        DiagnosticRecordDTO record;
        ConversionFailures failures;
        if (!convert_diagnostic_record(rows.at(0), record, failures)) return {"", failures};
        const SqlValue& value = record.get(diagnostic_field_index(column));
        if (const auto* t = std::get_if<DateTime>(&value)) return {t->db_text(), failures};
        if (const auto* d = std::get_if<double>(&value)) return {"double " + std::to_string(*d), failures};
        return {is_null(value) ? "<null>" : display_text(value), failures};
    }
};

TEST_F(DiagnosticRecordDtoTest, ValuesConvertOrFailWithTheConstraint) {
    struct Case {
        const char* column;
        SqlValue raw;
        std::string converted;  // empty: the conversion fails with `message`
        std::string message = {};
        std::optional<std::string> key = {};
    };
    const std::vector<Case> cases = {
        {"B23", "\u3000张主任 ", "张主任"},
        {"B23", "张主任张主任张主任张主任张主任张主任张主任张主任张主任张主任张主任张主任张主任张主", "",
         "文本长度不能超过40个字符"},
        {"A20N", "身", "身"},  // one character of three bytes fits a width of 1
        {"A14", "3", "3"},
        {"A14", "3.0", "", "不是有效的整数"},
        {"A14", "8388608", "", "数值应在-8388608到8388607之间（含）"},
        {"D01", "0", "double 0.000000"},
        {"D01", "abc", "", "不是有效的数字"},
        {"B15", "2021-3-4T8:05", "2021-03-04 08:05:00.000000"},
        {"B15", "2021-03-04", "", "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式"},
        {"C06x02C_40C", R"({"C06x02C": "I10.X00", "C06x05C": "J18.900"})",
         R"({"C06x02C": "I10.X00", "C06x05C": "J18.900"})"},
        {"C06x02C_40C", R"({"C06x02C":" 张 ","C06x03C":12,"C06x04C":2.5})",
         R"({"C06x02C": "张", "C06x03C": "12", "C06x04C": "2.5"})"},
        {"C06x02C_40C", "{}", "{}"},
        {"C06x02C_40C", R"({"C06x02C": null})", "", "不是有效的文本", "C06x02C"},
        {"C06x02C_40C", "[1]", "", "不是有效的JSON对象"},
        {"C49x02_05", R"({"C49x02": "2024-05-01T08:00:00"})", R"({"C49x02": "2024-05-01T08:00:00"})"},
        {"C49x02_05", R"({"C49x02": "2024-05-01 08:00"})", R"({"C49x02": "2024-05-01T08:00:00"})"},
        {"C49x02_05", R"({"C49x02": "2024-05-01"})", "",
         "不是有效的日期时间，应为“年-月-日 时:分[:秒]”的形式", "C49x02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + display_text(c.raw));
        const auto [converted, failures] = convert(c.column, c.raw);
        if (!c.converted.empty()) {
            EXPECT_EQ(converted, c.converted);
            EXPECT_TRUE(failures.empty());
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].field, c.column);
            EXPECT_EQ(failures[0].key, c.key);
            EXPECT_EQ(failures[0].message, c.message);
            EXPECT_NE(failures[0].kind, ConversionFailureKind::Missing);
        }
    }
}

}  // namespace
}  // namespace qelvora::testing
