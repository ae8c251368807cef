// Input: two bytes of destination size (little-endian), then a Huffman-tree stream.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_reference.h"
#include "huff_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t dst_size = data[0] | (data[1] << 8);
    const uint8_t* src = data + 2;
    size_t src_size = size - 2;
    std::vector<uint8_t> dst(dst_size, 0xCC), expected(dst_size, 0);
    size_t count = huff_unpack(dst.data(), dst_size, src, src_size);
    size_t expected_count = reference_huff_unpack(expected.data(), dst_size, src, src_size);
    if (count != expected_count) {
        fprintf(stderr, "huff_unpack: count %zu, reference %zu\n", count, expected_count);
        abort();
    }
    require_equal(dst.data(), expected.data(), dst_size, "huff_unpack");
    return 0;
}
