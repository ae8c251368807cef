// Huffman-tree encoder for the archive's stream format (see huff_decode.h): optimal code
// lengths for the data's byte frequencies, the tree described in pre-order, then the codes,
// most significant bit first, the last byte padded with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A single distinct byte value gives a single-leaf tree (9 bits, no code bits); empty input
// gives the single leaf 0 and no codes.
std::vector<uint8_t> huff_encode(const uint8_t* src, size_t size);
