#include "output/calculation_package_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/post_calculation_service.hpp"
#include "output_fixture.hpp"

namespace qelvora {
namespace {

using ::testing::ElementsAre;

TEST(CalculationFileNames, ExampleHospitalNamesEveryFileExactly) {
    const auto [result_1, result_2, overall] = get_calculation_cs_inner_filename_dto("A001", "市一医院");
    EXPECT_EQ(overall.calculation_final_result_zip_file_name("20240305140709"),
              "A001_市一医院_计算结果包含未检索出人员_20240305140709.zip");
    EXPECT_EQ(overall.calculation_action1_result_zip_file_name(), "A001_市一医院_计算结果1.zip");
    EXPECT_EQ(overall.calculation_action2_result_zip_file_name(), "A001_市一医院_计算结果2.zip");
    EXPECT_EQ(result_1.calculated_excel_file_name(), "A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx");
    EXPECT_EQ(result_1.all_staff_excel_file_name(), "A001_市一医院_计算结果1/A001_市一医院_人员表_表1-表8.xlsx");
    EXPECT_EQ(result_1.sheet_statistics_excel_file_name(),
              "A001_市一医院_计算结果1/A001_市一医院_表1-表8_计算结果统计.xlsx");
    EXPECT_EQ(result_1.all_staff_excel_file_name_without_prefix(), "A001_市一医院_人员表_表1-表8.xlsx");
    EXPECT_EQ(result_2.calculated_excel_file_name(), "A001_市一医院_计算结果2/A001_市一医院_计算结果_表A-表C.xlsx");
    EXPECT_EQ(result_2.all_staff_excel_file_name(), "A001_市一医院_计算结果2/A001_市一医院_人员表_表1-表C.xlsx");
    EXPECT_EQ(result_2.sheet_statistics_excel_file_name(),
              "A001_市一医院_计算结果2/A001_市一医院_表1-表C_计算结果统计.xlsx");
    EXPECT_EQ(result_2.all_staff_excel_file_name_without_prefix(), "A001_市一医院_人员表_表1-表C.xlsx");
    // Read without a timestamp, the name carries the current one (14 digits).
    EXPECT_THAT(overall.calculation_final_result_zip_file_name(),
                ::testing::MatchesRegex("A001_市一医院_计算结果包含未检索出人员_[0-9]{14}\\.zip"));
}

TEST(CalculationFileNames, FileVersionPrefixesTheHospitalZip) {
    CalculationOverallCSInnerFilenameDTO names;
    names.org_id = "A001";
    names.org_name = "市一医院";
    const std::string plain = "A001_市一医院_计算结果包含未检索出人员_20240305140709.zip";
    CalculationResultDTO own_staff;
    own_staff.calculation_result_staff_dto_list = {
        CalculationResultStaffDTO::from_staff(test::staff("A001", "甲"), false, "计算结果2")};
    CalculationResultDTO all_merged;
    all_merged.calculation_result_staff_dto_list = {
        CalculationResultStaffDTO::from_staff(test::staff("A001", "乙", "内科", true), false, "计算结果2")};
    CalculationResultDTO no_staff;

    struct Case {
        long long setting;
        const CalculationResultDTO* result_2;
        bool prefixed;
    };
    for (const Case& c : {Case{0, &own_staff, false}, Case{7, &own_staff, false}, Case{-1, &own_staff, true},
                          Case{0, &all_merged, true}, Case{0, &no_staff, true}}) {
        test::ScopedSettings scoped([&](Settings& s) { s.calculation_details_file_version = c.setting; });
        EXPECT_EQ(get_final_result_zip_file_name(names, get_file_version(*c.result_2), "20240305140709"),
                  (c.prefixed ? "【该医院被完全合并-内无结果】" : "") + plain)
            << c.setting;
    }
    EXPECT_EQ(file_version_dict().size(), 1u);
    EXPECT_EQ(file_version_prefix(static_cast<std::int64_t>(FileVersionEnum::MULTI_ORG_DEP)),
              "【该医院被完全合并-内无结果】");
}

TEST(SafeFileNameComponent, ReplacesSeparatorsDotSegmentsWindowsForbiddenAndControlCharacters) {
    struct Case {
        std::string text;
        std::string safe;
    };
    for (const Case& c : std::vector<Case>{
             {"市一医院", "市一医院"},
             {"A/B\\C", "A_B_C"},
             {"..", "__"},
             {".", "_"},
             {"../../etc", ".._.._etc"},
             {"a..b", "a..b"},
             {"C:医院", "C_医院"},
             {"<>:\"|?*", "_______"},
             {std::string("a\x01\x1f\x7f", 4) + "\u0085b", "a____b"},
             {"（第一）医院 · 分院.", "（第一）医院 · 分院."},
             {std::string("a\xff", 2), "a\uFFFD"},
         }) {
        EXPECT_EQ(safe_file_name_component(c.text), c.safe) << c.text;
    }
}

// A hospital of two organisation codes' staff, calculated on 表1 and 表C.
struct PackagedHospital {
    std::string zip;
    std::vector<MedicalStaffDTO> people;
};

PackagedHospital package_hospital(const std::string& org_id, const std::string& org_name) {
    PackagedHospital out;
    out.people = {test::staff("002", "孙八"), test::staff("001", "张三2"), test::staff("001", "123"),
                  test::staff("001", "李四", "外科", true), test::staff("001", "王五")};
    CalculatedIdentitySetDict sets;
    sets["表1"] = {out.people[1].fuzzy_identity_key()};
    sets["表C"] = {out.people[0].fuzzy_identity_key(), out.people[4].fuzzy_identity_key()};
    const HospitalStaffDict hospital = test::staff_dict(out.people);
    const XlsxBook filled = test::filled_workbook();
    CalculationResultDTO result_2 = PostCalculationCS2Service::instance().get_calculation_result_dto(filled, sets, hospital);
    CalculationResultDTO result_1 = PostCalculation1Service::instance().get_calculation_result_dto(filled, sets, hospital);
    CalculationStatisticDTO statistic;
    statistic.org_id = org_id;
    statistic.org_name = org_name;
    statistic.medical_staff_count = 4;
    statistic.set_count("sheet_A_calculated_staff_count", 0);
    statistic.set_count("sheet_A_missing_staff_count", 4);
    const auto [names_1, names_2, overall] = get_calculation_cs_inner_filename_dto(org_id, org_name);
    out.zip = CalculationCSPackageService::package_final_single_org_id_calculation_result(overall, names_1, result_1,
                                                                                         names_2, result_2, statistic);
    // The staff workbooks sorted the results' own lists.
    EXPECT_EQ(result_1.get_all_staff_list()[0].name, "123");
    return out;
}

TEST(CalculationPackage, HospitalZipHoldsInnerZipsOpenedOnlyWithTheirPasswordsAndTheStaffWorkbooks) {
    const PackagedHospital packaged = package_hospital("A001", "市一医院");
    const auto dir = test::writer_scratch_dir("output_package");
    test::write_bytes(dir / "hospital.zip", packaged.zip);
    const auto checked = test::run_python(dir, test::python_passwords() + R"PY(
import sys, os, zipfile, json, datetime, openpyxl
work = sys.argv[1]
P = "A001_市一医院"
with zipfile.ZipFile(os.path.join(work, "hospital.zip")) as z:
    names = z.namelist()
    assert names == [P + "_计算结果1.zip", P + "_计算结果2.zip", P + "_人员表_表1-表8.xlsx", P + "_人员表_表1-表C.xlsx"], names
    assert all(i.flag_bits & 1 == 0 for i in z.infolist()), "the hospital zip has no password"
    z.extractall(os.path.join(work, "h"))
h = os.path.join(work, "h")

inner = {1: (os.path.join(h, P + "_计算结果1.zip"), PASSWORD_A, PASSWORD_B),
         2: (os.path.join(h, P + "_计算结果2.zip"), PASSWORD_B, PASSWORD_A)}
for k, (path, right, wrong) in inner.items():
    for bad in ["-p" + wrong, "-p"]:
        r = seven_zip("t", bad, path)
        assert r.returncode != 0, (k, bad, r.stdout)
    out = os.path.join(work, "inner%d" % k)
    r = seven_zip("x", "-y", "-p" + right, "-o" + out, path)
    assert r.returncode == 0, r.stdout
    files = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
    scope = "表1-表8" if k == 1 else "表1-表C"
    book = "表1-表8" if k == 1 else "表A-表C"
    folder = P + "_计算结果%d" % k
    assert files == sorted([folder + "/" + P + "_计算结果_" + book + ".xlsx", folder + "/" + P + "_人员表_" + scope + ".xlsx",
                            folder + "/" + P + "_" + scope + "_计算结果统计.xlsx"]), files
    # The staff workbook inside is the one at the hospital zip's top level.
    with open(os.path.join(out, folder, P + "_人员表_" + scope + ".xlsx"), "rb") as a, open(os.path.join(h, P + "_人员表_" + scope + ".xlsx"), "rb") as b:
        assert a.read() == b.read()
    stats = openpyxl.load_workbook(os.path.join(out, folder, P + "_" + scope + "_计算结果统计.xlsx")).active
    titles = [c.value for c in stats[1]]
    assert ("表A完成人数" in titles) == (k == 2), titles
    assert ("表1-C完成人数" in titles) == (k == 2), titles
    assert "表1-C转医院科室记录数（已合并至其他医院或科室参与计算）" in titles
    assert len(titles) == (35 if k == 2 else 27), len(titles)
    row = dict(zip(titles, [c.value for c in stats[2]]))
    assert row["组织机构代码"] == "A001" and row["导入人员数据量（按执业证号去重）"] == 4, row
    assert row["病案数据开始时间"] is None and row["导入病案数据量"] == 0, row

def uuid(org_id, name, dep):
    import hashlib
    return "uuid_" + hashlib.md5(json.dumps({"org_id": org_id, "name": name, "dep": dep}).encode()).hexdigest()[:20]

for scope, found in [("表1-表8", {"张三2"}), ("表1-表C", {"张三2", "孙八", "王五"})]:
    ws = openpyxl.load_workbook(os.path.join(h, P + "_人员表_" + scope + ".xlsx")).active
    rows = list(ws.iter_rows(values_only=True))
    assert list(rows[0]) == ["组织机构代码", "医疗机构名称", "申报人姓名", "人员类别", "性别", "出生日期", "学历", "高级考试成绩",
        "所管病人出院科别", "执业证书编码", "申报专业", "拟申报级别", "现专业技术职务聘任时间", "提取工作量数据截止时间",
        "是否跨科室跨机构人员", "是否在计算结果中", "UUID"], rows[0]
    people = [("001", "123", "心内科"), ("001", "张三2", "心内科"), ("001", "李四(跨医院科室人员)", "外科"), ("001", "王五", "心内科"), ("002", "孙八", "心内科")]
    people.sort(key=lambda p: (p[0], p[1]))
    assert [(r[0], r[2]) for r in rows[1:]] == [(o, None if n == "123" else n.replace("2", "")) for o, n, _ in people], rows
    for r, (o, n, d) in zip(rows[1:], people):
        assert r[16] == uuid(o, n, d), (r, n)
        assert r[15] is (n in found), (r, found)
        assert r[14] is (n.startswith("李四")), r
        assert r[3] == 1 and r[6] == 3 and r[7] == "85", r
        assert r[5] == datetime.datetime(1980, 5, 6) and r[13] == datetime.datetime(2022, 3, 31), r
)PY",
                                          {dir.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(CalculationPackage, UnsafeHospitalCodesAndNamesStayInsideTheirFolders) {
    const std::string org_id = "A/01";
    const std::string org_name = "../市:一\\医院";
    const PackagedHospital packaged = package_hospital(org_id, org_name);
    const auto dir = test::writer_scratch_dir("output_package_unsafe");
    FileNameBytesDict outer_files;
    const auto [names_1, names_2, overall] = get_calculation_cs_inner_filename_dto(org_id, org_name);
    EXPECT_EQ(overall.get_filename_prefix(), "A_01_.._市_一_医院");
    outer_files[get_final_result_zip_file_name(overall, -1, "20240305140709")] = packaged.zip;
    test::write_bytes(dir / "outer.zip", package_final_all_org_id_calculation_result(outer_files, "摘要", {}, ""));

    const auto checked = test::run_python(dir, test::python_passwords() + R"PY(
import sys, os
work = sys.argv[1]
P = "A_01_.._市_一_医院"
def extract(path, out, password=None):
    r = seven_zip("x", "-y", *(["-p" + password] if password else []), "-o" + out, path)
    assert r.returncode == 0, r.stdout
    return sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
top = extract(os.path.join(work, "outer.zip"), os.path.join(work, "x"))
hospital = "【该医院被完全合并-内无结果】" + P + "_计算结果包含未检索出人员_20240305140709.zip"
assert top == sorted([hospital, "检测警告摘要.txt"]), top
files = extract(os.path.join(work, "x", hospital), os.path.join(work, "x", "h"))
assert files == sorted([P + "_计算结果1.zip", P + "_计算结果2.zip", P + "_人员表_表1-表8.xlsx", P + "_人员表_表1-表C.xlsx"]), files
inner = extract(os.path.join(work, "x", "h", P + "_计算结果2.zip"), os.path.join(work, "x", "h", "i"), PASSWORD_B)
assert inner == sorted([P + "_计算结果2/" + P + n for n in ["_计算结果_表A-表C.xlsx", "_人员表_表1-表C.xlsx", "_表1-表C_计算结果统计.xlsx"]]), inner
# Nothing was written outside the extraction folder.
assert sorted(os.listdir(work)) == ["check.py", "outer.zip", "x"], os.listdir(work)
)PY",
                                          {dir.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(CalculationPackage, OuterZipHoldsTheHospitalsThenTheSummariesAndTheRecordExport) {
    FileNameBytesDict hospitals;
    hospitals["B_二院_计算结果包含未检索出人员_20240305140709.zip"] = "zip of B";
    hospitals["A_一院_计算结果包含未检索出人员_20240305140709.zip"] = "zip of A";
    OrgIdNamePrefixMessageListDict messages;
    messages["B_二院"] = {"m1", "m2"};
    messages["A_一院"] = {"m3"};
    EXPECT_EQ(calculation_summary_text(messages), "B_二院:\n m1\n m2\nA_一院:\n m3");
    EXPECT_EQ(calculation_summary_text({{"A_一院", {"a", "b"}}}), "A_一院:\n a\n b");
    EXPECT_EQ(calculation_summary_text({}), "");

    struct Case {
        FileNameBytesDict hospitals;
        OrgIdNamePrefixMessageListDict messages;
        std::string check_summary;
        std::string record_export;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {hospitals, messages, "检测摘要", "export",
         {"B_二院_计算结果包含未检索出人员_20240305140709.zip", "A_一院_计算结果包含未检索出人员_20240305140709.zip",
          "检测警告摘要.txt", "计算指标摘要.txt", "计算文件.zip"}},
        // export_mode off: the run passes no record export.
        {hospitals, messages, "检测摘要", "",
         {"B_二院_计算结果包含未检索出人员_20240305140709.zip", "A_一院_计算结果包含未检索出人员_20240305140709.zip",
          "检测警告摘要.txt", "计算指标摘要.txt"}},
        // No hospital: the calculation summary is empty and left out.
        {{}, {}, "检测摘要", "export", {"检测警告摘要.txt", "计算文件.zip"}},
        {{}, {}, "", "", {}},
    };
    const auto dir = test::writer_scratch_dir("output_outer");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto path = dir / ("outer" + std::to_string(i) + ".zip");
        test::write_bytes(path, package_final_all_org_id_calculation_result(c.hospitals, c.check_summary, c.messages,
                                                                             c.record_export));
        std::string expected = "[";
        for (const auto& e : c.entries) expected += test::py_literal(e) + ",";
        expected += "]";
        const auto checked = test::run_python(dir, R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    assert names == )PY" + expected + R"PY(, names
    assert all(i.flag_bits & 1 == 0 for i in z.infolist())
    if "计算指标摘要.txt" in names:
        assert z.read("计算指标摘要.txt").decode() == "B_二院:\n m1\n m2\nA_一院:\n m3"
        assert z.read("检测警告摘要.txt").decode() == "检测摘要"
)PY",
                                              {path.string()});
        EXPECT_EQ(checked.exit_code, 0) << i << "\n" << checked.output;
    }
}

}  // namespace
}  // namespace qelvora
