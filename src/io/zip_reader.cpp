#include "io/zip_reader.hpp"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace qelvora {
namespace {

std::string libzip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Raw deflate data read from the archive per refill of the igzip input.
constexpr std::size_t kIgzipInputBytes = std::size_t{1} << 18;

}  // namespace

struct ZipEntryStream::Igzip {
    inflate_state state{};
    std::vector<std::uint8_t> input = std::vector<std::uint8_t>(kIgzipInputBytes);
    std::uint32_t expected_crc = 0;
    std::optional<std::uint64_t> expected_size;
    bool input_done = false;
    bool finished = false;
};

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

ZipEntryStream ZipReader::open(const std::string& name, const ZipLimits& limits, ZipInflater inflater) const {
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
    // igzip takes the raw deflate data; the checksum it then needs comes from the directory.
    const bool igzip = inflater == ZipInflater::Igzip && (stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
                       stat.comp_method == ZIP_CM_DEFLATE && (stat.valid & ZIP_STAT_CRC) != 0;
    zip_file* file =
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), igzip ? ZIP_FL_COMPRESSED : 0);
    if (file == nullptr) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
            throw ZipReadError(ZipReadError::Kind::Encrypted, name);
        }
        throw ZipReadError(ZipReadError::Kind::Corrupt, name + ": " + zip_strerror(archive_));
    }
    const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
    std::unique_ptr<ZipEntryStream::Igzip> state;
    if (igzip) {
        state = std::make_unique<ZipEntryStream::Igzip>();
        isal_inflate_init(&state->state);
        state->state.crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate, CRC-32 of the output kept
        state->expected_crc = stat.crc;
        if ((stat.valid & ZIP_STAT_SIZE) != 0) state->expected_size = stat.size;
    }
    return ZipEntryStream(file, name, compressed, limits, std::move(state));
}

std::string ZipReader::read_all(const std::string& name, const ZipLimits& limits) const {
    ZipEntryStream stream = open(name, limits);
    std::string result;
    char buffer[1 << 16];
    while (const std::size_t n = stream.read(buffer, sizeof buffer)) result.append(buffer, n);
    return result;
}

ZipEntryStream::ZipEntryStream(zip_file* file, std::string name, std::uint64_t compressed_size,
                               const ZipLimits& limits, std::unique_ptr<Igzip> igzip)
    : file_(file),
      igzip_(std::move(igzip)),
      name_(std::move(name)),
      compressed_size_(compressed_size),
      limits_(limits) {}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      igzip_(std::move(other.igzip_)),
      name_(std::move(other.name_)),
      compressed_size_(other.compressed_size_),
      inflated_(other.inflated_),
      limits_(other.limits_) {}

ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) zip_fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        igzip_ = std::move(other.igzip_);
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
    zip_int64_t n = 0;
    if (igzip_) {
        n = static_cast<zip_int64_t>(read_igzip(buffer, size));
    } else {
        n = zip_fread(file_, buffer, size);
        if (n < 0) throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": " + zip_file_strerror(file_));
    }
    inflated_ += static_cast<std::uint64_t>(n);
    if (inflated_ > limits_.max_entry_bytes ||
        (inflated_ > limits_.ratio_floor_bytes && inflated_ / limits_.max_ratio > compressed_size_)) {
        throw ZipReadError(ZipReadError::Kind::TooLarge, name_);
    }
    return static_cast<std::size_t>(n);
}

std::size_t ZipEntryStream::read_igzip(char* buffer, std::size_t size) {
    Igzip& z = *igzip_;
    if (z.finished) return 0;
    inflate_state& state = z.state;
    // igzip counts in 32 bits; the caller loops anyway.
    state.next_out = reinterpret_cast<std::uint8_t*>(buffer);
    state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, std::uint32_t{1} << 30));
    const std::uint32_t room = state.avail_out;
    for (;;) {
        if (state.avail_in == 0 && !z.input_done) {
            const zip_int64_t n = zip_fread(file_, z.input.data(), z.input.size());
            if (n < 0) throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": " + zip_file_strerror(file_));
            z.input_done = n == 0;
            state.next_in = z.input.data();
            state.avail_in = static_cast<std::uint32_t>(n);
        }
        if (isal_inflate(&state) < 0) throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": Zlib error");
        const std::size_t produced = room - state.avail_out;
        if (state.block_state == ISAL_BLOCK_FINISH) {
            z.finished = true;
            // The end of the stream proves the entry, as libzip's own check does.
            if (state.crc != z.expected_crc)
                throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": CRC error");
            if (z.expected_size && static_cast<std::uint32_t>(*z.expected_size) != state.total_out)
                throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": Unexpected length of data");
            return produced;
        }
        if (produced > 0) return produced;
        if (state.avail_in == 0 && z.input_done)
            throw ZipReadError(ZipReadError::Kind::Corrupt, name_ + ": Premature end of data");
    }
}

}  // namespace qelvora
