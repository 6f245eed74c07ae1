#include <gtest/gtest.h>

#include <cctype>

#include "core/settings.hpp"
#include "test_support.hpp"

namespace qelvora {
namespace {

// The environment the start-up gives every process, plus what a case adds.
Environment forced(Environment extra = {}) {
    Environment env = {{"is_sensitive_data_encoded", "true"}, {"app_mode", "standalone"}, {"low_batch_size", "300"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

TEST(Settings, DefaultsWithTheThreeForcedValues) {
    const auto dir = test::fresh_dir("settings_defaults");
    const Settings s = load_settings(dir, forced());
    EXPECT_TRUE(s.is_sensitive_data_encoded);
    EXPECT_EQ(s.app_mode, AppMode::Standalone);
    EXPECT_EQ(s.low_batch_size, 300);
    EXPECT_TRUE(s.debug);
    EXPECT_EQ(s.backend_years_flag, "2025");
    EXPECT_EQ(s.rows_of_excel_per_sheet, 500000);
    EXPECT_EQ(s.update_progress_batch, 1000);
    EXPECT_EQ(s.preload_diagnostic_records_threshold, 100000);
    EXPECT_EQ(s.resources_folder, (dir / "app" / "resources").string());
    EXPECT_EQ(s.log_folder, (dir / "logs").string());
    EXPECT_EQ(s.db_engine(), dir / "app" / "cs_app" / "db" / "evaluation.db");
    EXPECT_EQ(s.diagnostic_record_sample_excel_files_path(), dir / "app" / "resources" / "病案首页数据表样.xlsx");

    const Settings plain = load_settings(dir, {});
    EXPECT_EQ(plain.app_mode, AppMode::Server);
    EXPECT_EQ(plain.low_batch_size, 10000);
    EXPECT_FALSE(plain.is_sensitive_data_encoded);
}

TEST(Settings, PrecedenceEnvironmentOverFileOverDefault) {
    const auto dir = test::fresh_dir("settings_precedence");
    test::write_file(dir / "app/core/.env",
                     "# comment line\n"
                     "\n"
                     "app_mode=server\n"
                     "LOW_BATCH_SIZE=5000\n"
                     "export_mode=true\n"
                     "debug=false\n"
                     "backend_version=\"v 1.2 # kept\"\n"
                     "project_name='单引号'\n"
                     "province_flag=44 # a comment\n"
                     "export batch_size=1\n");
    const Settings s = load_settings(dir, forced({{"EXPORT_MODE", "0"}}));
    EXPECT_EQ(s.app_mode, AppMode::Standalone);  // forced values outrank the file
    EXPECT_EQ(s.low_batch_size, 300);
    EXPECT_FALSE(s.export_mode);                 // environment, any letter case, outranks the file
    EXPECT_FALSE(s.debug);                       // the file outranks the default
    EXPECT_EQ(s.backend_version, "v 1.2 # kept");
    EXPECT_EQ(s.project_name, "单引号");
    EXPECT_EQ(s.province_flag, "44");
}

TEST(Settings, ForcedLowerCaseNameWinsOverOtherSpellings) {
    const auto dir = test::fresh_dir("settings_spelling");
    const Settings s = load_settings(dir, {{"LOW_BATCH_SIZE", "5000"}, {"low_batch_size", "300"}});
    EXPECT_EQ(s.low_batch_size, 300);
}

TEST(Settings, BooleanSpellings) {
    const auto dir = test::fresh_dir("settings_bool");
    for (const char* yes : {"true", "TRUE", "1", "yes", "On", "t", "Y"})
        EXPECT_TRUE(load_settings(dir, {{"sql_echo", yes}}).sql_echo) << yes;
    for (const char* no : {"false", "False", "0", "no", "OFF", "f", "n"})
        EXPECT_FALSE(load_settings(dir, {{"debug", no}}).debug) << no;
}

TEST(Settings, UnconvertibleValueNamesKeyAndValue) {
    const auto dir = test::fresh_dir("settings_bad");
    const std::pair<const char*, const char*> cases[] = {
        {"port", "80a"}, {"low_batch_size", "1.5"}, {"debug", "maybe"}, {"app_mode", "cloud"}, {"db_port", ""}};
    for (const auto& [key, value] : cases) {
        try {
            load_settings(dir, {{key, value}});
            FAIL() << key;
        } catch (const SettingsError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(key), std::string::npos) << text;
            EXPECT_NE(text.find(std::string("'") + value + "'"), std::string::npos) << text;
        }
    }
}

TEST(Settings, ZipPasswords) {
    const auto dir = test::fresh_dir("settings_zip");
    const Settings y2025 = load_settings(dir, {});
    const Settings y2026 = load_settings(dir, {{"backend_years_flag", "2026"}});
    for (const std::string& password : {y2025.zip_password_bytes_version_a(), y2025.zip_password_bytes_version_d(),
                                        y2026.zip_password_bytes_version_a()}) {
        ASSERT_EQ(password.size(), 10u);
        for (const char c : password) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << password;
    }
    // First digits of MD5 of the salt followed by the year, as hashlib computes them.
    EXPECT_EQ(y2025.zip_password_bytes_version_a(), "a8dd6353b4");
    EXPECT_EQ(y2025.zip_password_bytes_version_d(), "747668ecf7");
    EXPECT_NE(y2025.zip_password_bytes_version_a(), y2026.zip_password_bytes_version_a());
    EXPECT_NE(y2025.zip_password_bytes_version_d(), y2026.zip_password_bytes_version_d());
    EXPECT_EQ(y2025.zip_password_bytes_version_b(), "pantry_confluence_harbor_8");
    EXPECT_EQ(y2025.zip_password_bytes_version_b(), y2026.zip_password_bytes_version_b());
}

TEST(Settings, ListingLeavesOutEverySecret) {
    const auto dir = test::fresh_dir("settings_listing");
    const Settings s = load_settings(dir, forced());
    const std::string listing = s.listing();
    EXPECT_NE(listing.find("backend_years_flag='2025'"), std::string::npos);
    EXPECT_NE(listing.find("low_batch_size=300"), std::string::npos);
    EXPECT_NE(listing.find("debug=True"), std::string::npos);
    EXPECT_NE(listing.find("app_mode='standalone'"), std::string::npos);
    for (const std::string& secret :
         {std::string("db_password"), std::string("zip_password"), s.db_password, s.zip_password_salt_version_a,
          s.zip_password_version_b, s.zip_password_salt_version_d, s.zip_password_bytes_version_a(),
          s.zip_password_bytes_version_d()})
        EXPECT_EQ(listing.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace qelvora
