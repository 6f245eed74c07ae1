#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/record_crud.hpp"
#include "store/model_query.hpp"
#include "store/staff_identity.hpp"
#include "store_fixture.hpp"

namespace qelvora {
namespace {

MedicalStaffDTO staff(std::string org, std::string name, std::string dep, std::string license, DateTime deadline,
                      std::int64_t title_level = 2) {
    MedicalStaffDTO r;
    r.org_id = org;
    r.org_name = org + "医院";
    r.name = name;
    r.type = 1;
    r.sex = 1;
    r.birthday = DateTime::from_parts(1980, 1, 1);
    r.dep = dep;
    r.license = license;
    r.declare_major = "101";
    r.title_level = title_level;
    r.order_time = DateTime::from_parts(2020, 1, 1);
    r.deadline = deadline;
    return r;
}

class StaffIdentityTest : public testing::StoreTest {
protected:
    void insert(const std::vector<MedicalStaffDTO>& rows) {
        get_db_session([&](Session& s) { s.begin([&] { insert_medical_staff_dto(s, rows); }); });
    }
};

TEST(MedicalStaffUuidTest, MatchesAnIndependentDigestOfTheIdentityJson) {
    MedicalStaffDTO r;
    r.org_id = "123";
    r.name = "张三";
    r.dep = "03";
    // /usr/bin/python3: json.dumps({"org_id": "123", "name": "张三", "dep": "03"}) → md5 → first 20 digits
    EXPECT_EQ(r.fuzzy_identity_key().json_text(), R"({"org_id": "123", "name": "\u5f20\u4e09", "dep": "03"})");
    EXPECT_EQ(r.uuid(), "uuid_a2d796130a9a2d8e55be");
    r.dep = "04";
    EXPECT_EQ(r.uuid(), "uuid_9223c76837adb64fbf9a");
}

TEST(MedicalStaffPeriodTest, AbsentTimesGiveTheOpenExtremes) {
    MedicalStaffDTO r;
    EXPECT_EQ(r.period_start_time(), DateTime::max());
    EXPECT_EQ(r.period_end_time(), DateTime::min());
    r.order_time = DateTime::from_parts(2020, 1, 1);
    EXPECT_EQ(r.period_start_time(), *r.order_time);
}

TEST(FuzzyIdentityKeyTest, OrderingUsesHospitalAndNameOnlyAndSortIsStable) {
    std::vector<FuzzyIdentityKeyDTO> keys{{"A", "李四", "01"}, {"A", "张三", "02"}, {"A", "李四", "02"}};
    std::stable_sort(keys.begin(), keys.end());
    // Names compare by code point: 张 (U+5F20) before 李 (U+674E).
    EXPECT_EQ(keys[0], (FuzzyIdentityKeyDTO{"A", "张三", "02"}));
    EXPECT_EQ(keys[1], (FuzzyIdentityKeyDTO{"A", "李四", "01"}));
    EXPECT_EQ(keys[2], (FuzzyIdentityKeyDTO{"A", "李四", "02"}));
    EXPECT_FALSE(keys[1] == keys[2]);
    EXPECT_NE(std::hash<FuzzyIdentityKeyDTO>{}(keys[1]), std::hash<FuzzyIdentityKeyDTO>{}(keys[2]));
    const StaffIdentityDict empty;
    EXPECT_EQ(keys[0].get_real_id(empty), keys[0]);
}

TEST(MedicalStaffConversionTest, ReportsEveryFailingFieldWithItsKind) {
    const std::map<std::string, SqlValue> raw{
        {"org_id", std::string("  H1  ")}, {"org_name", std::string("医院")}, {"name", std::string(" 张三 ")},
        {"type", std::string("1.0")},       {"sex", std::string("200")},      {"birthday", std::string("1980-01-01")},
        {"dep", std::string("03")},         {"license", std::string("L1")},   {"declare_major", std::string("1011")},
        {"title_level", std::string(" 2 ")}, {"order_time", std::string("2020-01-01 08:00")},
    };
    const auto conversion = convert_medical_staff_values([&](std::string_view name) -> SqlValue {
        const auto it = raw.find(std::string(name));
        return it == raw.end() ? SqlValue{} : it->second;
    });
    EXPECT_FALSE(conversion.record);
    std::vector<std::pair<std::string, ConversionFailureKind>> got;
    for (const auto& f : conversion.failures) got.emplace_back(f.field, f.kind);
    using K = ConversionFailureKind;
    EXPECT_THAT(got, ::testing::ElementsAre(std::pair{std::string("type"), K::NotInteger},
                                            std::pair{std::string("sex"), K::OutOfRange},
                                            std::pair{std::string("birthday"), K::NotDateTime},
                                            std::pair{std::string("declare_major"), K::TooLong},
                                            std::pair{std::string("deadline"), K::Missing}));
    EXPECT_EQ(conversion.failures[3].message, "文本长度不能超过3个字符");
    EXPECT_EQ(conversion.failures[1].message, "数值应在-128到127之间（含）");
}

TEST(MedicalStaffConversionTest, StripsTextsAndReadsStrictDateTimes) {
    const std::map<std::string, SqlValue> raw{
        {"org_id", std::string("\u3000H1 ")}, {"org_name", std::string("医院")}, {"name", std::string(" 张三 ")},
        {"type", std::string("1")},           {"sex", std::int64_t{2}},          {"birthday", std::string("1980-1-2 0:00")},
        {"dep", std::string("03")},           {"license", std::string("L1")},    {"declare_major", std::string("101")},
        {"title_level", std::string(" 2 ")},  {"order_time", std::string("2020-01-01T08:00:00")},
        {"deadline", std::string("2024-06-30 00:00:00")},
    };
    const auto conversion = convert_medical_staff_values([&](std::string_view name) -> SqlValue {
        const auto it = raw.find(std::string(name));
        return it == raw.end() ? SqlValue{} : it->second;
    });
    ASSERT_TRUE(conversion.record) << conversion.failures.front().field;
    EXPECT_EQ(conversion.record->org_id, "H1");
    EXPECT_EQ(conversion.record->name, "张三");
    EXPECT_EQ(conversion.record->title_level, 2);
    EXPECT_EQ(conversion.record->birthday, DateTime::from_parts(1980, 1, 2));
    EXPECT_FALSE(conversion.record->education);
}

TEST_F(StaffIdentityTest, RepresentativeIsLatestDeadlineThenHighestId) {
    insert({
        staff("X", "张三", "01", "L1", DateTime::from_parts(2023, 12, 31)),
        staff("Y", "张三", "02", "L1", DateTime::from_parts(2024, 6, 30)),
        staff("X", "李四", "01", "L2", DateTime::from_parts(2024, 6, 30)),
        staff("X", "李四", "02", "L2", DateTime::from_parts(2024, 6, 30)),  // same deadline, higher id
        staff("X", "王五", "01", "L3", DateTime::from_parts(2024, 6, 30), 3),
    });
    get_db_session([](Session& s) {
        const auto dict = get_staff_identity_dict(s);
        EXPECT_EQ(dict.size(), 5u);
        const FuzzyIdentityKeyDTO x_zhang{"X", "张三", "01"}, y_zhang{"Y", "张三", "02"};
        EXPECT_EQ(dict.at(x_zhang), y_zhang);
        EXPECT_EQ(dict.at(y_zhang), y_zhang);
        EXPECT_EQ(dict.at(FuzzyIdentityKeyDTO({"X", "李四", "01"})), FuzzyIdentityKeyDTO({"X", "李四", "02"}));
        EXPECT_EQ(x_zhang.get_real_id(dict), y_zhang);

        const auto x_staff = get_calculation_staff_list(s, {column_eq("org_id", "X")}, dict);
        ASSERT_EQ(x_staff.size(), 1u);  // the level-3 row is left out
        const auto& vice = x_staff.at(TitleLevelEnum::Vice);
        ASSERT_EQ(vice.size(), 3u);
        EXPECT_TRUE(vice.at(x_zhang).multi_org_dep_flag);
        EXPECT_TRUE(vice.at(FuzzyIdentityKeyDTO({"X", "李四", "01"})).multi_org_dep_flag);
        EXPECT_FALSE(vice.at(FuzzyIdentityKeyDTO({"X", "李四", "02"})).multi_org_dep_flag);
        const auto all = get_calculation_staff_list(s, {column_in("license", std::vector<std::string>{"L1"})}, dict);
        EXPECT_FALSE(all.at(TitleLevelEnum::Vice).at(y_zhang).multi_org_dep_flag);

        EXPECT_THAT(get_org_id_list_by_all_staff(s, "Y"), ::testing::ElementsAre("X", "Y"));
        EXPECT_TRUE(get_org_id_list_by_all_staff(s, "Z").empty());
    });
}

TEST_F(StaffIdentityTest, StoredStaffRowReadsBackAsTheSameRecord) {
    auto original = staff("X", "张三", "01", "L1", DateTime::from_parts(2024, 6, 30, 12, 0, 0, 250000));
    original.multi_org_dep_flag = true;  // never stored
    insert({original});
    get_db_session([&](Session& s) {
        const auto rows = query_all<DwMedicalStaffDO>(s);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(*rows[0].text("deadline"), "2024-06-30 12:00:00.250000");
        EXPECT_TRUE(is_null(rows[0].get("diag_start_time")));
        auto back = medical_staff_from_checked(rows[0]);
        original.multi_org_dep_flag = false;
        EXPECT_EQ(back, original);
    });
}

}  // namespace
}  // namespace qelvora
