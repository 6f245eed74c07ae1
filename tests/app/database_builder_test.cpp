// Database built from dictionary CSV files, and the dictionaries it gives in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <fstream>

#include "../importer/workbook_builder.hpp"
#include "app/database_builder.hpp"
#include "check/diagnostic_record_validation_core_service.hpp"
#include "core/doctor_exception.hpp"
#include "core/settings.hpp"
#include "importer/import_diagnostic_records_excel_service.hpp"
#include "store/preload_service.hpp"

namespace qelvora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

fs::path scratch(const std::string& name) {
    const char* env = std::getenv("QELVORA_TEST_TMP");
    const auto dir = fs::path(env ? env : "/tmp") / ("builder_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

const fs::path kSource = QELVORA_SOURCE_DIR;
const fs::path kFixtures = kSource / "tests/fixtures/dictionaries";
const fs::path kSchema = kSource / "resources/schema.sql";

// A copy of the fixture set in which the given files are replaced (or removed where the content is empty).
fs::path fixture_copy(const fs::path& dir, const std::map<std::string, std::string>& files) {
    const auto out = dir / "dictionaries";
    fs::copy(kFixtures, out, fs::copy_options::recursive);
    for (const auto& [file, content] : files) {
        if (content.empty()) {
            fs::remove(out / file);
        } else {
            std::ofstream(out / file, std::ios::binary) << content;
        }
    }
    return out;
}

fs::path fixture_copy(const fs::path& dir, const std::string& file = {}, const std::string& content = {}) {
    return file.empty() ? fixture_copy(dir, std::map<std::string, std::string>{}) : fixture_copy(dir, {{file, content}});
}

std::string build_error(const fs::path& dir, const fs::path& dictionaries) {
    try {
        build_database({dictionaries, dir / "out.db", kSchema, true});
    } catch (const DoctorException& e) {
        return e.what();
    }
    return "no failure";
}

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        db_ = dir_ / "evaluation.db";
        build_database({kFixtures, db_, kSchema, false});
        install_engine(std::make_shared<Engine>(db_));
    }
    void TearDown() override { install_engine(nullptr); }
    fs::path dir_, db_;
};

TEST_F(PreloadTest, BuiltDatabaseStoresEncodedCodesAndFillsEveryTable) {
    SQLite::Database db(db_, SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT combined_code FROM dim_full_disease ORDER BY id LIMIT 1").getString(),
              "QTAxLjAwMQ==");
    EXPECT_EQ(db.execAndGet("SELECT combined_code FROM dim_2_0_disease ORDER BY id LIMIT 1").getString(), "A01.001");
    EXPECT_EQ(db.execAndGet("SELECT value FROM dim_department WHERE code = '04'").getString(), "内科,二病区");
    EXPECT_TRUE(db.execAndGet("SELECT external_disease_id FROM dim_declare_major LIMIT 1").isNull());
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM dim_external_declare_major").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT typeof(key) FROM dim_sex LIMIT 1").getString(), "integer");
}

TEST_F(PreloadTest, MapsDecodeCodesFollowFlagsAndCountMissingCodes) {
    ::testing::internal::CaptureStderr();
    auto service = get_db_session([](Session& s) { return PreloadService(s, true); });
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(service.global_dim_sex_key_value_dict.at("1"), "男");
    EXPECT_EQ(service.global_dim_declare_major_code_staff_type_dict.at("201"), "2");
    // Decoded, the unknown major 999 left out, codes missing from the disease list still loaded.
    EXPECT_EQ(service.global_major_full_disease_dict.size(), 1u);
    EXPECT_EQ(service.global_major_full_disease_dict.at("101"), (CodeSet{"A01.001", "Z99.999"}));
    EXPECT_FALSE(PreloadService::contains(service.global_major_full_disease_dict, "301", "A01.001"));
    EXPECT_FALSE(service.global_major_full_disease_dict.contains("301"));

    using T = TitleLevelEnum;
    using D = DiseaseTypeEnum;
    EXPECT_EQ(service.get_major_professional_disease_dict(T::Vice, D::Base).at("101"), (CodeSet{"I10.X00"}));
    EXPECT_EQ(service.get_major_professional_disease_dict(T::Vice, D::Puzzle).at("101"), (CodeSet{"A01.001"}));
    EXPECT_EQ(service.get_major_professional_disease_dict(T::Archiater, D::Puzzle).at("101"), (CodeSet{"I10.X00"}));
    // "1" and "1" belongs to no list; the Q00 row is on no 副高 list but on the 正高 basic one.
    EXPECT_EQ(service.get_major_professional_disease_dict(T::Archiater, D::Base).at("101"), (CodeSet{"Q00.000"}));
    EXPECT_TRUE(service.get_major_professional_disease_dict(T::Vice, static_cast<D>(7)).empty());
    EXPECT_EQ(service.get_major_professional_surgery_dict(T::Vice, SurgeryTypeEnum::Base).at("101"),
              (CodeSet{"36.1000x"}));
    EXPECT_TRUE(service.get_major_professional_surgery_dict(T::Vice, SurgeryTypeEnum::Puzzle).empty());

    EXPECT_THAT(log, HasSubstr("missing_major_full_disease_combined_code_in_2_0_disease_code_count: 1"));
    EXPECT_THAT(log, HasSubstr("missing_archiater_disease_combined_code_in_2_0_disease_code_count: 1, "
                               "archiater_base: 1, archiater_puzzle: NA"));
    EXPECT_THAT(log, HasSubstr("missing_vice_disease_combined_code_in_2_0_disease_code_count: 0, vice_base: NA, "
                               "vice_puzzle: 1"));
    EXPECT_THAT(log, HasSubstr("global_dim_sex_key_value_dict: len(sample_dict): 2 - First 10 elements:  [1:男] [2:女]"));
    EXPECT_THAT(log, HasSubstr("global_dim_declare_major_code_value_dict_with_flag: "));
}

TEST_F(PreloadTest, UnencodedSettingUsesStoredTextsAndBadBase64FailsTheLoad) {
    auto plain = get_db_session([](Session& s) { return PreloadService(s, false); });
    EXPECT_TRUE(plain.global_major_full_disease_dict.at("101").contains("QTAxLjAwMQ=="));
    get_db_session([](Session& s) {
        s.begin([&] { s.execute("UPDATE dim_full_disease SET combined_code = 'not base64!' WHERE id = 1"); });
    });
    EXPECT_THROW(get_db_session([](Session& s) { return PreloadService(s, true); }), std::invalid_argument);
}

TEST(BriefDictInfoTest, EmptyAndFirstTenEntries) {
    CodeNameDict d;
    EXPECT_EQ(get_brief_dict_info(d), "sample_dict is empty");
    for (int i = 0; i < 12; ++i) d[std::to_string(i)] = "v" + std::to_string(i);
    const auto text = get_brief_dict_info(d);
    EXPECT_THAT(text, ::testing::StartsWith("len(sample_dict): 12 - First 10 elements:  [0:v0] [1:v1]"));
    EXPECT_THAT(text, ::testing::EndsWith("[9:v9]"));
}

TEST(Base64CodeTest, EncodeAndDecodeKeepEmptyAndAbsent) {
    EXPECT_EQ(decode_string_if_sensitive_data_encoded_enabled(std::string("QTAxLjAwMQ=="), true), "A01.001");
    EXPECT_EQ(decode_string_if_sensitive_data_encoded_enabled(std::string("QTAxLjAwMQ=="), false), "QTAxLjAwMQ==");
    EXPECT_EQ(decode_string_if_sensitive_data_encoded_enabled(std::string(), true), "");
    EXPECT_EQ(decode_string_from_base64(std::nullopt), std::nullopt);
    EXPECT_EQ(encode_string_as_base64(std::string("A01.001")), "QTAxLjAwMQ==");
    EXPECT_THROW(decode_string_from_base64(std::string("/w==")), std::invalid_argument);  // byte 0xFF
}

TEST(DatabaseBuilderTest, RejectsBadInputNamingFileLineAndReason) {
    const std::string header = "code,value,staff_type_flag,external_disease_id,external_surgery_id\n";
    const struct {
        std::string file, content, expected;
    } cases[] = {
        {"dim_sex.csv", "key,value,colour\n1,男,red\n", "dim_sex.csv 第1行: 列 colour 不是表 dim_sex 的列"},
        {"dim_sex.csv", "value\n男\n", "dim_sex.csv 第1行: 缺少必需的列 key"},
        {"dim_sex.csv", "key,value\n1,男\n2\n", "dim_sex.csv 第3行: 有1个字段，表头有2列"},
        {"dim_sex.csv", "key,value\nx,男\n", "dim_sex.csv 第2行: 列 key 的值 x 不是整数"},
        {"dim_sex.csv", "key,value\n1,\"男\n", "dim_sex.csv 第2行: 引号没有闭合"},
        {"dim_sex.csv", "key,value\n1,男\"x\"\n", "dim_sex.csv 第2行: 引号只能出现在字段开头"},
        {"dim_sex.csv", "key,value\n1,男\n1,女\n", "dim_sex.csv 第3行: UNIQUE constraint failed: dim_sex.key"},
        {"dim_declare_major.csv", header + "101,a\"b,1,,\n", "dim_declare_major.csv 第2行: 引号只能出现在字段开头"},
        {"dim_title.csv", "", "缺少字典文件: "},
        // codes equal once normalised, with other columns that differ
        {"dim_2_0_disease.csv", "combined_code,code,name\nI10.X00,I10.X00,高血压\ni10.x00,i10.x00,原发性高血压\n",
         "dim_2_0_disease.csv 第3行: 与第2行的 combined_code 相同（I10.X00），其他列却不同"},
        {"dim_full_disease.csv", "combined_code,name,declare_major\nI10.x00,高血压,101\nI10.X00,原发性高血压,101\n",
         "dim_full_disease.csv 第3行: 与第2行的 combined_code, declare_major 相同（I10.X00, 101），其他列却不同"},
        {"dim_complication.csv", "combined_code,code,name\nT81.400,T81.400,感染\nT81.401,t81.400,感染\n",
         "dim_complication.csv 第3行: 与第2行的 code 相同（T81.400），其他列却不同"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto dir = scratch("reject");
        EXPECT_THAT(build_error(dir, fixture_copy(dir, c.file, c.content)), HasSubstr(c.expected));
        EXPECT_FALSE(fs::exists(dir / "out.db"));
        for (const auto& entry : fs::directory_iterator(dir)) EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

TEST(DatabaseBuilderTest, RefusesToOverwriteWithoutForceAndReplacesWithIt) {
    const auto dir = scratch("force");
    std::ofstream(dir / "out.db") << "old";
    std::ofstream(dir / "out.db-wal") << "stale journal";
    EXPECT_THROW(build_database({kFixtures, dir / "out.db", kSchema, false}), DoctorException);
    EXPECT_EQ(fs::file_size(dir / "out.db"), 3u);
    const auto report = build_database({kFixtures, dir / "out.db", kSchema, true});
    EXPECT_FALSE(fs::exists(dir / "out.db-wal"));
    SQLite::Database db(dir / "out.db", SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM dim_sex").getInt(), 2);
    EXPECT_EQ(report.rows_per_table.size(), 13u);
}

// Dictionaries as the official lists write them: extension codes with a small x, † in diagnosis
// codes, capitals in operation codes, one disease on the full lists of two majors.
TEST(DatabaseBuilderTest, OfficialCodeFormsAndOverlappingFullListsMatchImportedRecords) {
    const auto dir = scratch("official");
    const auto dictionaries = fixture_copy(
        dir, {{"dim_2_0_disease.csv",
               "combined_code,code,extra_code,name\nA01.001,A01.001,,伤寒\nI10.x00,I10.x00,,原发性高血压\n"
               "a18.000†c,a18.000†c,,结核\nI10.X00,I10.X00,,原发性高血压\n"},
              {"dim_3_0_surgery.csv",
               "combined_code,code,extra_code,name,type,input_option\n36.1000X,36.1000X,,冠状动脉搭桥,手术,\n"},
              {"dim_full_disease.csv",
               "combined_code,code,extra_code,name,declare_major\nI10.x00,I10.x00,,原发性高血压,101\n"
               "A01.001,A01.001,,伤寒,101\nI10.x00,I10.x00,,原发性高血压,301\nI10.X00,I10.X00,,原发性高血压,301\n"}});
    const auto db_path = dir / "evaluation.db";
    const auto report = build_database({dictionaries, db_path, kSchema, false});
    const auto rows = [&](const std::string& table) {
        return std::find_if(report.rows_per_table.begin(), report.rows_per_table.end(),
                            [&](const auto& entry) { return entry.first == table; })
            ->second;
    };
    EXPECT_EQ(rows("dim_2_0_disease"), 3);  // the two spellings of I10.X00 are one row
    EXPECT_EQ(rows("dim_full_disease"), 3);
    {
        SQLite::Database db(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement codes(db, "SELECT combined_code || ' ' || code FROM dim_2_0_disease ORDER BY id");
        std::vector<std::string> stored;
        while (codes.executeStep()) stored.push_back(codes.getColumn(0).getString());
        EXPECT_EQ(stored, (std::vector<std::string>{"A01.001 A01.001", "I10.X00 I10.X00", "A18.000+C A18.000+C"}));
        EXPECT_EQ(db.execAndGet("SELECT combined_code FROM dim_3_0_surgery").getString(), "36.1000x");
        EXPECT_EQ(db.execAndGet("SELECT combined_code FROM dim_full_disease WHERE declare_major = '301'").getString(),
                  *encode_string_as_base64(std::string("I10.X00")));
    }

    install_engine(std::make_shared<Engine>(db_path));
    install_settings(load_settings(dir, {{"low_batch_size", "300"}}));
    auto preload = get_db_session([](Session& s) { return std::make_shared<const PreloadService>(s, true); });
    install_preload_service_instance(preload);
    EXPECT_EQ(preload->global_major_full_disease_dict.at("101"), (CodeSet{"I10.X00", "A01.001"}));
    EXPECT_EQ(preload->global_major_full_disease_dict.at("301"), (CodeSet{"I10.X00"}));

    // A front page coded as the list writes it passes the check of the main diagnosis; one coded
    // with a code on no list does not.
    using testing::T;
    const auto admitted = DateTime::from_parts(2021, 3, 4, 8);
    const std::string workbook = testing::make_workbook({{T("A01"), T("A02"), T("A48"), T("B12"), T("C03C")},
                                                         {T("H1"), T("一院"), T("0001"), admitted, T("I10.x00")},
                                                         {T("H1"), T("一院"), T("0002"), admitted, T("K99.x99")}},
                                                        dir);
    get_db_session([&](Session& s) {
        s.begin([&] { ImportDiagnosticRecordsExcelService::instance().main(workbook, "病案.xlsx", s); });
    });
    ValidationResultDTO summary;
    const auto findings = get_autocommit_db_session([&](Session& s) {
        return DiagnosticRecordValidationCoreService::instance().validate(s, ChainProgressDTO(), "", summary);
    });
    std::vector<std::pair<std::int64_t, std::string>> main_diagnosis;
    for (const auto& f : findings)
        if (f.excel_field == "出院主要诊断编码 (C03C)") main_diagnosis.emplace_back(f.excel_row, f.excel_value.value_or(""));
    EXPECT_EQ(main_diagnosis, (std::vector<std::pair<std::int64_t, std::string>>{{3, "K99.X99"}}));

    install_preload_service_instance(nullptr);
    install_engine(nullptr);
}

TEST(DatabaseBuilderTest, ParsesQuotedFieldsCrLfAndByteOrderMark) {
    const auto t = parse_csv("\xEF\xBB\xBF" "a,b\r\n\"x,\"\"y\"\"\",\"line\nbreak\"\r\n\r\n3,\n", "t.csv");
    EXPECT_EQ(t.header, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[0].second, (std::vector<std::string>{"x,\"y\"", "line\nbreak"}));
    EXPECT_EQ(t.records[1].first, 5u);
    EXPECT_EQ(t.records[1].second, (std::vector<std::string>{"3", ""}));
}

}  // namespace
}  // namespace qelvora
