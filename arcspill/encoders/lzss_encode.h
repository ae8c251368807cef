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

std::vector<uint8_t> lzss_encode(const uint8_t* src, size_t size, LzssParse parse = LZSS_PARSE_OPTIMAL);
