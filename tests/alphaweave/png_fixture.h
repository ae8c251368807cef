// PNG files written with libpng for the tests, and a small picture model shared by the
// alphaweave tests: RGBA pixels, top row first, written out as PNG or BMP files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

// Encodes a PNG file. samples holds the rows top-down, each width x channels x bytes-per-sample
// bytes (packed for bit depths below 8), in PNG order (red, green, blue, alpha; 16-bit samples
// most significant byte first).
Bytes encode_png(uint32_t width, uint32_t height, int color_type, int bit_depth, const Bytes& samples,
                 bool interlaced = false);

struct Rgba {
    uint8_t r, g, b, a;
};

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> pixels;  // top row first
    Rgba& at(uint32_t col, uint32_t row) { return pixels[static_cast<size_t>(row) * width + col]; }
    const Rgba& at(uint32_t col, uint32_t row) const { return pixels[static_cast<size_t>(row) * width + col]; }
};

// A picture whose pixels come from a deterministic mix of col, row and seed; alphas cycle
// through values that exercise every path of the blend (0, 255, 1, 254, and others).
Picture test_picture(uint32_t width, uint32_t height, uint32_t seed);

Bytes png_rgba(const Picture& p, bool interlaced = false);
Bytes png_rgb(const Picture& p);  // alpha dropped
// BMP files as the writer of this kit lays them out: headers per the format, bottom-up rows,
// zero padding. depth 3 drops alpha, depth 4 keeps it as the fourth byte.
Bytes bmp_of(const Picture& p, uint32_t depth);
