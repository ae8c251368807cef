// seeds_key_composer DIR: inputs of fuzz_key_composer (layout in key_fuzz_input.h) pairing
// small generated 24-bit BMP files: overlays inside, on the edge of and outside their bases,
// black-keyed pixels, short files, empty overlays and a few refused headers.
#include <cstdio>
#include <string>
#include <vector>

#include "driver_input.h"
#include "key_fuzz_input.h"
#include "le_bytes.h"
#include "seed_dir.h"

namespace {

struct Header {
    int32_t width, height;
    uint16_t bit_count = 24;
    uint32_t compression = 0;
    uint32_t info_size = 40;
    uint32_t off_bits = 54;
};

// A BMP file with the given header fields and bottom-up rows; every third pixel is black.
std::vector<uint8_t> bmp(const Header& h, uint32_t seed)
{
    const uint32_t w = h.width < 0 ? 0 : static_cast<uint32_t>(h.width);
    const uint32_t rows = static_cast<uint32_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    const uint32_t row_size = (3 * w + 3) & ~3u;
    std::vector<uint8_t> out{'B', 'M'};
    append_u32le(out, 54 + row_size * rows);
    append_u32le(out, 0);
    append_u32le(out, h.off_bits);
    append_u32le(out, h.info_size);
    append_u32le(out, static_cast<uint32_t>(h.width));
    append_u32le(out, static_cast<uint32_t>(h.height));
    append_u16le(out, 1);
    append_u16le(out, h.bit_count);
    append_u32le(out, h.compression);
    append_u32le(out, row_size * rows);
    for (int i = 0; i < 4; ++i) append_u32le(out, 0);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
            bool black = (r + c + seed) % 3 == 0;
            out.push_back(black ? 0 : static_cast<uint8_t>(1 + (c * 7 + seed) % 250));
            out.push_back(black ? 0 : static_cast<uint8_t>(r * 5 + seed));
            out.push_back(black ? 0 : static_cast<uint8_t>(seed));
        }
        out.resize(out.size() + (row_size - 3 * w), 0);
    }
    return out;
}

std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t length)
{
    file.resize(length);
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    const std::vector<uint8_t> base = bmp({16, 12}, 1);
    bool written =
        write_driver_seeds(dir, {
                                    {0, 4, 3, base, bmp({5, 4}, 2)},
                                    {KEY_FUZZ_KEYSTITCH, 0, 0, base, bmp({16, 12}, 3)},
                                    {0, 11, 8, base, bmp({5, 4}, 4)},  // bottom right corner
                                    {0, 12, 8, base, bmp({5, 4}, 5)},  // one column too far
                                    {KEY_FUZZ_KEYSTITCH, -1, 2, base, bmp({3, 3}, 6)},
                                    {0, 2, 2, base, bmp({0, 5}, 7)},  // empty overlay
                                    {0, 1, 1, cut(base, 300), cut(bmp({7, 6}, 8), 80)},
                                    {0, 0, 0, bmp({3, 2}, 9), bmp({3, 2, 32}, 10)},
                                    {0, 0, 0, bmp({3, 2}, 11), bmp({3, -2}, 12)},
                                    {KEY_FUZZ_KEYSTITCH, 0, 0, bmp({3, 2, 24, 0, 124, 138}, 13), bmp({1, 1}, 14)},
                                    {0, 0, 0, bmp({1, 1}, 15), bmp({1, 1}, 16)},
                                });
    if (!written) fprintf(stderr, "could not write the seeds in %s\n", dir.c_str());
    return written ? 0 : 1;
}
