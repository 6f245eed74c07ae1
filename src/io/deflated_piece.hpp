#pragma once
// Text deflated in pieces that join into one raw deflate stream: every piece but an entry's last ends
// on a byte boundary without a final block, so a zip entry's data can be its pieces one after another,
// and its CRC-32 is combined from theirs. Result sheets keep their appended rows this way: about a
// fifteenth of the text's size, and deflated once however often the workbook is saved.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qelvora {

struct DeflatedPiece {
    std::string data;        // raw deflate
    std::uint32_t crc = 0;   // CRC-32 of the text
    std::uint64_t size = 0;  // the text's length in bytes
};

// Deflates what is written to it (ISA-L's igzip, level 1) onto the end of a piece that is empty or
// ends sync-flushed. close() ends the writing: sync-flushed, so that more may follow, or with the final
// block, for an entry's last piece. A deflater destroyed without close() leaves the piece as it was.
class PieceDeflater {
public:
    explicit PieceDeflater(DeflatedPiece& target);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    void write(std::string_view text);
    void close(bool final_block);

private:
    void run(bool end_of_stream);
    struct State;
    std::unique_ptr<State> state_;
    DeflatedPiece& target_;
    std::size_t target_size_before_;
};

// The text as one piece.
DeflatedPiece deflate_piece(std::string_view text, bool final_block);

// The CRC-32 of a text followed by another, from their CRCs and the second one's length.
std::uint32_t combine_crc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

// The text of a piece (sync-flushed or final) whose size is known; std::runtime_error when the data
// does not inflate to exactly that size and CRC.
std::string inflate_piece(const DeflatedPiece& piece);

}  // namespace qelvora
