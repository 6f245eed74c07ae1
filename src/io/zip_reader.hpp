#pragma once
// Reading the entries of a zip archive (libzip), with the limits that keep a hostile archive from
// exhausting memory or time: every entry is inflated as a stream, and a stream stops with an error
// once it passes its size limit or an inflation ratio no real document reaches. libzip reads the
// directory and inflates small entries; a large one can be inflated by ISA-L's igzip instead (about
// twice zlib's speed), from the raw deflate data libzip hands out, with the CRC-32 checked at its end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace qelvora {

// What went wrong while reading an archive. The text names the entry where there is one.
class ZipReadError : public std::runtime_error {
  public:
    enum class Kind {
        NotZip,     // not a zip archive at all, or its directory is unreadable
        Corrupt,    // an entry fails to inflate or its checksum does not match
        Encrypted,  // the entry is password protected
        TooLarge,   // the entry passes its size or inflation-ratio limit
        Missing,    // no entry of that name
    };
    ZipReadError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

struct ZipLimits {
    // Bytes one entry may inflate to.
    std::uint64_t max_entry_bytes = std::uint64_t{1} << 30;
    // Inflated bytes per compressed byte; checked once an entry has inflated past ratio_floor_bytes,
    // so that small, very regular parts pass. Deflate reaches about 1000; documents stay far below 100.
    std::uint64_t max_ratio = 250;
    std::uint64_t ratio_floor_bytes = std::uint64_t{16} << 20;
};

class ZipEntryStream;

// Who inflates an entry. Entries that are stored, not deflated, are always copied by libzip.
enum class ZipInflater { Libzip, Igzip };

// An open archive. Entries are looked up by their exact name (names are UTF-8 as stored).
class ZipReader {
  public:
    // Reads the archive at path; the file stays open while the reader lives.
    static ZipReader open_file(const std::filesystem::path& path);
    // Reads an archive held in memory; the bytes must stay valid and unchanged while the reader
    // and every stream opened from it live.
    static ZipReader open_bytes(std::string_view bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    std::vector<std::string> names() const;
    bool contains(const std::string& name) const;
    // The inflated size the directory claims for an entry (0 when unknown); only a hint.
    std::uint64_t declared_size(const std::string& name) const;

    // Opens an entry for streaming. Throws ZipReadError (Missing, Encrypted, Corrupt).
    ZipEntryStream open(const std::string& name, const ZipLimits& limits = {},
                        ZipInflater inflater = ZipInflater::Libzip) const;
    // The whole entry inflated into memory, within the limits.
    std::string read_all(const std::string& name, const ZipLimits& limits = {}) const;

  private:
    explicit ZipReader(zip* archive) : archive_(archive) {}
    zip* archive_ = nullptr;
};

// One entry being inflated. Must not outlive its ZipReader.
class ZipEntryStream {
  public:
    ZipEntryStream(ZipEntryStream&&) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&&) noexcept;
    ~ZipEntryStream();

    // Inflates up to size bytes into buffer; returns how many, 0 at the end of the entry. Throws
    // ZipReadError (Corrupt, TooLarge).
    std::size_t read(char* buffer, std::size_t size);
    const std::string& name() const { return name_; }

  private:
    friend class ZipReader;
    struct Igzip;  // the inflate state and the raw input, when igzip inflates
    ZipEntryStream(zip_file* file, std::string name, std::uint64_t compressed_size, const ZipLimits& limits,
                   std::unique_ptr<Igzip> igzip = nullptr);
    std::size_t read_igzip(char* buffer, std::size_t size);
    zip_file* file_ = nullptr;
    std::unique_ptr<Igzip> igzip_;
    std::string name_;
    std::uint64_t compressed_size_ = 0;
    std::uint64_t inflated_ = 0;
    ZipLimits limits_;
};

}  // namespace qelvora
