#include <gtest/gtest.h>

#include "calc/calculation_core_sheet_1_and_2.hpp"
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
