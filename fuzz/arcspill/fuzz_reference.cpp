/*
 * Slow reference decoders and the check that runs a fast decoder against them.
 * compare_with_reference splits the fuzz input into a destination size and a stream, gives both
 * decoders the same stream and separate buffers, then aborts on a different count or byte. The
 * decoders keep no state between calls.
 */
#include "fuzz_reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "huff_decode.h"

size_t reference_lzss_decode(uint8_t* dst, const uint8_t* src, size_t src_size, size_t dst_size)
{
    uint8_t window[4096] = {};
    // Writing starts 18 bytes before the window's end, 18 being the longest match (15 + 3).
    // Matches may read window bytes not yet written, which are zero.
    size_t pos = 4078, in = 0, out = 0;
    while (in < src_size && out < dst_size) {
        uint32_t flags = src[in++];
        for (int bit = 0; bit < 8; ++bit) {
            if (in >= src_size || out >= dst_size) return out;
            if ((flags >> bit) & 1) {
                window[pos] = dst[out++] = src[in++];
                pos = (pos + 1) % 4096;
                continue;
            }
            if (src_size - in < 2) return out;
            uint32_t b0 = src[in], b1 = src[in + 1];
            in += 2;
            // The high nibble of b1 extends the window position and the low nibble is the length
            // less 3: bytes EE F0 give from = 238 + 256 * 15 = 4078 and length 3.
            uint32_t from = b0 + 256 * (b1 >> 4), length = (b1 & 15) + 3;
            for (uint32_t j = 0; j < length && out < dst_size; ++j) {
                // Each byte enters the window before the next is read, so a match that overlaps
                // pos repeats its own output.
                window[pos] = dst[out++] = window[(from + j) % 4096];
                pos = (pos + 1) % 4096;
            }
        }
    }
    return out;
}

size_t reference_huff_unpack(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    BitReader reader;
    reader.next = src;
    reader.bytes_left = static_cast<uint32_t>(src_size);
    HuffTree tree;
    uint16_t root = read_tree(reader, tree);
    if (reader.exhausted || tree.overfull) return 0;
    for (size_t i = 0; i < dst_size; ++i) {
        uint16_t node = root;
        // A root below 256 is itself a leaf: the loop is skipped and dst fills with that byte
        // without reading a bit.
        while (node >= 256) {
            uint32_t bit = read_bits(reader, 1);
            if (reader.exhausted) return i;
            node = bit ? tree.right[node] : tree.left[node];
        }
        dst[i] = static_cast<uint8_t>(node);
    }
    return dst_size;
}

void compare_with_reference(const uint8_t* data, size_t size, FuzzDecoder decoder, FuzzDecoder reference,
                            const char* what)
{
    if (size < 2) return;
    size_t dst_size = data[0] | (data[1] << 8);
    const uint8_t* src = data + 2;
    size_t src_size = size - 2;
    std::vector<uint8_t> dst(dst_size, 0xCC), expected(dst_size, 0);
    size_t count = decoder(dst.data(), dst_size, src, src_size);
    size_t expected_count = reference(expected.data(), dst_size, src, src_size);
    if (count != expected_count) {
        fprintf(stderr, "%s: count %zu, reference %zu\n", what, count, expected_count);
        abort();
    }
    // The whole destination is compared, not just count bytes. Since expected starts as zeros, a
    // decoder that stops early must also have zeroed the rest of dst.
    if (dst_size == 0 || memcmp(dst.data(), expected.data(), dst_size) == 0) return;
    fprintf(stderr, "%s: the decoder and the reference differ\n", what);
    abort();
}
