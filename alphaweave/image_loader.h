// The image loader: a PNG file (through libpng) or a Windows BMP file (through read_bmp) into
// a Raster, the reader chosen by the file's name alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "raster.h"

// What the pixel bytes of a loaded Raster are. Only the first two can be composed.
enum PixelKind {
    PIXEL_KIND_BGR8,   // depth 3: blue, green, red, 8 bits each
    PIXEL_KIND_BGRA8,  // depth 4: blue, green, red, alpha, 8 bits each
    PIXEL_KIND_OTHER,  // anything else: grey, palette indices, 16-bit samples, fewer than 8 bits per pixel
};

// True when the lower-cased name holds ".bmp" anywhere: such a file is read as a BMP file,
// every other one as a PNG file.
bool names_bmp_file(const std::string& name);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Loads name into raster (which is replaced) and says what its pixels are. BMP rasters are
// bottom-up, PNG rasters top-down. Every failure ends the program.
PixelKind load_image(const std::string& name, Raster& raster);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// The PNG branch. The rows are decoded with interlace handling and blue-green-red order and
// nothing else: the depth is the file's bits per pixel / 8. Each row is width x depth bytes
// rounded up to a multiple of 4; the bytes past width x depth are zero. An image of fewer than
// 8 bits per pixel has depth 0 and no pixel bytes, and its rows are not decoded.
// A failure prints "%s: read_png failed %s\n" (name, stage) on standard output and exits -1.
PixelKind read_png(const std::string& name, Raster& raster);

// read_png's decoding of an open PNG file, from its current position; file_bytes is the file's
// size, which bounds the pixel bytes an image header may claim. True with raster and kind
// filled; false with raster empty and stage set to the text read_png prints after
// "read_png failed " (for instance "png_sig_cmp()"). Prints nothing itself (libpng's default
// handlers may write a line on standard error) and leaves the file open.
bool decode_png(FILE* file, uint64_t file_bytes, Raster& raster, PixelKind& kind, std::string& stage);

// An image held in memory, read as a BMP file when bmp is set (decode_bmp, flags 0) and as a
// PNG file otherwise (decode_png). False with reason set (the BMP reader's reason or the PNG
// stage text) when it cannot be read.
bool decode_image(const uint8_t* data, size_t size, bool bmp, Raster& raster, PixelKind& kind, std::string& reason);
