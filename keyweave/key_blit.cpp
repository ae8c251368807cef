#include "key_blit.h"

#include <cstddef>

// Whether the image's buffer holds height rows of row_size bytes, each with room for width
// 3-byte pixels.
static bool rows_fit_buffer(const BmpImage& image)
{
    if (image.width < 0 || image.height < 0 || image.row_size < 3 * static_cast<int64_t>(image.width)) return false;
    return static_cast<uint64_t>(image.height) * static_cast<uint64_t>(image.row_size) <= image.pixels.size();
}

static bool lies_inside(const BmpImage& base, const BmpImage& overlay, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x + overlay.width <= base.width && y + overlay.height <= base.height;
}

bool key_blit(BmpImage& base, const BmpImage& overlay, int32_t x, int32_t y)
{
    if (!rows_fit_buffer(base) || !rows_fit_buffer(overlay) || !lies_inside(base, overlay, x, y)) return false;
    // A 0-pixel-wide overlay has 0-byte rows, so a header may give it 2^31 - 1 of them for free.
    if (overlay.width == 0) return true;
    const auto columns = static_cast<size_t>(overlay.width);
    const int64_t first_row = static_cast<int64_t>(base.height) - overlay.height - y;
    for (int64_t i = 0; i < overlay.height; ++i) {
        const uint8_t* src = overlay.pixels.data() + static_cast<size_t>(i * overlay.row_size);
        uint8_t* dst = base.pixels.data() + static_cast<size_t>((first_row + i) * base.row_size) +
                       3 * static_cast<size_t>(x);
        for (size_t j = 0; j < columns; ++j, src += 3, dst += 3) {
            if ((src[0] | src[1] | src[2]) == 0) continue;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return true;
}
