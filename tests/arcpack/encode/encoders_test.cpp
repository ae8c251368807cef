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
        EXPECT_EQ(lzss_stream_bits(lzss_encode(data.data(), data.size())),
                  lzss_reference_bits(data.data(), data.size()));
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

// An item as its bytes: a literal's byte, or a reference's two bytes.
struct RawItem {
    bool literal;
    Bytes bytes;
    bool operator==(const RawItem&) const = default;
};

// A stream of items with flag bytes from bit 0 up.
LzssPiece piece_of(const std::vector<RawItem>& items)
{
    LzssPiece piece;
    size_t flag_at = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 8 == 0) {
            flag_at = piece.stream.size();
            piece.stream.push_back(0);
        }
        if (items[i].literal) piece.stream[flag_at] = static_cast<uint8_t>(piece.stream[flag_at] | 1u << (i % 8));
        piece.stream.insert(piece.stream.end(), items[i].bytes.begin(), items[i].bytes.end());
    }
    piece.items = items.size();
    return piece;
}

// The first count items of a stream.
std::vector<RawItem> items_of(const Bytes& s, size_t count)
{
    std::vector<RawItem> items;
    size_t at = 0;
    while (items.size() < count && at < s.size()) {
        uint8_t flags = s[at++];
        for (int bit = 0; bit < 8 && items.size() < count; ++bit) {
            size_t n = (flags >> bit & 1) ? 1 : 2;
            if (at + n > s.size()) return items;
            items.push_back({n == 1, Bytes(s.begin() + static_cast<std::ptrdiff_t>(at),
                                           s.begin() + static_cast<std::ptrdiff_t>(at + n))});
            at += n;
        }
    }
    return items;
}

TEST(LzssPieces, RangesCutTheInputEveryPieceSize)
{
    EXPECT_EQ(lzss_piece_count(0), 0u);
    EXPECT_EQ(lzss_piece_count(1), 1u);
    EXPECT_EQ(lzss_piece_count(LZSS_PIECE_SIZE), 1u);
    EXPECT_EQ(lzss_piece_count(LZSS_PIECE_SIZE + 1), 2u);
    EXPECT_EQ(lzss_piece_count(uint64_t{UINT32_MAX}), (uint64_t{UINT32_MAX} + LZSS_PIECE_SIZE - 1) / LZSS_PIECE_SIZE);
    const uint64_t size = 2 * LZSS_PIECE_SIZE + 10;
    struct Row {
        uint64_t index, begin, end, read_begin, read_end;
    };
    const Row rows[] = {
        {0, 0, LZSS_PIECE_SIZE, 0, LZSS_PIECE_SIZE + 18},
        {1, LZSS_PIECE_SIZE, 2 * LZSS_PIECE_SIZE, LZSS_PIECE_SIZE - 4096, 2 * LZSS_PIECE_SIZE + 10},
        {2, 2 * LZSS_PIECE_SIZE, size, 2 * LZSS_PIECE_SIZE - 4096, size},
        {3, size, size, size - 4096, size},  // past the last piece: empty
    };
    for (const Row& r : rows) {
        LzssPieceRange got = lzss_piece_range(size, r.index);
        EXPECT_EQ(got.begin, r.begin) << r.index;
        EXPECT_EQ(got.end, r.end) << r.index;
        EXPECT_EQ(got.read_begin, r.read_begin) << r.index;
        EXPECT_EQ(got.read_end, r.read_end) << r.index;
    }
    LzssPieceRange small = lzss_piece_range(100, 0);
    EXPECT_EQ(small.read_begin, 0u);
    EXPECT_EQ(small.read_end, 100u);
}

TEST(LzssPieces, JoiningKeepsEveryItemInOrderWhateverTheGroupPhase)
{
    // Pieces of 0 to 17 items, so the stream's last group is at every fill when a piece comes,
    // on a group boundary included; taking the settled bytes as the pieces come gives the same
    // stream as taking it whole at the end.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        std::vector<RawItem> all;
        LzssJoin join, streaming;
        Bytes taken, part;
        const int pieces = 1 + static_cast<int>(rng() % 6);
        for (int p = 0; p < pieces; ++p) {
            std::vector<RawItem> items(rng() % 18);
            for (RawItem& it : items) {
                it.literal = rng() % 2 == 0;
                it.bytes.resize(it.literal ? 1 : 2);
                for (uint8_t& b : it.bytes) b = static_cast<uint8_t>(rng());
            }
            all.insert(all.end(), items.begin(), items.end());
            LzssPiece piece = piece_of(items);
            lzss_join_piece(join, piece);
            lzss_join_piece(streaming, piece);
            lzss_join_take(streaming, part, p == pieces - 1);
            taken.insert(taken.end(), part.begin(), part.end());
        }
        Bytes whole;
        lzss_join_take(join, whole, true);
        EXPECT_EQ(whole, piece_of(all).stream) << "round " << round;
        EXPECT_EQ(taken, whole) << "round " << round;
        EXPECT_EQ(items_of(whole, all.size()), all);
    }
}

TEST(LzssPieces, PiecesEncodedApartJoinToTheWholeStream)
{
    // Inputs of several pieces, each piece encoded from a copy of only the bytes it reads and
    // in reverse order, as worker threads may; the join equals lzss_encode and decodes back.
    Bytes mixed = bench_data(BENCH_TEXT, LZSS_PIECE_SIZE + 300000, 3);
    Bytes image = bench_data(BENCH_IMAGE, LZSS_PIECE_SIZE / 2, 4);
    mixed.insert(mixed.end(), image.begin(), image.end());
    Bytes noise = noise_bytes(LZSS_PIECE_SIZE - 7, 5);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    Bytes exact = bench_data(BENCH_IMAGE, 2 * LZSS_PIECE_SIZE, 6);
    Bytes one_over = bench_data(BENCH_TEXT, LZSS_PIECE_SIZE + 1, 7);
    for (const Bytes* data : {&mixed, &exact, &one_over}) {
        for (LzssParse parse : {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}) {
            SCOPED_TRACE(std::to_string(data->size()) + " bytes, " +
                         (parse == LZSS_PARSE_GREEDY ? "greedy" : "optimal"));
            const uint64_t count = lzss_piece_count(data->size());
            ASSERT_GE(count, 2u);
            std::vector<LzssPiece> pieces(count);
            for (uint64_t k = count; k-- > 0;) {
                LzssPieceRange r = lzss_piece_range(data->size(), k);
                Bytes read(data->begin() + static_cast<std::ptrdiff_t>(r.read_begin),
                           data->begin() + static_cast<std::ptrdiff_t>(r.read_end));
                pieces[k] = lzss_encode_piece(read.data(), r, parse);
            }
            LzssJoin join;
            for (const LzssPiece& piece : pieces) lzss_join_piece(join, piece);
            Bytes joined;
            lzss_join_take(join, joined, true);
            Bytes stream = lzss_encode(data->data(), data->size(), parse);
            EXPECT_TRUE(joined == stream);
            EXPECT_TRUE(decode_lzss(stream, data->size()) == *data);
        }
    }
}

TEST(LzssPieces, WithinATenthOfAPercentOfOneParseOverTheWholeInput)
{
    // One piece as long as the input is the parse without cuts.
    for (BenchKind kind : {BENCH_TEXT, BENCH_IMAGE, BENCH_NOISE}) {
        Bytes data = bench_data(kind, 3 * LZSS_PIECE_SIZE + 12345, 8);
        LzssPieceRange whole{0, data.size(), 0, data.size()};
        const uint64_t single = lzss_stream_bits(lzss_encode_piece(data.data(), whole).stream);
        const uint64_t pieces = lzss_stream_bits(lzss_encode(data.data(), data.size()));
        EXPECT_LE(pieces * 1000, single * 1001) << bench_kind_name(kind);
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
        for (uint32_t v = 0; v < values; ++v)
            data.insert(data.end(), 1 + rng() % (1u << (rng() % 12)), static_cast<uint8_t>(v * 7));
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
