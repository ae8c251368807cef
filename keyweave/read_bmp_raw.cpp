/*
 * Loads a BMP in two stages: the headers are read and decoded into the image's fields, then
 * read_pixels checks them before it allocates and fills the rows. The order matters, as the checks
 * use the decoded fields and the second read goes on where the first stopped.
 */
#include "read_bmp_raw.h"

#include <cstring>
#include <unistd.h>

#include "file_io.h"
#include "le_bytes.h"
#include "size_limits.h"

// Rows must start right after the headers, because the pixel read follows on without a seek.
static bool supported_headers(const BmpImage& image)
{
    uint32_t off_bits = load_u32le(image.file_header.data() + 10);
    uint32_t info_size = load_u32le(image.info_header.data() + 0);
    uint32_t compression = load_u32le(image.info_header.data() + 16);
    return info_size == BMP_INFO_HEADER_SIZE && off_bits == BMP_HEADERS_SIZE && compression == 0 &&
           image.bit_count == 24 && image.width >= 0 && image.height >= 0;
}

// Expects fd just past the headers and row_size already set; a 5-pixel row takes (24 x 5 / 8 + 3)
// & ~3 = 16 bytes.
static BmpRawStatus read_pixels(int fd, BmpImage& image)
{
    if (!supported_headers(image)) return BMP_RAW_NOT_SUPPORTED;
    // 64 bits throughout: width and height are below 2^31, so nothing here can wrap.
    uint64_t block = static_cast<uint64_t>(image.height) * static_cast<uint64_t>(image.row_size);
    // Checked before the allocation, so a tiny file cannot demand a huge buffer through its
    // header.
    if (!block_backed_by_file(block, file_size(fd))) return BMP_RAW_TOO_LARGE;
    image.pixels.assign(static_cast<size_t>(block), 0);  // a short file leaves zeros
    read_full(fd, image.pixels.data(), image.pixels.size());
    return BMP_RAW_OK;
}

BmpRawStatus read_bmp_raw(int fd, BmpImage& image)
{
    uint8_t headers[BMP_HEADERS_SIZE] = {};  // a short file leaves zeros
    read_full(fd, headers, sizeof headers);
    memcpy(image.file_header.data(), headers, BMP_FILE_HEADER_SIZE);
    memcpy(image.info_header.data(), headers + BMP_FILE_HEADER_SIZE, BMP_INFO_HEADER_SIZE);
    image.width = load_i32le(image.info_header.data() + 4);
    image.height = load_i32le(image.info_header.data() + 8);
    image.bit_count = load_u16le(image.info_header.data() + 14);
    // Division truncating towards zero, then the two low bits cleared.
    image.row_size = (static_cast<int64_t>(image.bit_count) * image.width / 8 + 3) & ~int64_t{3};
    // A refused image keeps its header fields but no rows from an earlier use.
    image.pixels.clear();
    BmpRawStatus status = read_pixels(fd, image);
    // The single exit after read_pixels, so refused images close fd too.
    close(fd);
    return status;
}
