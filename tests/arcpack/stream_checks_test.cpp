/*
 * Compares stream_output_size with known counts for streams the encoders made, whole and cut, and
 * for sizes the streams cannot fill. The expected count is the smaller of the size asked for and
 * what the stream can give.
 */
#include <gtest/gtest.h>

#include "huff_encode.h"
#include "lzss_encode.h"
#include "stream_checks.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(StreamChecks, CountsWhatTheStreamProduces)
{
    Bytes text(500);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("abcde fgh"[i % 9]);
    Bytes lzss = lzss_encode(text.data(), text.size());
    Bytes huff = huff_encode(text.data(), text.size());
    // An input of one repeated value gives a tree that is a single leaf. Its code takes no bits,
    // so the stream never runs out.
    Bytes single = huff_encode(Bytes(10, 7).data(), 10);
    // In the cut row, the five bytes are one flag byte and four literals, hence 4. Three bytes of
    // the Huffman stream end inside the tree, so nothing is produced.
    struct Case {
        const char* label;
        PacMethod method;
        Bytes stored;
        uint32_t unpacked;
        uint64_t produced;
    } cases[] = {
        {"lzss whole", PAC_METHOD_LZSS, lzss, 500, 500},
        {"lzss asked for more", PAC_METHOD_LZSS, lzss, 501, 500},
        {"lzss asked for less", PAC_METHOD_LZSS, lzss, 100, 100},
        {"lzss beyond what any stream of its size gives", PAC_METHOD_LZSS, lzss, 0xFFFFFFFFu,
         500},
        {"lzss cut", PAC_METHOD_LZSS, Bytes(lzss.begin(), lzss.begin() + 5), 500, 4},
        {"huffman whole", PAC_METHOD_HUFFMAN, huff, 500, 500},
        // The padding bits of the last byte decode one byte more.
        {"huffman asked for more than its bits", PAC_METHOD_HUFFMAN, huff, 0xFFFFFFFFu, 501},
        {"huffman single leaf repeats", PAC_METHOD_HUFFMAN, single, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"huffman tree cut", PAC_METHOD_HUFFMAN, Bytes(huff.begin(), huff.begin() + 3), 500, 0},
        {"huffman one byte", PAC_METHOD_HUFFMAN, Bytes{0x00}, 5, 0},
        {"empty lzss stream", PAC_METHOD_LZSS, Bytes{}, 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stream_output_size(c.method, c.stored, c.unpacked), c.produced) << c.label;
}

}  // namespace
