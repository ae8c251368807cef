/*
 * Puts each storing method behind one row of function pointers, so callers can encode a file whole
 * or in pieces without knowing the method. For a file in pieces, control runs from the count to
 * each piece's range, its encoding and the join, which takes the pieces in index order. The
 * functions here mostly convert between the shared piece types and each compressor's own. What
 * carries over from one piece to the next lives in the caller's PacPieceJoin.
 */
#include "pac_encoding.h"

#include "huff_encode.h"

namespace {

bool encode_stored(const uint8_t* data, size_t size, int, std::vector<uint8_t>& stored, std::string&)
{
    stored.assign(data, data + size);
    if (stored.empty()) stored.assign(1, 0);  // unpacked_size 0 copies none of it
    return true;
}

bool encode_lzss(const uint8_t* data, size_t size, int, std::vector<uint8_t>& stored, std::string&)
{
    stored = lzss_encode(data, size);
    if (stored.empty()) stored.assign(1, 0);  // a flag byte with no items decodes to nothing
    return true;
}

bool encode_huffman(const uint8_t* data, size_t size, int, std::vector<uint8_t>& stored, std::string&)
{
    stored = huff_encode(data, size);
    return true;
}

bool encode_zlib(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& stored, std::string& why)
{
    return zlib_stream(data, size, level, stored, why);
}

bool encode_zlib_or_stored(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& stored, std::string& why)
{
    if (!zlib_stream(data, size, level, stored, why)) return false;
    // A tie goes to the content: for 100 bytes, a 100-byte stream is dropped and a 99-byte one
    // kept. Empty content is left out because the assign would leave stored empty.
    if (size != 0 && stored.size() >= size) stored.assign(data, data + size);
    return true;
}

uint64_t one_piece(uint64_t) { return 1; }

PacPieceRange whole_range(uint64_t size, uint64_t)
{
    PacPieceRange range;
    range.end = range.read_end = size;
    return range;
}

// The methods encoded whole have no piece encoder: a plan of one piece never calls it.
bool no_piece(const uint8_t*, const PacPieceRange&, int, PacPiece&, std::string& why)
{
    why = "the method is not encoded in pieces";
    return false;
}

// Clearing settled keeps a buffer that the caller reuses from passing on old bytes.
void no_join(PacPieceJoin&, int, const PacPiece&, uint64_t, bool, std::vector<uint8_t>& settled) { settled.clear(); }

PacPieceRange lzss_range(uint64_t size, uint64_t index)
{
    const LzssPieceRange r = lzss_piece_range(size, index);
    // LzssPieceRange has no last flag, so it is worked out here: 2.5 MiB makes three pieces, and
    // index 2 is the last.
    return PacPieceRange{r.begin, r.end, r.read_begin, r.read_end, index + 1 == lzss_piece_count(size)};
}

LzssPieceRange lzss_range_of(const PacPieceRange& r)
{
    return LzssPieceRange{r.begin, r.end, r.read_begin, r.read_end};
}

bool lzss_piece(const uint8_t* read, const PacPieceRange& range, int, PacPiece& piece, std::string&)
{
    piece.lzss = lzss_encode_piece(read, lzss_range_of(range));
    return true;
}

// The piece must be added before the take. A last group with only 3 items stays behind in
// join.lzss, because the next piece's items still change its flag byte; last releases it.
void lzss_join(PacPieceJoin& join, int, const PacPiece& piece, uint64_t, bool last, std::vector<uint8_t>& settled)
{
    lzss_join_piece(join.lzss, piece.lzss);
    lzss_join_take(join.lzss, settled, last);
}

PacPieceRange zlib_range(uint64_t size, uint64_t index)
{
    const ZlibPieceRange r = zlib_piece_range(size, index);
    // read_end is the piece's own end: zlib pieces look back into earlier bytes but never ahead.
    return PacPieceRange{r.begin, r.end, r.read_begin, r.end, r.last};
}

bool zlib_piece(const uint8_t* read, const PacPieceRange& range, int level, PacPiece& piece, std::string& why)
{
    return zlib_encode_piece(read, ZlibPieceRange{range.begin, range.end, range.read_begin, range.last}, level,
                             piece.zlib, why);
}

void zlib_join(PacPieceJoin& join, int level, const PacPiece& piece, uint64_t piece_bytes, bool last,
               std::vector<uint8_t>& settled)
{
    // piece_bytes is the length before compression, which combining the pieces' Adler-32 checksums
    // needs.
    zlib_join_piece(join.zlib, level, piece.zlib, piece_bytes, last, settled);
}

// One row per method: whole, planned in pieces, a piece, the join.
constexpr PacMethodEncoder STORED = {encode_stored, one_piece, whole_range, no_piece, no_join, false};
constexpr PacMethodEncoder LZSS = {encode_lzss, lzss_piece_count, lzss_range, lzss_piece, lzss_join, false};
constexpr PacMethodEncoder HUFFMAN = {encode_huffman, one_piece, whole_range, no_piece, no_join, false};
constexpr PacMethodEncoder ZLIB = {encode_zlib, zlib_piece_count, zlib_range, zlib_piece, zlib_join, false};
// The joined pieces give a zlib stream even when it is no smaller; the true flag leaves that
// comparison to the caller, whereas encode makes it itself.
constexpr PacMethodEncoder ZLIB_OR_STORED = {
    encode_zlib_or_stored, zlib_piece_count, zlib_range, zlib_piece, zlib_join, true};

}  // namespace

const PacMethodEncoder& pac_method_encoder(PacMethod method)
{
    switch (method) {
    case PAC_METHOD_LZSS:
        return LZSS;
    case PAC_METHOD_HUFFMAN:
        return HUFFMAN;
    case PAC_METHOD_ZLIB:
        return ZLIB;
    case PAC_METHOD_ZLIB_OR_STORED:
        return ZLIB_OR_STORED;
    default:
        return STORED;
    }
}
