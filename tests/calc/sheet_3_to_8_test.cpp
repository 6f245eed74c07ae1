// Sheets 表3 to 表8 over small scenarios, the expected accumulators worked out by hand.
#include <gtest/gtest.h>

#include "calc/calculation_core_sheet_3_and_4.hpp"
#include "calc/calculation_core_sheet_5_and_6.hpp"
#include "calc/calculation_core_sheet_7_and_8.hpp"
#include "calc_fixture.hpp"

namespace qelvora::testing {
namespace {

const FuzzyIdentityKeyDTO kZhang{"H1", "张三", "01"};

template <class Map>
std::vector<typename Map::key_type> keys(const Map& map) {
    std::vector<typename Map::key_type> out;
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
}
std::vector<std::int64_t> ids(const RecordSet& set) {
    std::vector<std::int64_t> out;
    for (const auto* r : set) out.push_back(r->id);
    return out;
}
std::string period(const CalculationCoreSheetInterfaceService& a) {
    return a.period_start_time->display().substr(0, 10) + " - " + a.period_end_time->display().substr(0, 10);
}

class SheetsTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        sql("INSERT INTO dim_2_0_disease (combined_code, code, name) VALUES ('K35.8', 'K35.8', '急性阑尾炎'), "
            "('I21', 'I21', '急性心肌梗死'), ('J18', 'J18', '肺炎')");
        sql("INSERT INTO dim_complication (combined_code, code, name) VALUES ('T81.4', 'T81.4', '操作后感染')");
    }
};

// --- 表3, 表4 ---

// One 副高 physician: the list of the sheet decides, the role stands before the year, the means are
// geometric without absent, zero and negative values, a record with complications counts once.
TEST_F(SheetsTest, Sheet3And4KeepListDiagnosesPerRoleAndYearWithMeansAndComplications) {
    professional_disease("101", "K35.8", true, false, false, false);
    professional_disease("101", "K40.9", true, false, false, false);
    professional_disease("101", "I21", false, true, false, false);
    staff({{.name = "张三"}});
    const RecordRow zhang = {{"B24", "张三"}, {"C03C", "K35.8"}};
    auto with = [](RecordRow row, const RecordRow& more) {
        for (const auto& [k, v] : more) row[k] = v;
        return row;
    };
    records({
        // 1: other diagnosis 1 on admission "4" but no complication code; diagnosis 5 is one.
        with(zhang, {{"B15", "2020-03-01 00:00:00"}, {"B20", "1"}, {"D01", "100"}, {"C08x01C", "4"},
                     {"C06x01C", "X99"}, {"C08x02C_40C", R"({"C08x05C": "4"})"},
                     {"C06x02C_40C", R"({"C06x05C": "T81.4"})"}}),
        // 2: three complications, counted once.
        with(zhang, {{"B15", "2020-04-01 00:00:00"}, {"B20", "4"}, {"D01", "200"}, {"C08x01C", "4"},
                     {"C06x01C", "T81.4"}, {"C08x02C_40C", R"({"C08x02C": "4", "C08x03C": "4"})"},
                     {"C06x02C_40C", R"({"C06x02C": "T81.4", "C06x03C": "T81.4"})"}}),
        // 3: the code under another condition, and "4" at an index without that code: none.
        with(zhang, {{"B15", "2020-05-01 00:00:00"}, {"B20", "16"}, {"D01", "400"}, {"C08x01C", "3"},
                     {"C06x01C", "T81.4"}, {"C08x02C_40C", R"({"C08x02C": "4"})"},
                     {"C06x02C_40C", R"({"C06x03C": "T81.4"})"}}),
        with(zhang, {{"B15", "2020-06-01 00:00:00"}, {"D01", "0"}}),                   // 4: no stay
        with(zhang, {{"B15", "2020-07-01 00:00:00"}, {"B20", "0"}, {"D01", "-50"}}),  // 5
        {{"B15", "2021-02-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "K40.9"}},  // 6: resident
        {{"B15", "2021-03-01 00:00:00"}, {"B24", "张三"}},                                       // 7: no diagnosis
        {{"B15", "2021-04-01 00:00:00"}, {"B24", "张三"}, {"C03C", "J18"}},                      // 8: on no list
        {{"B15", "2021-05-01 00:00:00"}, {"B24", "张三"}, {"C03C", "I21"}},                      // 9: difficult
    });
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "preloaded");
        const Sheet3ResultMap sheet3 = run<CalculationCoreSheet3Service>("H1", paged);
        ASSERT_EQ(keys(sheet3), (std::vector<TitleLevelEnum>{TitleLevelEnum::Vice}));
        const auto& codes = sheet3.at(TitleLevelEnum::Vice).at(kZhang);
        ASSERT_EQ(keys(codes), (std::vector<std::string>{"K35.8", "K40.9"}));

        const auto& k35 = codes.at("K35.8");
        ASSERT_EQ(keys(k35), (std::vector<DoctorTypeEnum>{DoctorTypeEnum::AttendingPhysician}));
        ASSERT_EQ(keys(k35.at(DoctorTypeEnum::AttendingPhysician)), (std::vector<int>{2020}));
        const auto& a = k35.at(DoctorTypeEnum::AttendingPhysician).at(2020);
        EXPECT_EQ(ids(a.patience_set), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(a.average_str_length_of_stay(), "4.00");                // (1·4·16)^(1/3)
        EXPECT_EQ(a.average_str_cost_of_discharged_patients(), "200.00");  // (100·200·400)^(1/3)
        EXPECT_EQ(a.complication_count(), 2u);
        EXPECT_EQ(a.doctor_type_str, "主治医师");
        EXPECT_EQ(a.disease_code, "K35.8");
        EXPECT_EQ(a.disease_name, std::optional<std::string>("急性阑尾炎"));
        EXPECT_EQ(period(a), "2020-01-01 - 2020-12-31");

        const auto& k40 = codes.at("K40.9").at(DoctorTypeEnum::Resident).at(2021);
        EXPECT_EQ(ids(k40.patience_set), (std::vector<std::int64_t>{6}));
        EXPECT_EQ(k40.disease_name, std::nullopt);  // not in the national dictionary: no name from the record
        EXPECT_EQ(k40.doctor_type_str, "住院医师");
        EXPECT_EQ(k40.average_str_length_of_stay(), "0.00");

        const Sheet4ResultMap sheet4 = run<CalculationCoreSheet4Service>("H1", paged);
        const auto& difficult = sheet4.at(TitleLevelEnum::Vice).at(kZhang);
        ASSERT_EQ(keys(difficult), (std::vector<std::string>{"I21"}));
        const auto& i21 = difficult.at("I21").at(DoctorTypeEnum::AttendingPhysician).at(2021);
        EXPECT_EQ(ids(i21.patience_set), (std::vector<std::int64_t>{9}));
        EXPECT_EQ(i21.disease_name, std::optional<std::string>("急性心肌梗死"));
    }
}

// --- 表5, 表6 ---

std::vector<std::int64_t> ids(const PatienceKeySet& set) { return {set.begin(), set.end()}; }

// 表5 keeps the diagnoses of the matched row's full list, 表6 every diagnosis; the name falls back to
// the C04N of the record that created the accumulator; one accumulator per year and role.
TEST_F(SheetsTest, Sheet5KeepsTheFullListAndSheet6EveryDiagnosis) {
    sql("INSERT INTO dim_full_disease (combined_code, code, declare_major) VALUES ('K35.8', 'K35.8', '101'), "
        "('X01', 'X01', '101')");
    staff({{.name = "张三"}, {.name = "赵六", .title_level = 1, .declare_major = "102"}});
    records({
        {{"B15", "2021-03-01 00:00:00"}, {"B24", "张三"}, {"C03C", "K35.8"}},                                  // 1
        {{"B15", "2021-04-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "X01"}, {"C04N", "自拟诊断"}},  // 2
        {{"B15", "2021-05-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C03C", "X01"}, {"C04N", "另一名称"}},  // 3
        {{"B15", "2022-01-01 00:00:00"}, {"B24", "张三"}, {"C03C", "J18"}},                                    // 4
        {{"B15", "2022-02-01 00:00:00"}, {"B24", "张三"}, {"C03C", "K35.8"}},                                  // 5
        {{"B15", "2022-03-01 00:00:00"}, {"B23", "赵六"}, {"B24", "张三"}, {"C03C", "K35.8"}},                 // 6
        {{"B15", "2022-04-01 00:00:00"}, {"B24", "张三"}},                                                     // 7
    });
    const auto att = DoctorTypeEnum::AttendingPhysician;
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "preloaded");
        const Sheet5ResultMap sheet5 = run<CalculationCoreSheet5Service>("H1", paged);
        ASSERT_EQ(keys(sheet5), (std::vector<TitleLevelEnum>{TitleLevelEnum::Vice}));  // 赵六's list lacks K35.8
        const auto& on5 = sheet5.at(TitleLevelEnum::Vice).at(kZhang);
        ASSERT_EQ(keys(on5), (std::vector<std::string>{"K35.8", "X01"}));
        ASSERT_EQ(keys(on5.at("K35.8")), (std::vector<int>{2021, 2022}));
        EXPECT_EQ(ids(on5.at("K35.8").at(2021).at(att).patience_key_set), (std::vector<std::int64_t>{1}));
        const auto& k2022 = on5.at("K35.8").at(2022).at(att);
        EXPECT_EQ(ids(k2022.patience_key_set), (std::vector<std::int64_t>{5, 6}));
        EXPECT_EQ(k2022.patience_key_count(), 2u);
        EXPECT_EQ(k2022.disease_name, std::optional<std::string>("急性阑尾炎"));
        EXPECT_EQ(period(k2022), "2022-01-01 - 2022-12-31");
        const auto& x01 = on5.at("X01").at(2021).at(DoctorTypeEnum::Resident);
        EXPECT_EQ(ids(x01.patience_key_set), (std::vector<std::int64_t>{2, 3}));
        EXPECT_EQ(x01.disease_name, std::optional<std::string>("自拟诊断"));

        const Sheet6ResultMap sheet6 = run<CalculationCoreSheet6Service>("H1", paged);
        ASSERT_EQ(keys(sheet6), (std::vector<TitleLevelEnum>{TitleLevelEnum::Vice, TitleLevelEnum::Archiater}));
        const auto& on6 = sheet6.at(TitleLevelEnum::Vice).at(kZhang);
        ASSERT_EQ(keys(on6), (std::vector<std::string>{"K35.8", "X01", "J18"}));
        EXPECT_EQ(ids(on6.at("J18").at(2022).at(att).patience_key_set), (std::vector<std::int64_t>{4}));
        EXPECT_EQ(on6.at("J18").at(2022).at(att).disease_name, std::optional<std::string>("肺炎"));
        EXPECT_EQ(ids(on6.at("K35.8").at(2022).at(att).patience_key_set), (std::vector<std::int64_t>{5, 6}));
        const auto& zhao = sheet6.at(TitleLevelEnum::Archiater).at(FuzzyIdentityKeyDTO{"H1", "赵六", "01"});
        EXPECT_EQ(ids(zhao.at("K35.8").at(2022).at(DoctorTypeEnum::Chief).patience_key_set),
                  (std::vector<std::int64_t>{6}));
    }
}

// --- 表7, 表8 ---

// Main and other operations of one code apart; an operation without operator still credits its first
// assistant; names from the dictionary, else from the creating record at the operation's index; a
// nurse named as operator or first assistant is not credited.
TEST_F(SheetsTest, Sheet7CountsEveryOperationByOrderYearAndRole) {
    sql("INSERT INTO dim_3_0_surgery (combined_code, code, name) VALUES ('S1', 'S1', '阑尾切除术')");
    staff({{.name = "张三"}, {.name = "钱七", .title_level = 1}, {.name = "孙八", .type = 2, .declare_major = "201"}});
    records({
        {{"B15", "2021-03-01 00:00:00"}, {"C14x01C", "S1"}, {"C15x01N", "记录名"}, {"C18x01", "张三"},
         {"C19x01", "张三"}, {"C35x01C", "S2"}, {"C36x01N", "其他名1"}, {"C39x01", "张三"}, {"C40x01", "孙八"},
         {"C35x02C_40C", R"({"C35x02C": "S1"})"}, {"C36x02N_40N", R"({"C36x02N": "阑尾"})"},
         {"C39x02_40", R"({"C39x02": "张三"})"}},
        {{"B15", "2022-05-01 00:00:00"}, {"C35x01C", "S2"}, {"C36x01N", "其他名2"}, {"C40x01", "张三"},
         {"C35x02C_40C", R"({"C35x02C": "S2"})"}, {"C36x02N_40N", R"({"C36x02N": "其他名3"})"},
         {"C39x02_40", R"({"C39x02": "张三"})"}, {"C40x02_40", R"({"C40x02": "李四"})"}},
        {{"B15", "2022-06-01 00:00:00"}, {"C14x01C", "S3"}, {"C15x01N", "自拟手术"}, {"C18x01", "钱七"},
         {"C19x01", "张三"}},
        {{"B15", "2022-07-01 00:00:00"}, {"C15x01N", "无编码"}, {"C18x01", "张三"}},  // no code: skipped
    });
    using O = SurgeryOrderTypeEnum;
    using R = SurgeryDoctorTypeEnum;
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "preloaded");
        const Sheet7ResultMap sheet7 = run<CalculationCoreSheet7Service>("H1", paged);
        ASSERT_EQ(keys(sheet7), (std::vector<TitleLevelEnum>{TitleLevelEnum::Vice, TitleLevelEnum::Archiater}));
        const auto& zhang = sheet7.at(TitleLevelEnum::Vice).at(kZhang);
        ASSERT_EQ(keys(zhang), (std::vector<std::string>{"S1", "S2", "S3"}));

        // Record 1: S1 as main operation and as other operation 2, both by 张三 as operator; his first
        // assistant column repeats him and is dropped.
        const auto& s1 = zhang.at("S1");
        ASSERT_EQ(s1.size(), 2u);
        const auto& s1_main = s1.at(O::Primary).at(2021);
        ASSERT_EQ(keys(s1_main), (std::vector<R>{R::Chief}));
        EXPECT_EQ(ids(s1_main.at(R::Chief).patience_key_set), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(s1_main.at(R::Chief).surgery_name, std::optional<std::string>("阑尾切除术"));
        EXPECT_EQ(s1_main.at(R::Chief).surgery_order_type, O::Primary);
        const auto& s1_other = s1.at(O::Secondary).at(2021).at(R::Chief);
        EXPECT_EQ(ids(s1_other.patience_key_set), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(s1_other.surgery_order_type, O::Secondary);

        // S2 is only ever another operation: in 2021 other operation 1 (the nurse as first assistant
        // credits nobody), in 2022 other operation 1 without operator and other operation 2.
        const auto& s2 = zhang.at("S2");
        ASSERT_EQ(keys(s2), (std::vector<O>{O::Secondary}));
        ASSERT_EQ(keys(s2.at(O::Secondary)), (std::vector<int>{2021, 2022}));
        ASSERT_EQ(keys(s2.at(O::Secondary).at(2021)), (std::vector<R>{R::Chief}));
        EXPECT_EQ(s2.at(O::Secondary).at(2021).at(R::Chief).surgery_name, std::optional<std::string>("其他名1"));
        const auto& s2_2022 = s2.at(O::Secondary).at(2022);
        EXPECT_EQ(ids(s2_2022.at(R::Chief).patience_key_set), (std::vector<std::int64_t>{2}));
        EXPECT_EQ(s2_2022.at(R::Chief).surgery_name, std::optional<std::string>("其他名3"));
        EXPECT_EQ(ids(s2_2022.at(R::Assistant).patience_key_set), (std::vector<std::int64_t>{2}));
        EXPECT_EQ(s2_2022.at(R::Assistant).surgery_name, std::optional<std::string>("其他名2"));

        const auto& s3 = zhang.at("S3").at(O::Primary).at(2022);
        ASSERT_EQ(keys(s3), (std::vector<R>{R::Assistant}));
        EXPECT_EQ(s3.at(R::Assistant).surgery_name, std::optional<std::string>("自拟手术"));
        const auto& qian = sheet7.at(TitleLevelEnum::Archiater).at(FuzzyIdentityKeyDTO{"H1", "钱七", "01"});
        EXPECT_EQ(ids(qian.at("S3").at(O::Primary).at(2022).at(R::Chief).patience_key_set),
                  (std::vector<std::int64_t>{3}));
        EXPECT_EQ(period(qian.at("S3").at(O::Primary).at(2022).at(R::Chief)), "2022-01-01 - 2022-12-31");
    }
}

// Both nurse roles of one record; only codes of the national dictionary; a physician in a nurse column
// and a nurse in a physician column are credited nowhere.
TEST_F(SheetsTest, Sheet8CountsNursesInBothRolesOnNationalDiagnosesOnly) {
    staff({{.name = "张三"}, {.name = "孙八", .type = 2, .declare_major = "201"}});
    records({
        {{"B15", "2021-03-01 00:00:00"}, {"C03C", "K35.8"}, {"B26", "孙八"}, {"B32", "孙八"}},  // 1
        {{"B15", "2021-04-01 00:00:00"}, {"C03C", "X01"}, {"B26", "孙八"}},                    // 2: not national
        {{"B15", "2021-05-01 00:00:00"}, {"C03C", "J18"}, {"B26", "张三"}, {"B32", "孙八"}},    // 3
        {{"B15", "2022-06-01 00:00:00"}, {"C03C", "J18"}, {"B24", "孙八"}},                    // 4
    });
    using N = NurseTypeEnum;
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "preloaded");
        const Sheet8ResultMap sheet8 = run<CalculationCoreSheet8Service>("H1", paged);
        ASSERT_EQ(keys(sheet8), (std::vector<TitleLevelEnum>{TitleLevelEnum::Vice}));
        const auto& sun = sheet8.at(TitleLevelEnum::Vice).at(FuzzyIdentityKeyDTO{"H1", "孙八", "01"});
        ASSERT_EQ(keys(sun), (std::vector<std::string>{"K35.8", "J18"}));
        const auto& k35 = sun.at("K35.8").at(2021);
        ASSERT_EQ(k35.size(), 2u);
        EXPECT_EQ(ids(k35.at(N::PrimaryNurse).patience_key_set), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(ids(k35.at(N::QualityControlNurse).patience_key_set), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(k35.at(N::PrimaryNurse).disease_name, std::optional<std::string>("急性阑尾炎"));
        EXPECT_EQ(k35.at(N::PrimaryNurse).declare_major(), "内科护理");
        ASSERT_EQ(keys(sun.at("J18")), (std::vector<int>{2021}));
        EXPECT_EQ(keys(sun.at("J18").at(2021)), (std::vector<N>{N::QualityControlNurse}));
        EXPECT_TRUE(run<CalculationCoreSheet6Service>("H1", paged).empty());
    }
}

}  // namespace
}  // namespace qelvora::testing
