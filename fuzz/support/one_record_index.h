// A visual index of one record for the driver harnesses: count 0 (no table), head_length head
// bytes of head_fill, the two names each ended by a zero byte, then x and y as 32-bit
// little-endian values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> one_record_index(uint32_t head_length, uint8_t head_fill, const std::string& base,
                                      const std::string& overlay, int32_t x, int32_t y);
