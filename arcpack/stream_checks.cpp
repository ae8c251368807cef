#include "stream_checks.h"

#include <algorithm>

#include "huff_decode.h"
#include "lzss_decode.h"

uint64_t stream_output_size(PacMethod method, const std::vector<uint8_t>& stored, uint32_t unpacked_size)
{
    uint64_t bound = 0;
    if (method == PAC_METHOD_LZSS) {
        bound = LZSS_MAX_EXPANSION * stored.size();
    } else {
        // A tree that is a single leaf (a 0 bit, then 8 bits) gives every byte without
        // reading further; any other tree spends at least one bit per byte.
        if (stored.size() >= 2 && (stored[0] & 0x80) == 0) return unpacked_size;
        bound = 8 * uint64_t{stored.size()};
    }
    std::vector<uint8_t> out(static_cast<size_t>(std::min<uint64_t>(unpacked_size, bound)));
    if (method == PAC_METHOD_LZSS) return lzss_decode(out.data(), stored.data(), stored.size(), out.size());
    return huff_unpack(out.data(), out.size(), stored.data(), stored.size());
}
