#include "lzss_decode.h"

#include <cstring>

// The window never needs its own buffer: output byte k is written at window position
// (4078 + k) mod 4096, so window position p, read when out bytes have been produced, holds
// output byte out - d with d = ((out + 4078 - p - 1) mod 4096) + 1, from 1 to 4096, or zero
// when out < d (a position not written yet). A reference is thus a copy from d bytes back in
// the destination itself, byte by byte when it overlaps the bytes it produces.

namespace {

constexpr size_t WINDOW_MASK = LZSS_WINDOW_SIZE - 1;
constexpr size_t GROUP_MAX_INPUT = 1 + 8 * 2;  // a flag byte and eight references
// Eight longest references, and the 8-byte overshoot of a chunked copy.
constexpr size_t GROUP_MAX_OUTPUT = 8 * LZSS_MAX_LENGTH + 8;

inline size_t reference_distance(size_t out, uint32_t position)
{
    return ((out + LZSS_START_POSITION - 1 - position) & WINDOW_MASK) + 1;
}

inline uint32_t reference_position(uint32_t b0, uint32_t b1) { return b0 | ((b1 >> 4) << 8); }
inline uint32_t reference_length(uint32_t b1) { return (b1 & 15) + LZSS_MIN_LENGTH; }

}  // namespace

size_t lzss_decode(uint8_t* dst, const uint8_t* src, size_t src_size, size_t dst_size)
{
    size_t in = 0;
    size_t out = 0;
    while (in < src_size && out < dst_size) {
        if (src_size - in >= GROUP_MAX_INPUT && dst_size - out >= GROUP_MAX_OUTPUT) {
            // A whole group fits on both sides: no limit can be reached inside it. A
            // reference is copied in wide pieces that may run past its length (by at most
            // 8 bytes beyond 18); those bytes are overwritten by what follows, or cleared at
            // the end. A copy from d < 8 bytes back repeats a pattern byte by byte.
            uint32_t flags = src[in++];
            if (flags == 0xFF) {
                memcpy(dst + out, src + in, 8);
                in += 8;
                out += 8;
                continue;
            }
            for (int item = 0; item < 8; ++item, flags >>= 1) {
                if (flags & 1) {
                    dst[out++] = src[in++];
                    continue;
                }
                uint32_t b0 = src[in];
                uint32_t b1 = src[in + 1];
                in += 2;
                uint32_t length = reference_length(b1);
                size_t d = reference_distance(out, reference_position(b0, b1));
                uint8_t* to = dst + out;
                if (d <= out) {
                    const uint8_t* from = to - d;
                    if (d >= LZSS_MAX_LENGTH) {
                        memcpy(to, from, LZSS_MAX_LENGTH);
                    } else if (d >= 8) {
                        for (uint32_t j = 0; j < length; j += 8) memcpy(to + j, from + j, 8);
                    } else if (d == 1) {
                        memset(to, *from, LZSS_MAX_LENGTH);
                    } else {
                        for (uint32_t j = 0; j < length; ++j) to[j] = from[j];
                    }
                } else {
                    for (uint32_t j = 0; j < length; ++j) to[j] = out + j >= d ? dst[out + j - d] : 0;
                }
                out += length;
            }
            continue;
        }

        // Near either end: every limit tested before every item and every copied byte.
        uint32_t flags = src[in++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (in >= src_size || out >= dst_size) goto done;
            if (flags & 1) {
                dst[out++] = src[in++];
                continue;
            }
            if (src_size - in < 2) goto done;
            uint32_t b0 = src[in];
            uint32_t b1 = src[in + 1];
            in += 2;
            uint32_t length = reference_length(b1);
            size_t d = reference_distance(out, reference_position(b0, b1));
            for (uint32_t j = 0; j < length && out < dst_size; ++j, ++out) dst[out] = out >= d ? dst[out - d] : 0;
        }
    }
done:
    if (out < dst_size) memset(dst + out, 0, dst_size - out);
    return out;
}
