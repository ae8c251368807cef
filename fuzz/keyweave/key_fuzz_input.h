// The input of fuzz_key_composer: a flag byte (bit 0: keystitch's 32-byte record heads in
// place of keyweave's 28), x and y as signed 16-bit little-endian values, the base file's length
// (32-bit little-endian), the base file's bytes, then the difference image's bytes to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "le_bytes.h"

constexpr size_t KEY_FUZZ_HEAD = 9;
constexpr uint8_t KEY_FUZZ_KEYSTITCH = 1;

inline std::vector<uint8_t> key_fuzz_input(uint8_t flags, int16_t x, int16_t y, const std::vector<uint8_t>& base,
                                           const std::vector<uint8_t>& overlay)
{
    std::vector<uint8_t> out{flags};
    append_u16le(out, static_cast<uint16_t>(x));
    append_u16le(out, static_cast<uint16_t>(y));
    append_u32le(out, static_cast<uint32_t>(base.size()));
    out.insert(out.end(), base.begin(), base.end());
    out.insert(out.end(), overlay.begin(), overlay.end());
    return out;
}
