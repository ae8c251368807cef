// The exhaustive reference for the LZSS encoder's parse: the longest match at every position
// over all 4096 distances (no hash, no chain limit), then the parse with the fewest bits.
// Slow by design; for small samples only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fewest bits (9 per literal, 17 per reference) any valid stream for the data needs.
uint64_t lzss_reference_bits(const uint8_t* data, size_t size);

// The bits an LZSS stream spends on its items (its flag bits included, padding not).
uint64_t lzss_stream_bits(const std::vector<uint8_t>& stream);
