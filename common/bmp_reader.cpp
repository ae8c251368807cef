// read_bmp: loads an uncompressed Windows BMP file.
//
// Layout read: a 14-byte file header (bfOffBits at offset 10 is the only field used), a
// 40-byte info header (biWidth at 18 and biHeight at 22, both signed; biBitCount at 28),
// for 8-bit files the 1024 bytes from offset 54 as a 256-entry palette of blue, green, red,
// reserved, and the pixel block at bfOffBits: rows of width x depth bytes rounded up to a
// multiple of 4. A negative biHeight means the file stores its top row first; the rows are
// always delivered bottom-up. No other header field is consulted.
//
// A file that ends early reads as if completed with zero bytes: missing header fields are 0,
// missing palette entries and pixel bytes are 0. Dimensions whose byte counts do not fit in
// 32 bits, or a pixel block far larger than the file could hold, are refused.
#include "bmp_reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "file_io.h"
#include "io_primitives.h"
#include "le_bytes.h"
#include "printable_name.h"
#include "size_limits.h"

namespace {

constexpr size_t BMP_PALETTE_BYTES = 1024;  // 256 entries of 4 bytes

bool depth_rejected(uint32_t bit_count, unsigned flags)
{
    return ((flags & BMP_READ_REJECT_8) && bit_count == 8) || ((flags & BMP_READ_REJECT_16) && bit_count == 16) ||
           ((flags & BMP_READ_REJECT_24) && bit_count == 24) || ((flags & BMP_READ_REJECT_32) && bit_count == 32);
}

uint32_t magnitude(int32_t value)
{
    // |INT32_MIN| is 2^31, which fits in 32 unsigned bits but not in 32 signed ones.
    int64_t wide = value;
    return static_cast<uint32_t>(wide < 0 ? -wide : wide);
}

// Copies length bytes from offset of the file; what the file does not hold becomes zero.
void copy_or_zero(const uint8_t* data, size_t size, uint64_t offset, uint8_t* out, size_t length)
{
    size_t got = offset < size ? static_cast<size_t>(std::min<uint64_t>(length, size - offset)) : 0;
    if (got > 0) memcpy(out, data + offset, got);
    if (got < length) memset(out + got, 0, length - got);
}

// Turns rows of palette indices (stride bytes each) into rows of width x 3 bytes, blue,
// green, red from the palette table. An index is one byte, so it never leaves the table.
std::unique_ptr<uint8_t[]> expand_palette(const uint8_t* indices, uint32_t width, uint32_t height, uint32_t stride,
                                          const uint8_t* palette, size_t expanded_size)
{
    auto out = std::make_unique_for_overwrite<uint8_t[]>(expanded_size);
    if (expanded_size == 0) return out;
    uint8_t* dst = out.get();
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* row = indices + static_cast<size_t>(r) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* entry = palette + 4 * static_cast<size_t>(row[x]);
            dst[0] = entry[0];
            dst[1] = entry[1];
            dst[2] = entry[2];
            dst += 3;
        }
    }
    return out;
}

}  // namespace

BmpStatus decode_bmp(const uint8_t* data, size_t size, unsigned flags, Raster& raster, std::string& reason)
{
    raster = Raster{};
    reason.clear();
    uint8_t headers[BMP_HEADERS_SIZE];
    copy_or_zero(data, size, 0, headers, sizeof headers);
    uint32_t off_bits = load_u32le(headers + 10);
    int32_t signed_width = load_i32le(headers + 18);
    int32_t signed_height = load_i32le(headers + 22);
    uint32_t bit_count = load_u16le(headers + 28);

    char text[160];
    if (depth_rejected(bit_count, flags)) {
        snprintf(text, sizeof text, "Unsupported color depth (%d-bit)", static_cast<int>(bit_count));
        reason = text;
        return BMP_REJECTED_DEPTH;
    }

    uint32_t w = magnitude(signed_width);
    uint32_t h = magnitude(signed_height);
    uint32_t d = bit_count / 8;
    bool expand = d == 1 && (flags & BMP_READ_EXPAND_PALETTE);

    // Every byte count in 64 bits, refused before anything is allocated.
    uint64_t row_bytes = uint64_t{w} * d;
    uint64_t stride = bmp_row_size(w, d);
    uint64_t block = stride * h;
    uint64_t expanded = expand ? uint64_t{w} * 3 * h : 0;
    if (row_bytes > UINT32_MAX || stride > UINT32_MAX || block > UINT32_MAX || expanded > UINT32_MAX) {
        snprintf(text, sizeof text, "Unsupported image size (%" PRIu32 " x %" PRIu32 " pixels, %" PRIu32 "-bit)", w, h,
                 bit_count);
        reason = text;
        return BMP_SIZE_UNSUPPORTED;
    }
    if (!block_backed_by_file(block, size)) {
        snprintf(text, sizeof text, "Pixel block of %" PRIu64 " bytes exceeds the file (%" PRIu64 " bytes)", block,
                 uint64_t{size});
        reason = text;
        return BMP_BLOCK_NOT_BACKED;
    }

    uint8_t palette[BMP_PALETTE_BYTES] = {};
    if (d == 1) copy_or_zero(data, size, BMP_HEADERS_SIZE, palette, sizeof palette);

    raster.pixels = std::make_unique_for_overwrite<uint8_t[]>(block);
    raster.size = static_cast<uint32_t>(block);
    raster.width = w;
    raster.height = h;
    raster.depth = d;
    raster.stride = static_cast<uint32_t>(stride);
    raster.top_down = signed_height < 0;  // the file stores its top row first
    copy_or_zero(data, size, off_bits, raster.pixels.get(), block);
    bring_to_row_order(raster, false);

    if (expand) {
        raster.pixels = expand_palette(raster.pixels.get(), w, h, raster.stride, palette, expanded);
        raster.depth = 3;
        raster.stride = w * 3;
        raster.size = static_cast<uint32_t>(expanded);
    }
    return BMP_OK;
}

std::string bmp_refusal_line(const std::string& name, const std::string& reason)
{
    return printable_name(name) + ": " + reason;
}

void read_bmp(const std::string& name, Raster& raster, unsigned flags)
{
    // The file is read whole, up to the size the file system reports for it.
    UniqueFd file(open_or_exit(name, OPEN_READ_FLAGS, 0));
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(file_size(file.get()), SIZE_MAX)));
    bytes.resize(read_full(file.get(), bytes.data(), bytes.size()));
    file.reset();
    std::string reason;
    if (decode_bmp(bytes.data(), bytes.size(), flags, raster, reason) != BMP_OK) {
        fprintf(stderr, "%s\n", bmp_refusal_line(name, reason).c_str());
        fatal_exit();
    }
}

void read_bmp(const std::string& name, std::unique_ptr<uint8_t[]>& pixels, uint32_t& byte_size, uint32_t& width,
              uint32_t& height, uint32_t& depth, uint32_t& row_stride, unsigned flags)
{
    Raster raster;
    read_bmp(name, raster, flags);
    pixels = std::move(raster.pixels);
    byte_size = raster.size;
    width = raster.width;
    height = raster.height;
    depth = raster.depth;
    row_stride = raster.stride;
}
