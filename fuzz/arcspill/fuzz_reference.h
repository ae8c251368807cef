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

// A decoder as the harnesses call it: into dst_size bytes of dst from src_size bytes of src.
using FuzzDecoder = size_t (*)(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size);

// Input: two bytes of destination size (little-endian), then a stream. Decodes the stream
// with decoder (into a destination first filled with 0xCC) and with reference (into zeros);
// ends the run loudly when the counts or the destinations differ.
void compare_with_reference(const uint8_t* data, size_t size, FuzzDecoder decoder, FuzzDecoder reference,
                            const char* what);
