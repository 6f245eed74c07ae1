#include "io/deflated_piece.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "io/zip_writer.hpp"
#include "writer_test_support.hpp"

namespace qelvora {
namespace {

// Sheet-like rows, compressible but not uniform.
std::string rows_text(std::size_t rows, std::uint32_t seed) {
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) {
        seed = seed * 1103515245u + 12345u;
        out += "<row r=\"" + std::to_string(r + 3) + "\"><c r=\"A" + std::to_string(r + 3) +
               "\" t=\"inlineStr\"><is><t>张三" + std::to_string(seed % 997) + "</t></is></c><c><v>" +
               std::to_string(seed % 100003) + "</v></c></row>";
    }
    return out;
}

// zlib, not igzip, inflates the raw stream: the pieces must form one valid stream end to end.
std::string zlib_inflate_raw(const std::string& data, bool& stream_ended) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    char buffer[65536];
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // all input read, no final block
    }
    stream_ended = status == Z_STREAM_END;
    EXPECT_TRUE(status == Z_STREAM_END || status == Z_BUF_ERROR) << status;
    inflateEnd(&z);
    return out;
}

// A head, rows added in two writings (one of several megabytes) and a tail join into one stream whose
// text and CRC-32 are the concatenation's, as zlib sees them; each sync-flushed piece inflates alone.
TEST(DeflatedPiece, PiecesJoinIntoOneStream) {
    const std::string head = "<worksheet><sheetData>";
    const std::string first = rows_text(20, 1);
    const std::string second = rows_text(60000, 2);
    const std::string tail = "</sheetData></worksheet>";

    DeflatedPiece rows;
    {
        PieceDeflater deflater(rows);
        deflater.write(first.substr(0, 100));
        deflater.write(first.substr(100));
        deflater.close(false);
    }
    {
        PieceDeflater deflater(rows);
        deflater.write(second);
        deflater.close(false);
    }
    ASSERT_GT(second.size(), 4u << 20);
    EXPECT_LT(rows.data.size(), (first.size() + second.size()) / 4);
    EXPECT_EQ(rows.size, first.size() + second.size());
    EXPECT_EQ(inflate_piece(rows), first + second);

    const DeflatedPiece head_piece = deflate_piece(head, false);
    const DeflatedPiece tail_piece = deflate_piece(tail, true);
    const std::string whole = head + first + second + tail;
    bool ended = false;
    EXPECT_EQ(zlib_inflate_raw(head_piece.data + rows.data + tail_piece.data, ended), whole);
    EXPECT_TRUE(ended);
    zlib_inflate_raw(head_piece.data + rows.data, ended);
    EXPECT_FALSE(ended) << "a sync-flushed piece carries no final block";

    const auto zlib_crc = [](const std::string& text) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    };
    EXPECT_EQ(rows.crc, zlib_crc(first + second));
    EXPECT_EQ(combine_crc32(combine_crc32(head_piece.crc, rows.crc, rows.size), tail_piece.crc, tail_piece.size),
              zlib_crc(whole));
    EXPECT_EQ(deflate_piece("", false).size, 0u);
    EXPECT_EQ(inflate_piece(deflate_piece("", true)), "");
}

TEST(DeflatedPiece, UnclosedWritingLeavesThePieceAndBadDataIsRefused) {
    DeflatedPiece piece = deflate_piece(rows_text(100, 3), false);
    const DeflatedPiece before = piece;
    {
        PieceDeflater deflater(piece);
        deflater.write(rows_text(5000, 4));
    }  // dropped without close
    EXPECT_EQ(piece.data, before.data);
    EXPECT_EQ(piece.crc, before.crc);
    EXPECT_EQ(piece.size, before.size);

    for (const auto& [label, change] : std::vector<std::pair<std::string, void (*)(DeflatedPiece&)>>{
             {"size", [](DeflatedPiece& p) { ++p.size; }},
             {"shorter size", [](DeflatedPiece& p) { --p.size; }},
             {"crc", [](DeflatedPiece& p) { p.crc ^= 1; }},
             {"data", [](DeflatedPiece& p) { p.data.resize(p.data.size() / 2); }},
         }) {
        DeflatedPiece bad = before;
        change(bad);
        EXPECT_THROW(inflate_piece(bad), std::runtime_error) << label;
    }
}

// A zip entry made of pieces is copied as it is and reads back, CRC checked, in Python's zipfile and 7-Zip.
TEST(DeflatedPiece, ZipEntryOfPiecesReadsBackInOtherTools) {
    const std::string head = "<a>";
    const std::string body = rows_text(30000, 5);
    const std::string tail = "</a>";
    const DeflatedPiece h = deflate_piece(head, false);
    const DeflatedPiece b = deflate_piece(body, false);
    const DeflatedPiece t = deflate_piece(tail, true);
    MemoryZipWriter writer;
    writer.add("first.txt", "plain");
    writer.add_deflated("xl/worksheets/sheet1.xml", {h.data, b.data, t.data},
                        combine_crc32(combine_crc32(h.crc, b.crc, b.size), t.crc, t.size),
                        h.size + b.size + t.size);
    const std::string zip_bytes = writer.finish();
    EXPECT_LT(zip_bytes.size(), h.data.size() + b.data.size() + t.data.size() + 400);

    const auto dir = test::writer_scratch_dir("deflated_piece_zip");
    test::write_bytes(dir / "p.zip", zip_bytes);
    test::write_bytes(dir / "expected.xml", head + body + tail);
    const auto checked = test::run_python(dir, R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    info = z.getinfo("xl/worksheets/sheet1.xml")
    assert info.compress_type == zipfile.ZIP_DEFLATED
    assert z.read(info) == open(sys.argv[2], "rb").read()
    assert z.read("first.txt") == b"plain"
)PY", {(dir / "p.zip").string(), (dir / "expected.xml").string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    const auto tested = test::run_command("7z t " + test::shell_quote((dir / "p.zip").string()));
    EXPECT_EQ(tested.exit_code, 0) << tested.output;

    MemoryZipWriter encrypted(std::string("pw"));
    EXPECT_THROW(encrypted.add_deflated("x", {t.data}, t.crc, t.size), std::logic_error);
}

}  // namespace
}  // namespace qelvora
