// write_bmp: writes pixel rows as an uncompressed Windows BMP file. encode_bmp lays the file
// out in memory and returns a status and a reason instead of ending the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Part of the kit's stable interface: keep these names and values (CONTRIBUTING.md).
constexpr unsigned BMP_WRITE_FLIP_ROWS = 0x01;      // source row r becomes file row height-1-r
constexpr unsigned BMP_WRITE_SWAP_RED_BLUE = 0x02;  // bytes 0 and 2 of each pixel exchanged (depth >= 3)
constexpr unsigned BMP_WRITE_PACKED_SOURCE = 0x04;  // source rows are width x depth bytes, unrounded
constexpr unsigned BMP_WRITE_REVERSE_BYTES = 0x08;  // pixel bytes (the first four, or all of a 2- or 3-byte
                                                    // pixel) and the four bytes of each palette entry reversed

// A BMP file as write_bmp writes it: the headers with the palette, then the pixel rows, which
// are the converted copy when a flag asks for one and otherwise the caller's bytes.
struct BmpEncoding {
    std::vector<uint8_t> head;             // 54 header bytes and the palette bytes
    std::unique_ptr<uint8_t[]> converted;  // the converted rows, when a copy is made
    const uint8_t* pixels = nullptr;       // the rows to write: converted, or the caller's
    uint64_t pixel_bytes = 0;
};

// Lays out the file that write_bmp writes for these arguments. False, with reason set (for
// instance "more than 256 palette entries") and nothing allocated, when a header field cannot
// hold its value or byte_length does not cover the rows that the flags make the writer read:
// height x (width x depth) bytes with BMP_WRITE_PACKED_SOURCE, otherwise height rows of
// (width x depth rounded up to 4) bytes, whether a copy is made or the bytes go out as they are.
bool encode_bmp(const uint8_t* pixels, uint32_t byte_length, uint32_t width, uint32_t height, uint32_t depth,
                uint32_t palette_count, const uint8_t* palette, unsigned flags, BmpEncoding& encoding,
                std::string& reason);

// The whole file of an encoding in one buffer.
std::vector<uint8_t> bmp_file_bytes(const BmpEncoding& encoding);

// The line write_bmp prints when encode_bmp refuses its arguments, without the line break:
// "NAME: Cannot write BMP file (reason)".
std::string bmp_write_refusal_line(const std::string& name, const std::string& reason);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Full form. palette_count 0 means 256; palette nullptr means the grey ramp. A refusal of
// encode_bmp prints "%s: Cannot write BMP file (%s)\n" (name, reason) on standard error and
// exits with -1 before the file is opened.
void write_bmp(const std::string& name, const uint8_t* pixels, uint32_t byte_length, uint32_t width, uint32_t height,
               uint32_t depth, uint32_t palette_count, const uint8_t* palette, unsigned flags);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Short form: palette count 0, no palette.
void write_bmp(const std::string& name, const uint8_t* pixels, uint32_t byte_length, uint32_t width, uint32_t height,
               uint32_t depth, unsigned flags);
