// The blend: the worked examples, the fast paths against the formula over every (ao, ab, ok, bk)
// they take, placement in both row orders, and the guards (depths, bounds, flag bits).
// Built with -ffp-contract=off, like the code under test.
#include <gtest/gtest.h>

#include "alpha_blit.h"
#include "blend_reference.h"
#include "test_support.h"

namespace {

TEST(AlphaBlit, WorkedExamples)
{
    struct Case {
        uint32_t base_depth;
        uint8_t base[4];
        uint8_t overlay[4];
        uint8_t expected[4];
    } cases[] = {
        {3, {200, 100, 50, 0}, {0, 0, 255, 128}, {99, 49, 152, 0}},
        {4, {10, 20, 30, 100}, {200, 150, 100, 50}, {83, 70, 56, 130}},
        {4, {10, 20, 30, 0}, {200, 150, 100, 77}, {200, 150, 100, 77}},
        {4, {10, 20, 30, 0}, {200, 150, 100, 0}, {10, 20, 30, 0}},
        {3, {40, 80, 120, 0}, {250, 250, 250, 1}, {40, 80, 120, 0}},
    };
    for (const Case& c : cases) {
        uint8_t base[4];
        std::copy(c.base, c.base + 4, base);  // a depth-3 row of one pixel is 4 bytes: the 4th is padding
        alpha_blit(base, 1, 1, c.base_depth, c.overlay, 1, 1, 4, 0, 0, BLIT_TOP_DOWN);
        EXPECT_EQ(Bytes(base, base + 4), Bytes(c.expected, c.expected + 4))
            << "example with base depth " << c.base_depth;
    }
}

// One blit of a 256 x 256 overlay of alpha ao onto a base of alpha ab covers every (ok, bk)
// pair in each colour channel: pixel (c, r) pairs ok = r with bk = c in blue, ok = c with
// bk = r in green, ok = 255 - r with bk = c ^ r in red. Returns the number of bytes that differ
// from the rule.
size_t blit_differences(uint32_t base_depth, uint32_t ao, uint32_t ab, uint32_t side, uint32_t step)
{
    Bytes base(static_cast<size_t>(side) * side * base_depth), overlay(static_cast<size_t>(side) * side * 4);
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            uint8_t cv = static_cast<uint8_t>(c * step), rv = static_cast<uint8_t>(r * step);
            uint8_t* b = &base[(static_cast<size_t>(r) * side + c) * base_depth];
            uint8_t* o = &overlay[(static_cast<size_t>(r) * side + c) * 4];
            b[0] = cv, b[1] = rv, b[2] = static_cast<uint8_t>(cv ^ rv);
            if (base_depth == 4) b[3] = static_cast<uint8_t>(ab);
            o[0] = rv, o[1] = cv, o[2] = static_cast<uint8_t>(255 - rv), o[3] = static_cast<uint8_t>(ao);
        }
    }
    Bytes expected = base;
    for (size_t p = 0; p < static_cast<size_t>(side) * side; ++p)
        reference_blend(&expected[p * base_depth], &overlay[p * 4], base_depth == 4);
    // side x base_depth is a multiple of 4 for the sides used, so rows are unpadded.
    alpha_blit(base.data(), side, side, base_depth, overlay.data(), side, side, 4, 0, 0, BLIT_TOP_DOWN);
    size_t differences = 0;
    for (size_t i = 0; i < base.size(); ++i) differences += base[i] != expected[i];
    return differences;
}

TEST(AlphaBlit, FastPathsEqualTheRuleForEveryColourPair)
{
    for (uint32_t v = 0; v < 256; ++v) {
        // ao 0 (left as is), ao 255 (copied), ab 0 (copied), ab 255 (integer blend).
        EXPECT_EQ(blit_differences(4, 0, v, 256, 1), 0u) << "ao 0, ab " << v;
        EXPECT_EQ(blit_differences(4, 255, v, 256, 1), 0u) << "ao 255, ab " << v;
        EXPECT_EQ(blit_differences(4, v, 0, 256, 1), 0u) << "ab 0, ao " << v;
        EXPECT_EQ(blit_differences(4, v, 255, 256, 1), 0u) << "ab 255, ao " << v;
        EXPECT_EQ(blit_differences(3, v, 255, 256, 1), 0u) << "depth 3, ao " << v;
    }
}

TEST(AlphaBlit, EveryAlphaPairFollowsTheRule)
{
    for (uint32_t ao = 0; ao < 256; ++ao)
        for (uint32_t ab = 0; ab < 256; ++ab) ASSERT_EQ(blit_differences(4, ao, ab, 16, 17), 0u) << ao << " " << ab;
}

TEST(AlphaBlit, AlphaOneOverAThreeByteBaseTruncates)
{
    // Unchanged where the overlay byte is not below the base's (except 255 over 0 gives 1),
    // lowered by exactly 1 where it is below.
    for (uint32_t bk = 0; bk < 256; ++bk) {
        for (uint32_t ok = 0; ok < 256; ++ok) {
            uint8_t base[4] = {static_cast<uint8_t>(bk), 0, 0, 0};
            uint8_t overlay[4] = {static_cast<uint8_t>(ok), 0, 0, 1};
            alpha_blit(base, 1, 1, 3, overlay, 1, 1, 4, 0, 0, 0);
            uint32_t expected = ok < bk ? bk - 1 : (ok == 255 && bk == 0 ? 1 : bk);
            ASSERT_EQ(base[0], expected) << "ok " << ok << " bk " << bk;
        }
    }
}

// A base of width 3 and 10 rows, each pixel holding its memory row in blue; an opaque overlay
// 2 wide and 4 high whose memory row i holds 100 + i.
struct Placement {
    uint32_t base_depth;
    unsigned flags;
    uint32_t first_row;
};

class AlphaBlitPlacement : public testing::TestWithParam<Placement> {};

TEST_P(AlphaBlitPlacement, OverlayRowsLandOnTheRowsOfTheirOrder)
{
    const Placement& p = GetParam();
    uint32_t base_row = (3 * p.base_depth + 3) & ~3u;
    Bytes base(10 * base_row, 0xEE);
    for (uint32_t r = 0; r < 10; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            base[r * base_row + c * p.base_depth] = static_cast<uint8_t>(r);
            if (p.base_depth == 4) base[r * base_row + c * 4 + 3] = 255;
        }
    Bytes overlay(4 * 8);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 2; ++j) {
            uint8_t* o = &overlay[i * 8 + j * 4];
            o[0] = static_cast<uint8_t>(100 + i), o[1] = 1, o[2] = 2, o[3] = 255;
        }
    Bytes expected = base;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 2; ++j) {
            uint8_t* b = &expected[(p.first_row + i) * base_row + (1 + j) * p.base_depth];
            b[0] = static_cast<uint8_t>(100 + i), b[1] = 1, b[2] = 2;
        }
    alpha_blit(base.data(), 3, 10, p.base_depth, overlay.data(), 2, 4, 4, 1, 2, p.flags);
    EXPECT_EQ(base, expected);
}

INSTANTIATE_TEST_SUITE_P(BothRowOrders, AlphaBlitPlacement,
                         testing::Values(Placement{4, BLIT_TOP_DOWN, 2}, Placement{4, 0, 4},
                                         Placement{3, BLIT_TOP_DOWN, 2}, Placement{3, 0, 4},
                                         // bits other than bit 0 change nothing
                                         Placement{4, 0xFFFFFFFFu, 2}, Placement{3, 0xFFFFFFFEu, 4}));

TEST(AlphaBlit, OverlayAsLargeAsTheBaseBlendsEveryPixelOnce)
{
    // 5 x 3 at depth 3: rows of 16 bytes, with one padding byte that stays as it is.
    Bytes base(3 * 16), overlay(3 * 20);
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i * 13);
    for (size_t i = 0; i < overlay.size(); ++i) overlay[i] = static_cast<uint8_t>(i * 29 + 7);
    Bytes expected = base;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 5; ++c) reference_blend(&expected[r * 16 + c * 3], &overlay[r * 20 + c * 4], false);
    alpha_blit(base.data(), 5, 3, 3, overlay.data(), 5, 3, 4, 0, 0, 0);
    EXPECT_EQ(base, expected);
}

TEST(AlphaBlit, ThreeByteOverlayIsOpaque)
{
    // overlay 2 x 1 at depth 3: one row of 8 bytes (6 pixel bytes and 2 padding bytes).
    uint8_t overlay[8] = {1, 2, 3, 4, 5, 6, 0xAA, 0xBB};
    uint8_t base4[8] = {9, 9, 9, 0, 9, 9, 9, 17};
    alpha_blit(base4, 2, 1, 4, overlay, 2, 1, 3, 0, 0, 0);
    EXPECT_EQ(Bytes(base4, base4 + 8), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
    uint8_t base3[8] = {9, 9, 9, 9, 9, 9, 0x11, 0x22};
    alpha_blit(base3, 2, 1, 3, overlay, 2, 1, 3, 0, 0, 0);
    EXPECT_EQ(Bytes(base3, base3 + 8), (Bytes{1, 2, 3, 4, 5, 6, 0x11, 0x22}));
}

TEST(AlphaBlit, NothingChangesOutsideTheBaseOrWithOtherDepths)
{
    struct Case {
        uint32_t base_depth, overlay_depth, overlay_width, overlay_height;
        int32_t x, y;
    } cases[] = {
        {4, 4, 2, 2, -1, 0}, {4, 4, 2, 2, 0, -1}, {4, 4, 2, 2, 3, 0},         {4, 4, 2, 2, 0, 3},
        {4, 4, 5, 1, 0, 0},  {4, 4, 1, 5, 0, 0},  {4, 4, 1, 1, INT32_MAX, 0}, {4, 4, 1, 1, 0, INT32_MIN},
        {2, 4, 1, 1, 0, 0},  {6, 4, 1, 1, 0, 0},  {4, 2, 1, 1, 0, 0},         {4, 8, 1, 1, 0, 0},
        {0, 4, 1, 1, 0, 0},  {4, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes base(64, 0x40);
        Bytes overlay(256, 0xFF);
        for (unsigned flags : {0u, BLIT_TOP_DOWN}) {
            alpha_blit(base.data(), 4, 4, c.base_depth, overlay.data(), c.overlay_width, c.overlay_height,
                       c.overlay_depth, c.x, c.y, flags);
            EXPECT_EQ(base, Bytes(64, 0x40)) << c.base_depth << " " << c.overlay_depth << " at " << c.x << "," << c.y;
        }
    }
    EXPECT_TRUE(overlay_inside(4, 4, 2, 2, 2, 2));
    EXPECT_TRUE(overlay_inside(4, 4, 4, 4, 0, 0));
    EXPECT_TRUE(overlay_inside(4, 4, 0, 0, 4, 4));
    EXPECT_FALSE(overlay_inside(4, 4, 2, 2, 3, 2));
    EXPECT_FALSE(overlay_inside(UINT32_MAX, 4, UINT32_MAX, 1, 1, 0));
}

}  // namespace
