/*
 * Finds the longest match at each position by brute force, then prices the cheapest split into
 * literals and references; a separate count over a finished stream gives a total in the same
 * units.
 */
#include "lzss_reference.h"

#include <algorithm>

uint64_t lzss_reference_bits(const uint8_t* data, size_t size)
{
    // The window before byte i holds byte i - d at distance d, or zero for i - d < 0.
    auto at = [&](int64_t k) -> uint8_t { return k < 0 ? 0 : data[k]; };
    std::vector<uint32_t> longest(size);
    for (size_t i = 0; i < size; ++i) {
        uint32_t limit = static_cast<uint32_t>(std::min<size_t>(18, size - i));
        uint32_t best = 0;
        for (int64_t d = 1; d <= 4096 && best < limit; ++d) {
            uint32_t len = 0;
            while (len < limit && at(static_cast<int64_t>(i + len) - d) == data[i + len]) ++len;
            best = std::max(best, len);
        }
        longest[i] = best;
    }
    std::vector<uint64_t> cost(size + 1, 0);
    // Runs backwards because each cost needs the costs of later positions.
    for (size_t i = size; i-- > 0;) {
        cost[i] = cost[i + 1] + 9;
        // A prefix of a match is also a match, so every length up to the longest is allowed; three
        // literals cost 27 bits, one reference 17.
        for (uint32_t len = 3; len <= longest[i]; ++len) cost[i] = std::min(cost[i], cost[i + len] + 17);
    }
    return cost[0];
}

uint64_t lzss_stream_bits(const std::vector<uint8_t>& s)
{
    uint64_t bits = 0;
    size_t in = 0;
    while (in < s.size()) {
        uint8_t flags = s[in++];
        // Stopping at the end of input leaves the last flag byte's unused bits uncounted.
        for (int bit = 0; bit < 8 && in < s.size(); ++bit) {
            bool literal = flags >> bit & 1;
            in += literal ? 1 : 2;
            bits += literal ? 9 : 17;
        }
    }
    return bits;
}
