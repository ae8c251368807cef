// The archive's LZSS stream: groups of one flag byte (bits used from bit 0 up) and up to eight
// items. Flag bit 1: a literal byte. Flag bit 0: a reference b0 b1 to the 4096-byte window,
// position b0 | (b1 >> 4) << 8 (absolute, not a distance), length (b1 & 15) + 3. The window
// starts all zero and the write position at 4078.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t LZSS_WINDOW_SIZE = 4096;
constexpr uint32_t LZSS_START_POSITION = 4078;  // window size less the longest reference
constexpr uint32_t LZSS_MIN_LENGTH = 3;
constexpr uint32_t LZSS_MAX_LENGTH = 18;

// The most output a stream of n bytes can give: a reference yields 18 bytes from 2.
constexpr uint64_t LZSS_MAX_EXPANSION = 9;

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Decodes src into dst and returns the number of bytes written (at most dst_size). Stops
// quietly when the input ends, the destination is full, or a reference lacks its second byte.
// The destination bytes after the returned count are set to zero.
size_t lzss_decode(uint8_t* dst, const uint8_t* src, size_t src_size, size_t dst_size);
