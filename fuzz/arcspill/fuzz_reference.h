// The decoding rules followed literally, one bit and one byte at a time: the fuzz harnesses
// compare the fast decoders with these.
#pragma once

#include <cstddef>
#include <cstdint>

// LZSS with a window array of its own; fills dst from the start and returns the count.
size_t reference_lzss_decode(uint8_t* dst, const uint8_t* src, size_t src_size, size_t dst_size);

// Huffman-tree decoding through read_bits and read_tree, a tree walk per bit; returns the
// number of bytes decoded (0 when the tree cannot be read).
size_t reference_huff_unpack(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size);

// Ends the run loudly when a differs from b.
void require_equal(const uint8_t* a, const uint8_t* b, size_t size, const char* what);
