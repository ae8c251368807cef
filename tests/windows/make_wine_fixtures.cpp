// Writes the inputs of the composer tests that scripts/windows-test.sh runs against the Windows
// programs under wine, beside the same runs of the Linux programs:
//
//   key28.dat   keyweave's index (28-byte heads): kov1.bmp onto kbase.bmp, and two difference
//               images with Shift-JIS names ("\x83\x65\x83\x58\x83\x67.bmp", and
//               "\x83\x5c.bmp", whose second byte reads as '\\' outside Shift-JIS)
//   key32.dat   keystitch's index (32-byte heads): kov2.bmp, a missing base, kov3.bmp
//   alpha.dat   alphaweave's index (32-byte heads): every mix of PNG and BMP bases and
//               difference images, an RGB difference image, and one that is missing
//
// Pixel bytes include 0x0A, 0x0D and 0x1A, which a file opened in text mode on Windows would
// change or end at.
//
// usage: make_wine_fixtures <folder>
#include <cstdio>
#include <string>

#include "file_io.h"
#include "png_fixture.h"

namespace {

void save(const std::string& folder, const std::string& name, const Bytes& data)
{
    write_file(folder + "/" + name, data.data(), data.size());
}

// A picture whose bytes run through the control bytes of text mode.
Picture control_byte_picture(uint32_t width, uint32_t height, uint32_t seed)
{
    Picture p = test_picture(width, height, seed);
    static const uint8_t controls[] = {0x0A, 0x0D, 0x1A, 0x0D, 0x0A};
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        Rgba& px = p.pixels[i];
        if (i % 3 == 0) px.r = controls[i % sizeof controls];
        if (i % 5 == 0) px.b = controls[(i + 1) % sizeof controls];
    }
    return p;
}

// A difference image for the colour-key composers: a block of colour in a black surround.
Picture keyed_picture(uint32_t width, uint32_t height, uint32_t seed)
{
    Picture p = control_byte_picture(width, height, seed);
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t col = 0; col < width; ++col)
            if (row == 0 || col == 0 || row + 1 == height || col + 1 == width) p.at(col, row) = {0, 0, 0, 255};
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "make_wine_fixtures");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string sjis_test = "\x83\x65\x83\x58\x83\x67.bmp";  // katakana "tesuto"
    const std::string sjis_so = "\x83\x5c.bmp";                    // katakana "so"

    save(folder, "kbase.bmp", bmp_of(control_byte_picture(40, 30, 1), 3));
    save(folder, "kov1.bmp", bmp_of(keyed_picture(8, 6, 2), 3));
    save(folder, "kov2.bmp", bmp_of(keyed_picture(10, 7, 3), 3));
    save(folder, "kov3.bmp", bmp_of(keyed_picture(5, 9, 4), 3));
    save(folder, sjis_test, bmp_of(keyed_picture(6, 6, 5), 3));
    save(folder, sjis_so, bmp_of(keyed_picture(7, 4, 6), 3));
    save(
        folder, "key28.dat",
        visual_index(
            28, {{"kbase.bmp", "kov1.bmp", 5, 3}, {"kbase.bmp", sjis_test, 20, 10}, {"kbase.bmp", sjis_so, 1, 20}}, 2));
    save(
        folder, "key32.dat",
        visual_index(
            32, {{"kbase.bmp", "kov2.bmp", 3, 4}, {"missing.bmp", "kov1.bmp", 0, 0}, {"kbase.bmp", "kov3.bmp", 30, 20}},
            1));

    const Picture base = control_byte_picture(32, 24, 7);
    save(folder, "abase.png", png_rgba(base));
    save(folder, "abase.bmp", bmp_of(base, 3));
    save(folder, "abase32.bmp", bmp_of(base, 4));
    const Picture diff = control_byte_picture(12, 9, 8);
    save(folder, "d_png_on_png.png", png_rgba(diff));
    save(folder, "d_png_on_bmp.png", png_rgba(diff));
    save(folder, "d_bmp_on_png.bmp", bmp_of(diff, 4));
    save(folder, "d_bmp_on_bmp.bmp", bmp_of(diff, 4));
    save(folder, "d_rgb.png", png_rgb(diff));
    save(folder, "d_interlaced.png", png_rgba(diff, true));
    save(folder, "alpha.dat",
         visual_index(32, {{"abase.png", "d_png_on_png.png", 4, 2},
                           {"abase.bmp", "d_png_on_bmp.png", 10, 11},
                           {"abase.png", "d_bmp_on_png.bmp", 0, 0},
                           {"abase32.bmp", "d_bmp_on_bmp.bmp", 20, 15},
                           {"abase.bmp", "d_rgb.png", 1, 1},
                           {"abase.png", "d_interlaced.png", 7, 7},
                           {"abase.png", "d_missing.png", 0, 0}}));
    return 0;
}
