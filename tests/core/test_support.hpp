#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qelvora::test {

// A new empty folder below the test scratch folder.
inline std::filesystem::path fresh_dir(const std::string& name) {
    const char* tmp = std::getenv("QELVORA_TEST_TMP");
    const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("core_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qelvora::test
