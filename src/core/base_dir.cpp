#include "core/base_dir.hpp"

#include <cstdlib>
#include <system_error>

namespace qelvora {

std::filesystem::path executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() / "qelvora" : path;
}

std::filesystem::path resolve_base_dir(const std::optional<std::filesystem::path>& option) {
    if (option && !option->empty()) return std::filesystem::absolute(*option);
    if (const char* env = std::getenv("QELVORA_BASE_DIR"); env && *env) return std::filesystem::absolute(env);
    const auto folder = executable_path().parent_path();
    for (const auto& candidate : {folder, folder.parent_path()})
        if (std::filesystem::is_directory(candidate / "app")) return candidate;
    return folder.parent_path();
}

}  // namespace qelvora
