// AES-256 zip of a few 10 MB entries: our in-memory writer against 7-Zip ("7z a -p -mem=AES256") on the
// same files, side by side in one run. Needs 7z on PATH for the second benchmark.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/zip_writer.hpp"

namespace {

constexpr int kEntries = 3;
constexpr std::size_t kEntryBytes = 10u << 20;
const std::string kPassword = "0123456789";

// CSV-like text of the record export: repetitive columns with varying numbers, as compressible as
// the real tables.
std::string make_entry(std::uint32_t seed) {
    std::string out;
    out.reserve(kEntryBytes + 128);
    std::uint32_t state = seed;
    while (out.size() < kEntryBytes) {
        state = state * 1664525u + 1013904223u;
        out += "A001,市第一人民医院,心血管内科," + std::to_string(state % 9000000) + ",2021-06-0" +
               std::to_string(state % 9 + 1) + " 08:00:00,I10.x" + std::to_string(state % 97) + ",高血压," +
               std::to_string(state % 40000) + ".5\r\n";
    }
    out.resize(kEntryBytes);
    return out;
}

const qelvora::FileNameBytesDict& entries() {
    static const qelvora::FileNameBytesDict files = [] {
        qelvora::FileNameBytesDict made;
        for (int i = 0; i < kEntries; ++i) {
            made["计算文件/JBXX1_" + std::to_string(i) + ".csv"] =
                make_entry(static_cast<std::uint32_t>(i + 1));
        }
        return made;
    }();
    return files;
}

void BM_MemoryZipWriterAes256(benchmark::State& state) {
    std::size_t out_size = 0;
    for (auto _ : state) {
        qelvora::MemoryZipWriter writer(kPassword);
        for (const auto& [name, bytes] : entries()) writer.add(name, bytes);
        const std::string zip = writer.finish();
        out_size = zip.size();
        benchmark::DoNotOptimize(zip.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEntries * kEntryBytes);
    state.counters["zip_MB"] = static_cast<double>(out_size) / (1 << 20);
}
BENCHMARK(BM_MemoryZipWriterAes256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SevenZipAes256(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "qelvora_bench_zip";
    std::filesystem::create_directories(dir / "in" / "计算文件");
    for (const auto& [name, bytes] : entries()) std::ofstream(dir / "in" / name, std::ios::binary) << bytes;
    const auto archive = dir / "out.zip";
    // 7-Zip writes to disk, so its figure includes writing the archive; -mx5 is its default deflate level.
    const std::string command = "cd '" + (dir / "in").string() + "' && 7z a -tzip -mx5 -mem=AES256 -p" +
                                kPassword + " '" + archive.string() + "' . > /dev/null";
    for (auto _ : state) {
        std::filesystem::remove(archive);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("7z failed (is p7zip-full installed?)");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEntries * kEntryBytes);
    if (std::filesystem::exists(archive)) {
        state.counters["zip_MB"] = static_cast<double>(std::filesystem::file_size(archive)) / (1 << 20);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SevenZipAes256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
