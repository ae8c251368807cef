// The colour-key composers' own BMP reader and writer. BmpImage is one BMP file as they hold
// it: both headers exactly as read, the three fields taken from them, and the pixel rows
// exactly as stored (bottom row first). Nothing but these three fields is interpreted, and
// the headers are written back unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct BmpImage {
    std::array<uint8_t, BMP_FILE_HEADER_SIZE> file_header{};
    std::array<uint8_t, BMP_INFO_HEADER_SIZE> info_header{};
    int32_t width = 0;            // biWidth (file offset 18)
    int32_t height = 0;           // biHeight (file offset 22)
    uint16_t bit_count = 0;       // biBitCount (file offset 28)
    int64_t row_size = 0;         // bit_count x width / 8 + 3, low two bits cleared
    std::vector<uint8_t> pixels;  // height x row_size bytes
};

enum BmpRawStatus {
    BMP_RAW_OK,             // headers and pixel rows read
    BMP_RAW_NOT_SUPPORTED,  // not an uncompressed bottom-up 24-bit BMP with rows at offset 54
    BMP_RAW_TOO_LARGE,      // the headers claim more pixel bytes than the file can back
};

// Takes the 54 header bytes and, for a supported image, the height x row size pixel bytes that
// follow them from the size bytes at data. Supported means: biSize 40, bfOffBits 54,
// biCompression 0, biBitCount 24, width >= 0, height >= 0. Bytes missing from a short file
// read as zero. Pixels are allocated only with BMP_RAW_OK.
BmpRawStatus parse_bmp_raw(const uint8_t* data, size_t size, BmpImage& image);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// The same, reading the open file fd from its current position (its size as fstat reports
// it); closes fd in every case.
BmpRawStatus read_bmp_raw(int fd, BmpImage& image);

// The file write_bmp_raw writes: the 54 header bytes, then the pixel rows.
std::vector<uint8_t> bmp_raw_bytes(const BmpImage& image);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Writes the 54 header bytes and the pixel rows as the whole content of name: an existing
// file is replaced in place (same file, mode and links), a new one is created with owner read
// and write only (replace_file_or_exit). A file that cannot be created or written ends the
// program with -1 and a message naming it, and is left as it was.
void write_bmp_raw(const std::string& name, const BmpImage& image);
