// write_bmp: writes pixel rows as an uncompressed Windows BMP file.
//
// File layout: a 14-byte file header ("BM", bfSize, two reserved zeros, bfOffBits), a 40-byte
// info header (biSize 40, biWidth, biHeight positive so the first row is the picture's
// bottom, biPlanes 1, biBitCount depth x 8, biClrUsed as below, every other field 0), for
// 1-byte pixels a palette of 4-byte entries (blue, green, red, reserved), then the rows, each
// width x depth bytes rounded up to a multiple of 4.
//
// When a conversion flag applies the rows are converted in a private copy, and the caller's
// pixels are never touched; otherwise the caller's bytes are written as they are.
#include "bmp_writer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <new>

#include "file_io.h"
#include "io_primitives.h"
#include "le_bytes.h"
#include "printable_name.h"
#include "raster.h"

namespace {

constexpr uint32_t BMP_PALETTE_ENTRIES = 256;

// height rows of row bytes; any value above 32 bits stands for a size no BMP file can hold
// (a row over 4 GiB would otherwise let the product wrap).
uint64_t rows_size(uint64_t row, uint32_t height)
{
    if (height == 0) return 0;
    return row > UINT32_MAX ? UINT64_MAX : row * height;
}

// Reverses the bytes of each pixel of one row: the first four bytes of the pixel when it has
// four or more, otherwise all of its bytes, so a reversal never reaches the next pixel.
void reverse_pixel_bytes(uint8_t* row, uint32_t width, uint32_t depth)
{
    uint32_t span = std::min<uint32_t>(depth, 4);
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = row + static_cast<size_t>(x) * depth;
        std::reverse(p, p + span);
    }
}

void swap_red_blue(uint8_t* row, uint32_t width, uint32_t depth)
{
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = row + static_cast<size_t>(x) * depth;
        std::swap(p[0], p[2]);
    }
}

}  // namespace

bool encode_bmp(const uint8_t* pixels, uint32_t byte_length, uint32_t width, uint32_t height, uint32_t depth,
                uint32_t palette_count, const uint8_t* palette, unsigned flags, BmpEncoding& encoding,
                std::string& reason)
{
    encoding = BmpEncoding{};
    reason.clear();
    bool flip = flags & BMP_WRITE_FLIP_ROWS;
    bool swap = (flags & BMP_WRITE_SWAP_RED_BLUE) && depth >= 3;
    bool packed = flags & BMP_WRITE_PACKED_SOURCE;
    bool reverse = flags & BMP_WRITE_REVERSE_BYTES;
    bool copy = flip || swap || packed || reverse;

    // Every size in 64 bits; a header field that cannot hold its value is refused, and so is a
    // buffer shorter than the rows that would be read from it.
    uint64_t stride = bmp_row_size(width, depth);
    uint64_t source_row = packed ? uint64_t{width} * depth : stride;
    uint64_t pixel_bytes = copy ? rows_size(stride, height) : byte_length;
    uint64_t palette_bytes = depth == 1 ? 4 * uint64_t{palette_count == 0 ? BMP_PALETTE_ENTRIES : palette_count} : 0;
    uint64_t file_bytes = pixel_bytes > UINT32_MAX ? UINT64_MAX : BMP_HEADERS_SIZE + palette_bytes + pixel_bytes;
    if (depth == 1 && palette_count > BMP_PALETTE_ENTRIES) reason = "more than 256 palette entries";
    else if (width > INT32_MAX || height > INT32_MAX) reason = "dimensions beyond 2147483647";
    else if (uint64_t{depth} * 8 > UINT16_MAX) reason = "pixel depth beyond 65535 bits";
    else if (file_bytes > UINT32_MAX) reason = "file size beyond 4294967295 bytes";
    else if (rows_size(source_row, height) > byte_length) {
        char text[160];
        snprintf(text, sizeof text,
                 "pixel buffer of %" PRIu32 " bytes holds less than %" PRIu32 " rows of %" PRIu64 " bytes", byte_length,
                 height, source_row);
        reason = text;
    }
    if (!reason.empty()) return false;

    std::vector<uint8_t>& head = encoding.head;
    head.assign(BMP_HEADERS_SIZE + 4 * BMP_PALETTE_ENTRIES, 0);
    uint8_t* h = head.data();
    h[0] = 'B';
    h[1] = 'M';
    store_u32le(h + 2, static_cast<uint32_t>(file_bytes));
    store_u32le(h + 10, static_cast<uint32_t>(BMP_HEADERS_SIZE + palette_bytes));
    store_u32le(h + 14, BMP_INFO_HEADER_SIZE);
    store_u32le(h + 18, width);
    store_u32le(h + 22, height);
    store_u16le(h + 26, 1);
    store_u16le(h + 28, static_cast<uint16_t>(depth * 8));
    // A short palette is recorded in biClrUsed, which otherwise means all 256 entries.
    if (depth == 1 && palette_count > 0 && palette_count < BMP_PALETTE_ENTRIES) store_u32le(h + 46, palette_count);

    uint8_t* table = h + BMP_HEADERS_SIZE;
    for (uint32_t i = 0; i < BMP_PALETTE_ENTRIES; ++i) {
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
        table[4 * i + 3] = 0;
    }
    if (palette_bytes > 0 && palette != nullptr) memcpy(table, palette, palette_bytes);
    if (reverse)
        for (uint32_t i = 0; i < BMP_PALETTE_ENTRIES; ++i) std::reverse(table + 4 * i, table + 4 * i + 4);
    head.resize(BMP_HEADERS_SIZE + palette_bytes);

    encoding.pixels = pixels;
    encoding.pixel_bytes = pixel_bytes;
    if (copy) {
        encoding.converted = std::make_unique_for_overwrite<uint8_t[]>(pixel_bytes);
        for (uint32_t r = 0; r < height; ++r) {
            uint8_t* row = encoding.converted.get() + (flip ? height - 1 - r : r) * stride;
            if (source_row > 0) memcpy(row, pixels + r * source_row, source_row);
            memset(row + source_row, 0, stride - source_row);  // row padding is zero
            if (reverse && depth > 1) reverse_pixel_bytes(row, width, depth);
            if (swap) swap_red_blue(row, width, depth);
        }
        encoding.pixels = encoding.converted.get();
    }
    return true;
}

std::vector<uint8_t> bmp_file_bytes(const BmpEncoding& encoding)
{
    std::vector<uint8_t> file = encoding.head;
    if (encoding.pixel_bytes > 0) file.insert(file.end(), encoding.pixels, encoding.pixels + encoding.pixel_bytes);
    return file;
}

std::string bmp_write_refusal_line(const std::string& name, const std::string& reason)
{
    return printable_name(name) + ": Cannot write BMP file (" + reason + ")";
}

void write_bmp(const std::string& name, const uint8_t* pixels, uint32_t byte_length, uint32_t width, uint32_t height,
               uint32_t depth, uint32_t palette_count, const uint8_t* palette, unsigned flags)
{
    BmpEncoding encoding;
    std::string reason;
    if (!encode_bmp(pixels, byte_length, width, height, depth, palette_count, palette, flags, encoding, reason)) {
        fprintf(stderr, "%s\n", bmp_write_refusal_line(name, reason).c_str());
        fatal_exit();
    }
    // One block, so that an existing file is replaced whole or left as it was.
    std::vector<uint8_t> file;
    try {
        file = bmp_file_bytes(encoding);
    } catch (const std::bad_alloc&) {
        exit_out_of_memory(
            name, std::to_string(uint64_t{encoding.head.size()} + encoding.pixel_bytes) + " bytes of BMP file");
    }
    replace_file_or_exit(name, file.data(), file.size());
}

void write_bmp(const std::string& name, const uint8_t* pixels, uint32_t byte_length, uint32_t width, uint32_t height,
               uint32_t depth, unsigned flags)
{
    write_bmp(name, pixels, byte_length, width, height, depth, 0, nullptr, flags);
}
