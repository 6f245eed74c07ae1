#include <gtest/gtest.h>

#include "calc/calculation_core_sheet_1_and_2.hpp"
#include "calc/staff_role_actions.hpp"
#include "calc_fixture.hpp"

namespace qelvora::testing {
namespace {

std::vector<std::int64_t> ids(const RecordSet& set) {
    std::vector<std::int64_t> out;
    for (const auto* r : set) out.push_back(r->id);
    return out;
}
std::vector<std::string> codes(const SortedCodeSet& set) { return {set.begin(), set.end()}; }
std::string period(const CalculationCoreSheetInterfaceService& a) {
    return a.period_start_time->display() + " - " + a.period_end_time->display();
}
const FuzzyIdentityKeyDTO kZhang{"H1", "张三", "01"};

class Sheet1Test : public CalcTest {};

// One 副高 physician: period ends included, department and staff type tested, attending and resident
// columns naming the same person counted once, one accumulator per list, year and role.
TEST_F(Sheet1Test, AttributesRecordsByPeriodDepartmentRoleAndList) {
    professional_disease("101", "I10", true, false, true, false);
    professional_disease("101", "I20", true, true, true, false);
    staff({{.name = "张三"}, {.name = "王五", .type = 2}});
    records({
        {{"B15", "2020-01-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}, {"A14", "64"}},  // 1: first instant
        {{"B15", "2019-12-31 23:59:59"}, {"B24", "张三"}, {"C03C", "I10"}},                 // 2: one second early
        {{"B15", "2022-05-01 08:30:00"}, {"B24", "张三"}, {"B25", "张三"}, {"C03C", "I20"}, {"A14", "65"}},  // 3
        {{"B15", "2022-06-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "I10"}, {"A14", "80"}},  // 4
        {{"B15", "2022-06-02 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}, {"B16C", "02"}},  // 5: department
        {{"B15", "2023-12-31 23:59:59"}, {"B24", "张三"}, {"C03C", "I10"}, {"A14", "81"}},  // 6: last instant
        {{"B24", "张三"}, {"C03C", "I10"}},                                                   // 7: no discharge
        {{"B15", "2021-03-01 00:00:00"}, {"B24", "王五"}, {"C03C", "I10"}},                 // 8: a nurse
        {{"B15", "2021-03-02 00:00:00"}, {"B24", "张三"}, {"C03C", "J18"}},                 // 9: not on a list
    });
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "preloaded");
        const Sheet1ResultMap result = run<CalculationCoreSheet1Service>("H1", paged);
        ASSERT_EQ(result.size(), 1u);
        const auto& persons = result.at(TitleLevelEnum::Vice);
        ASSERT_EQ(persons.size(), 1u);
        const auto& types = persons.at(kZhang);
        ASSERT_EQ(types.size(), 2u);
        const auto& base = types.at(DiseaseTypeEnum::Base);
        std::vector<int> years;
        for (const auto& [y, roles] : base) years.push_back(y);
        EXPECT_EQ(years, (std::vector<int>{2020, 2022, 2023}));

        const auto& a2020 = base.at(2020).at(DoctorTypeEnum::AttendingPhysician);
        EXPECT_EQ(ids(a2020.age_all_set), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(period(a2020), "2020-01-01 00:00:00 - 2020-12-31 00:00:00");

        const auto& roles2022 = base.at(2022);
        ASSERT_EQ(roles2022.size(), 2u);
        EXPECT_EQ(ids(roles2022.at(DoctorTypeEnum::AttendingPhysician).age_all_set), (std::vector<std::int64_t>{3}));
        EXPECT_EQ(codes(roles2022.at(DoctorTypeEnum::AttendingPhysician).code_set), (std::vector<std::string>{"I20"}));
        EXPECT_EQ(period(roles2022.at(DoctorTypeEnum::AttendingPhysician)), "2022-01-01 08:30:00 - 2022-12-31 08:30:00");
        EXPECT_EQ(ids(roles2022.at(DoctorTypeEnum::Resident).age_all_set), (std::vector<std::int64_t>{4}));

        const auto& a2023 = base.at(2023).at(DoctorTypeEnum::AttendingPhysician);
        EXPECT_EQ(ids(a2023.age_all_set), (std::vector<std::int64_t>{6}));
        EXPECT_EQ(period(a2023), "2023-01-01 23:59:59 - 2023-12-31 23:59:59");

        const auto& puzzle = types.at(DiseaseTypeEnum::Puzzle);
        ASSERT_EQ(puzzle.size(), 1u);
        EXPECT_EQ(ids(puzzle.at(2022).at(DoctorTypeEnum::AttendingPhysician).age_all_set),
                  (std::vector<std::int64_t>{3}));
        EXPECT_EQ(a2020.uuid(), a2020.export_basic_property_as_dict().at("uuid"));
        EXPECT_EQ(a2020.declare_major(), "心血管内科");
        EXPECT_EQ(a2020.declare_level(), "副高");
    }
}

}  // namespace
}  // namespace qelvora::testing

namespace qelvora::testing {
namespace {

// One licence in two hospitals, the H2 row with the later deadline: H1's calculation reads both
// hospitals' records and credits nothing; H2's credits the work found under the H1 row to the H2 row.
TEST_F(Sheet1Test, ALicencesRepresentativeInAnotherHospitalTakesItsWork) {
    professional_disease("101", "I10", true, false, false, false);
    staff({{.org_id = "H1", .name = "张三", .license = "L1", .deadline = "2022-12-31 00:00:00"},
           {.org_id = "H2", .name = "张三", .dep = "05", .license = "L1", .order_time = "2022-01-01 00:00:00",
            .deadline = "2023-12-31 00:00:00", .org_name = "二院"}});
    records({{{"A01", "H1"}, {"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}},
             {{"A01", "H2"}, {"B16C", "05"}, {"B15", "2022-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}},
             {{"A01", "H2"}, {"B16C", "05"}, {"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}}});
    EXPECT_TRUE(run<CalculationCoreSheet1Service>("H1").empty());
    const auto result = run<CalculationCoreSheet1Service>("H2");
    const FuzzyIdentityKeyDTO h2{"H2", "张三", "05"};
    const auto& years = result.at(TitleLevelEnum::Vice).at(h2).at(DiseaseTypeEnum::Base);
    ASSERT_EQ(years.size(), 2u);
    const auto& y2021 = years.at(2021).at(DoctorTypeEnum::AttendingPhysician);
    EXPECT_EQ(ids(y2021.age_all_set), (std::vector<std::int64_t>{1}));  // record 3 is before the H2 row's period
    EXPECT_EQ(y2021.org_name(), "二院");
    EXPECT_EQ(period(y2021), "2021-01-01 00:00:00 - 2021-12-31 00:00:00");
    EXPECT_EQ(ids(years.at(2022).at(DoctorTypeEnum::AttendingPhysician).age_all_set), (std::vector<std::int64_t>{2}));
}

// The operation actions over numbered columns: keys matched without regard to case, index 1 from the
// first column; an other operation's first assistant who is its operator is dropped, one without an
// operator kept; a main-operation assistant who is the operator is dropped.
TEST_F(Sheet1Test, OperationActionsReadNumberedColumns) {
    records({{{"B15", "2021-06-01 00:00:00"},
              {"C18x01", "甲"}, {"C19x01", "甲"}, {"C14x01C", "S0"},
              {"C35x01C", "S1"}, {"C35x02C_40C", R"({"C35x02C": "S2", "c35X03c": "S3"})"},
              {"C39x01", "X"}, {"C39x02_40", R"({"C39x02": "Y"})"},
              {"C40x01", "Y"}, {"C40x02_40", R"({"C40x02": "Y", "C40x03": "Z"})"}}});
    StringPool pool;
    const auto loaded = get_db_session([&](Session& s) {
        return load_calculation_records(s, CalculationRecordQuery{{"H1"}}, pool);
    });
    ASSERT_EQ(loaded.size(), 1u);
    const auto& actions = SurgeryOrderDoctorTypeActionInterfaceService::get_register_sub_action_set();
    const auto texts = [&](const IndexedTexts& t) {
        std::vector<std::string> out;
        for (const auto& [i, id] : t) out.push_back(std::to_string(i) + ":" + std::string(pool.view(id)));
        return out;
    };
    IndexedTexts names, codes;
    actions[1]->get_name_from_diagnostic_record(loaded[0], names);
    EXPECT_TRUE(names.empty());
    actions[2]->get_name_from_diagnostic_record(loaded[0], names);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"2:Y", "1:X"}));
    actions[3]->get_name_from_diagnostic_record(loaded[0], names);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"3:Z", "1:Y"}));
    actions[3]->get_surgery_code_from_diagnostic_record(loaded[0], codes);
    EXPECT_EQ(texts(codes), (std::vector<std::string>{"2:S2", "3:S3", "1:S1"}));
}

}  // namespace
}  // namespace qelvora::testing
