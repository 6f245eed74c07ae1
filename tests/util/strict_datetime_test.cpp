#include <gtest/gtest.h>

#include "util/strict_datetime.hpp"

namespace qelvora {
namespace {

struct Accepted {
    const char* text;
    const char* stored;  // db_text of the result
};

TEST(StrictDatetime, AcceptsFullDateTimeForms) {
    const Accepted cases[] = {
        {"2021-03-04 08:00", "2021-03-04 08:00:00.000000"},
        {"2021-03-04T08:00:05", "2021-03-04 08:00:05.000000"},
        {"2021-3-4 8:0", "2021-03-04 08:00:00.000000"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59.000000"},
        {"2021-03-04 08:00:00.5", "2021-03-04 08:00:00.500000"},
        {"2021-03-04 08:00:00.123456", "2021-03-04 08:00:00.123456"},
        {"2021-03-04 08:00:00.123456789012", "2021-03-04 08:00:00.123456"},  // six more digits ignored
        {"2021-03-04 08:00:00Z", "2021-03-04 08:00:00.000000"},
        {"2021-03-04 08:00+08", "2021-03-04 08:00:00.000000"},
        {"2021-03-04 08:00:00+08:00", "2021-03-04 08:00:00.000000"},
        {"2021-03-04 08:00:00-0530", "2021-03-04 08:00:00.000000"},
        {"0001-01-01 00:00", "0001-01-01 00:00:00.000000"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_strict_datetime(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->db_text(), c.stored) << c.text;
    }
}

TEST(StrictDatetime, RejectsEverythingElse) {
    const char* cases[] = {
        "",
        "2021-03-04",                          // date without time
        "2021/03/04 08:00",                    // slashes
        "44256.5",                             // a number
        "2021-03-04 08",                       // no minutes
        "21-03-04 08:00",                      // two-digit year
        "2021-02-29 08:00",                    // not a leap year
        "2021-13-01 08:00",                    // month 13
        "2021-04-31 08:00",                    // day 31 in April
        "2021-03-04 24:00",                    // hour 24
        "2021-03-04 08:60",                    // minute 60
        "2021-03-04 08:00:60",                 // second 60
        "2021-03-04 08:00:00.",                // point without digits
        "2021-03-04 08:00:00.1234567890123",   // thirteen fraction digits
        "2021-03-04  08:00",                   // two blanks
        "2021-03-04t08:00",                    // lower-case t
        " 2021-03-04 08:00",                   // leading blank
        "2021-03-04 08:00 ",                   // trailing blank
        "2021-03-04 08:00+8",                  // one-digit zone
        "2021-03-04 08:00+08:",                // zone colon without minutes
        "2021-03-04 08:00+24",                 // zone hour 24
        "2021-03-04 08:00UTC",                 // zone name
        "2021-003-04 08:00",                   // three-digit month
        "0000-01-01 00:00",                    // year 0
    };
    for (const char* text : cases) EXPECT_FALSE(parse_strict_datetime(text)) << text;
}

TEST(DateRange, OverlapTouchingAndAbsent) {
    const auto t = [](int day) { return DateTime::from_parts(2024, 5, static_cast<unsigned>(day)); };
    const DateRange may1to10{t(1), t(10)};
    EXPECT_TRUE(is_2_date_range_overlap(may1to10, DateRange{t(10), t(20)}));  // one shared instant
    EXPECT_TRUE(is_2_date_range_overlap(DateRange{t(10), t(20)}, may1to10));
    EXPECT_TRUE(is_2_date_range_overlap(may1to10, DateRange{t(3), t(4)}));
    EXPECT_FALSE(is_2_date_range_overlap(may1to10, DateRange{t(11), t(20)}));
    EXPECT_FALSE(is_2_date_range_overlap(may1to10, DateRange{std::nullopt, t(20)}));
    EXPECT_FALSE(is_2_date_range_overlap(may1to10, std::nullopt));
}

TEST(DateTimeText, FormsAndLimits) {
    const auto dt = DateTime::from_parts(2024, 5, 1, 10, 30, 0);
    EXPECT_EQ(dt.iso(), "2024-05-01T10:30:00");
    EXPECT_EQ(DateTime::from_parts(2024, 5, 1, 10, 30, 0, 250).iso(), "2024-05-01T10:30:00.000250");
    EXPECT_EQ(dt.display(), "2024-05-01 10:30:00");
    EXPECT_EQ(DateTime::max().db_text(), "9999-12-31 23:59:59.999999");
    EXPECT_EQ(DateTime::min().db_text(), "0001-01-01 00:00:00.000000");
    EXPECT_EQ(days_between(DateTime::from_parts(2024, 1, 1), DateTime::from_parts(2024, 1, 1, 23)), 0);
    EXPECT_EQ(days_between(DateTime::from_parts(2024, 1, 2), DateTime::from_parts(2024, 1, 1, 23)), -1);
    EXPECT_EQ(get_current_timestamp_str().size(), 14u);
}

}  // namespace
}  // namespace qelvora
