#pragma once
// The one settings record: environment (names without regard to case) > app/core/.env > defaults.
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qelvora {

enum class AppMode { Server, Standalone };
std::string_view app_mode_value(AppMode mode);  // "server" / "standalone"

// A value that cannot be converted to its key's type; the text names the key and the value.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    std::filesystem::path base_dir;

    std::string api_prefix = "/api";
    bool debug = true;
    std::string project_name = "Qelvora";
    long long port = 8088;
    std::string db_url = "localhost";
    std::string db_user = "root";
    std::string db_password = "plow%$#@!KKr90876";
    std::string db_database = "evaluation";
    long long db_port = 3306;
    std::string province_flag;
    std::string backend_years_flag = "2025";
    bool sql_echo = false;
    std::string resources_folder;  // default: base_dir / app/resources
    std::string log_folder;        // default: base_dir / logs
    bool is_detect_offline_in_deploy = false;
    bool is_detect_offline_in_usage = true;
    std::string backend_version = "Backend version not set";
    bool is_show_name_instead_of_uuid = false;
    bool is_enabled_profile = false;
    long long preload_diagnostic_records_threshold = 100000;
    long long low_batch_size = 10000;
    long long export_batch_size = 100000;
    bool export_mode = true;
    long long update_progress_batch = 1000;
    long long calculation_workers = 0;  // hospitals calculated at once: 0 = one per core; at most 8
    long long export_dw_diagnostic_records_chunk = 10000;
    AppMode app_mode = AppMode::Server;
    std::string celery_broker_url = "redis://localhost:6379/1";
    std::string celery_result_backend = "redis://localhost:6379/1";
    std::string redis_url = "redis://localhost:6379/0";
    bool is_sensitive_data_encoded = false;
    long long calculation_details_file_version = 0;
    long long rows_of_excel_per_sheet = 500000;
    bool qt_validation_only = false;
    std::string zip_password_salt_version_a = "harbor_sequencing_90817";
    std::string zip_password_version_b = "pantry_confluence_harbor_8";
    std::string zip_password_salt_version_d = "harbor_sequencing_bookkeeper_ledger_upload";

    // Derived values, computed from the fields on every read.
    std::filesystem::path db_engine() const;  // the SQLite file of the standalone configuration
    std::filesystem::path calculation_sample_1_c_excel_files_path() const;
    std::filesystem::path medical_staff_sample_excel_files_path() const;
    std::filesystem::path diagnostic_record_sample_excel_files_path() const;
    std::filesystem::path problem_suggest_sample_excel_files_path() const;
    static constexpr std::string_view diagnostic_record_export_basic_info = "JBXX1";
    static constexpr std::string_view diagnostic_record_export_disease_info = "ZDXX1";
    static constexpr std::string_view diagnostic_record_export_surgery_info = "SSXX1";

    // First 10 hexadecimal digits of MD5(salt + backend_years_flag), as ASCII bytes.
    std::string get_password_by_md5(std::string_view salt) const;
    std::string zip_password_bytes_version_a() const;
    std::string zip_password_bytes_version_b() const;
    std::string zip_password_bytes_version_d() const;

    // Every field as name=value, without db_password and the three zip-password keys.
    std::string listing() const;
};

// Process environment as (name, value) pairs.
using Environment = std::vector<std::pair<std::string, std::string>>;
Environment process_environment();

// Parses the KEY=VALUE lines of an environment file (comments, blank lines, quotes, "export").
std::map<std::string, std::string> parse_env_file(std::string_view content);

// Builds the record from the environment, base_dir/app/core/.env (when present) and the defaults.
Settings load_settings(const std::filesystem::path& base_dir, const Environment& environment);

// Writes the three values that the start-up forces into the process environment, which outranks the file.
void force_startup_settings();

// The process's settings. install_settings is called once by the start-up (and by tests);
// before that, settings() holds the defaults for the current folder.
const Settings& settings();
void install_settings(Settings value);

}  // namespace qelvora
