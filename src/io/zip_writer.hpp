#pragma once
// Zip archives built in memory: deflate, optional WinZip AES-256, UTF-8 entry names.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/ordered_map.hpp"

struct zip;
struct zip_source;

namespace qelvora {

// Entry name → content, written in the map's order.
using FileNameBytesDict = OrderedMap<std::string, std::string>;

// Throws DoctorException naming the entry when it could leave the archive's folder on extraction:
// empty, absolute ("/x", "C:x"), with a backslash, with an empty, "." or ".." segment, with a NUL,
// or not valid UTF-8.
void check_zip_entry_name(std::string_view name);

// Accumulates entries and produces the archive's bytes. The content given to add() is not copied: it
// must stay alive and unchanged until finish() returns.
class MemoryZipWriter {
  public:
    // With a password every entry is encrypted with WinZip AES-256; the password may not be empty or
    // hold a NUL byte (std::invalid_argument).
    // deflate_level 1 (fastest) to 9 (smallest); 0 is zlib's default (6).
    explicit MemoryZipWriter(std::optional<std::string> password = std::nullopt, std::uint32_t deflate_level = 0);
    ~MemoryZipWriter();
    MemoryZipWriter(const MemoryZipWriter&) = delete;
    MemoryZipWriter& operator=(const MemoryZipWriter&) = delete;

    // Adds a deflated entry stamped with mtime (local time). The name is checked with
    // check_zip_entry_name; a name given twice is an error (std::runtime_error).
    void add(std::string_view name, std::string_view content, std::time_t mtime = std::time(nullptr));
    // Adds an entry stored without compression (for parts that must not be deflated again).
    void add_stored(std::string_view name, std::string_view content, std::time_t mtime = std::time(nullptr));

    // Adds an entry whose data is already deflated: raw deflate pieces that, one after another, form one
    // stream (deflated_piece.hpp) of `size` bytes with that CRC-32; nothing is deflated again. Each piece
    // must stay alive and unchanged until finish() returns. Only for a writer without a password.
    void add_deflated(std::string_view name, const std::vector<std::string_view>& pieces, std::uint32_t crc,
                      std::uint64_t size, std::time_t mtime = std::time(nullptr));

    // Adds an entry of another open archive (libzip's) with its compressed data as it is: nothing is
    // inflated or deflated again. The source archive must stay open until finish() returns. Only for a
    // writer without a password.
    void add_copy(std::string_view name, zip* source, std::uint64_t index, std::time_t mtime = std::time(nullptr));

    std::size_t entry_count() const;

    // Compresses, encrypts and returns the archive. An archive without entries is the 22-byte empty
    // zip. The writer cannot be used afterwards.
    std::string finish();

  private:
    void add_entry(std::string_view name, std::string_view content, std::time_t mtime, bool deflate);
    void configure_entry(const std::string& name, zip_source* source, std::time_t mtime, bool deflate);
    // Adds the source's data as it is (add_copy, add_deflated): no password, no compression set.
    void add_as_is(std::string_view name, std::time_t mtime, const std::function<zip_source*(zip*)>& make_source);
    struct State;
    std::unique_ptr<State> state_;
};

// Packs the map into a zip for the result packages: empty contents are left out and logged,
// the whole package and each entry are timed in the log. Without a password nothing is encrypted.
std::string zip_file_name_bytes_dict_into_package(const FileNameBytesDict& file_name_bytes_dict,
                                                  const std::optional<std::string>& password = std::nullopt);

}  // namespace qelvora
