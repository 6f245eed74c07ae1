#include <gtest/gtest.h>

#include <stdexcept>

#include "util/digest.hpp"
#include "util/json_text.hpp"

namespace qelvora {
namespace {

TEST(JsonText, ColumnTextKeepsCharactersAndIsoDateTimes) {
    const JsonValue value = JsonObject{
        {"1", JsonObject{{"C01C", "出院"}, {"C02", DateTime::from_parts(2024, 5, 1, 10, 30)}}},
        {"2", JsonObject{{"n", 3}, {"x", 2.0}, {"none", nullptr}, {"ok", true}}},
        {"d", Date::from_ymd(2024, 5, 1)},
        {"list", JsonArray{1, "a\"b\\c\n", 0.5}},
    };
    EXPECT_EQ(to_json_text(value),
              "{\"1\": {\"C01C\": \"出院\", \"C02\": \"2024-05-01T10:30:00\"}, "
              "\"2\": {\"n\": 3, \"x\": 2.0, \"none\": null, \"ok\": true}, \"d\": \"2024-05-01\", "
              "\"list\": [1, \"a\\\"b\\\\c\\n\", 0.5]}");
    EXPECT_EQ(to_json_text(DateTime::from_parts(2024, 5, 1, 10, 30, 0, 120000)), "\"2024-05-01T10:30:00.120000\"");
}

TEST(JsonText, UnsupportedTypeFailsWithItsName) {
    try {
        to_json_text(JsonObject{{"a", JsonBytes{"\x01"}}});
        FAIL() << "bytes must not be serialisable";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Type bytes not serializable");
    }
}

TEST(JsonText, AsciiEscapesForIdentityKeys) {
    const JsonValue key = JsonObject{{"org_id", "123"}, {"name", "张三"}, {"dep", "03"}};
    const std::string text = to_json_text(key, JsonEscape::AsciiOnly);
    EXPECT_EQ(text, "{\"org_id\": \"123\", \"name\": \"\\u5f20\\u4e09\", \"dep\": \"03\"}");
    // The same text Python's json.dumps({"org_id": "123", "name": "张三", "dep": "03"}) writes.
    EXPECT_EQ(md5_hex(text), "a2d796130a9a2d8e55be1b1d8668ea4b");
    EXPECT_EQ(json_quote("😀\x7f\x01", JsonEscape::AsciiOnly), "\"\\ud83d\\ude00\\u007f\\u0001\"");
    EXPECT_EQ(to_json_text(JsonObject{{"name", nullptr}}, JsonEscape::AsciiOnly), "{\"name\": null}");
}

}  // namespace
}  // namespace qelvora
