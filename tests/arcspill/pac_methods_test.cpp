// What the format's layer says of each method: the method an entry is decoded by, and a bound
// on its content that the decoders never pass on their most expanding streams.
#include <gtest/gtest.h>

#include <vector>
#include <zlib.h>

#include "huff_decode.h"
#include "huff_encode.h"
#include "lzss_decode.h"
#include "pac_methods.h"
#include "zlib_inflate.h"

namespace {

TEST(PacMethods, EffectiveMethod)
{
    struct Case {
        PacMethod method;
        uint64_t stored, unpacked;
        PacMethod effective;
        bool stores, zlib;
    } cases[] = {
        {PAC_METHOD_STORED, 10, 20, PAC_METHOD_STORED, true, false},
        {PAC_METHOD_LZSS, 10, 10, PAC_METHOD_LZSS, false, false},
        {PAC_METHOD_HUFFMAN, 10, 80, PAC_METHOD_HUFFMAN, false, false},
        {PAC_METHOD_ZLIB, 10, 10, PAC_METHOD_ZLIB, false, true},
        // zlib-or-stored keeps an entry as it is exactly when the sizes are equal.
        {PAC_METHOD_ZLIB_OR_STORED, 10, 10, PAC_METHOD_STORED, false, true},
        {PAC_METHOD_ZLIB_OR_STORED, 10, 11, PAC_METHOD_ZLIB_OR_STORED, false, true},
        {PAC_METHOD_ZLIB_OR_STORED, 0, 0, PAC_METHOD_STORED, false, true},
        // Every value outside 1 to 4 is stored.
        {5, 10, 20, PAC_METHOD_STORED, true, false},
        {0xFFFFFFFFu, 10, 20, PAC_METHOD_STORED, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.stored << " " << c.unpacked);
        EXPECT_EQ(pac_effective_method(c.method, c.stored, c.unpacked), c.effective);
        EXPECT_EQ(pac_method_stores(c.method), c.stores);
        EXPECT_EQ(pac_method_is_zlib(c.method), c.zlib);
    }
}

// Decodes stored under method into room for far more than the bound, and returns how much came.
size_t decoded_size(PacMethod method, const std::vector<uint8_t>& stored, size_t room)
{
    std::vector<uint8_t> out(room);
    switch (method) {
    case PAC_METHOD_LZSS:
        return lzss_decode(out.data(), stored.data(), stored.size(), out.size());
    case PAC_METHOD_HUFFMAN:
        return huff_unpack(out.data(), out.size(), stored.data(), stored.size());
    default: {
        size_t length = out.size();
        EXPECT_EQ(zlib_inflate(out.data(), &length, stored.data(), stored.size()), Z_OK);
        return length;
    }
    }
}

TEST(PacMethods, TheBoundHoldsForTheMostExpandingStreams)
{
    // LZSS: groups of eight references of the longest length (00 0F: 18 bytes from 2).
    std::vector<uint8_t> lzss;
    for (int group = 0; group < 1000; ++group) {
        lzss.push_back(0x00);
        for (int item = 0; item < 8; ++item) lzss.insert(lzss.end(), {0x00, 0x0F});
    }
    // Huffman-tree: two leaves, one bit per byte.
    std::vector<uint8_t> content(1 << 20, 'a');
    content.back() = 'b';
    const std::vector<uint8_t> huffman = huff_encode(content.data(), content.size());
    // zlib: a long run of zeros at the highest level.
    std::vector<uint8_t> zeros(size_t{8} << 20, 0);
    uLongf zlib_size = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<uint8_t> zlib(zlib_size);
    ASSERT_EQ(compress2(zlib.data(), &zlib_size, zeros.data(), static_cast<uLong>(zeros.size()), 9), Z_OK);
    zlib.resize(zlib_size);

    const struct {
        PacMethod method;
        const std::vector<uint8_t>& stored;
        size_t content;
    } cases[] = {
        {PAC_METHOD_LZSS, lzss, 1000 * 8 * 18},
        {PAC_METHOD_HUFFMAN, huffman, content.size()},
        {PAC_METHOD_ZLIB, zlib, zeros.size()},
        {PAC_METHOD_ZLIB_OR_STORED, zlib, zeros.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const uint64_t bound = pac_decode_bound(c.method, c.stored.size());
        const size_t made = decoded_size(c.method, c.stored, static_cast<size_t>(bound) + (1 << 20));
        EXPECT_GE(made, c.content);  // a Huffman stream has no end: its last byte's padding bits decode too
        EXPECT_LE(made, bound);
    }
    EXPECT_EQ(pac_decode_bound(PAC_METHOD_STORED, 1234), 1234u);
}

}  // namespace
