#pragma once
#include <filesystem>
#include <optional>

namespace qelvora {

// The application root (the folder holding app/): the option given, else QELVORA_BASE_DIR, else the first
// of the executable's folder and its parent that contains app/, else the executable's parent.
std::filesystem::path resolve_base_dir(const std::optional<std::filesystem::path>& option = std::nullopt);

// Path of the running executable.
std::filesystem::path executable_path();

}  // namespace qelvora
