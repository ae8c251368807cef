// The archive's Huffman-tree stream, read most significant bit first: a pre-order tree
// description (1 = internal node followed by its 0-child and 1-child, 0 = leaf followed by
// its 8-bit byte value), then one code per output byte. No length, no end marker.
#pragma once

#include <cstddef>
#include <cstdint>

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct BitReader {
    const uint8_t* next = nullptr;  // next input byte to load
    uint32_t bytes_left = 0;        // input bytes not yet loaded
    uint32_t bit_count = 0;         // loaded bits not yet consumed
    uint32_t bits = 0;              // low bit_count bits are the unconsumed ones, earliest on top
    bool exhausted = false;         // a read wanted more bits than the input holds
};

// Internal nodes are numbered from 256; the tables hold 256 to 511.
constexpr uint16_t HUFF_FIRST_INTERNAL = 256;
constexpr uint16_t HUFF_NODE_LIMIT = 512;

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct HuffTree {
    uint16_t left[HUFF_NODE_LIMIT] = {};
    uint16_t right[HUFF_NODE_LIMIT] = {};
    uint16_t next_node = HUFF_FIRST_INTERNAL;
    bool overfull = false;  // the description wanted a 257th internal node
};

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// The next count (1 to 8) bits, the first one most significant. When the input runs out the
// reader is marked exhausted, no byte past the input is loaded, and 0 is returned.
uint32_t read_bits(BitReader& reader, uint32_t count);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Reads one node's description with everything below it and returns its number. Stops at the
// first failure (input exhausted, or tree.overfull set); the number returned is then 0.
// The recursion is at most one level deeper than the number of internal nodes (257 levels).
uint16_t read_tree(BitReader& reader, HuffTree& tree);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Reads the tree, then decodes up to count bytes into out, walking the tree one bit at a
// time. Returns the number of bytes decoded: count for a well-formed stream, fewer when the
// input ends early (a code cut off by the end of the input gives no byte), 0 when the tree
// cannot be read. The bytes of out that were not decoded are set to zero. Afterwards the
// reader stands right behind the last code decoded (at the end of the input when it ran out).
size_t huff_decode(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count);

// The same decoding through a lookup table built from the tree (up to 12 bits, several whole
// codes per lookup; longer codes are finished bit by bit): the same bytes, count and reader
// state as huff_decode on every input.
size_t huff_table_decode(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count);

// The builds of huff_table_decode's loop for long outputs (8192 bytes or more): a portable
// one, and on x86 one for processors with BMI2, which huff_table_decode takes when the
// processor has it. Both give the same bytes, count and reader state.
enum HuffTableBuild {
    HUFF_TABLE_CHOSEN,    // the one huff_table_decode takes
    HUFF_TABLE_PORTABLE,  // the portable build
    HUFF_TABLE_BMI2,      // the BMI2 build where this program and processor have it, else the portable one
};

// Whether this program has the BMI2 build and the processor runs it.
bool huff_table_bmi2_available();

// huff_table_decode through the given build (the tests run both).
size_t huff_table_decode_with(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count, HuffTableBuild build);

// The codes only, for a reader that stands right behind a tree read with read_tree whose root
// is internal (root >= HUFF_FIRST_INTERNAL): decodes up to count bytes into out as
// huff_table_decode does after the tree, with the same count, bytes and reader state. A
// stream decoded in several calls, each taking up where the last left the reader, gives the
// bytes of one call.
size_t huff_table_decode_codes(BitReader& reader, const HuffTree& tree, uint16_t root, uint8_t* out, size_t count,
                               HuffTableBuild build = HUFF_TABLE_CHOSEN);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Decodes the stream in src into dst_size bytes of dst with huff_table_decode.
// (A source longer than 32 bits can count is read up to UINT32_MAX bytes.)
size_t huff_unpack(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size);
