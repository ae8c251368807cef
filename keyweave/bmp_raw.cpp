#include "bmp_raw.h"

#include <algorithm>
#include <cstring>

#include "file_io.h"
#include "io_primitives.h"
#include "le_bytes.h"
#include "size_limits.h"

namespace {

bool supported_headers(const BmpImage& image)
{
    uint32_t off_bits = load_u32le(image.file_header.data() + 10);
    uint32_t info_size = load_u32le(image.info_header.data() + 0);
    uint32_t compression = load_u32le(image.info_header.data() + 16);
    return info_size == BMP_INFO_HEADER_SIZE && off_bits == BMP_HEADERS_SIZE && compression == 0 &&
           image.bit_count == 24 && image.width >= 0 && image.height >= 0;
}

// Fills image's headers and fields from the 54 bytes at headers and says whether the pixel
// rows, block bytes, are to be read from a file of file_bytes bytes.
BmpRawStatus take_headers(const uint8_t* headers, uint64_t file_bytes, BmpImage& image, uint64_t& block)
{
    memcpy(image.file_header.data(), headers, BMP_FILE_HEADER_SIZE);
    memcpy(image.info_header.data(), headers + BMP_FILE_HEADER_SIZE, BMP_INFO_HEADER_SIZE);
    image.width = load_i32le(image.info_header.data() + 4);
    image.height = load_i32le(image.info_header.data() + 8);
    image.bit_count = load_u16le(image.info_header.data() + 14);
    // Division truncating towards zero, then the two low bits cleared.
    image.row_size = (static_cast<int64_t>(image.bit_count) * image.width / 8 + 3) & ~int64_t{3};
    image.pixels.clear();
    block = 0;
    if (!supported_headers(image)) return BMP_RAW_NOT_SUPPORTED;
    // 64 bits throughout: width and height are below 2^31, so nothing here can wrap.
    block = static_cast<uint64_t>(image.height) * static_cast<uint64_t>(image.row_size);
    if (!block_backed_by_file(block, file_bytes)) return BMP_RAW_TOO_LARGE;
    return BMP_RAW_OK;
}

}  // namespace

BmpRawStatus parse_bmp_raw(const uint8_t* data, size_t size, BmpImage& image)
{
    uint8_t headers[BMP_HEADERS_SIZE] = {};  // a short file leaves zeros
    size_t header_bytes = std::min(size, BMP_HEADERS_SIZE);
    if (header_bytes > 0) memcpy(headers, data, header_bytes);
    uint64_t block = 0;
    BmpRawStatus status = take_headers(headers, size, image, block);
    if (status != BMP_RAW_OK) return status;
    image.pixels.assign(static_cast<size_t>(block), 0);
    size_t present = static_cast<size_t>(std::min<uint64_t>(block, size - header_bytes));
    if (present > 0) memcpy(image.pixels.data(), data + BMP_HEADERS_SIZE, present);
    return status;
}

BmpRawStatus read_bmp_raw(int fd, BmpImage& image)
{
    UniqueFd file(fd);
    uint8_t headers[BMP_HEADERS_SIZE] = {};  // a short file leaves zeros
    read_full(fd, headers, sizeof headers);
    uint64_t block = 0;
    BmpRawStatus status = take_headers(headers, file_size(fd), image, block);
    if (status != BMP_RAW_OK) return status;
    image.pixels.assign(static_cast<size_t>(block), 0);
    read_full(fd, image.pixels.data(), image.pixels.size());
    return status;
}

std::vector<uint8_t> bmp_raw_bytes(const BmpImage& image)
{
    std::vector<uint8_t> file(BMP_HEADERS_SIZE + image.pixels.size());
    auto at = std::copy(image.file_header.begin(), image.file_header.end(), file.begin());
    at = std::copy(image.info_header.begin(), image.info_header.end(), at);
    std::copy(image.pixels.begin(), image.pixels.end(), at);
    return file;
}

void write_bmp_raw(const std::string& name, const BmpImage& image)
{
    // One block, so that the file is replaced as a whole or given back as it was.
    const std::vector<uint8_t> file = bmp_raw_bytes(image);
    replace_file_or_exit(name, file.data(), file.size());
}
