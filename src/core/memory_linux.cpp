#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/memory.hpp"

namespace qelvora {
namespace {

// Reads "Key:   123 kB" lines of a /proc file and sums the values of the keys asked for, in bytes.
std::uint64_t sum_kb_fields(const char* path, std::initializer_list<std::string_view> keys) {
    std::ifstream in(path);
    std::string line;
    std::uint64_t total = 0;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view key(line.data(), colon);
        for (const auto wanted : keys) {
            if (key == wanted) {
                std::istringstream value(line.substr(colon + 1));
                std::uint64_t kb = 0;
                value >> kb;
                total += kb * 1024;
            }
        }
    }
    return total;
}

}  // namespace

double get_app_current_memory() {
    // Resident memory less the file-backed and shared pages: the pages that belong to this process alone.
    // /proc/self/statm answers at once; smaps_rollup walks every page table, which cost a fifth of a check
    // that logs the figure every few hundred rows.
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0, shared = 0;
    in >> size >> resident >> shared;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t bytes = resident > shared ? (resident - shared) * page : 0;
    return static_cast<double>(bytes) / 1048576.0;
}

std::string get_app_current_memory_str_in_mb() { return fmt::format("{:.2f}M", get_app_current_memory()); }

SystemMemory get_system_memory() {
    SystemMemory out;
    out.total_bytes = sum_kb_fields("/proc/meminfo", {"MemTotal"});
    const auto available = sum_kb_fields("/proc/meminfo", {"MemAvailable"});
    out.used_bytes = out.total_bytes > available ? out.total_bytes - available : 0;
    return out;
}

std::uint64_t get_app_peak_memory_bytes() { return sum_kb_fields("/proc/self/status", {"VmHWM"}); }

}  // namespace qelvora
