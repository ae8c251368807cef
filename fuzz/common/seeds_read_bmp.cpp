// Writes a seed corpus for fuzz_read_bmp into the folder given: small BMP files of every
// depth the reader knows, bottom-up and top-down, with full and short palettes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "le_bytes.h"
#include "raster.h"
#include "seed_dir.h"
#include "whole_file.h"

namespace {

// The file the kit's writer makes for these arguments; empty if it refuses them.
std::vector<uint8_t> bmp_file(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t depth,
                              uint32_t palette_count, const uint8_t* palette, unsigned flags)
{
    BmpEncoding encoding;
    std::string reason;
    if (!encode_bmp(pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, depth, palette_count, palette,
                    flags, encoding, reason))
        return {};
    return bmp_file_bytes(encoding);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    std::vector<std::vector<uint8_t>> seeds;
    const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {3, 2}, {8, 4}};
    for (uint32_t depth = 1; depth <= 4; ++depth) {
        for (const auto& wh : sizes) {
            uint32_t width = wh[0], height = wh[1];
            std::vector<uint8_t> pixels(bmp_row_size(width, depth) * height);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + depth);
            if (depth == 1 && width == 3) {
                std::vector<uint8_t> palette(64);
                for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i);
                seeds.push_back(bmp_file(pixels, width, height, 1, 16, palette.data(), 0));
            } else {
                seeds.push_back(bmp_file(pixels, width, height, depth, 0, nullptr, 0));
            }
            // The same picture stored top-down: rows reversed, biHeight negated.
            std::vector<uint8_t> flipped = bmp_file(pixels, width, height, depth, 0, nullptr, BMP_WRITE_FLIP_ROWS);
            store_u32le(flipped.data() + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
            seeds.push_back(flipped);
        }
    }
    // 1- and 4-bit headers (no pixel bytes are read for them).
    for (uint16_t bits : {1, 4}) {
        std::vector<uint8_t> header(BMP_HEADERS_SIZE + 16, 0);
        header[0] = 'B';
        header[1] = 'M';
        store_u32le(header.data() + 10, BMP_HEADERS_SIZE);
        store_u32le(header.data() + 18, 7);
        store_u32le(header.data() + 22, 3);
        store_u16le(header.data() + 28, bits);
        seeds.push_back(header);
    }
    for (size_t n = 0; n < seeds.size(); ++n) {
        std::string name = dir + "/seed" + std::to_string(n) + ".bmp";
        if (seeds[n].empty() || !write_whole_file(name, seeds[n])) {
            fprintf(stderr, "could not write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
