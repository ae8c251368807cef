#include "huff_decode.h"

#include <cstring>

uint32_t read_bits(BitReader& reader, uint32_t count)
{
    while (reader.bit_count < count) {
        if (reader.bytes_left == 0) {
            reader.exhausted = true;
            reader.bit_count = 0;
            reader.bits = 0;
            return 0;
        }
        reader.bits = (reader.bits << 8) | *reader.next++;
        --reader.bytes_left;
        reader.bit_count += 8;
    }
    reader.bit_count -= count;
    uint32_t value = reader.bits >> reader.bit_count;
    reader.bits &= (uint32_t{1} << reader.bit_count) - 1;
    return value;
}

static bool tree_failed(const BitReader& reader, const HuffTree& tree)
{
    return reader.exhausted || tree.overfull;
}

uint16_t read_tree(BitReader& reader, HuffTree& tree)
{
    uint32_t marker = read_bits(reader, 1);
    if (tree_failed(reader, tree)) return 0;
    if (marker == 0) {
        uint32_t leaf = read_bits(reader, 8);
        return tree_failed(reader, tree) ? 0 : static_cast<uint16_t>(leaf);
    }
    if (tree.next_node >= HUFF_NODE_LIMIT) {
        tree.overfull = true;
        return 0;
    }
    uint16_t node = tree.next_node++;
    uint16_t first = read_tree(reader, tree);
    if (tree_failed(reader, tree)) return 0;
    tree.left[node] = first;
    uint16_t second = read_tree(reader, tree);
    if (tree_failed(reader, tree)) return 0;
    tree.right[node] = second;
    return node;
}

namespace {

// The code bits live in a 64-bit accumulator, the next bit on top; avail counts the bits
// that belong to whole loaded bytes. Bits below those may already hold the start of the next
// unloaded byte (a wide load reads past the bytes it counts); they are the stream's own bits,
// so a later load over them ORs in the same values.
struct CodeBits {
    uint64_t acc = 0;
    uint32_t avail = 0;
    const uint8_t* next = nullptr;
    uint32_t left = 0;
};

inline uint64_t load_be64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

inline void refill(CodeBits& c)
{
    if (c.left >= 8) {
        c.acc |= load_be64(c.next) >> c.avail;
        uint32_t take = (63 - c.avail) >> 3;
        c.next += take;
        c.left -= take;
        c.avail += take * 8;
        return;
    }
    while (c.avail <= 56 && c.left > 0) {
        c.acc |= uint64_t{*c.next++} << (56 - c.avail);
        --c.left;
        c.avail += 8;
    }
}

}  // namespace

size_t huff_decode(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count)
{
    tree.next_node = HUFF_FIRST_INTERNAL;
    tree.overfull = false;
    uint16_t root = read_tree(reader, tree);
    if (tree_failed(reader, tree)) {
        if (count > 0) memset(out, 0, count);
        return 0;
    }
    if (root < HUFF_FIRST_INTERNAL) {
        if (count > 0) memset(out, root, count);
        return count;
    }

    // Both children of a node side by side: one load per bit, indexed by the bit itself.
    uint16_t kids[HUFF_NODE_LIMIT][2] = {};
    for (uint32_t n = HUFF_FIRST_INTERNAL; n < tree.next_node; ++n) {
        kids[n][0] = tree.left[n];
        kids[n][1] = tree.right[n];
    }

    // The longest code: internal nodes are numbered before their children, so one pass in
    // number order sees every parent's depth before its children's.
    uint32_t node_depth[HUFF_NODE_LIMIT] = {};
    uint32_t longest = 0;
    for (uint32_t n = HUFF_FIRST_INTERNAL; n < tree.next_node; ++n)
        for (uint16_t child : kids[n]) {
            if (child >= HUFF_FIRST_INTERNAL) node_depth[child] = node_depth[n] + 1;
            else if (node_depth[n] + 1 > longest) longest = node_depth[n] + 1;
        }

    CodeBits c;
    c.avail = reader.bit_count;
    c.acc = c.avail ? uint64_t{reader.bits} << (64 - c.avail) : 0;
    c.next = reader.next;
    c.left = reader.bytes_left;

    size_t done = 0;
    if (longest <= 56) {
        // While 8 input bytes remain, a wide load leaves at least 56 bits: every code that
        // starts with `longest` bits in hand completes without a test per bit.
        while (done < count && c.left >= 8) {
            refill(c);
            while (c.avail >= longest && done < count) {
                uint32_t node = root;
                do {
                    node = kids[node][c.acc >> 63];
                    c.acc <<= 1;
                    --c.avail;
                } while (node >= HUFF_FIRST_INTERNAL);
                out[done++] = static_cast<uint8_t>(node);
            }
        }
    }
    for (; done < count; ++done) {
        if (c.avail < 32) refill(c);
        uint32_t node = root;
        do {
            if (c.avail == 0) {
                refill(c);
                if (c.avail == 0) goto ended;
            }
            node = kids[node][c.acc >> 63];
            c.acc <<= 1;
            --c.avail;
        } while (node >= HUFF_FIRST_INTERNAL);
        out[done] = static_cast<uint8_t>(node);
    }
ended:
    if (done < count) {
        memset(out + done, 0, count - done);
        reader.exhausted = true;
    }
    // Hand the whole bytes still in the accumulator back to the reader.
    uint32_t whole = c.avail / 8;
    reader.next = c.next - whole;
    reader.bytes_left = c.left + whole;
    reader.bit_count = c.avail % 8;
    reader.bits = reader.bit_count ? static_cast<uint32_t>(c.acc >> (64 - reader.bit_count)) : 0;
    return done;
}

size_t huff_unpack(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    BitReader reader;
    reader.next = src;
    reader.bytes_left = src_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(src_size);
    HuffTree tree;
    return huff_decode(reader, tree, dst, dst_size);
}
