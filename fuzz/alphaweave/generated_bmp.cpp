/*
 * Fills pixel rows with a pattern that depends on the seed and has encode_bmp lay them out
 * entirely in memory, without a scratch file.
 */
#include "generated_bmp.h"

#include <string>

#include "bmp_writer.h"
#include "raster.h"

std::vector<uint8_t> generated_bmp(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed)
{
    uint32_t stride = static_cast<uint32_t>(bmp_row_size(width, depth));
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
    // The i >> 5 term keeps the pattern from repeating every 256 bytes. Byte 32 with seed 1 is 992
    // + 17 + 1 = 1010, stored as 242. Row padding is filled too.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + seed * 17 + (i >> 5));
    BmpEncoding encoding;
    std::string reason;
    if (!encode_bmp(pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, depth, 0, nullptr, 0, encoding,
                    reason))
        return {};
    return bmp_file_bytes(encoding);
}
