// LZSS encoder for the archive's stream format (see lzss_decode.h): a literal costs 9 bits,
// a reference 17 bits; references name absolute window positions, lengths 3 to 18, and may
// point into the zero-filled window that precedes the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum LzssParse {
    LZSS_PARSE_OPTIMAL,  // the fewest bits over the matches found (default)
    LZSS_PARSE_GREEDY,   // the longest match at each position
};

// The stream that lzss_decode turns back into the size bytes at src. Empty input gives an
// empty stream. The input is parsed in pieces (below), one after another; the stream is the
// pieces' items joined.
std::vector<uint8_t> lzss_encode(const uint8_t* src, size_t size, LzssParse parse = LZSS_PARSE_OPTIMAL);

// Pieces: an input is cut every LZSS_PIECE_SIZE bytes, whatever is going to encode it, and
// each piece is parsed on its own, its references reaching into the 4096 bytes before it (the
// zero window for the first piece). Pieces can thus be encoded at once on several threads, from
// only their own bytes and those around them, and give the same stream as lzss_encode. The cut
// costs little: a reference cannot cross a piece's end, and the match finder starts each piece
// afresh from its window.
constexpr size_t LZSS_PIECE_SIZE = size_t{1} << 20;

// Where piece `index` of an input of `size` bytes lies: its bytes [begin, end) and the bytes
// that its encoding reads, [read_begin, read_end): up to 4096 before it and 18 after it.
struct LzssPieceRange {
    uint64_t begin = 0, end = 0;
    uint64_t read_begin = 0, read_end = 0;
};

uint64_t lzss_piece_count(uint64_t size);
LzssPieceRange lzss_piece_range(uint64_t size, uint64_t index);

// One piece's items as a stream of their own: groups that start with the piece's first item.
struct LzssPiece {
    std::vector<uint8_t> stream;
    size_t items = 0;
};

// Encodes the piece at range, given the input's bytes [range.read_begin, range.read_end).
LzssPiece lzss_encode_piece(const uint8_t* read, const LzssPieceRange& range, LzssParse parse = LZSS_PARSE_OPTIMAL);

// A stream being put together from pieces in order. Groups are settled (no later piece
// changes them) but the last one while it has room for more items.
struct LzssJoin {
    std::vector<uint8_t> stream;
    size_t flag_at = 0;  // the last group's flag byte
    uint32_t items = 8;  // items in the last group; 8: the next item starts a new group
};

void lzss_join_piece(LzssJoin& join, const LzssPiece& piece);

// Moves the settled bytes at the stream's start out of join into out (replacing what out
// held); the rest stays for the next piece. Called after the last piece, takes everything.
void lzss_join_take(LzssJoin& join, std::vector<uint8_t>& out, bool last);

// The window position that a reference must name to copy from `distance` bytes (1 to 4096)
// before output byte `index`.
uint32_t lzss_window_position(uint64_t index, uint32_t distance);
