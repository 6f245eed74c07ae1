// The compact table gives back every value as it was put in, on either side of the inline size.
#include <gtest/gtest.h>

#include "importer/sheet_table.hpp"

namespace qelvora {
namespace {

TEST(SheetTable, ValuesComeBackAsTheyWentInAndTextsAreStoredOnce) {
    const DateTime when = DateTime::from_parts(2021, 3, 4, 8, 0, 0, 250000);
    const std::string twelve = "123456789012";
    const std::string thirteen = "1234567890123";
    const std::string chinese = "青石市第3人民医院";  // 25 bytes
    XlsxRow row{7,
                {{1, std::string()},
                 {2, twelve},
                 {3, thirteen},
                 {4, chinese},
                 {5, std::int64_t{-42}},
                 {6, 2.5},
                 {7, when},
                 {8, true},
                 {9, XlsxError{"#DIV/0!"}}}};
    SheetTable table;
    table.append_row(row);
    row.row_number = 8;
    table.append_row(row);
    ASSERT_EQ(table.rows.size(), 2u);
    for (const SheetRow& r : table.rows) {
        EXPECT_TRUE(is_empty_cell(table.cell(r, 0)));  // an empty text counts as no value
        EXPECT_EQ(std::get<std::string_view>(table.cell(r, 1)), twelve);
        EXPECT_EQ(std::get<std::string_view>(table.cell(r, 2)), thirteen);
        EXPECT_EQ(std::get<std::string_view>(table.cell(r, 3)), chinese);
        EXPECT_EQ(std::get<std::int64_t>(table.cell(r, 4)), -42);
        EXPECT_EQ(std::get<double>(table.cell(r, 5)), 2.5);
        EXPECT_EQ(std::get<DateTime>(table.cell(r, 6)), when);
        EXPECT_EQ(std::get<bool>(table.cell(r, 7)), true);
        EXPECT_EQ(std::get<SheetError>(table.cell(r, 8)).text, "#DIV/0!");
        EXPECT_TRUE(is_empty_cell(table.cell(r, 9)));  // no such cell
    }
    EXPECT_EQ(table.texts.size(), 2u);  // the two long texts, once each for both rows
    EXPECT_EQ(table.rows[1].row_number, 8);

    // Setting a cell from a view of its own text, or of another's, and emptying one.
    SheetCell* own = table.find(table.rows[0], 3);
    table.set(*own, std::get<std::string_view>(table.value(*own)).substr(0, 6));
    EXPECT_EQ(std::get<std::string_view>(table.cell(table.rows[0], 3)), "青石");
    SheetCell* other = table.find(table.rows[0], 1);
    table.set(*other, std::get<std::string_view>(table.cell(table.rows[1], 2)));
    EXPECT_EQ(std::get<std::string_view>(table.cell(table.rows[0], 1)), thirteen);
    table.set(*other, SheetValue{});
    EXPECT_TRUE(is_empty_cell(table.cell(table.rows[0], 1)));
    EXPECT_EQ(std::get<std::string_view>(table.cell(table.rows[1], 3)), chinese);
}

}  // namespace
}  // namespace qelvora
