/*
 * Builds the tests' input files in memory: PNG through libpng, BMP byte by byte, and pictures that
 * come out the same on each run. png_rgba and png_rgb flatten a Picture into samples and hand them
 * to encode_png, whose output libpng pushes through append_to into a vector. bmp_of lays out
 * headers and rows itself, without libpng. A libpng error or too few samples leaves encode_png as
 * a std::runtime_error.
 */
#include "png_fixture.h"

#include <png.h>
#include <stdexcept>

#include "le_bytes.h"

namespace {

// libpng delivers the file in many pieces, so each is added at the end; the io pointer is the
// Bytes given to png_set_write_fn.
void append_to(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed because a null flush function would make libpng fall back to its own, which treats the io
// pointer as a FILE.
void no_flush(png_structp) {}

}  // namespace

Bytes encode_png(uint32_t width, uint32_t height, int color_type, int bit_depth, const Bytes& samples, bool interlaced)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must be set before the writing calls
    // that follow.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("encode_png failed");
    }
    png_set_write_fn(png, &out, append_to, no_flush);
    png_set_IHDR(png, info, width, height, bit_depth, color_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        // One entry per possible index: at bit depth 8, entry 40 is red 40, green 215, blue 24
        // (280 modulo 256).
        std::vector<png_color> palette(static_cast<size_t>(1) << bit_depth);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    if (samples.size() < row_bytes * height) throw std::runtime_error("encode_png: too few samples");
    std::vector<png_bytep> rows(height);
    for (uint32_t i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(samples.data()) + i * row_bytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Picture test_picture(uint32_t width, uint32_t height, uint32_t seed)
{
    static const uint8_t alphas[] = {0, 255, 1, 254, 128, 0, 77, 255, 200, 13, 255, 0};
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t state = seed * 2654435761u + 12345;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t col = 0; col < width; ++col) {
            state = state * 1103515245u + 12345u;
            Rgba& px = p.at(col, row);
            px.r = static_cast<uint8_t>(state >> 24);
            px.g = static_cast<uint8_t>(col * 37 + row * 11 + seed);
            px.b = static_cast<uint8_t>(state >> 16);
            // Stepping 5 per row shifts the alphas from row to row: col 2, row 1, seed 1 gives
            // index 8, alpha 200.
            px.a = alphas[(col + 5 * row + seed) % sizeof alphas];
        }
    }
    return p;
}

Bytes png_rgba(const Picture& p, bool interlaced)
{
    Bytes s;
    for (const Rgba& px : p.pixels) s.insert(s.end(), {px.r, px.g, px.b, px.a});
    return encode_png(p.width, p.height, PNG_COLOR_TYPE_RGB_ALPHA, 8, s, interlaced);
}

Bytes png_rgb(const Picture& p)
{
    Bytes s;
    for (const Rgba& px : p.pixels) s.insert(s.end(), {px.r, px.g, px.b});
    return encode_png(p.width, p.height, PNG_COLOR_TYPE_RGB, 8, s);
}

Bytes bmp_of(const Picture& p, uint32_t depth)
{
    // Rows round up to a multiple of 4: width 3 at depth 3 is 9 bytes held in 12.
    uint32_t stride = (p.width * depth + 3) & ~3u;
    uint32_t pixel_bytes = stride * p.height;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    append_u32le(out, 54 + pixel_bytes);  // bfSize
    append_u32le(out, 0);                 // bfReserved1, bfReserved2
    append_u32le(out, 54);                // bfOffBits
    append_u32le(out, 40);                // biSize
    append_u32le(out, p.width);
    append_u32le(out, p.height);
    append_u16le(out, 1);  // biPlanes
    append_u16le(out, static_cast<uint16_t>(depth * 8));
    for (int i = 0; i < 6; ++i) append_u32le(out, 0);  // compression .. biClrImportant
    for (uint32_t stored = 0; stored < p.height; ++stored) {
        // A positive biHeight means bottom-up, so stored row 0 is the picture's last row.
        uint32_t row = p.height - 1 - stored;
        size_t start = out.size();
        for (uint32_t col = 0; col < p.width; ++col) {
            const Rgba& px = p.at(col, row);
            out.insert(out.end(), {px.b, px.g, px.r});
            if (depth == 4) out.push_back(px.a);
        }
        out.resize(start + stride, 0);
    }
    return out;
}
