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

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "file_io.h"
#include "le_bytes.h"
#include "size_limits.h"

namespace {

constexpr size_t BMP_HEADERS_SIZE = 54;     // file header + info header
constexpr size_t BMP_PALETTE_BYTES = 1024;  // 256 entries of 4 bytes

// Closes an input descriptor however the call is left.
struct InputFile {
    int fd;
    explicit InputFile(int opened) : fd(opened) {}
    ~InputFile() { close(fd); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
};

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

[[noreturn]] void refuse_size(const std::string& name, uint32_t width, uint32_t height, uint32_t bit_count)
{
    fprintf(stderr, "%s: Unsupported image size (%" PRIu32 " x %" PRIu32 " pixels, %" PRIu32 "-bit)\n", name.c_str(),
            width, height, bit_count);
    fatal_exit();
}

// Reads length bytes at the current position; what the file does not supply becomes zero.
void read_or_zero(int fd, uint8_t* data, size_t length)
{
    size_t got = read_full(fd, data, length);
    if (got < length) memset(data + got, 0, length - got);
}

// Reverses the order of the rows of a block of height rows of stride bytes, in place.
void reverse_rows(uint8_t* block, uint32_t height, uint32_t stride)
{
    if (height < 2 || stride == 0) return;
    auto spare = std::make_unique_for_overwrite<uint8_t[]>(stride);
    uint8_t* low = block;
    uint8_t* high = block + static_cast<size_t>(height - 1) * stride;
    while (low < high) {
        memcpy(spare.get(), low, stride);
        memcpy(low, high, stride);
        memcpy(high, spare.get(), stride);
        low += stride;
        high -= stride;
    }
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

void read_bmp(const std::string& name, std::unique_ptr<uint8_t[]>& pixels, uint32_t& byte_size, uint32_t& width,
              uint32_t& height, uint32_t& depth, uint32_t& row_stride, unsigned flags)
{
    InputFile file(open_or_exit(name, OPEN_READ_FLAGS, 0));

    uint8_t headers[BMP_HEADERS_SIZE];
    read_or_zero(file.fd, headers, sizeof headers);
    uint32_t off_bits = load_u32le(headers + 10);
    int32_t signed_width = load_i32le(headers + 18);
    int32_t signed_height = load_i32le(headers + 22);
    uint32_t bit_count = load_u16le(headers + 28);

    if (depth_rejected(bit_count, flags)) {
        fprintf(stderr, "%s: Unsupported color depth (%d-bit)\n", name.c_str(), static_cast<int>(bit_count));
        fatal_exit();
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
    if (row_bytes > UINT32_MAX || stride > UINT32_MAX || block > UINT32_MAX || expanded > UINT32_MAX)
        refuse_size(name, w, h, bit_count);
    uint64_t available = file_size(file.fd);
    if (!block_backed_by_file(block, available)) {
        fprintf(stderr, "%s: Pixel block of %" PRIu64 " bytes exceeds the file (%" PRIu64 " bytes)\n", name.c_str(),
                block, available);
        fatal_exit();
    }

    uint8_t palette[BMP_PALETTE_BYTES] = {};
    if (d == 1) read_or_zero(file.fd, palette, sizeof palette);  // the position is offset 54, or the file's end

    auto data = std::make_unique_for_overwrite<uint8_t[]>(block);
    if (block > 0) {
        lseek(file.fd, static_cast<off_t>(off_bits), SEEK_SET);
        read_or_zero(file.fd, data.get(), block);
        if (signed_height < 0) reverse_rows(data.get(), h, static_cast<uint32_t>(stride));
    }

    if (expand) {
        data = expand_palette(data.get(), w, h, static_cast<uint32_t>(stride), palette, expanded);
        d = 3;
        stride = uint64_t{w} * 3;
        block = expanded;
    }

    pixels = std::move(data);
    byte_size = static_cast<uint32_t>(block);
    width = w;
    height = h;
    depth = d;
    row_stride = static_cast<uint32_t>(stride);
}

void read_bmp(const std::string& name, Raster& raster, unsigned flags)
{
    read_bmp(name, raster.pixels, raster.size, raster.width, raster.height, raster.depth, raster.stride, flags);
    raster.top_down = false;
}
