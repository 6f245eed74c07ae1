/*
 * Exercises the two post-calculation services, which cut a filled workbook down to the sheets of
 * one result and list the hospital's staff with a mark for those found on the sheets. People are
 * joined across the inputs by fuzzy_identity_key: the per-sheet sets and the staff map are both
 * built from it. Workbook bytes are checked by openpyxl in a separate Python process, while the
 * staff lists and counts are read from the result DTO. The last two tests pin the text handling of
 * a staff entry and the values and ordering of the result enum.
 */
#include "output/post_calculation_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output_fixture.hpp"

namespace qelvora {
namespace {

using ::testing::ElementsAre;

FuzzyIdentitySet ids(std::initializer_list<MedicalStaffDTO> people) {
    FuzzyIdentitySet out;
    for (const auto& p : people) out.insert(p.fuzzy_identity_key());
    return out;
}

std::vector<std::string> names_of(const std::vector<CalculationResultStaffDTO>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name.value_or("<none>"));
    return out;
}

TEST(PostCalculation, ResultWorkbooksKeepOnlyTheirSheetsWithTheirRowsAndLeaveTheFilledWorkbookAlone) {
    const XlsxBook filled = test::filled_workbook();
    const std::string result_1 = PostCalculation1Service::instance().get_calculation_result_stream(filled);
    const std::string result_2 = PostCalculationCS2Service::instance().get_calculation_result_stream(filled);
    // Still the eleven result sheets plus 说明, counted after both services have run, so neither may
    // remove sheets from the workbook it is given.
    EXPECT_EQ(filled.sheet_names().size(), 12u);
    // A second post-calculation of the same workbook gives the same workbooks.
    EXPECT_EQ(PostCalculation1Service::instance().get_calculation_result_stream(filled), result_1);
    // Whole byte strings are compared, so nothing that varies between runs, such as a save time,
    // may get into the output.
    EXPECT_EQ(PostCalculationCS2Service::instance().get_calculation_result_stream(filled), result_2);

    const auto dir = test::writer_scratch_dir("output_post_calculation");
    test::write_bytes(dir / "result1.xlsx", result_1);
    test::write_bytes(dir / "result2.xlsx", result_2);
    const auto checked = test::run_python(dir, R"(
import sys, openpyxl
def sheets(path):
    book = openpyxl.load_workbook(path)
    return [(ws.title, ws["A1"].value, ws["A2"].value) for ws in book.worksheets]
one = sheets(sys.argv[1])
assert [s[0] for s in one] == ["表%d" % i for i in range(1, 9)], one
assert all(a1 == title and a2 == "row of " + title for title, a1, a2 in one), one
two = sheets(sys.argv[2])
assert two == [(t, t, "row of " + t) for t in ["表A", "表B", "表C"]], two
)",
                                          {(dir / "result1.xlsx").string(), (dir / "result2.xlsx").string()});
    // A failed Python assert ends the script with a nonzero exit code.
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(PostCalculation, StaffListsMarkWhoIsFoundOnTheResultsSheetsAndNameMergedStaffOnce) {
    const MedicalStaffDTO only_c = test::staff("001", "李四");
    const MedicalStaffDTO only_1 = test::staff("001", "王五");
    const MedicalStaffDTO nowhere = test::staff("001", "赵六");
    const MedicalStaffDTO merged = test::staff("001", "张三", "外科", true);
    const MedicalStaffDTO merged_named = test::staff("001", "钱七(跨医院科室人员)", "外科", true);
    const HospitalStaffDict hospital = test::staff_dict({only_c, only_1, nowhere, merged, merged_named});
    // 表2 has an empty set and most sheets have no entry at all; both must pass as nobody found
    // there.
    CalculatedIdentitySetDict sets;
    sets["表1"] = ids({only_1});
    sets["表2"] = {};
    sets["表C"] = ids({only_c});
    const XlsxBook filled = test::filled_workbook();

    const CalculationResultDTO result_1 =
        PostCalculation1Service::instance().get_calculation_result_dto(filled, sets, hospital);
    const CalculationResultDTO result_2 =
        PostCalculationCS2Service::instance().get_calculation_result_dto(filled, sets, hospital);

    const auto in_result = [](const CalculationResultDTO& r) {
        std::vector<bool> out;
        for (const auto& e : r.get_all_staff_list()) out.push_back(e.in_calculation_result);
        return out;
    };
    // In the staff map's order, one entry each.
    EXPECT_THAT(names_of(result_1.get_all_staff_list()),
                ElementsAre("李四", "王五", "赵六", "张三(跨医院科室人员)", "钱七(跨医院科室人员)"));
    EXPECT_EQ(names_of(result_2.get_all_staff_list()), names_of(result_1.get_all_staff_list()));
    EXPECT_THAT(in_result(result_1), ElementsAre(false, true, false, false, false));
    // 王五 is only on 表1 yet is marked here too: the second result's marks also count 表1, although
    // its workbook keeps just 表A to 表C. 李四, only on 表C, is marked in this result alone.
    EXPECT_THAT(in_result(result_2), ElementsAre(true, true, false, false, false));
    EXPECT_EQ(result_1.get_all_staff_list()[0].calculation_result_type, "计算结果1");
    EXPECT_EQ(result_2.get_all_staff_list()[0].calculation_result_type, "计算结果2");
    EXPECT_THAT(names_of(result_2.get_calculated_result_staff_list()), ElementsAre("李四", "王五"));
    // The missing list includes merged staff, four names here, whereas the missing count below
    // leaves them out and gives 2.
    EXPECT_THAT(names_of(result_1.get_missing_result_staff_list()),
                ElementsAre("李四", "赵六", "张三(跨医院科室人员)", "钱七(跨医院科室人员)"));

    // The suffix is part of the name, so the uuid follows it; the other fields are the staff record's.
    const CalculationResultStaffDTO& zhang = result_1.get_all_staff_list()[3];
    EXPECT_NE(zhang.uuid(), merged.uuid());
    MedicalStaffDTO renamed = merged;
    renamed.name = "张三(跨医院科室人员)";
    // The cast compares only the staff record part, leaving out the mark and the result type that
    // the entry adds.
    EXPECT_EQ(static_cast<const MedicalStaffDTO&>(zhang), renamed);

    // The three counts split the five entries without overlap: 1 + 2 + 2 for the first result, 2 +
    // 1 + 2 for the second.
    EXPECT_EQ(result_1.get_calculated_result_staff_count(), 1);
    EXPECT_EQ(result_1.get_missing_result_staff_count(), 2);
    EXPECT_EQ(result_1.get_multi_org_dep_staff_count(), 2);
    EXPECT_EQ(result_2.get_calculated_result_staff_count(), 2);
    EXPECT_EQ(result_2.get_missing_result_staff_count(), 1);
    EXPECT_EQ(result_2.get_multi_org_dep_staff_count(), 2);
}

TEST(PostCalculation, HospitalWhoseStaffAreAllMergedHasOnlyMergedEntries) {
    const HospitalStaffDict hospital =
        test::staff_dict({test::staff("001", "甲", "内科", true), test::staff("001", "乙", "内科", true)});
    // The list's element type is spelled out because the two pointers have different types and
    // none could be deduced.
    for (const PostCalculationServiceInterface* service :
         std::initializer_list<const PostCalculationServiceInterface*>{&PostCalculation1Service::instance(),
                                                                       &PostCalculationCS2Service::instance()}) {
        CalculationResultDTO result;
        // With no sheet sets nobody can be found, yet the missing count stays 0, since merged
        // staff are counted only as merged.
        result.calculation_result_staff_dto_list = service->get_calculation_result_staff_dto_list({}, hospital);
        EXPECT_EQ(result.get_calculated_result_staff_count(), 0);
        EXPECT_EQ(result.get_missing_result_staff_count(), 0);
        EXPECT_EQ(result.get_multi_org_dep_staff_count(), 2);
    }
}

TEST(CalculationResultStaffDTO, IsBuiltWithStrippedTextsAndABoundedResultType) {
    MedicalStaffDTO padded = test::staff("001", "张三");
    padded.name = " 张三\u3000";
    padded.dep = "\t心内科 ";
    const auto entry = CalculationResultStaffDTO::from_staff(padded, true, " 计算结果1 ");
    EXPECT_EQ(entry.name, "张三");
    EXPECT_EQ(entry.dep, "心内科");
    EXPECT_EQ(entry.calculation_result_type, "计算结果1");
    EXPECT_THROW(CalculationResultStaffDTO::from_staff(padded, true, std::string(256, 'x')), std::invalid_argument);
}

TEST(CalculationEnum, ValuesAndOrderByValue) {
    std::vector<std::string_view> values;
    for (const CalculationEnum member : calculation_enum_members) values.push_back(calculation_enum_value(member));
    EXPECT_THAT(values, ElementsAre("计算结果1", "表1-表8", "计算结果2", "表1-表C", "表A-表C"));
    for (const CalculationEnum a : calculation_enum_members) {
        for (const CalculationEnum b : calculation_enum_members) {
            // Order follows the bytes of the text, not the member list: "表1-表8" is listed after
            // "计算结果1" but sorts before it, as 表 (U+8868) precedes 计 (U+8BA1). Pairing a member
            // with itself also checks that the order is strict.
            EXPECT_EQ(a < b, calculation_enum_value(a) < calculation_enum_value(b));
        }
    }
}

}  // namespace
}  // namespace qelvora
