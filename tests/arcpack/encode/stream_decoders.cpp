/*
 * Both wrappers decode into a zero-initialised vector and return it at full size even if the
 * stream yields less; only decode_lzss can pass on a count.
 */
#include "stream_decoders.h"

#include "huff_decode.h"
#include "lzss_decode.h"

std::vector<uint8_t> decode_lzss(const std::vector<uint8_t>& stream, size_t size, size_t* produced)
{
    std::vector<uint8_t> out(size);
    size_t n = lzss_decode(out.data(), stream.data(), stream.size(), size);
    if (produced) *produced = n;
    return out;
}

std::vector<uint8_t> decode_huff(const std::vector<uint8_t>& stream, size_t size)
{
    std::vector<uint8_t> out(size);
    huff_unpack(out.data(), size, stream.data(), stream.size());
    return out;
}
