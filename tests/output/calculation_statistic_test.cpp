#include "output/calculation_statistic_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../store/store_fixture.hpp"
#include "output/post_calculation_service.hpp"
#include "output_fixture.hpp"

namespace qelvora {
namespace {

class CalculationStatistic : public testing::StoreTest {
  protected:
    void insert_checked_record(const std::string& org_id, const char* discharge) {
        SQLite::Database db(db_path_, SQLite::OPEN_READWRITE);
        SQLite::Statement insert(db, "INSERT INTO dw_diagnostic_record (A01, A02, B15) VALUES (?, '医院', ?)");
        insert.bind(1, org_id);
        if (discharge) insert.bind(2, discharge);
        insert.exec();
    }
};

TEST_F(CalculationStatistic, ExampleHospitalCountsItsRecordsStaffAndSheets) {
    insert_checked_record("A001", "2021-03-04 05:06:07.000000");
    insert_checked_record("A001", "2020-01-02 00:00:00.000000");
    insert_checked_record("A001", nullptr);
    insert_checked_record("B002", "2019-01-01 00:00:00.000000");

    // 10 staff rows of its own, 2 merged, 6 found on some sheet, 3 of them on 表1.
    std::vector<MedicalStaffDTO> people;
    for (int i = 0; i < 10; ++i) people.push_back(test::staff("A001", "人员" + std::to_string(i), "内科", i >= 8));
    CalculatedIdentitySetDict sets;
    for (int i = 0; i < 3; ++i) sets["表1"].insert(people[i].fuzzy_identity_key());
    sets["表2"] = {};
    for (int i = 3; i < 6; ++i) sets["表C"].insert(people[i].fuzzy_identity_key());
    const HospitalStaffDict hospital = test::staff_dict(people);
    CalculationResultDTO result_1, result_2;
    result_1.calculation_result_staff_dto_list =
        PostCalculation1Service::instance().get_calculation_result_staff_dto_list(sets, hospital);
    result_2.calculation_result_staff_dto_list =
        PostCalculationCS2Service::instance().get_calculation_result_staff_dto_list(sets, hospital);

    const CalculationStatisticDTO dto = get_db_session([&](Session& session) {
        return get_calculation_result_statistic_dto(session, "A001", "市一医院", sets, ResultStaffCounts::of(result_1),
                                                    ResultStaffCounts::of(result_2));
    });
    EXPECT_EQ(dto.diagnostic_record_count, 3);
    EXPECT_EQ(dto.diagnostic_record_start_time, DateTime::from_parts(2020, 1, 2));
    EXPECT_EQ(dto.diagnostic_record_end_time, DateTime::from_parts(2021, 3, 4, 5, 6, 7));
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"medical_staff_count", 8},
        {"calculation_2_calculated_staff_count", 6},
        {"calculation_2_missing_staff_count", 2},
        {"calculation_2_multi_org_dep_staff_count", 2},
        {"multi_org_dep_staff_count", 2},
        {"calculation_1_calculated_staff_count", 3},
        {"calculation_1_missing_staff_count", 5},
        {"calculation_1_multi_org_dep_staff_count", 2},
        {"sheet_1_calculated_staff_count", 3},
        {"sheet_1_missing_staff_count", 5},
        {"sheet_2_calculated_staff_count", 0},
        {"sheet_2_missing_staff_count", 8},
        {"sheet_7_calculated_staff_count", 0},
        {"sheet_7_missing_staff_count", 8},
        {"sheet_C_calculated_staff_count", 3},
        {"sheet_C_missing_staff_count", 5},
    };
    for (const auto& [field, count] : expected) EXPECT_EQ(dto.value(field), CellValue(count)) << field;

    const CalculationStatisticDTO empty = get_db_session([&](Session& session) {
        return get_calculation_result_statistic_dto(session, "C003", "三院", {}, {}, {});
    });
    EXPECT_EQ(empty.diagnostic_record_count, 0);
    EXPECT_FALSE(empty.diagnostic_record_start_time);
    EXPECT_FALSE(empty.diagnostic_record_end_time);
}

TEST(CalculationStatisticDTO, ThirtyFiveFieldsWithTheirTitlesInOrder) {
    const auto& fields = CalculationStatisticDTO::fields();
    ASSERT_EQ(fields.size(), 35u);
    EXPECT_EQ(fields[5].key, "medical_staff_count");
    EXPECT_EQ(fields[5].description, "导入人员数据量（按执业证号去重）");
    EXPECT_EQ(fields[13].key, "sheet_1_calculated_staff_count");
    EXPECT_EQ(fields[13].description, "表1完成人数");
    EXPECT_EQ(fields[34].key, "sheet_C_missing_staff_count");
    EXPECT_EQ(fields[34].description, "表C无结果人数");
    // Every count can be set by name and is read back at its place; the texts and times are no counts.
    CalculationStatisticDTO dto;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 0 || i == 1 || i == 3 || i == 4) {
            EXPECT_THROW(dto.set_count(fields[i].key, 1), std::out_of_range);
        } else {
            dto.set_count(fields[i].key, static_cast<std::int64_t>(100 + i));
        }
    }
    const RecordRow values = dto.values();
    for (std::size_t i : {2u, 5u, 12u, 13u, 14u, 33u, 34u}) EXPECT_EQ(values[i], CellValue(std::int64_t(100 + i))) << i;
    EXPECT_EQ(calculation_1_excluded_statistic_fields().size(), 8u);

    dto.org_name = std::string(81, 'x');
    EXPECT_THROW(dto.validate(), std::invalid_argument);
}

}  // namespace
}  // namespace qelvora
