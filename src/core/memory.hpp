#pragma once
// Process and system memory figures. The platform code is in memory_linux.cpp.
#include <cstdint>
#include <string>

namespace qelvora {

// Unique set size of this process (memory that belongs to it alone: resident anonymous pages) in MiB.
double get_app_current_memory();
// "512.25M"
std::string get_app_current_memory_str_in_mb();

struct SystemMemory {
    std::uint64_t total_bytes = 0;
    std::uint64_t used_bytes = 0;  // total less what is available to new work
};
SystemMemory get_system_memory();

// Peak resident size of this process in bytes, for benchmarks.
std::uint64_t get_app_peak_memory_bytes();

}  // namespace qelvora
