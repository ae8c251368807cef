// read_bmp: loads a Windows BMP file into a bottom-up Raster (see bmp_reader.cpp for the
// layout it reads). decode_bmp is the same reader over a file held in memory: it returns a
// status and a reason instead of ending the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "raster.h"

// Part of the kit's stable interface: keep these names and values (CONTRIBUTING.md).
constexpr unsigned BMP_READ_REJECT_8 = 0x01;        // biBitCount 8 ends the program
constexpr unsigned BMP_READ_REJECT_16 = 0x02;       // biBitCount 16 ends the program
constexpr unsigned BMP_READ_REJECT_24 = 0x04;       // biBitCount 24 ends the program
constexpr unsigned BMP_READ_REJECT_32 = 0x08;       // biBitCount 32 ends the program
constexpr unsigned BMP_READ_EXPAND_PALETTE = 0x10;  // depth 1 becomes 3-byte pixels

enum BmpStatus {
    BMP_OK,
    BMP_REJECTED_DEPTH,    // biBitCount is one that flags rejects
    BMP_SIZE_UNSUPPORTED,  // a byte count of the raster does not fit in 32 bits
    BMP_BLOCK_NOT_BACKED,  // the pixel block is far larger than the file could hold
};

// Decodes the size bytes at data as a BMP file into raster (replaced; bottom-up). On failure
// nothing is allocated, raster is left empty and reason holds the line read_bmp prints after
// the file's name and ": ", for instance "Unsupported color depth (24-bit)".
BmpStatus decode_bmp(const uint8_t* data, size_t size, unsigned flags, Raster& raster, std::string& reason);

// The line read_bmp prints for a file it refuses, without the line break: "NAME: reason".
std::string bmp_refusal_line(const std::string& name, const std::string& reason);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Opens name with open_or_exit, reads it and decodes it. A refusal prints "%s: %s\n" (name,
// reason) on standard error and exits with -1.
void read_bmp(const std::string& name, std::unique_ptr<uint8_t[]>& pixels, uint32_t& byte_size, uint32_t& width,
              uint32_t& height, uint32_t& depth, uint32_t& row_stride, unsigned flags);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// The same, filling a Raster (top_down false).
void read_bmp(const std::string& name, Raster& raster, unsigned flags);
