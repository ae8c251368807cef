// The image loader's decoding on fuzzed bytes, from memory: read as a BMP file when the bytes
// start with "BM", otherwise as a PNG file. A refusal must come with its reason and no pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    Raster raster;
    PixelKind kind = PIXEL_KIND_OTHER;
    std::string reason;
    if (!decode_image(data, size, bmp, raster, kind, reason)) {
        if (reason.empty() || raster.pixels != nullptr || kind != PIXEL_KIND_OTHER) abort();
        return 0;
    }
    if (raster.size != uint64_t{raster.stride} * raster.height) abort();
    if (kind != PIXEL_KIND_OTHER && raster.depth != (kind == PIXEL_KIND_BGRA8 ? 4u : 3u)) abort();
    // Every delivered byte must be initialised and inside the buffer.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < raster.size; ++i) sum = static_cast<uint8_t>(sum + raster.pixels[i]);
    return 0;
}
