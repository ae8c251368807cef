// The archive library's decoders over whole vectors, for the encoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The LZSS stream decoded into size bytes; produced is the decoder's count.
std::vector<uint8_t> decode_lzss(const std::vector<uint8_t>& stream, size_t size, size_t* produced = nullptr);
std::vector<uint8_t> decode_huff(const std::vector<uint8_t>& stream, size_t size);
