// Raster: one decoded image in memory. Rows lie one after another, each `stride` bytes long;
// pixel bytes are in BMP order (blue, green, red, and a fourth byte, alpha, at depth 4).
// The row order depends on the producer: the BMP reader delivers bottom-up rows, the PNG
// reader top-down rows; `top_down` records which.
//
// Also the sizes of a BMP file's two headers, which every BMP reader and writer of the kit
// shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct Raster {
    std::unique_ptr<uint8_t[]> pixels;  // `size` bytes
    uint32_t size = 0;                  // height x stride
    uint32_t width = 0;                 // pixels per row
    uint32_t height = 0;                // rows
    uint32_t depth = 0;                 // bytes per pixel; 0 holds no pixel bytes
    uint32_t stride = 0;                // bytes per row
    bool top_down = false;              // first row in memory is the picture's top row
};

constexpr size_t BMP_FILE_HEADER_SIZE = 14;  // BITMAPFILEHEADER
constexpr size_t BMP_INFO_HEADER_SIZE = 40;  // BITMAPINFOHEADER
constexpr size_t BMP_HEADERS_SIZE = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;

// The BMP row size: width x depth rounded up to a multiple of 4, in 64 bits so that callers
// can refuse sizes that do not fit.
inline uint64_t bmp_row_size(uint64_t width, uint64_t depth) { return (width * depth + 3) & ~uint64_t{3}; }

// Reverses the order of the rows (stride bytes each) in place and flips raster.top_down.
void flip_rows(Raster& raster);

// Brings raster into the given row order, turning it over only when it differs.
void bring_to_row_order(Raster& raster, bool top_down);
