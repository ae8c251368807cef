// Huffman-tree encoder for the archive's stream format (see huff_decode.h): optimal code
// lengths for the data's byte frequencies, the tree described in pre-order, then the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> huff_encode(const uint8_t* src, size_t size);
