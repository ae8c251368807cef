// The archive's Huffman-tree stream, read most significant bit first: a pre-order tree
// description (1 = internal node followed by its 0-child and 1-child, 0 = leaf followed by
// its 8-bit byte value), then one code per output byte. No length, no end marker.
#pragma once

#include <cstddef>
#include <cstdint>

struct BitReader {
    const uint8_t* next = nullptr;  // next input byte to load
    uint32_t bytes_left = 0;        // input bytes not yet loaded
    uint32_t bit_count = 0;         // loaded bits not yet consumed
    uint32_t bits = 0;              // low bit_count bits are the unconsumed ones, earliest on top
};

// Internal nodes are numbered from 256; the tables hold 256 to 511.
struct HuffTree {
    uint16_t left[512] = {};
    uint16_t right[512] = {};
    uint16_t next_node = 256;
};

uint32_t read_bits(BitReader& reader, uint32_t count);
uint16_t read_tree(BitReader& reader, HuffTree& tree);
void huff_decode(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count);

// Decodes the stream in src into exactly dst_size bytes of dst. A malformed stream (a tree of
// more than 256 internal nodes, input that ends early) stops decoding; bytes not produced
// are zero.
void huff_unpack(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size);
