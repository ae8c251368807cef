/*
 * Checks that flipping a raster reverses its rows as whole units and toggles its order flag, and
 * that asking for a row order moves rows only when the flag differs. Pixel bytes are numbered from
 * 1, so an expected list shows where a row went.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster.h"

namespace {

Raster raster_of(uint32_t height, uint32_t stride, bool top_down)
{
    Raster r;
    r.height = height;
    r.stride = stride;
    r.size = height * stride;
    // A stride of 4 gives width 1 with one byte left over, so the cases also show that padding
    // travels with its row.
    r.width = stride / 3;
    r.depth = 3;
    r.top_down = top_down;
    r.pixels = std::make_unique<uint8_t[]>(r.size);
    for (uint32_t i = 0; i < r.size; ++i) r.pixels[i] = static_cast<uint8_t>(i + 1);
    return r;
}

std::vector<uint8_t> bytes(const Raster& r) { return {r.pixels.get(), r.pixels.get() + r.size}; }

TEST(RowOrder, FlipReversesWholeRowsAndTheOrderFlag)
{
    struct Case {
        uint32_t height, stride;
        std::vector<uint8_t> want;
    } cases[] = {
        {3, 4, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
        {2, 4, {5, 6, 7, 8, 1, 2, 3, 4}},
        {1, 4, {1, 2, 3, 4}},
        {0, 4, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows of " << c.stride);
        Raster r = raster_of(c.height, c.stride, false);
        flip_rows(r);
        EXPECT_EQ(bytes(r), c.want);
        EXPECT_TRUE(r.top_down);
        // The second flip must bring the flag back to false, so flipping has to toggle it, not
        // just set it.
        flip_rows(r);
        EXPECT_FALSE(r.top_down);
    }
}

TEST(RowOrder, BringToRowOrderTurnsOverOnlyWhenTheOrderDiffers)
{
    Raster r = raster_of(2, 4, true);
    bring_to_row_order(r, true);
    EXPECT_EQ(bytes(r), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    bring_to_row_order(r, false);
    EXPECT_EQ(bytes(r), (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
    EXPECT_FALSE(r.top_down);
}

}  // namespace
