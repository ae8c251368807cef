#include "huff_encode.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Up to 256 leaves (node numbers 0 to 255 = byte values) and 255 internal nodes (256 up).
struct CodeTree {
    uint16_t child[2][512] = {};
    uint16_t root = 0;
    uint64_t code[256] = {};    // the code of each byte value, its last bit lowest
    uint32_t length[256] = {};  // code length in bits
};

// Huffman's construction with two queues over the leaves sorted by frequency: the combined
// weights come out in non-decreasing order, so the smallest two are always at the queues'
// fronts.
void build_tree(const uint64_t (&freq)[256], CodeTree& t)
{
    uint16_t leaves[256];
    uint32_t n = 0;
    for (uint32_t b = 0; b < 256; ++b)
        if (freq[b] != 0) leaves[n++] = static_cast<uint16_t>(b);
    if (n == 0) {
        t.root = 0;  // empty input: the single leaf 0
        return;
    }
    if (n == 1) {
        t.root = leaves[0];
        return;
    }
    std::stable_sort(leaves, leaves + n, [&](uint16_t a, uint16_t b) { return freq[a] < freq[b]; });
    uint64_t weight[512] = {};
    for (uint32_t b = 0; b < 256; ++b) weight[b] = freq[b];
    uint16_t internal[256];
    uint32_t leaf_at = 0, internal_at = 0, internal_count = 0;
    auto pop_smallest = [&]() -> uint16_t {
        if (leaf_at < n && (internal_at == internal_count || weight[leaves[leaf_at]] <= weight[internal[internal_at]]))
            return leaves[leaf_at++];
        return internal[internal_at++];
    };
    uint16_t next = 256;
    for (uint32_t merges = 0; merges + 1 < n; ++merges) {
        uint16_t a = pop_smallest();
        uint16_t b = pop_smallest();
        t.child[0][next] = a;
        t.child[1][next] = b;
        weight[next] = weight[a] + weight[b];
        internal[internal_count++] = next++;
    }
    t.root = static_cast<uint16_t>(next - 1);
}

// Writes bits most significant first into a buffer sized beforehand.
struct BitWriter {
    uint8_t* out = nullptr;
    uint64_t acc = 0;
    uint32_t count = 0;  // bits held in acc (below 8 between calls)
};

inline void put_bits(BitWriter& w, uint64_t value, uint32_t n)  // n <= 56
{
    w.acc = (w.acc << n) | value;
    w.count += n;
    while (w.count >= 8) {
        w.count -= 8;
        *w.out++ = static_cast<uint8_t>(w.acc >> w.count);
    }
    w.acc &= (uint64_t{1} << w.count) - 1;
}

inline void put_code(BitWriter& w, uint64_t code, uint32_t n)  // n <= 64
{
    if (n > 32) {
        put_bits(w, code >> 32, n - 32);
        code &= 0xFFFFFFFFu;
        n = 32;
    }
    put_bits(w, code, n);
}

// Pre-order walk with an explicit stack: describes the tree (1 = internal node, 0 + 8 bits =
// leaf) and assigns the codes (0 = first child, 1 = second child). Returns the description's
// length in bits, or writes it when w is given.
struct Pending {
    uint16_t node;
    uint32_t depth;
    uint64_t code;
};

uint64_t walk_tree(CodeTree& t, BitWriter* w)
{
    Pending stack[512];
    uint32_t top = 0;
    uint64_t bits = 0;
    stack[top++] = {t.root, 0, 0};
    while (top > 0) {
        Pending p = stack[--top];
        if (p.node < 256) {
            bits += 9;
            if (w) put_bits(*w, p.node, 9);
            t.code[p.node] = p.code;
            t.length[p.node] = p.depth;
            continue;
        }
        bits += 1;
        if (w) put_bits(*w, 1, 1);
        // The second child goes on the stack first so that the first child is described first.
        stack[top++] = {t.child[1][p.node], p.depth + 1, (p.code << 1) | 1};
        stack[top++] = {t.child[0][p.node], p.depth + 1, p.code << 1};
    }
    return bits;
}

}  // namespace

// Code lengths: a code of length d needs at least Fibonacci(d + 2) input bytes, so any input
// shorter than 2^44 bytes (far beyond the archive's 32-bit sizes) has codes of at most 64 bits.
std::vector<uint8_t> huff_encode(const uint8_t* src, size_t size)
{
    uint64_t freq[256] = {};
    {
        uint64_t f[4][256] = {};
        size_t i = 0;
        for (; i + 4 <= size; i += 4) {
            ++f[0][src[i]];
            ++f[1][src[i + 1]];
            ++f[2][src[i + 2]];
            ++f[3][src[i + 3]];
        }
        for (; i < size; ++i) ++f[0][src[i]];
        for (int b = 0; b < 256; ++b) freq[b] = f[0][b] + f[1][b] + f[2][b] + f[3][b];
    }
    auto tree = std::make_unique<CodeTree>();
    build_tree(freq, *tree);
    uint64_t total = walk_tree(*tree, nullptr);
    for (int b = 0; b < 256; ++b) total += freq[b] * tree->length[b];
    std::vector<uint8_t> out(static_cast<size_t>((total + 7) / 8) + 8);  // 8 spare for the writer
    BitWriter w;
    w.out = out.data();
    walk_tree(*tree, &w);
    const CodeTree& t = *tree;
    for (size_t i = 0; i < size; ++i) put_code(w, t.code[src[i]], t.length[src[i]]);
    if (w.count > 0) put_bits(w, 0, 8 - w.count);
    out.resize(static_cast<size_t>((total + 7) / 8));
    return out;
}
