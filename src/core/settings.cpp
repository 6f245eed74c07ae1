#include "core/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <variant>

#include <fmt/format.h>

#include "core/platform.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

using Member = std::variant<std::string Settings::*, bool Settings::*, long long Settings::*, AppMode Settings::*>;

struct Field {
    const char* name;
    Member member;
    bool secret = false;  // left out of every listing
};

// Declaration order of the record; the listing follows it.
const std::vector<Field>& fields() {
    static const std::vector<Field> kFields = {
        {"api_prefix", &Settings::api_prefix},
        {"debug", &Settings::debug},
        {"project_name", &Settings::project_name},
        {"port", &Settings::port},
        {"db_url", &Settings::db_url},
        {"db_user", &Settings::db_user},
        {"db_password", &Settings::db_password, true},
        {"db_database", &Settings::db_database},
        {"db_port", &Settings::db_port},
        {"province_flag", &Settings::province_flag},
        {"backend_years_flag", &Settings::backend_years_flag},
        {"sql_echo", &Settings::sql_echo},
        {"resources_folder", &Settings::resources_folder},
        {"log_folder", &Settings::log_folder},
        {"is_detect_offline_in_deploy", &Settings::is_detect_offline_in_deploy},
        {"is_detect_offline_in_usage", &Settings::is_detect_offline_in_usage},
        {"backend_version", &Settings::backend_version},
        {"is_show_name_instead_of_uuid", &Settings::is_show_name_instead_of_uuid},
        {"is_enabled_profile", &Settings::is_enabled_profile},
        {"preload_diagnostic_records_threshold", &Settings::preload_diagnostic_records_threshold},
        {"low_batch_size", &Settings::low_batch_size},
        {"export_batch_size", &Settings::export_batch_size},
        {"export_mode", &Settings::export_mode},
        {"update_progress_batch", &Settings::update_progress_batch},
        {"calculation_workers", &Settings::calculation_workers},
        {"export_dw_diagnostic_records_chunk", &Settings::export_dw_diagnostic_records_chunk},
        {"app_mode", &Settings::app_mode},
        {"celery_broker_url", &Settings::celery_broker_url},
        {"celery_result_backend", &Settings::celery_result_backend},
        {"redis_url", &Settings::redis_url},
        {"is_sensitive_data_encoded", &Settings::is_sensitive_data_encoded},
        {"calculation_details_file_version", &Settings::calculation_details_file_version},
        {"rows_of_excel_per_sheet", &Settings::rows_of_excel_per_sheet},
        {"qt_validation_only", &Settings::qt_validation_only},
        {"zip_password_salt_version_a", &Settings::zip_password_salt_version_a, true},
        {"zip_password_version_b", &Settings::zip_password_version_b, true},
        {"zip_password_salt_version_d", &Settings::zip_password_salt_version_d, true},
    };
    return kFields;
}

[[noreturn]] void conversion_failure(const Field& field, std::string_view raw, std::string_view expected) {
    throw SettingsError(fmt::format("设置项 {} 的值 {} 无法转换为{}", field.name, py_repr(raw), expected));
}

bool parse_bool(const Field& field, std::string_view raw) {
    const std::string v = ascii_lower(py_strip(raw));
    for (const char* yes : {"true", "1", "yes", "on", "t", "y"})
        if (v == yes) return true;
    for (const char* no : {"false", "0", "no", "off", "f", "n"})
        if (v == no) return false;
    conversion_failure(field, raw, "布尔值 (true/false)");
}

long long parse_int(const Field& field, std::string_view raw) {
    std::string v = py_strip(raw);
    std::string_view digits = v;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    long long out = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        conversion_failure(field, raw, "整数");
    return out;
}

AppMode parse_app_mode(const Field& field, std::string_view raw) {
    const std::string v = py_strip(raw);
    if (v == app_mode_value(AppMode::Server)) return AppMode::Server;
    if (v == app_mode_value(AppMode::Standalone)) return AppMode::Standalone;
    conversion_failure(field, raw, "运行模式 (server/standalone)");
}

void assign(Settings& s, const Field& field, std::string_view raw) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, std::string>) s.*member = std::string(raw);
            else if constexpr (std::is_same_v<T, bool>) s.*member = parse_bool(field, raw);
            else if constexpr (std::is_same_v<T, long long>) s.*member = parse_int(field, raw);
            else s.*member = parse_app_mode(field, raw);
        },
        field.member);
}

std::string render(const Settings& s, const Field& field) {
    return std::visit(
        [&](auto member) -> std::string {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, std::string>) return py_repr(s.*member);
            else if constexpr (std::is_same_v<T, bool>) return s.*member ? "True" : "False";
            else if constexpr (std::is_same_v<T, long long>) return std::to_string(s.*member);
            else return py_repr(app_mode_value(s.*member));
        },
        field.member);
}

std::unique_ptr<Settings>& instance() {
    static std::unique_ptr<Settings> value;
    return value;
}

}  // namespace

std::string_view app_mode_value(AppMode mode) { return mode == AppMode::Server ? "server" : "standalone"; }

std::filesystem::path Settings::db_engine() const { return base_dir / "app" / "cs_app" / "db" / "evaluation.db"; }
std::filesystem::path Settings::calculation_sample_1_c_excel_files_path() const {
    return std::filesystem::path(resources_folder) / "临床工作指标计算结果表样（表1-表C）.xlsx";
}
std::filesystem::path Settings::medical_staff_sample_excel_files_path() const {
    return std::filesystem::path(resources_folder) / "申报人员信息自然表表样.xlsx";
}
std::filesystem::path Settings::diagnostic_record_sample_excel_files_path() const {
    return std::filesystem::path(resources_folder) / "病案首页数据表样.xlsx";
}
std::filesystem::path Settings::problem_suggest_sample_excel_files_path() const {
    return std::filesystem::path(resources_folder) / "常见问题处理建议-职称.docx";
}

std::string Settings::get_password_by_md5(std::string_view salt) const {
    return md5_hex(std::string(salt) + backend_years_flag).substr(0, 10);
}
std::string Settings::zip_password_bytes_version_a() const { return get_password_by_md5(zip_password_salt_version_a); }
std::string Settings::zip_password_bytes_version_b() const { return zip_password_version_b; }
std::string Settings::zip_password_bytes_version_d() const { return get_password_by_md5(zip_password_salt_version_d); }

std::string Settings::listing() const {
    std::vector<std::string> parts;
    for (const Field& field : fields())
        if (!field.secret) parts.push_back(fmt::format("{}={}", field.name, render(*this, field)));
    return join(parts, " ");
}

Environment process_environment() { return environment_variables(); }

std::map<std::string, std::string> parse_env_file(std::string_view content) {
    std::map<std::string, std::string> out;
    std::istringstream in{std::string(content)};
    std::string line;
    while (std::getline(in, line)) {
        std::string text = py_strip(line);
        if (text.empty() || text.front() == '#') continue;
        if (starts_with(text, "export ")) text = py_strip(text.substr(7));
        const auto eq = text.find('=');
        if (eq == std::string::npos) continue;
        std::string key = ascii_lower(py_strip(text.substr(0, eq)));
        std::string value = py_strip(text.substr(eq + 1));
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const auto close = value.find(value.front(), 1);
            if (close != std::string::npos) value = value.substr(1, close - 1);
        } else {
            // An unquoted value ends at " #", which starts a comment.
            const auto comment = value.find(" #");
            if (comment != std::string::npos) value = py_strip(value.substr(0, comment));
        }
        out[key] = value;
    }
    return out;
}

Settings load_settings(const std::filesystem::path& base_dir, const Environment& environment) {
    Settings s;
    s.base_dir = base_dir;
    s.resources_folder = (base_dir / "app" / "resources").string();
    s.log_folder = (base_dir / "logs").string();

    std::map<std::string, std::string> file_values;
    const auto env_file = base_dir / "app" / "core" / ".env";
    if (std::ifstream in{env_file, std::ios::binary}) {
        std::ostringstream content;
        content << in.rdbuf();
        file_values = parse_env_file(content.str());
    }
    std::map<std::string, std::string> env_values;
    // A name spelled in lower case, as the start-up writes the forced keys, wins over other spellings.
    for (const auto& [name, value] : environment)
        if (ascii_lower(name) != name) env_values[ascii_lower(name)] = value;
    for (const auto& [name, value] : environment)
        if (ascii_lower(name) == name) env_values[name] = value;

    for (const Field& field : fields()) {
        if (auto it = env_values.find(field.name); it != env_values.end()) assign(s, field, it->second);
        else if (auto jt = file_values.find(field.name); jt != file_values.end()) assign(s, field, jt->second);
    }
    return s;
}

void force_startup_settings() {
    set_environment_variable("is_sensitive_data_encoded", "true");
    set_environment_variable("app_mode", "standalone");
    set_environment_variable("low_batch_size", "300");
}

const Settings& settings() {
    auto& value = instance();
    if (!value) value = std::make_unique<Settings>(load_settings(std::filesystem::current_path(), {}));
    return *value;
}

void install_settings(Settings value) { instance() = std::make_unique<Settings>(std::move(value)); }

}  // namespace qelvora
