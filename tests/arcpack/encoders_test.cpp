#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <random>

#include "bench_data.h"
#include "huff_encode.h"
#include "lzss_encode.h"
#include "lzss_reference.h"
#include "sample_data.h"
#include "stream_decoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The items of an LZSS stream, for checking what the encoder chose.
struct Item {
    bool literal;
    uint32_t position;  // references only
    uint32_t length;    // 1 for a literal
};

std::vector<Item> parse_lzss(const Bytes& s)
{
    std::vector<Item> items;
    size_t in = 0;
    while (in < s.size()) {
        uint8_t flags = s[in++];
        for (int bit = 0; bit < 8 && in < s.size(); ++bit) {
            if (flags >> bit & 1) {
                items.push_back({true, 0, 1});
                ++in;
            } else {
                EXPECT_LE(in + 2, s.size()) << "reference without its second byte";
                if (in + 2 > s.size()) return items;
                items.push_back({false, static_cast<uint32_t>(s[in] | (s[in + 1] >> 4) << 8), (s[in + 1] & 15u) + 3});
                in += 2;
            }
        }
    }
    return items;
}

uint64_t lzss_bits(const Bytes& stream)
{
    uint64_t bits = 0;
    for (const Item& it : parse_lzss(stream)) bits += it.literal ? 9 : 17;
    return bits;
}

TEST(LzssEncode, RoundTripsEverySampleWithBothParses)
{
    for (const Sample& sample : encoder_samples()) {
        for (LzssParse parse : {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}) {
            Bytes stream = lzss_encode(sample.data.data(), sample.data.size(), parse);
            size_t produced = 0;
            Bytes back = decode_lzss(stream, sample.data.size(), &produced);
            EXPECT_EQ(produced, sample.data.size()) << sample.label << " parse " << parse;
            EXPECT_TRUE(back == sample.data) << sample.label << " parse " << parse;
            // Every byte of the stream is used: no trailing flag byte without items.
            uint64_t items_bytes = 0;
            std::vector<Item> items = parse_lzss(stream);
            for (const Item& it : items) items_bytes += it.literal ? 1 : 2;
            EXPECT_EQ(stream.size(), items_bytes + (items.size() + 7) / 8) << sample.label;
        }
    }
}

TEST(LzssEncode, OptimalNeverLargerThanGreedy)
{
    for (const Sample& sample : encoder_samples()) {
        Bytes optimal = lzss_encode(sample.data.data(), sample.data.size(), LZSS_PARSE_OPTIMAL);
        Bytes greedy = lzss_encode(sample.data.data(), sample.data.size(), LZSS_PARSE_GREEDY);
        EXPECT_LE(lzss_bits(optimal), lzss_bits(greedy)) << sample.label;
    }
    Bytes text = text_bytes(50000, 9);
    EXPECT_LT(lzss_bits(lzss_encode(text.data(), text.size(), LZSS_PARSE_OPTIMAL)),
              lzss_bits(lzss_encode(text.data(), text.size(), LZSS_PARSE_GREEDY)));
}

TEST(LzssEncode, OptimalMatchesTheExhaustiveReferenceOnSmallSamples)
{
    // The trees find the longest match at every position here, so the parse has the fewest
    // bits any stream can have.
    std::vector<Bytes> samples = {text_bytes(3000, 21), noise_bytes(2000, 22), Bytes(3000, 0x33)};
    Bytes periodic(5000);
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<uint8_t>(i * 7 + i / 256);
    samples.push_back(periodic);
    for (const Bytes& data : samples)
        EXPECT_EQ(lzss_stream_bits(lzss_encode(data.data(), data.size())), lzss_reference_bits(data.data(), data.size()));
}

TEST(LzssEncode, OptimalWithinHalfAPercentOfTheReferenceOnBenchmarkData)
{
    // The benchmark's generated script text and image rows, 16 KiB each: the parse over the
    // matches found stays within 0.5 % of the fewest bits any stream can have.
    for (BenchKind kind : {BENCH_TEXT, BENCH_IMAGE}) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            Bytes data = bench_data(kind, 16384, seed);
            uint64_t optimal = lzss_stream_bits(lzss_encode(data.data(), data.size()));
            uint64_t reference = lzss_reference_bits(data.data(), data.size());
            EXPECT_GE(optimal, reference) << bench_kind_name(kind) << " seed " << seed;
            EXPECT_LE(optimal * 1000, reference * 1005) << bench_kind_name(kind) << " seed " << seed;
        }
    }
}

TEST(LzssEncode, WorkedExampleAndWindowPositions)
{
    Bytes abc = {0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43};
    EXPECT_EQ(lzss_encode(abc.data(), abc.size()), (Bytes{0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3}));
    // Leading zeros come from the never-written window: one reference of 18 bytes.
    Bytes zeros(18, 0);
    Bytes stream = lzss_encode(zeros.data(), zeros.size());
    ASSERT_EQ(stream.size(), 3u);
    EXPECT_EQ(stream[0], 0x00);
    std::vector<Item> items = parse_lzss(stream);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].literal);
    EXPECT_EQ(items[0].length, 18u);
    EXPECT_LT(items[0].position, 4078u);  // a zero area position, never written yet
    // An overlapping reference: one literal then the previous byte repeated.
    Bytes run(19, 0x5A);
    stream = lzss_encode(run.data(), run.size());
    EXPECT_EQ(stream, (Bytes{0x01, 0x5A, 0xEE, 0xFF}));  // position 4078, length 18
    EXPECT_EQ(lzss_window_position(0, 1), 4077u);
    EXPECT_EQ(lzss_window_position(18, 1), 4095u);
    EXPECT_EQ(lzss_window_position(19, 1), 0u);
    EXPECT_EQ(lzss_window_position(0, 4096), 4078u);
}

TEST(LzssEncode, ReferencesAcrossTheWindowEnd)
{
    // Text repeated at distance 100 from output byte 10 on: the repeats that start near
    // window position 4095 must wrap to 0.
    Bytes data = text_bytes(100, 11);
    for (int k = 0; k < 3; ++k) data.insert(data.end(), data.begin(), data.begin() + 100);
    Bytes stream = lzss_encode(data.data(), data.size());
    bool wraps = false;
    for (const Item& it : parse_lzss(stream))
        if (!it.literal && it.position + it.length > 4096) wraps = true;
    EXPECT_TRUE(wraps);
    EXPECT_EQ(decode_lzss(stream, data.size()), data);
}

TEST(LzssEncode, RandomInputsFromSmallAlphabetsRoundTrip)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Bytes data = noise_bytes(seed * 397, seed);
        for (uint8_t& b : data) b = static_cast<uint8_t>(b % (seed % 5 + 1));
        for (LzssParse parse : {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}) {
            Bytes stream = lzss_encode(data.data(), data.size(), parse);
            EXPECT_EQ(decode_lzss(stream, data.size()), data) << "seed " << seed;
        }
    }
}

TEST(HuffEncode, WorkedExamplesAndEdgeCases)
{
    struct Case {
        Bytes data;
        Bytes stream;
    } cases[] = {
        {{0x41, 0x42, 0x42, 0x41}, {0x90, 0x48, 0x4C}},
        {{0x5A, 0x5A, 0x5A, 0x5A, 0x5A}, {0x2D, 0x00}},
        {{}, {0x00, 0x00}},
        {{0xFF}, {0x7F, 0x80}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(huff_encode(c.data.data(), c.data.size()), c.stream);
        EXPECT_EQ(decode_huff(c.stream, c.data.size()), c.data);
    }
}

TEST(HuffEncode, CodeLengthsAreOptimal)
{
    // Frequencies 1, 1, 2, 4, 8: code lengths 4, 4, 3, 2, 1, so 4+4+6+8+8 = 30 code bits and a
    // tree of 4 internal nodes and 5 leaves (4 + 45 bits): 79 bits, 10 bytes.
    Bytes data;
    const int counts[] = {1, 1, 2, 4, 8};
    for (int v = 0; v < 5; ++v) data.insert(data.end(), counts[v], static_cast<uint8_t>('a' + v));
    Bytes stream = huff_encode(data.data(), data.size());
    EXPECT_EQ(stream.size(), 10u);
    EXPECT_EQ(decode_huff(stream, data.size()), data);
}

TEST(HuffEncode, StreamSizeIsTheOptimumForSeededFrequencies)
{
    // Huffman's cost (the sum of all merged weights, taken smallest two first) plus the tree's
    // description (9 bits per leaf, 1 per internal node) is the fewest bits a tree stream can
    // have: any longer code for a byte shows in the size.
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        Bytes data;
        uint32_t values = 2 + rng() % 255;
        for (uint32_t v = 0; v < values; ++v) data.insert(data.end(), 1 + rng() % (1u << (rng() % 12)), static_cast<uint8_t>(v * 7));
        std::shuffle(data.begin(), data.end(), rng);
        std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> weights;
        uint64_t count[256] = {};
        for (uint8_t b : data) ++count[b];
        for (uint64_t c : count)
            if (c != 0) weights.push(c);
        uint64_t leaves = weights.size(), bits = 10 * leaves - 1;
        while (weights.size() > 1) {
            uint64_t a = weights.top();
            weights.pop();
            uint64_t b = weights.top();
            weights.pop();
            bits += a + b;
            weights.push(a + b);
        }
        Bytes stream = huff_encode(data.data(), data.size());
        EXPECT_EQ(stream.size(), (bits + 7) / 8) << "seed " << seed;
        EXPECT_TRUE(decode_huff(stream, data.size()) == data) << "seed " << seed;
    }
}

TEST(HuffEncode, RoundTripsEverySample)
{
    for (const Sample& sample : encoder_samples()) {
        Bytes stream = huff_encode(sample.data.data(), sample.data.size());
        EXPECT_TRUE(decode_huff(stream, sample.data.size()) == sample.data) << sample.label;
    }
}

TEST(HuffEncode, CodesLongerThan32Bits)
{
    // Fibonacci frequencies give the deepest tree: 34 symbols, codes of up to 33 bits.
    Bytes data;
    uint64_t a = 1, b = 1;
    for (int v = 0; v < 34; ++v) {
        data.insert(data.end(), a, static_cast<uint8_t>(v));
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    Bytes stream = huff_encode(data.data(), data.size());
    EXPECT_TRUE(decode_huff(stream, data.size()) == data);
}

}  // namespace
