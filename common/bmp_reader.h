// read_bmp: loads a Windows BMP file into a bottom-up Raster (see bmp_reader.cpp for the
// layout it reads).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster.h"

constexpr unsigned BMP_READ_REJECT_8 = 0x01;        // biBitCount 8 ends the program
constexpr unsigned BMP_READ_REJECT_16 = 0x02;       // biBitCount 16 ends the program
constexpr unsigned BMP_READ_REJECT_24 = 0x04;       // biBitCount 24 ends the program
constexpr unsigned BMP_READ_REJECT_32 = 0x08;       // biBitCount 32 ends the program
constexpr unsigned BMP_READ_EXPAND_PALETTE = 0x10;  // depth 1 becomes 3-byte pixels

void read_bmp(const std::string& name, std::unique_ptr<uint8_t[]>& pixels, uint32_t& byte_size, uint32_t& width,
              uint32_t& height, uint32_t& depth, uint32_t& row_stride, unsigned flags);

// The same, filling a Raster (top_down false).
void read_bmp(const std::string& name, Raster& raster, unsigned flags);
