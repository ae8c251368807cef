// write_bmp: writes pixel rows as an uncompressed Windows BMP file.
#pragma once

#include <cstdint>
#include <string>

constexpr unsigned BMP_WRITE_FLIP_ROWS = 0x01;      // source row r becomes file row height-1-r
constexpr unsigned BMP_WRITE_SWAP_RED_BLUE = 0x02;  // bytes 0 and 2 of each pixel exchanged (depth >= 3)
constexpr unsigned BMP_WRITE_PACKED_SOURCE = 0x04;  // source rows are width x depth bytes, unrounded
constexpr unsigned BMP_WRITE_REVERSE_BYTES = 0x08;  // pixel bytes (the first four, or all of a 2- or 3-byte
                                                    // pixel) and the four bytes of each palette entry reversed

// Full form. palette_count 0 means 256; palette nullptr means the grey ramp.
void write_bmp(const std::string& name, const uint8_t* pixels, uint32_t byte_length, uint32_t width,
               uint32_t height, uint32_t depth, uint32_t palette_count, const uint8_t* palette, unsigned flags);

// Short form: palette count 0, no palette.
void write_bmp(const std::string& name, const uint8_t* pixels, uint32_t byte_length, uint32_t width,
               uint32_t height, uint32_t depth, unsigned flags);
