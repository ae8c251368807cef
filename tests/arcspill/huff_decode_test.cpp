#include <gtest/gtest.h>

#include <random>

#include "huff_decode.h"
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
        for (int i = 0; i < internal; ++i) {
            w.put(1, 1);
            w.put(0, 1);
            w.put(static_cast<uint32_t>(i % 256), 8);
        }
        w.put(0, 1);
        w.put(0xAB, 8);
        w.put(0, 1);  // code of the first leaf: 0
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

}  // namespace
