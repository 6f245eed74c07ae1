#include <gtest/gtest.h>

#include "calc/calculation_core_sheet_a.hpp"
#include "calc/calculation_core_sheet_b.hpp"
#include "calc/calculation_core_sheet_c.hpp"
#include "calc_fixture.hpp"
#include "sheet_a_to_c_scenarios.hpp"

namespace qelvora::testing {
namespace {

std::vector<std::int64_t> ids(const RecordSet& set) {
    std::vector<std::int64_t> out;
    for (const auto* r : set) out.push_back(r->id);
    return out;
}
std::vector<std::int64_t> ids(const PatienceKeySet& set) { return {set.begin(), set.end()}; }
template <class Map>
std::vector<typename Map::key_type> keys(const Map& map) {
    std::vector<typename Map::key_type> out;
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
}

const FuzzyIdentityKeyDTO kZhao{"H1", "赵一", "01"};
const FuzzyIdentityKeyDTO kZhang{"H1", "张三", "01"};
const FuzzyIdentityKeyDTO kQian{"H1", "钱二", "01"};

class SheetAToCTest : public CalcTest {};

// 表A: a 正高 surgeon operating code S1 as main operation and as other operation 3 of record 1 holds it
// once; on record 2 he operates S1 and assists at S1 as other operation 1. A declared nurse assisting
// at a main operation is credited (no staff type); a code outside the dictionary takes the operation
// name of the record that created its accumulator.
TEST_F(SheetAToCTest, SheetAOneAccumulatorPerCodeAndRoleOverMainAndOtherOperations) {
    sql("INSERT INTO dim_3_0_surgery (combined_code, code, name) VALUES ('S1', 'S1', '阑尾切除术')");
    staff({{.name = "赵一", .title_level = 1}, {.name = "钱二", .type = 2, .declare_major = "201"}});
    records({
        {{"B15", "2021-03-01 00:00:00"}, {"C14x01C", "S1"}, {"C15x01N", "主要手术"}, {"C18x01", "赵一"},
         {"C35x01C", "S9"}, {"C35x02C_40C", R"({"C35x03C": "S1"})"}, {"C39x02_40", R"({"C39x03": "赵一"})"},
         {"D20", "100"}, {"D20x01", "0"}},
        {{"B15", "2021-04-01 00:00:00"}, {"C14x01C", "S1"}, {"C18x01", "赵一"}, {"C35x01C", "S1"},
         {"C39x01", "李四"}, {"C40x01", "赵一"}, {"D20", "300"}, {"D20x01", "50"}, {"D20x02", "80"}},
        {{"B15", "2021-05-01 00:00:00"}, {"C14x01C", "S2"}, {"C15x01N", "记录中的名称"}, {"C18x01", "外院"},
         {"C19x01", "钱二"}},
        {{"B15", "2021-06-01 00:00:00"}, {"C14x01C", "S3"}, {"C15x01N", "第一条的名称"}, {"C18x01", "赵一"}},
        {{"B15", "2021-07-01 00:00:00"}, {"C14x01C", "S3"}, {"C15x01N", "第二条的名称"}, {"C18x01", "赵一"}},
    });
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "preloaded");
        const SheetAResultMap result = run<CalculationCoreSheetAService>("H1", paged);
        ASSERT_EQ(keys(result), (std::vector<TitleLevelEnum>{TitleLevelEnum::Archiater, TitleLevelEnum::Vice}));
        const auto& codes = result.at(TitleLevelEnum::Archiater).at(kZhao);
        ASSERT_EQ(keys(codes), (std::vector<std::string>{"S1", "S3"}));
        const auto& chief = codes.at("S1").at(SurgeryDoctorTypeEnum::Chief);
        EXPECT_EQ(ids(chief.patience_set), (std::vector<std::int64_t>{1, 2}));
        EXPECT_EQ(chief.surgery_name, "阑尾切除术");
        EXPECT_EQ(chief.average_str_treatment_cost_of_surgery(), "200.00");  // 100 and 300, each once
        EXPECT_EQ(chief.average_str_anesthesia_cost_of_surgery(), "50.00");  // the 0 left out
        EXPECT_EQ(chief.average_str_cost_of_surgery(), "80.00");
        EXPECT_EQ(chief.average_str_disposable_medical_materials_cost_of_surgery(), "0.00");
        EXPECT_EQ(ids(codes.at("S1").at(SurgeryDoctorTypeEnum::Assistant).patience_set),
                  (std::vector<std::int64_t>{2}));
        EXPECT_EQ(codes.at("S3").at(SurgeryDoctorTypeEnum::Chief).surgery_name, "第一条的名称");
        EXPECT_EQ(chief.period_start_time->display(), "2020-01-01 00:00:00");  // the whole staff period
        EXPECT_EQ(chief.period_end_time->display(), "2023-12-31 23:59:59");

        const auto& nurse = result.at(TitleLevelEnum::Vice).at(kQian).at("S2").at(SurgeryDoctorTypeEnum::Assistant);
        EXPECT_EQ(ids(nurse.patience_set), (std::vector<std::int64_t>{3}));
        EXPECT_EQ(nurse.surgery_name, "记录中的名称");
        EXPECT_EQ(nurse.declare_major(), "内科护理");
    }
}

// 表B: each kind with a code credits the physician under that kind; the name falls back to the
// record's name column; a nurse named as resident is credited; the same person as attending and
// resident counts as attending only; a record without any of the three codes credits nothing.
TEST_F(SheetAToCTest, SheetBPerKindCodeAndRole) {
    sql("INSERT INTO dim_2_0_disease (combined_code, code, name) VALUES ('R10', 'R10', '腹痛')");
    staff({{.name = "张三"}, {.name = "钱二", .type = 2, .declare_major = "201"}});
    auto rows = sheet_b_attending_and_resident_records();
    rows.push_back({{"B15", "2021-08-01 00:00:00"}, {"B24", "张三"}, {"B25", "张三"}, {"C09C", "M80"}, {"C10N", "另一名称"}});
    rows.push_back({{"B15", "2021-09-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I10"}});
    records(rows);
    const SheetBResultMap result = run<CalculationCoreSheetBService>();
    ASSERT_EQ(keys(result), (std::vector<TitleLevelEnum>{TitleLevelEnum::Vice}));
    const auto& zhang = result.at(TitleLevelEnum::Vice).at(kZhang);
    using K = ExtraDiagnosticTypeEnum;
    ASSERT_EQ(keys(zhang), (std::vector<K>{K::OutpatientEmergency, K::Pathological, K::InjuryPoisoning}));
    const auto& r10 = zhang.at(K::OutpatientEmergency).at("R10");
    EXPECT_EQ(ids(r10.at(DoctorTypeEnum::AttendingPhysician).patience_key_set), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ids(r10.at(DoctorTypeEnum::Resident).patience_key_set), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(r10.at(DoctorTypeEnum::AttendingPhysician).disease_name, "腹痛");
    const auto& m80 = zhang.at(K::Pathological).at("M80");
    ASSERT_EQ(m80.size(), 1u);
    EXPECT_EQ(ids(m80.at(DoctorTypeEnum::AttendingPhysician).patience_key_set), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(m80.at(DoctorTypeEnum::AttendingPhysician).disease_name, "肿瘤");
    EXPECT_EQ(zhang.at(K::InjuryPoisoning).at("W01").at(DoctorTypeEnum::AttendingPhysician).patience_key_count(), 1u);

    const auto& qian = result.at(TitleLevelEnum::Vice).at(kQian);
    ASSERT_EQ(keys(qian), (std::vector<K>{K::OutpatientEmergency, K::InjuryPoisoning}));
    EXPECT_EQ(ids(qian.at(K::InjuryPoisoning).at("W01").at(DoctorTypeEnum::Resident).patience_key_set),
              (std::vector<std::int64_t>{2}));
}

// 表C: one accumulator per role; two 正高 applicants in the chief and attending columns each hold
// the record; a nurse named as resident is credited.
TEST_F(SheetAToCTest, SheetCPerRoleAndTheDerivedValues) {
    staff({{.name = "赵一", .title_level = 1}, {.name = "周五", .title_level = 1},
           {.name = "钱二", .type = 2, .declare_major = "201"}});
    auto rows = sheet_c_chief_and_attending_records();
    rows.push_back({{"B15", "2021-04-10 00:00:00"}, {"B23", "外院"}, {"B24", "李四"}, {"B25", "钱二"}});
    records(rows);
    const SheetCResultMap result = run<CalculationCoreSheetCService>();
    const auto& archiater = result.at(TitleLevelEnum::Archiater);
    ASSERT_EQ(keys(archiater), (std::vector<FuzzyIdentityKeyDTO>{kZhao, {"H1", "周五", "01"}}));
    ASSERT_EQ(keys(archiater.at(kZhao)), (std::vector<DoctorTypeEnum>{DoctorTypeEnum::Chief}));
    const auto& zhao = archiater.at(kZhao).at(DoctorTypeEnum::Chief);
    EXPECT_EQ(ids(zhao.patience_set), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(zhao.day_surgery_count(), 1u);
    EXPECT_EQ(zhao.emergency_admission_count(), 1u);
    EXPECT_EQ(zhao.icu_count(), 2u);
    EXPECT_EQ(zhao.average_str_icu_time(), "8.50");
    EXPECT_EQ(zhao.invasive_ventilator_count(), 1u);
    EXPECT_EQ(zhao.average_str_invasive_ventilator_time(), "10.00");
    EXPECT_EQ(zhao.blood_count_of_surgery(), 2u);
    EXPECT_EQ(zhao.average_str_blood_cost_of_surgery(), "150.25");
    const DischargeMethodCounter discharge = zhao.discharge_method_counter();
    EXPECT_EQ(discharge.discharge_count, 2u);
    EXPECT_EQ(discharge.doctor_discharge_percentage(), "50.00%");
    EXPECT_EQ(discharge.other_percentage(), "0.00%");
    const RecordQualityCounter quality = zhao.record_quality_counter();
    EXPECT_EQ(quality.record_quality_count, 3u);
    EXPECT_EQ(quality.level_a_percentage(), "33.33%");
    EXPECT_EQ(quality.level_c_percentage(), "0.00%");

    const auto& zhou = archiater.at({"H1", "周五", "01"}).at(DoctorTypeEnum::AttendingPhysician);
    EXPECT_EQ(ids(zhou.patience_set), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(zhou.average_str_icu_time(), "12.00");
    const auto& qian = result.at(TitleLevelEnum::Vice).at(kQian).at(DoctorTypeEnum::Resident);
    EXPECT_EQ(ids(qian.patience_set), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(qian.discharge_method_counter().dead_percentage(), "-");
    EXPECT_EQ(qian.record_quality_counter().level_b_percentage(), "-");
}

// The hours of one record's stays: exit minus entry per index with both, negative stays kept; a
// stored stay time that is not a date-time is an error.
TEST_F(SheetAToCTest, IntensiveCareHoursOfARecord) {
    records({{{"B15", "2021-01-10 00:00:00"}, {"C49x01", "2021-01-01 08:00:00"}, {"C50x01", "2021-01-01 07:30:00"}},
             {{"B15", "2021-01-10 00:00:00"}, {"C49x01", "2021-01-01 08:00:00"}, {"C50x01", "2021-01-01 08:00:00"},
              {"C49x02_05", R"({"C49x02": "2021-01-02T08:00:00", "C49x03": "2021-01-03T00:00:00"})"},
              {"C50x02_05", R"({"C50x03": "2021-01-03T01:30:00", "C50x05": "2021-01-09T00:00:00"})"}},
             {{"B15", "2021-01-10 00:00:00"}, {"C49x01", "2021-01-01 08:00:00"}}});
    StringPool pool;
    auto loaded = get_db_session([&](Session& s) {
        return load_calculation_records(s, CalculationRecordQuery{{"H1"}}, pool);
    });
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(icu_hours_of_record(loaded[0], pool), -0.5);
    EXPECT_EQ(icu_hours_of_record(loaded[1], pool), 1.5);  // index 2 has no exit, index 5 no entry
    EXPECT_EQ(icu_hours_of_record(loaded[2], pool), std::nullopt);

    CalcRecord bad = loaded[1];
    for (auto& value : bad.numbered) value.value = pool.intern("2021-01-02");
    EXPECT_THROW(icu_hours_of_record(bad, pool), std::runtime_error);
}

}  // namespace
}  // namespace qelvora::testing
