#include "io/zip_reader.hpp"

#include <zip.h>

#include <utility>

namespace qelvora {
namespace {

std::string libzip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipReader ZipReader::open_file(const std::filesystem::path& path) {
    int code = 0;
    zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        throw ZipReadError(ZipReadError::Kind::NotZip, libzip_error_text(code));
    }
    return ZipReader(archive);
}

ZipReader ZipReader::open_bytes(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipReadError(ZipReadError::Kind::NotZip, text);
    }
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        throw ZipReadError(ZipReadError::Kind::NotZip, text);
    }
    zip_error_fini(&error);
    return ZipReader(archive);
}

ZipReader::ZipReader(ZipReader&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        if (archive_ != nullptr) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

ZipReader::~ZipReader() {
    // Read-only: discarding never writes anything back.
    if (archive_ != nullptr) zip_discard(archive_);
}

std::vector<std::string> ZipReader::names() const {
    std::vector<std::string> result;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
        if (name != nullptr) result.emplace_back(name);
    }
    return result;
}

bool ZipReader::contains(const std::string& name) const {
    return zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

std::uint64_t ZipReader::declared_size(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, name.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return 0;
    return stat.size;
}

ZipEntryStream ZipReader::open(const std::string& name, const ZipLimits& limits) const {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    if (index < 0) throw ZipReadError(ZipReadError::Kind::Missing, name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        throw ZipReadError(ZipReadError::Kind::Corrupt, name + ": " + zip_strerror(archive_));
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
        throw ZipReadError(ZipReadError::Kind::Encrypted, name);
    }
    // The sizes in the directory are claims; the stream counts what it really inflates.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limits.max_entry_bytes) {
        throw ZipReadError(ZipReadError::Kind::TooLarge, name);
    }
    zip_file* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
            throw ZipReadError(ZipReadError::Kind::Encrypted, name);
        }
        throw ZipReadError(ZipReadError::Kind::Corrupt, name + ": " + zip_strerror(archive_));
    }
    const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
    return ZipEntryStream(file, name, compressed, limits);
}

std::string ZipReader::read_all(const std::string& name, const ZipLimits& limits) const {
    ZipEntryStream stream = open(name, limits);
    std::string result;
    char buffer[1 << 16];
    while (const std::size_t n = stream.read(buffer, sizeof buffer)) result.append(buffer, n);
    return result;
}

ZipEntryStream::ZipEntryStream(zip_file* file, std::string name, std::uint64_t compressed_size,
                               const ZipLimits& limits)
    : file_(file), name_(std::move(name)), compressed_size_(compressed_size), limits_(limits) {}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      compressed_size_(other.compressed_size_),
      inflated_(other.inflated_),
      limits_(other.limits_) {}

ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) zip_fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        name_ = std::move(other.name_);
        compressed_size_ = other.compressed_size_;
        inflated_ = other.inflated_;
        limits_ = other.limits_;
    }
    return *this;
}

ZipEntryStream::~ZipEntryStream() {
    if (file_ != nullptr) zip_fclose(file_);
}

std::size_t ZipEntryStream::read(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": " + zip_file_strerror(file_));
    inflated_ += static_cast<std::uint64_t>(n);
    if (inflated_ > limits_.max_entry_bytes ||
        (inflated_ > limits_.ratio_floor_bytes && inflated_ / limits_.max_ratio > compressed_size_)) {
        throw ZipReadError(ZipReadError::Kind::TooLarge, name_);
    }
    return static_cast<std::size_t>(n);
}

}  // namespace qelvora
