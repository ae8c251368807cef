/*
 * Turns an image over by swapping rows from both ends inwards: of five rows, 0 and 4 swap, then 1
 * and 3, and row 2 stays.
 */
#include "raster.h"

#include <algorithm>

void flip_rows(Raster& raster)
{
    raster.top_down = !raster.top_down;
    // height is unsigned, so at 0 the height - 1 below would wrap to a huge row index.
    if (raster.height < 2 || raster.stride == 0) return;
    uint8_t* pixels = raster.pixels.get();
    uint64_t stride = raster.stride;
    for (uint64_t top = 0, bottom = raster.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride, pixels + bottom * stride);
}

void bring_to_row_order(Raster& raster, bool top_down)
{
    if (raster.top_down != top_down) flip_rows(raster);
}
