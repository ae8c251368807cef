// Writes a seed corpus for fuzz_read_bmp into the folder given: small BMP files of every
// depth the reader knows, bottom-up and top-down, with full and short palettes.
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "le_bytes.h"
#include "raster.h"
#include "seed_dir.h"
#include "whole_file.h"

int main(int argc, char** argv)
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {3, 2}, {8, 4}};
    int n = 0;
    for (uint32_t depth = 1; depth <= 4; ++depth) {
        for (const auto& wh : sizes) {
            uint32_t width = wh[0], height = wh[1];
            std::vector<uint8_t> pixels(bmp_row_size(width, depth) * height);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + depth);
            std::string name = dir + "/seed" + std::to_string(n++) + ".bmp";
            if (depth == 1 && width == 3) {
                std::vector<uint8_t> palette(64);
                for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i);
                write_bmp(name, pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, 1, 16,
                          palette.data(), 0);
            } else {
                write_bmp(name, pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, depth, 0);
            }
            // The same picture stored top-down: rows reversed, biHeight negated.
            std::string flipped = dir + "/seed" + std::to_string(n++) + ".bmp";
            write_bmp(flipped, pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, depth,
                      BMP_WRITE_FLIP_ROWS);
            std::vector<uint8_t> file = read_whole_file(flipped);
            store_u32le(file.data() + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
            write_whole_file(flipped, file);
        }
    }
    // 1- and 4-bit headers (no pixel bytes are read for them).
    for (uint16_t bits : {1, 4}) {
        std::vector<uint8_t> header(54 + 16, 0);
        header[0] = 'B';
        header[1] = 'M';
        store_u32le(header.data() + 10, 54);
        store_u32le(header.data() + 18, 7);
        store_u32le(header.data() + 22, 3);
        store_u16le(header.data() + 28, bits);
        write_whole_file(dir + "/seed" + std::to_string(n++) + ".bmp", header);
    }
    return 0;
}
