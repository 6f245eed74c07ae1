#include "io/deflated_piece.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace qelvora {

namespace {

// igzip counts in 32 bits.
constexpr std::size_t kMaxStep = std::size_t{1} << 30;

std::uint32_t crc32_of(std::uint32_t crc, std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), kMaxStep);
        crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(text.data()), n);
        text.remove_prefix(n);
    }
    return crc;
}

}  // namespace

struct PieceDeflater::State {
    isal_zstream stream{};
    std::vector<std::uint8_t> level_buffer = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool closed = false;
};

PieceDeflater::PieceDeflater(DeflatedPiece& target)
    : state_(std::make_unique<State>()), target_(target), target_size_before_(target.data.size()) {
    isal_zstream& stream = state_->stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = state_->level_buffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(state_->level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.flush = NO_FLUSH;
    state_->crc = target.crc;
    state_->size = target.size;
}

PieceDeflater::~PieceDeflater() {
    if (!state_->closed) target_.data.resize(target_size_before_);
}

// One call of igzip with room for its output at the end of the piece.
void PieceDeflater::run(bool end_of_stream) {
    isal_zstream& stream = state_->stream;
    std::string& out = target_.data;
    const std::size_t used = out.size();
    const std::size_t room = std::clamp<std::size_t>(stream.avail_in / 4 + 4096, 65536, kMaxStep);
    out.resize(used + room);
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    stream.avail_out = static_cast<std::uint32_t>(room);
    stream.end_of_stream = end_of_stream ? 1 : 0;
    const int status = isal_deflate(&stream);
    out.resize(used + room - stream.avail_out);
    if (status != COMP_OK) throw std::runtime_error("igzip deflate failed: " + std::to_string(status));
}

void PieceDeflater::write(std::string_view text) {
    if (state_->closed) throw std::logic_error("piece deflater already closed");
    state_->crc = crc32_of(state_->crc, text);
    state_->size += text.size();
    isal_zstream& stream = state_->stream;
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), kMaxStep);
        stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<std::uint32_t>(n);
        while (stream.avail_in > 0) run(false);
        text.remove_prefix(n);
    }
}

void PieceDeflater::close(bool final_block) {
    if (state_->closed) throw std::logic_error("piece deflater already closed");
    isal_zstream& stream = state_->stream;
    stream.next_in = nullptr;
    stream.avail_in = 0;
    if (final_block) {
        do run(true);
        while (stream.internal_state.state != ZSTATE_END);
    } else {
        // A sync flush ends the output on a byte boundary with an empty stored block, no final block;
        // igzip has written it all once a call leaves output room unused.
        stream.flush = SYNC_FLUSH;
        do run(false);
        while (stream.avail_out == 0);
    }
    target_.crc = state_->crc;
    target_.size = state_->size;
    state_->closed = true;
}

DeflatedPiece deflate_piece(std::string_view text, bool final_block) {
    DeflatedPiece piece;
    PieceDeflater deflater(piece);
    deflater.write(text);
    deflater.close(final_block);
    return piece;
}

std::uint32_t combine_crc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
    static_assert(sizeof(z_off_t) >= sizeof(std::int64_t), "64-bit lengths for the CRC combination");
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

std::string inflate_piece(const DeflatedPiece& piece) {
    if (piece.size > std::numeric_limits<std::size_t>::max() / 2) throw std::runtime_error("piece too large");
    // A little room past the size: the inflater then reads the trailing empty blocks of a sync flush, and
    // data that inflates to more than the size shows as such.
    constexpr std::size_t kSlack = 64;
    std::string text(static_cast<std::size_t>(piece.size) + kSlack, '\0');
    inflate_state state{};
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    std::string_view in = piece.data;
    std::size_t produced = 0;
    while (state.block_state != ISAL_BLOCK_FINISH) {
        if (state.avail_in == 0) {
            if (in.empty()) break;
            const std::size_t n = std::min(in.size(), kMaxStep);
            state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
            state.avail_in = static_cast<std::uint32_t>(n);
            in.remove_prefix(n);
        }
        const std::uint32_t in_before = state.avail_in;
        const std::size_t room = std::min(text.size() - produced, kMaxStep);
        state.next_out = reinterpret_cast<std::uint8_t*>(text.data() + produced);
        state.avail_out = static_cast<std::uint32_t>(room);
        if (isal_inflate(&state) < 0) throw std::runtime_error("deflated piece is corrupt");
        produced += room - state.avail_out;
        if (state.avail_in == in_before && state.avail_out == room) break;  // no progress
    }
    if (produced != piece.size || state.avail_in > 0 || !in.empty()) {
        throw std::runtime_error("deflated piece does not inflate to its size");
    }
    text.resize(produced);
    if (crc32_of(0, text) != piece.crc) throw std::runtime_error("deflated piece does not match its CRC-32");
    return text;
}

}  // namespace qelvora
