// zlib streams (RFC 1950) for archive entries, at a level from 1 (fastest) to 9 (smallest).
// Built with libdeflate (KIT_LIBDEFLATE), levels 4 to 9 use its compressor, whose streams are
// smaller than zlib's at those levels and made in about half the time (on the benchmark set
// of bench/arcspill/make_bench_archive); levels 1 to 3, where zlib's are smaller, inputs below
// 32 bytes (which libdeflate stores, 3 bytes more than zlib's stream: zlib's empty stream is 8
// bytes) and every level in a build without libdeflate use zlib's compress2. zlib's uncompress
// reads both.
//
// Within one build a stream depends on the input and the level alone, not on the thread, so
// create's archive is the same for every -j. Across builds it also depends on whether the
// build uses libdeflate (KIT_LIBDEFLATE, and whether the library was found) and on the
// versions of libdeflate and zlib it links: another version may make other streams of the same
// input, equally valid. A zlib archive is thus byte-identical across builds only when they use
// the same compressor at the same version (zlib_stream_compressor tells which); stored, LZSS
// and Huffman-tree entries do not depend on any library. Every build reads every build's
// streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int ZLIB_LEVEL_MIN = 1;
constexpr int ZLIB_LEVEL_MAX = 9;
constexpr int ZLIB_LEVEL_DEFAULT = 9;

// The stream of the size bytes at data into out (replacing what it held). False with a reason,
// and out empty, when the compressor fails (out of memory).
bool zlib_stream(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out, std::string& why);

// The compressor that makes level's streams of 32 bytes or more in this build: "libdeflate"
// or "zlib".
const char* zlib_stream_compressor(int level);

// Pieces: an input above ZLIB_PIECES_ABOVE bytes is compressed in pieces of ZLIB_PIECE_SIZE
// bytes of input, cut where the input alone says, so that the pieces can be compressed at once
// on several threads and still make the one stream that zlib_stream makes. The stream is zlib's
// two-byte header for the level, each piece's raw deflate blocks, and the Adler-32 of the whole
// input (adler32_combine over the pieces'). Every piece but the last ends on a byte boundary
// with an empty stored block and no final block; the last one ends with the final block.
// With libdeflate (levels 4 to 9) a piece is compressed from its own bytes alone (libdeflate
// takes no preset dictionary); with zlib (levels 1 to 3, or a build without libdeflate) it is
// primed with the ZLIB_PIECE_WINDOW bytes before it (deflateSetDictionary) and ends with
// Z_SYNC_FLUSH. Inputs up to ZLIB_PIECES_ABOVE bytes are one stream as before, so archives of
// small files do not change. Pieces of 2 MiB keep libdeflate's level 9 within 0.15 % of one
// stream on text-like and image-like files of hundreds of MB (1 MiB pieces: 0.3 %), and leave a
// file of hundreds of MB a hundred pieces and more to share out (docs/arcpack.md, Benchmarks).
constexpr uint64_t ZLIB_PIECES_ABOVE = uint64_t{2} << 20;
constexpr uint64_t ZLIB_PIECE_SIZE = uint64_t{2} << 20;
constexpr uint64_t ZLIB_PIECE_WINDOW = uint64_t{1} << 15;

// How many pieces an input of size bytes is compressed in (1 up to ZLIB_PIECES_ABOVE bytes).
uint64_t zlib_piece_count(uint64_t size);

// Where piece `index` of an input of `size` bytes lies: its bytes [begin, end), and the bytes
// its compression reads, [read_begin, end): up to ZLIB_PIECE_WINDOW before it.
struct ZlibPieceRange {
    uint64_t begin = 0, end = 0;
    uint64_t read_begin = 0;
    bool last = true;
};
ZlibPieceRange zlib_piece_range(uint64_t size, uint64_t index);

// One piece compressed: its deflate bytes and the Adler-32 of its input bytes.
struct ZlibPiece {
    std::vector<uint8_t> deflate;
    uint32_t adler = 1;
};

// Compresses the piece at range at level, given the input's bytes [range.read_begin,
// range.end) at read. False with a reason when the compressor fails (out of memory).
bool zlib_encode_piece(const uint8_t* read, const ZlibPieceRange& range, int level, ZlibPiece& piece, std::string& why);

// A stream being put together from pieces in order: the head goes before the first piece's
// bytes, the Adler-32 after the last one's.
struct ZlibJoin {
    uint32_t adler = 1;
    bool started = false;
};

// Appends to out (replacing what it held) the bytes that piece adds to the stream: the head
// first, the piece's deflate bytes, and after the last piece the check value.
void zlib_join_piece(ZlibJoin& join, int level, const ZlibPiece& piece, uint64_t length, bool last,
                     std::vector<uint8_t>& out);
