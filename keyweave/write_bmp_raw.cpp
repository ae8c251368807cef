/*
 * Joins both headers in one 54-byte buffer, so they go out before the pixels in a single call;
 * every file step ends the program if it fails.
 */
#include "write_bmp_raw.h"

#include <cstring>

#include "file_io.h"

void write_bmp_raw(const std::string& name, const BmpImage& image)
{
    uint8_t headers[BMP_HEADERS_SIZE];
    memcpy(headers, image.file_header.data(), BMP_FILE_HEADER_SIZE);
    memcpy(headers + BMP_FILE_HEADER_SIZE, image.info_header.data(), BMP_INFO_HEADER_SIZE);
    int fd = open_or_exit(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE);
    write_all_or_exit(fd, headers, sizeof headers, name);
    write_all_or_exit(fd, image.pixels.data(), image.pixels.size(), name);
    close_output_or_exit(fd, name);
}
