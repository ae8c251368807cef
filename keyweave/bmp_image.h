// BmpImage: one BMP file as the colour-key composers hold it: both headers exactly as read,
// the three fields taken from them, and the pixel rows exactly as stored (bottom row first).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t BMP_FILE_HEADER_SIZE = 14;  // BITMAPFILEHEADER
constexpr size_t BMP_INFO_HEADER_SIZE = 40;  // BITMAPINFOHEADER
constexpr size_t BMP_HEADERS_SIZE = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;

struct BmpImage {
    std::array<uint8_t, BMP_FILE_HEADER_SIZE> file_header{};
    std::array<uint8_t, BMP_INFO_HEADER_SIZE> info_header{};
    int32_t width = 0;        // biWidth (file offset 18)
    int32_t height = 0;       // biHeight (file offset 22)
    uint16_t bit_count = 0;   // biBitCount (file offset 28)
    int64_t row_size = 0;     // bit_count x width / 8 + 3, low two bits cleared
    std::vector<uint8_t> pixels;  // height x row_size bytes
};
