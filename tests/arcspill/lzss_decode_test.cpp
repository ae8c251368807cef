#include <gtest/gtest.h>

#include <random>

#include "lzss_decode.h"
#include "test_support.h"

namespace {

// The decoding rules followed literally, with a window of its own: the yardstick for the
// decoder, which works without one.
size_t reference_lzss(Bytes& dst, const Bytes& src)
{
    uint8_t window[4096] = {};
    size_t pos = 4078, in = 0, out = 0;
    while (in < src.size() && out < dst.size()) {
        uint32_t flags = src[in++];
        for (int bit = 0; bit < 8; ++bit) {
            if (in >= src.size() || out >= dst.size()) return out;
            if ((flags >> bit) & 1) {
                window[pos] = dst[out++] = src[in++];
                pos = (pos + 1) % 4096;
                continue;
            }
            if (src.size() - in < 2) return out;
            uint32_t b0 = src[in], b1 = src[in + 1];
            in += 2;
            uint32_t from = b0 + 256 * (b1 >> 4), length = (b1 & 15) + 3;
            for (uint32_t j = 0; j < length; ++j) {
                if (out >= dst.size()) break;
                uint8_t b = window[(from + j) % 4096];
                window[pos] = dst[out++] = b;
                pos = (pos + 1) % 4096;
            }
        }
    }
    return out;
}

struct LzssCase {
    const char* label;
    Bytes stream;
    size_t dst_size;
    Bytes expected;  // the whole destination; bytes past the count are zero
    size_t count;
};

Bytes repeat(uint8_t value, size_t n) { return Bytes(n, value); }

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(LzssDecode, Cases)
{
    const Bytes abc = {0x41, 0x42, 0x43};
    Bytes eighteen_literals = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9, 10, 11, 12, 13, 14, 15, 16, 0xFF, 17, 18, 19};
    // 18 literals reach position 4095 (from 4078); the 19th goes to position 0, which a
    // reference to position 0 then reads (and repeats, as it writes position 1 meanwhile).
    Bytes wrap = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9, 10, 11, 12, 13, 14, 15, 16, 0x07, 17, 18, 19, 0x00, 0x00};
    // Then a reference to 4094 of length 3 reads output bytes 17 and 18, then position 0.
    Bytes across = concat({wrap, {0xFE, 0xF0}});
    // A reference to position 2 before anything reached it reads zeros.
    Bytes unwritten = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9, 10, 11, 12, 13, 14, 15, 16, 0x07, 17, 18, 19, 0x02, 0x00};
    const std::vector<LzssCase> cases = {
        {"worked example", {0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3}, 9, concat({abc, abc, abc}), 9},
        {"worked example cut at 5", {0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3}, 5, {0x41, 0x42, 0x43, 0x41, 0x42}, 5},
        {"zero area reference", {0x00, 0x00, 0x00}, 3, {0, 0, 0}, 3},
        {"empty source", {}, 4, {0, 0, 0, 0}, 0},
        {"destination of 0", {0xFF, 1, 2}, 0, {}, 0},
        {"lone first byte of a reference", {0x01, 0x41, 0x00}, 4, {0x41, 0, 0, 0}, 1},
        {"flag byte alone", {0xFF}, 2, {0, 0}, 0},
        {"last byte repeated 18 times", {0x01, 0x5A, 0xEE, 0xFF}, 19, repeat(0x5A, 19), 19},
        {"eight literals per FF",
         eighteen_literals,
         19,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         19},
        {"write position wraps to 0",
         wrap,
         22,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19, 19, 19},
         22},
        {"reference across 4095",
         across,
         25,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19, 19, 19, 17, 18, 19},
         25},
        {"never-written position after the wrap",
         unwritten,
         22,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0},
         22},
        {"reference cut at the destination end", {0x01, 0x5A, 0xEE, 0xFF}, 7, repeat(0x5A, 7), 7},
        {"stream ends early: rest zero", {0x03, 0x41, 0x42}, 6, {0x41, 0x42, 0, 0, 0, 0}, 2},
    };
    for (const LzssCase& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes dst(c.dst_size, 0xCC);
        EXPECT_EQ(lzss_decode(dst.data(), c.stream.data(), c.stream.size(), dst.size()), c.count);
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(LzssDecode, NeverWritesPastTheDestination)
{
    // Long references decoded into a destination with guard bytes behind it.
    // One literal, then 39 references of 18 repeating it: 7 in the first group, 4 groups of 8.
    Bytes stream = {0x01, 0x41};
    for (int i = 0; i < 39; ++i) {
        if (i >= 7 && (i - 7) % 8 == 0) stream.push_back(0x00);
        stream.push_back(0xEE);
        stream.push_back(0xFF);
    }
    for (size_t size : {0u, 1u, 17u, 18u, 143u, 144u, 145u, 300u, 703u, 704u}) {
        Bytes buffer(size + 64, 0xCC);
        size_t count = lzss_decode(buffer.data(), stream.data(), stream.size(), size);
        EXPECT_EQ(count, std::min<size_t>(size, 1 + 39 * 18));
        for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCC) << "size " << size;
    }
}

// Arbitrary bytes are a valid stream: random streams of every flavour against the yardstick,
// across the first 4096 bytes (zero area) and long outputs, with destinations cut anywhere.
TEST(LzssDecode, MatchesTheRulesOnRandomStreams)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        size_t length = rng() % (round < 200 ? 400 : 20000);
        int literal_bias = static_cast<int>(rng() % 3);  // flags mostly clear, mixed, mostly set
        Bytes stream(length);
        for (size_t i = 0; i < length; ++i) stream[i] = static_cast<uint8_t>(rng());
        if (literal_bias != 1)
            for (size_t i = 0; i < length; i += 17) stream[i] = literal_bias == 0 ? 0x11 : 0xEF;
        size_t dst_size = rng() % (length * 9 + 2);
        Bytes expected(dst_size, 0), actual(dst_size, 0xCC);
        size_t expected_count = reference_lzss(expected, stream);
        ASSERT_EQ(lzss_decode(actual.data(), stream.data(), stream.size(), dst_size), expected_count)
            << "round " << round;
        ASSERT_EQ(actual, expected) << "round " << round;
    }
}

}  // namespace
