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
// empty stream.
std::vector<uint8_t> lzss_encode(const uint8_t* src, size_t size, LzssParse parse = LZSS_PARSE_OPTIMAL);

// The window position that a reference must name to copy from `distance` bytes (1 to 4096)
// before output byte `index`.
uint32_t lzss_window_position(uint64_t index, uint32_t distance);
