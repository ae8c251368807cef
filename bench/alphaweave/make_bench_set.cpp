// make_bench_set DIR COUNT: writes COUNT records of 1280 x 720 RGBA PNG pairs into DIR
// (base_N.png, diff_N.png), the index visual.dat (record head 32) and positions.txt with one
// line "N X Y" per record, for timing alphaweave against another compositor.
//
// Bases are smooth gradients with light noise, as event pictures are; each difference image
// is 1280 x 720 as well, transparent but for a soft-edged opaque region (a character's face,
// say), placed at 0,0 so that both tools compose the same picture.
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <string>
#include <vector>

#include "le_bytes.h"

namespace {

constexpr uint32_t WIDTH = 1280;
constexpr uint32_t HEIGHT = 720;

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows(HEIGHT);
    for (uint32_t i = 0; i < HEIGHT; ++i)
        rows[i] = const_cast<png_bytep>(rgba.data()) + static_cast<size_t>(i) * WIDTH * 4;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <dir> <count>\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    int count = atoi(argv[2]);
    std::vector<uint8_t> index;
    append_u32le(index, 0);
    std::string positions;
    uint32_t noise = 1;
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> base(static_cast<size_t>(WIDTH) * HEIGHT * 4), diff(base.size(), 0);
        int cx = 300 + (n * 97) % 680, cy = 200 + (n * 53) % 320, radius = 150 + n % 60;
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            for (uint32_t x = 0; x < WIDTH; ++x) {
                noise = noise * 1103515245u + 12345u;
                uint8_t* b = &base[(static_cast<size_t>(y) * WIDTH + x) * 4];
                int jitter = static_cast<int>((noise >> 28) & 3);
                b[0] = static_cast<uint8_t>((x + n * 5) / 6 + jitter);
                b[1] = static_cast<uint8_t>((y + n * 3) / 3 + jitter);
                b[2] = static_cast<uint8_t>((x + y) / 8 + jitter);
                b[3] = 255;
                int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
                int d2 = dx * dx + dy * dy, r2 = radius * radius;
                if (d2 >= r2) continue;
                uint8_t* d = &diff[(static_cast<size_t>(y) * WIDTH + x) * 4];
                d[0] = static_cast<uint8_t>(200 + dx / 16);
                d[1] = static_cast<uint8_t>(150 + dy / 16);
                d[2] = static_cast<uint8_t>(120 + jitter);
                int edge = (r2 - d2) / (radius * 2);  // soft edge some 16 pixels wide
                d[3] = static_cast<uint8_t>(edge >= 16 ? 255 : edge * 16);
            }
        }
        std::string base_name = "base_" + std::to_string(n) + ".png", diff_name = "diff_" + std::to_string(n) + ".png";
        if (!write_png(dir + "/" + base_name, base) || !write_png(dir + "/" + diff_name, diff)) {
            fprintf(stderr, "cannot write %s\n", (dir + "/" + base_name).c_str());
            return 1;
        }
        index.insert(index.end(), 32, 0);
        append_bytes(index, base_name);
        index.push_back(0);
        append_bytes(index, diff_name);
        index.push_back(0);
        append_u32le(index, 0);
        append_u32le(index, 0);
        positions += std::to_string(n) + " 0 0\n";
    }
    FILE* out = fopen((dir + "/visual.dat").c_str(), "wb");
    FILE* pos = fopen((dir + "/positions.txt").c_str(), "w");
    if (out == nullptr || pos == nullptr) return 1;
    fwrite(index.data(), 1, index.size(), out);
    fputs(positions.c_str(), pos);
    fclose(out);
    fclose(pos);
    return 0;
}
