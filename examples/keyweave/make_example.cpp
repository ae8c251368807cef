// Writes the keyweave example into a folder: a 64 x 48 base picture (base.bmp), a 16 x 12
// difference image (ev01.bmp) with a black, transparent surround, the visual index with one
// 28-byte record head (visual.dat) that places ev01.bmp at column 40, row 8 of the base, and
// the picture that keyweave must leave in ev01.bmp (expected.bmp), composed here on its own.
//
// usage: make_key_example <folder>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "file_io.h"
#include "le_bytes.h"

namespace {

constexpr int BASE_W = 64, BASE_H = 48, OVER_W = 16, OVER_H = 12, AT_X = 40, AT_Y = 8;

struct Picture {
    int width, height;
    std::vector<uint8_t> bgr;  // top-down, 3 bytes per pixel
    uint8_t* at(int col, int row) { return &bgr[3 * (static_cast<size_t>(row) * width + col)]; }
};

Picture make_base()
{
    Picture p{BASE_W, BASE_H, std::vector<uint8_t>(3 * BASE_W * BASE_H)};
    for (int row = 0; row < BASE_H; ++row)
        for (int col = 0; col < BASE_W; ++col) {
            uint8_t* px = p.at(col, row);
            px[0] = static_cast<uint8_t>(255 - 4 * row);  // sky fading downwards
            px[1] = static_cast<uint8_t>(60 + 2 * col);
            px[2] = static_cast<uint8_t>(((col / 8 + row / 8) % 2) ? 40 : 90);
        }
    return p;
}

// A filled circle on black; its rim holds a few pixels that are almost black but opaque.
Picture make_overlay()
{
    Picture p{OVER_W, OVER_H, std::vector<uint8_t>(3 * OVER_W * OVER_H, 0)};
    for (int row = 0; row < OVER_H; ++row)
        for (int col = 0; col < OVER_W; ++col) {
            int dx = 2 * col - (OVER_W - 1), dy = 2 * row - (OVER_H - 1);
            int d = dx * dx + dy * dy;
            uint8_t* px = p.at(col, row);
            if (d <= 80) {
                px[0] = 30;
                px[1] = static_cast<uint8_t>(100 + 10 * row);
                px[2] = 240;
            } else if (d <= 100) {
                px[0] = 0;
                px[1] = 0;
                px[2] = 1;  // opaque: only exact black is transparent
            }
        }
    return p;
}

std::vector<uint8_t> bmp_file(Picture& p)
{
    uint32_t row_size = (3 * static_cast<uint32_t>(p.width) + 3) & ~3u;
    uint32_t pixel_bytes = row_size * static_cast<uint32_t>(p.height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    append_u32le(out, 54 + pixel_bytes);
    append_u32le(out, 0);
    append_u32le(out, 54);
    append_u32le(out, 40);
    append_u32le(out, static_cast<uint32_t>(p.width));
    append_u32le(out, static_cast<uint32_t>(p.height));
    append_u16le(out, 1);
    append_u16le(out, 24);
    append_u32le(out, 0);
    append_u32le(out, pixel_bytes);
    append_u32le(out, 2835);
    append_u32le(out, 2835);
    append_u32le(out, 0);
    append_u32le(out, 0);
    for (int row = p.height - 1; row >= 0; --row) {  // bottom-up
        size_t start = out.size();
        out.insert(out.end(), p.at(0, row), p.at(0, row) + 3 * p.width);
        out.resize(start + row_size, 0);
    }
    return out;
}

std::vector<uint8_t> visual_dat()
{
    std::vector<uint8_t> out;
    append_u32le(out, 1);  // count, then its table of one value
    append_u32le(out, 0);
    out.insert(out.end(), 28, 0);  // record head
    append_bytes(out, "base.bmp");
    out.push_back(0);
    append_bytes(out, "ev01.bmp");
    out.push_back(0);
    append_u32le(out, AT_X);
    append_u32le(out, AT_Y);
    return out;
}

void save(const std::string& folder, const char* name, const std::vector<uint8_t>& data)
{
    write_file(folder + "/" + name, data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "make_key_example");
        return 2;
    }
    const std::string folder = argv[1];
    Picture base = make_base();
    Picture overlay = make_overlay();
    save(folder, "base.bmp", bmp_file(base));
    save(folder, "ev01.bmp", bmp_file(overlay));
    save(folder, "visual.dat", visual_dat());

    Picture composed = base;
    for (int row = 0; row < OVER_H; ++row)
        for (int col = 0; col < OVER_W; ++col) {
            const uint8_t* px = overlay.at(col, row);
            if (px[0] == 0 && px[1] == 0 && px[2] == 0) continue;
            uint8_t* dst = composed.at(AT_X + col, AT_Y + row);
            dst[0] = px[0];
            dst[1] = px[1];
            dst[2] = px[2];
        }
    save(folder, "expected.bmp", bmp_file(composed));
    return 0;
}
