#include "io/zip_writer.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/timing.hpp"
#include "util/render.hpp"
#include "util/text.hpp"

namespace qelvora {

namespace {

// The end-of-central-directory record alone: what every zip tool reads as an empty archive.
// libzip removes an archive without entries instead of writing one.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');


[[noreturn]] void reject_name(std::string_view name) {
    throw DoctorException(fmt::format("压缩包内的文件名不安全，已拒绝写入：{}", py_repr(name)));
}

std::string libzip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

void check_zip_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        reject_name(name);
    }
    // A drive prefix such as "C:" makes the name absolute on Windows.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        reject_name(name);
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view segment =
            name.substr(start, end == std::string_view::npos ? end : end - start);
        if (segment.empty() || segment == "." || segment == "..") reject_name(name);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!is_valid_utf8(name)) reject_name(name);
}

struct MemoryZipWriter::State {
    zip_source_t* target = nullptr;
    zip_t* archive = nullptr;
    std::optional<std::string> password;
    std::size_t entries = 0;
    std::uint32_t deflate_level = 0;
};

MemoryZipWriter::MemoryZipWriter(std::optional<std::string> password, std::uint32_t deflate_level)
    : state_(std::make_unique<State>()) {
    if (deflate_level > 9) throw std::invalid_argument("deflate level must be 0 to 9");
    state_->deflate_level = deflate_level;
    if (password && (password->empty() || password->find('\0') != std::string::npos)) {
        throw std::invalid_argument("zip password must be non-empty and free of NUL bytes");
    }
    state_->password = std::move(password);
    zip_error_t error;
    zip_error_init(&error);
    state_->target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (state_->target == nullptr) {
        const std::string text = libzip_error_text(&error);
        zip_error_fini(&error);
        throw std::runtime_error("cannot create in-memory zip: " + text);
    }
    state_->archive = zip_open_from_source(state_->target, ZIP_TRUNCATE, &error);
    if (state_->archive == nullptr) {
        const std::string text = libzip_error_text(&error);
        zip_error_fini(&error);
        zip_source_free(state_->target);
        throw std::runtime_error("cannot open in-memory zip: " + text);
    }
    zip_error_fini(&error);
    // The archive owns the target from here; keep it so that its bytes can be read after closing.
    zip_source_keep(state_->target);
}

MemoryZipWriter::~MemoryZipWriter() {
    if (state_->archive != nullptr) zip_discard(state_->archive);
    if (state_->target != nullptr) zip_source_free(state_->target);
}

void MemoryZipWriter::add(std::string_view name, std::string_view content, std::time_t mtime) {
    add_entry(name, content, mtime, true);
}

void MemoryZipWriter::add_stored(std::string_view name, std::string_view content, std::time_t mtime) {
    add_entry(name, content, mtime, false);
}

namespace {

// Adds the source under the name and returns the entry's index; the source is freed on failure.
zip_uint64_t add_source(zip_t* archive, const std::string& name, zip_source_t* source) {
    if (source == nullptr)
        throw std::runtime_error("zip entry source: " + libzip_error_text(zip_get_error(archive)));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(
            fmt::format("cannot add zip entry {}: {}", name, libzip_error_text(zip_get_error(archive))));
    }
    return static_cast<zip_uint64_t>(index);
}

[[noreturn]] void entry_setup_failed(zip_t* archive, const std::string& name) {
    throw std::runtime_error(
        fmt::format("cannot set up zip entry {}: {}", name, libzip_error_text(zip_get_error(archive))));
}

}  // namespace

void MemoryZipWriter::add_entry(std::string_view name, std::string_view content, std::time_t mtime,
                                bool deflate) {
    if (state_->archive == nullptr) throw std::logic_error("zip writer already finished");
    check_zip_entry_name(name);
    zip_t* archive = state_->archive;
    configure_entry(std::string(name), zip_source_buffer(archive, content.data(), content.size(), 0), mtime, deflate);
}

namespace {

// A source that hands libzip deflated data with its stat: libzip then writes it as it is.
struct DeflatedSource {
    std::vector<std::string_view> pieces;
    zip_stat_t stat{};
    std::size_t piece = 0;   // reading position: piece and offset in it
    std::size_t offset = 0;
    zip_error_t error{};
};

zip_int64_t deflated_source_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<DeflatedSource*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->piece = source->offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            auto* out = static_cast<char*>(data);
            zip_uint64_t done = 0;
            while (done < length && source->piece < source->pieces.size()) {
                const std::string_view rest = source->pieces[source->piece].substr(source->offset);
                const std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(rest.size(), length - done));
                std::copy_n(rest.data(), n, out + done);
                done += n;
                source->offset += n;
                if (source->offset == source->pieces[source->piece].size()) {
                    ++source->piece;
                    source->offset = 0;
                }
            }
            return static_cast<zip_int64_t>(done);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&source->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            *static_cast<zip_stat_t*>(data) = source->stat;
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

void MemoryZipWriter::add_deflated(std::string_view name, const std::vector<std::string_view>& pieces,
                                   std::uint32_t crc, std::uint64_t size, std::time_t mtime) {
    add_as_is(name, mtime, [&](zip_t* archive) -> zip_source_t* {
        auto source = std::make_unique<DeflatedSource>();
        zip_error_init(&source->error);
        source->pieces = pieces;
        zip_stat_init(&source->stat);
        source->stat.valid =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        source->stat.size = size;
        for (const std::string_view piece : pieces) source->stat.comp_size += piece.size();
        source->stat.comp_method = ZIP_CM_DEFLATE;
        source->stat.crc = crc;
        source->stat.encryption_method = ZIP_EM_NONE;
        zip_source_t* zip_source = zip_source_function(archive, deflated_source_callback, source.get());
        if (zip_source != nullptr) source.release();  // freed by libzip from here
        return zip_source;
    });
}

void MemoryZipWriter::configure_entry(const std::string& name, zip_source* source, std::time_t mtime, bool deflate) {
    zip_t* archive = state_->archive;
    const zip_uint64_t entry = add_source(archive, name, source);
    if (zip_set_file_compression(archive, entry, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 deflate ? state_->deflate_level : 0) != 0 ||
        zip_file_set_mtime(archive, entry, mtime, 0) != 0 ||
        (state_->password &&
         zip_file_set_encryption(archive, entry, ZIP_EM_AES_256, state_->password->c_str()) != 0)) {
        entry_setup_failed(archive, name);
    }
    ++state_->entries;
}

void MemoryZipWriter::add_copy(std::string_view name, zip* source_archive, std::uint64_t source_index,
                               std::time_t mtime) {
    add_as_is(name, mtime, [&](zip_t* archive) {
        return zip_source_zip(archive, source_archive, source_index, 0, 0, -1);
    });
}

void MemoryZipWriter::add_as_is(std::string_view name, std::time_t mtime,
                                const std::function<zip_source*(zip*)>& make_source) {
    if (state_->archive == nullptr) throw std::logic_error("zip writer already finished");
    if (state_->password) throw std::logic_error("an entry added as it is cannot be encrypted");
    check_zip_entry_name(name);
    zip_t* archive = state_->archive;
    const std::string name_text(name);
    // No compression is set: the entry keeps the source's method and data, which libzip copies.
    const zip_uint64_t entry = add_source(archive, name_text, make_source(archive));
    if (zip_file_set_mtime(archive, entry, mtime, 0) != 0) entry_setup_failed(archive, name_text);
    ++state_->entries;
}

std::size_t MemoryZipWriter::entry_count() const { return state_->entries; }

std::string MemoryZipWriter::finish() {
    if (state_->archive == nullptr) throw std::logic_error("zip writer already finished");
    if (state_->entries == 0) {
        zip_discard(state_->archive);
        state_->archive = nullptr;
        return kEmptyZip;
    }
    if (zip_close(state_->archive) != 0) {
        const std::string text = libzip_error_text(zip_get_error(state_->archive));
        zip_discard(state_->archive);
        state_->archive = nullptr;
        throw std::runtime_error("cannot write zip: " + text);
    }
    state_->archive = nullptr;

    zip_source_t* target = state_->target;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        zip_source_open(target) != 0) {
        throw std::runtime_error("cannot read back the zip: " + libzip_error_text(zip_source_error(target)));
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(target, bytes.data(), stat.size);
    zip_source_close(target);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        throw std::runtime_error("cannot read back the zip: " + libzip_error_text(zip_source_error(target)));
    }
    return bytes;
}

std::string zip_file_name_bytes_dict_into_package(const FileNameBytesDict& file_name_bytes_dict,
                                                  const std::optional<std::string>& password) {
    std::vector<std::string> names;
    names.reserve(file_name_bytes_dict.size());
    for (const auto& [name, bytes] : file_name_bytes_dict) {
        check_zip_entry_name(name);  // before anything is logged or written
        names.push_back(name);
    }
    TimerContext package(
        fmt::format("Zipping and wrapping data into package, len: {}, file_name_bytes_dict: {}",
                    file_name_bytes_dict.size(), render_list(names)));
    MemoryZipWriter writer(password);
    for (const auto& [name, bytes] : file_name_bytes_dict) {
        if (bytes.empty()) {
            QLOG_WARNING("file_bytes of file_name {} is empty: {}", name, "b''");
            continue;
        }
        // libzip compresses and encrypts when the archive is closed, so this scope covers the entry's
        // checks and registration; the work itself falls in the package's scope.
        TimerContext entry("Zipping and wrapping data into package: " + name);
        writer.add(name, bytes);
    }
    return writer.finish();
}

}  // namespace qelvora
