#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <random>

#include "huff_decode.h"
#include "huff_encode.h"
#include "pac_fixture.h"
#include "test_support.h"

namespace {

using Bits = FixtureBits;

// A random tree described in pre-order; codes[b] is filled for the leaves (a value seen
// twice keeps its first code).
struct Code {
    uint32_t bits = 0;
    int length = -1;
};

void random_tree(Bits& w, std::mt19937& rng, int& internal_left, std::vector<Code>& codes, Code path)
{
    if (internal_left > 0 && path.length < 30 && rng() % 3 != 0) {
        --internal_left;
        w.put(1, 1);
        random_tree(w, rng, internal_left, codes, Code{path.bits << 1, path.length + 1});
        random_tree(w, rng, internal_left, codes, Code{(path.bits << 1) | 1, path.length + 1});
        return;
    }
    uint32_t value = rng() % 256;
    w.put(0, 1);
    w.put(value, 8);
    if (codes[value].length < 0) codes[value] = path;
}

// A comb of `internal` internal nodes, each with a leaf as first child (the leaf i % 256),
// the last one with the leaf `deepest` as second child too: codes of every length from 1 to
// `internal`, k ones and a zero for leaf k, all ones for the deepest.
void put_comb_tree(Bits& w, int internal, uint32_t deepest)
{
    for (int i = 0; i < internal; ++i) {
        w.put(1, 1);
        w.put(0, 1);
        w.put(static_cast<uint32_t>(i % 256), 8);
    }
    w.put(0, 1);
    w.put(deepest, 8);
}

struct HuffCase {
    const char* label;
    Bytes stream;
    size_t count;
    Bytes expected;  // the whole destination
    size_t decoded;
};

TEST(HuffDecode, Cases)
{
    Bytes full_tree_all = huff_identity_stream([] {
        Bytes all(256);
        for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(255 - i);
        return all;
    }());
    Bytes all_desc(256);
    for (int i = 0; i < 256; ++i) all_desc[i] = static_cast<uint8_t>(255 - i);

    // 1 0 0x41 0 0x41: both leaves carry 0x41; codes 0 1 0.
    Bits twin;
    twin.put(1, 1);
    twin.put(0, 1);
    twin.put(0x41, 8);
    twin.put(0, 1);
    twin.put(0x41, 8);
    twin.put(0b010, 3);

    const std::vector<HuffCase> cases = {
        {"worked example", {0x90, 0x48, 0x4C}, 4, {0x41, 0x42, 0x42, 0x41}, 4},
        {"trailing bytes ignored", {0x90, 0x48, 0x4C, 0xFF, 0x00}, 4, {0x41, 0x42, 0x42, 0x41}, 4},
        {"single leaf", {0x2D, 0x00}, 5, Bytes(5, 0x5A), 5},
        {"single leaf, later bits ignored", {0x2D, 0x7F}, 3, Bytes(3, 0x5A), 3},
        {"count 0", {0x90, 0x48, 0x4C}, 0, {}, 0},
        {"same value at two leaves", twin.out, 3, {0x41, 0x41, 0x41}, 3},
        {"full tree of 256 leaves", full_tree_all, 256, all_desc, 256},
        {"input ends in the codes", {0x90, 0x48, 0x4C}, 6, {0x41, 0x42, 0x42, 0x41, 0x41, 0}, 5},
        {"input ends in the tree", {0x90, 0x48}, 2, {0, 0}, 0},
        {"input ends in a leaf value", {0x2D}, 2, {0, 0}, 0},
        {"empty input", {}, 3, {0, 0, 0}, 0},
        {"all ones: 257th internal node", Bytes(64, 0xFF), 4, {0, 0, 0, 0}, 0},
    };
    for (const HuffCase& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes dst(c.count, 0xCC);
        EXPECT_EQ(huff_unpack(dst.data(), dst.size(), c.stream.data(), c.stream.size()), c.decoded);
        EXPECT_EQ(dst, c.expected);
    }
}

TEST(HuffDecode, ReadBitsAndTreeState)
{
    const Bytes stream = {0x90, 0x48, 0x4C};
    BitReader reader;
    reader.next = stream.data();
    reader.bytes_left = 3;
    EXPECT_EQ(read_bits(reader, 1), 1u);
    EXPECT_EQ(read_bits(reader, 8), 0x20u);  // 0 then the top seven bits of 0x41
    EXPECT_EQ(reader.bytes_left, 1u);
    EXPECT_EQ(reader.bit_count, 7u);

    reader = BitReader{};
    reader.next = stream.data();
    reader.bytes_left = 3;
    HuffTree tree;
    EXPECT_EQ(read_tree(reader, tree), 256);
    EXPECT_EQ(tree.left[256], 0x41);
    EXPECT_EQ(tree.right[256], 0x42);
    EXPECT_EQ(tree.next_node, 257);
    EXPECT_FALSE(reader.exhausted);

    // Past the end: nothing loaded, exhausted reported.
    BitReader empty;
    EXPECT_EQ(read_bits(empty, 3), 0u);
    EXPECT_TRUE(empty.exhausted);
}

TEST(HuffDecode, TreeLimits)
{
    // A comb of internal nodes, each with a leaf as first child: 255 take numbers 256 to 510,
    // 256 are the most the tables hold, a 257th is refused. The deepest code is all ones.
    for (int internal : {255, 256, 257}) {
        Bits w;
        put_comb_tree(w, internal, 0xAB);
        w.put(0, 1);                                     // code of the first leaf: 0
        for (int i = 0; i < internal; ++i) w.put(1, 1);  // code of the deepest leaf
        // Then codes of leaves at random depths (k ones and a zero, or all ones): codes far
        // longer than the 64-bit accumulator, at every alignment.
        std::mt19937 rng(static_cast<uint32_t>(internal));
        Bytes expected = {0, 0xAB};
        for (int i = 0; i < 400; ++i) {
            int k = static_cast<int>(rng() % (internal + 1));
            for (int j = 0; j < k; ++j) w.put(1, 1);
            if (k < internal) w.put(0, 1);
            expected.push_back(k < internal ? static_cast<uint8_t>(k % 256) : 0xAB);
        }
        w.put(0, 8);
        Bytes dst(expected.size(), 0xCC);
        BitReader reader;
        reader.next = w.out.data();
        reader.bytes_left = static_cast<uint32_t>(w.out.size());
        HuffTree tree;
        size_t decoded = huff_decode(reader, tree, dst.data(), dst.size());
        SCOPED_TRACE(internal);
        if (internal <= 256) {
            EXPECT_FALSE(tree.overfull);
            EXPECT_EQ(decoded, expected.size());
            EXPECT_EQ(dst, expected);
            EXPECT_EQ(tree.next_node, 256 + internal);
        } else {
            EXPECT_TRUE(tree.overfull);
            EXPECT_EQ(decoded, 0u);
            EXPECT_EQ(dst, Bytes(expected.size(), 0));
        }
    }
}

// Random trees and random data coded with them decode back; cut anywhere, the stream gives
// exactly the bytes whose codes are whole, the rest zero.
TEST(HuffDecode, RandomTreesRoundTripAndCutStreams)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        Bits w;
        std::vector<Code> codes(256);
        int internal_left = static_cast<int>(rng() % 256);
        random_tree(w, rng, internal_left, codes, Code{0, 0});
        std::vector<uint8_t> values;
        for (int v = 0; v < 256; ++v)
            if (codes[v].length >= 0) values.push_back(static_cast<uint8_t>(v));
        size_t n = rng() % 3000;
        Bytes data(n);
        std::vector<size_t> end_bit(n);  // bit position right after each byte's code
        size_t tree_bits = w.bit_size();
        size_t bit = tree_bits;
        for (size_t i = 0; i < n; ++i) {
            data[i] = values[rng() % values.size()];
            const Code& k = codes[data[i]];
            for (int b = k.length - 1; b >= 0; --b) w.put((k.bits >> b) & 1, 1);
            bit += static_cast<size_t>(k.length);
            end_bit[i] = bit;
        }
        Bytes out(n, 0xCC);
        ASSERT_EQ(huff_unpack(out.data(), n, w.out.data(), w.out.size()), n) << round;
        ASSERT_EQ(out, data) << round;

        size_t cut = w.out.size() ? rng() % w.out.size() : 0;
        Bytes cut_out(n, 0xCC);
        size_t decoded = huff_unpack(cut_out.data(), n, w.out.data(), cut);
        size_t whole = 0;
        if (cut * 8 >= tree_bits) {
            while (whole < n && end_bit[whole] <= cut * 8) ++whole;
            if (values.size() == 1 && codes[values[0]].length == 0) whole = n;  // single leaf
        }
        ASSERT_EQ(decoded, whole) << round;
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(cut_out[i], i < whole ? data[i] : 0) << round << " " << i;
    }
}

// The table decoder against the bit walker: the same bytes, count and reader state, from
// fresh readers on the same stream (the table decoder's destination starts dirty).
void expect_decoders_agree(const Bytes& stream, size_t count, size_t src_size)
{
    BitReader walk_reader;
    walk_reader.next = stream.data();
    walk_reader.bytes_left = static_cast<uint32_t>(src_size);
    HuffTree walk_tree;
    Bytes walked(count, 0x11);
    size_t walk_count = huff_decode(walk_reader, walk_tree, walked.data(), count);
    // Both builds of the long-output loop, whichever this processor would take.
    for (HuffTableBuild build : {HUFF_TABLE_PORTABLE, HUFF_TABLE_BMI2}) {
        SCOPED_TRACE(build == HUFF_TABLE_PORTABLE ? "portable build" : "BMI2 build");
        BitReader table_reader;
        table_reader.next = stream.data();
        table_reader.bytes_left = static_cast<uint32_t>(src_size);
        HuffTree table_tree;
        Bytes tabled(count, 0xEE);
        size_t table_count = huff_table_decode_with(table_reader, table_tree, tabled.data(), count, build);
        ASSERT_EQ(table_count, walk_count);
        ASSERT_TRUE(tabled == walked) << "first difference at "
                                      << std::mismatch(tabled.begin(), tabled.end(), walked.begin()).first -
                                             tabled.begin();
        EXPECT_EQ(table_reader.next, walk_reader.next);
        EXPECT_EQ(table_reader.bytes_left, walk_reader.bytes_left);
        EXPECT_EQ(table_reader.bit_count, walk_reader.bit_count);
        EXPECT_EQ(table_reader.bits, walk_reader.bits);
        EXPECT_EQ(table_reader.exhausted, walk_reader.exhausted);
        EXPECT_EQ(table_tree.overfull, walk_tree.overfull);
        EXPECT_EQ(table_tree.next_node, walk_tree.next_node);
    }
    Bytes unpacked(count, 0x77);
    EXPECT_EQ(huff_unpack(unpacked.data(), count, stream.data(), src_size), walk_count);
    EXPECT_TRUE(unpacked == walked);
}

// The whole stream, and the stream cut at `cuts` seeded places (every place when cuts is 0),
// for counts short of, equal to and beyond what it holds.
void expect_agree_whole_and_cut(const Bytes& stream, size_t count, uint32_t seed, int cuts)
{
    for (size_t n : {count, count + 1 + count / 3, count ? count - 1 : 0, count / 2}) {
        SCOPED_TRACE(n);
        expect_decoders_agree(stream, n, stream.size());
    }
    std::mt19937 rng(seed);
    size_t places = cuts == 0 ? stream.size() : static_cast<size_t>(cuts);
    for (size_t k = 0; k < places; ++k) {
        size_t cut = cuts == 0 ? k : rng() % (stream.size() + 1);
        SCOPED_TRACE("cut at " + std::to_string(cut));
        expect_decoders_agree(stream, count, cut);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A comb tree (put_comb_tree), then `codes` codes of its leaves: every depth as often when
// `flat`, otherwise depth k about half as often as depth k - 1.
Bytes comb_stream(int internal, int codes, bool flat, uint32_t seed)
{
    Bits w;
    put_comb_tree(w, internal, 0xAB);
    std::mt19937 rng(seed);
    for (int i = 0; i < codes; ++i) {
        int k = flat ? static_cast<int>(rng() % (internal + 1))
                     : std::min<int>(internal, std::countr_zero(rng() | 1u << 31));
        for (int j = 0; j < k; ++j) w.put(1, 1);
        if (k < internal) w.put(0, 1);
    }
    return w.out;
}

struct AgreeCase {
    const char* label;
    Bytes stream;
    size_t count;
};

TEST(HuffTableDecode, AgreesWithTheWalkerOnTrickyStreams)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    Bytes identity = huff_identity_stream(all);
    Bytes long_identity_data;
    for (int i = 0; i < 20000; ++i) long_identity_data.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    Bytes ones_tree_zeros(40, 0);  // 1 0 00000000 0 00000000, then codes: all zero bits
    ones_tree_zeros[0] = 0x80;
    Bits two_leaves;  // a root with two leaves: every bit is a whole code, 3 codes per lookup
    two_leaves.put(1, 1);
    two_leaves.put(0, 1);
    two_leaves.put('a', 8);
    two_leaves.put(0, 1);
    two_leaves.put('b', 8);
    std::mt19937 rng(3);
    for (int i = 0; i < 40000; ++i) two_leaves.put(rng() & 1, 1);
    Bits twelve;  // a full tree of depth 12, each leaf value its path's low byte: codes exactly the table's width
    std::function<void(int, uint32_t)> full = [&](int depth, uint32_t path) {
        if (depth == 12) {
            twelve.put(0, 1);
            twelve.put(path & 0xFF, 8);
            return;
        }
        twelve.put(1, 1);
        full(depth + 1, path << 1);
        full(depth + 1, (path << 1) | 1);
    };
    // 4095 internal nodes are more than the tables hold: this one is over-full.
    full(0, 0);
    Bits eight_deep;  // depth 8 and depth 9 codes mixed: no code ends inside a 12-bit window twice
    std::function<void(int)> half = [&](int depth) {
        if (depth == 8 || (depth == 7 && eight_deep.bit_size() % 3 == 0)) {
            eight_deep.put(0, 1);
            eight_deep.put(static_cast<uint32_t>(eight_deep.bit_size() & 0xFF), 8);
            return;
        }
        eight_deep.put(1, 1);
        half(depth + 1);
        half(depth + 1);
    };
    half(0);
    for (int i = 0; i < 30000; ++i) eight_deep.put(rng(), 8);

    const std::vector<AgreeCase> cases = {
        {"worked example", {0x90, 0x48, 0x4C}, 4},
        {"worked example, ends inside a code", {0x90, 0x48, 0x4C}, 7},
        {"single leaf", {0x2D, 0x00}, 5},
        {"single leaf, long output", {0x2D}, 100000},
        {"count 0", {0x90, 0x48, 0x4C}, 0},
        {"empty input", {}, 3},
        {"tree cut in a leaf value", {0x90, 0x48}, 2},
        {"all ones: 257th internal node", Bytes(64, 0xFF), 4},
        {"full tree of depth 12 is over-full", twelve.out, 1000},
        {"identity codes, 8 bits each", identity, 256},
        {"identity codes, long", huff_identity_stream(long_identity_data), long_identity_data.size()},
        {"two leaves, 1-bit codes", two_leaves.out, 40000},
        {"all zero code bits", ones_tree_zeros, 300},
        {"codes of 8 and 9 bits", eight_deep.out, 30000},
        {"comb of 12", comb_stream(12, 50000, true, 1), 50000},
        {"comb of 13", comb_stream(13, 50000, true, 2), 50000},
        {"comb of 57, short codes mostly", comb_stream(57, 60000, false, 3), 60000},
        {"comb of 255", comb_stream(255, 3000, true, 4), 3000},
        {"comb of 256", comb_stream(256, 3000, true, 5), 3000},
        {"comb of 256, short codes mostly", comb_stream(256, 60000, false, 6), 60000},
        {"comb of 257: over-full", comb_stream(257, 100, true, 7), 100},
    };
    for (const AgreeCase& c : cases) {
        SCOPED_TRACE(c.label);
        expect_agree_whole_and_cut(c.stream, c.count, 11, c.stream.size() < 200 ? 0 : 40);
    }
}

// Only the deepest code of a comb of 256, over and over: a decoding started anywhere but at a
// multiple of 256 bits from a code's start never finds the codes' starts.
TEST(HuffTableDecode, CodesThatNeverResynchronise)
{
    Bits w;
    put_comb_tree(w, 256, 0x5C);
    for (int i = 0; i < 20000 * 256 / 32; ++i) w.put(0xFFFFFFFF, 32);
    // 20000 codes of the deepest leaf, 256 ones each: 20000 bytes 0x5C.
    Bytes out(20000, 0);
    EXPECT_EQ(huff_unpack(out.data(), out.size(), w.out.data(), w.out.size()), 20000u);
    EXPECT_EQ(out, Bytes(20000, 0x5C));
    expect_agree_whole_and_cut(w.out, 20000, 12, 10);
    expect_agree_whole_and_cut(w.out, 19999, 13, 10);
}

// Random bytes as streams (trees that fail, over-full ones, and codes of any kind) and random
// trees with random codes, at lengths around the table's thresholds.
TEST(HuffTableDecode, AgreesWithTheWalkerOnRandomStreams)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes stream(rng() % 3000);
        for (uint8_t& b : stream) b = static_cast<uint8_t>(rng());
        if (!stream.empty() && round % 2) stream[0] &= 0x7F;  // ...and half of them begin with a leaf
        expect_decoders_agree(stream, rng() % 30000, stream.size());
        if (HasFatalFailure()) return;
    }
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Bits w;
        std::vector<Code> codes(256);
        int internal_left = static_cast<int>(rng() % 256);
        random_tree(w, rng, internal_left, codes, Code{0, 0});
        std::vector<int> values;
        for (int v = 0; v < 256; ++v)
            if (codes[v].length > 0) values.push_back(v);
        if (values.empty()) continue;
        size_t n = std::vector<size_t>{8191, 8192, 16383, 16384, 16385, 40000, 100000}[round % 7];
        // Skewed choices: some values far more often than others.
        std::vector<int> weights(values.size());
        for (int& x : weights) x = 1 + static_cast<int>(rng() % 4 == 0 ? rng() % 1000 : rng() % 4);
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        for (size_t i = 0; i < n; ++i) {
            const Code& k = codes[values[pick(rng)]];
            for (int b = k.length - 1; b >= 0; --b) w.put((k.bits >> b) & 1, 1);
        }
        expect_agree_whole_and_cut(w.out, n, rng(), 8);
        if (HasFatalFailure()) return;
    }
}

// Streams made by the Huffman encoder: text-like, image-like and incompressible data, and
// byte frequencies that give codes of every length up to 30 bits.
TEST(HuffTableDecode, AgreesWithTheWalkerOnEncoderStreams)
{
    std::mt19937 rng(77);
    std::vector<Bytes> samples;
    Bytes text;
    const char* words[] = {"the ", "scene ", "opened ", "door ", "\"why?\" ", "said ", "she.\n", "a "};
    while (text.size() < 120000) {
        const char* wd = words[rng() % 8];
        text.insert(text.end(), wd, wd + strlen(wd));
    }
    samples.push_back(text);
    Bytes image;
    for (size_t i = 0; i < 90000; ++i) {
        size_t x = i % 1200, y = i / 1200;
        image.push_back(((x / 150 + y / 16) % 3 == 0) ? 0x20 : static_cast<uint8_t>((x / 3 + y) / 4 + rng() % 4));
    }
    samples.push_back(image);
    Bytes noise(70000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    samples.push_back(noise);
    Bytes fibonacci;  // value v appears fib(v) times: code lengths 1 to 24
    for (uint32_t v = 0, a = 1, b = 1; v < 25; ++v, b = a + b, a = b - a)
        fibonacci.insert(fibonacci.end(), a, static_cast<uint8_t>(v));
    std::shuffle(fibonacci.begin(), fibonacci.end(), rng);
    samples.push_back(fibonacci);
    samples.push_back(Bytes(30000, 0x41));
    for (size_t s = 0; s < samples.size(); ++s) {
        SCOPED_TRACE(s);
        const Bytes& data = samples[s];
        Bytes stream = huff_encode(data.data(), data.size());
        Bytes out(data.size(), 0xCC);
        ASSERT_EQ(huff_unpack(out.data(), out.size(), stream.data(), stream.size()), data.size());
        ASSERT_TRUE(out == data);
        expect_agree_whole_and_cut(stream, data.size(), static_cast<uint32_t>(s), 30);
    }
}

}  // namespace
