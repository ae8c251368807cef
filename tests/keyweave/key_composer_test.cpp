/*
 * Checks key_blit, which copies one image onto another and skips pure black pixels. The tests
 * build images in memory, mark or inspect single pixels by stored position, blit, and compare the
 * base with what is expected. Between them they fix where the overlay lands, which bytes may
 * change, and that a misplaced overlay is refused with the base unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bmp_raw.h"
#include "key_composer.h"

namespace {

// A 24-bit image whose pixel bytes are all fill (padding included).
BmpImage image(int32_t width, int32_t height, uint8_t fill)
{
    BmpImage im;
    im.width = width;
    im.height = height;
    im.bit_count = 24;
    // Rows are padded to a multiple of four: width 1 gives (3 + 3) & ~3 = 4, width 100 stays at
    // 300. The width is widened first so that a value near INT32_MAX does not overflow.
    im.row_size = (3 * static_cast<int64_t>(width) + 3) & ~int64_t{3};
    im.pixels.assign(static_cast<size_t>(im.row_size * height), fill);
    return im;
}

uint8_t* pixel(BmpImage& im, int col, int stored_row) { return im.pixels.data() + stored_row * im.row_size + 3 * col; }

TEST(KeyBlit, PlacesStoredRowsFromTheBottomOfTheBase)
{
    BmpImage base = image(800, 600, 0);
    BmpImage over = image(100, 50, 0);
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 100; ++j) {
            // Values run from 1 to 50 and 1 to 100, so they fit a byte, tell each pixel apart and
            // leave no black pixel to be skipped.
            uint8_t* p = pixel(over, j, i);
            p[0] = static_cast<uint8_t>(i + 1);
            p[1] = static_cast<uint8_t>(j + 1);
            p[2] = 0x77;
        }
    // The y of 20 counts down from the top of the picture while rows are stored bottom first,
    // hence 600 - 20 - 50 = 530.
    ASSERT_TRUE(key_blit(base, over, 10, 20));

    // First stored overlay row on stored base row 530, last on 579; columns 10 to 109.
    EXPECT_EQ(pixel(base, 10, 530)[0], 1);
    EXPECT_EQ(pixel(base, 10, 530)[1], 1);
    EXPECT_EQ(pixel(base, 109, 579)[0], 50);
    EXPECT_EQ(pixel(base, 109, 579)[1], 100);
    for (int row = 0; row < 600; ++row)
        for (int col = 0; col < 800; ++col) {
            const uint8_t* p = pixel(base, col, row);
            bool covered = row >= 530 && row <= 579 && col >= 10 && col <= 109;
            if (covered) {
                ASSERT_EQ(p[0], row - 530 + 1) << col << "," << row;
                ASSERT_EQ(p[1], col - 10 + 1) << col << "," << row;
                ASSERT_EQ(p[2], 0x77) << col << "," << row;
            } else {
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << col << "," << row;
            }
        }
}

TEST(KeyBlit, OnlyExactBlackIsTransparent)
{
    struct Case {
        uint8_t b, g, r;
        bool replaces;
    };
    // One channel at a time is a single step above black, so a check that ignores a channel or
    // allows a tolerance fails.
    const Case cases[] = {{0, 0, 0, false}, {0, 0, 1, true}, {1, 0, 0, true}, {0, 1, 0, true}, {255, 255, 255, true}};
    for (const Case& c : cases) {
        BmpImage base = image(2, 1, 0x55);
        BmpImage over = image(1, 1, 0);
        uint8_t* p = pixel(over, 0, 0);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        ASSERT_TRUE(key_blit(base, over, 1, 0));
        const uint8_t* q = pixel(base, 1, 0);
        if (c.replaces) {
            EXPECT_EQ(q[0], c.b);  // all three bytes, zero bytes included
            EXPECT_EQ(q[1], c.g);
            EXPECT_EQ(q[2], c.r);
        } else {
            EXPECT_EQ(q[0], 0x55);
            EXPECT_EQ(q[1], 0x55);
            EXPECT_EQ(q[2], 0x55);
        }
        EXPECT_EQ(pixel(base, 0, 0)[0], 0x55) << "the neighbour stays";
    }
}

TEST(KeyBlit, OverlayPaddingIsNeverCopiedAndBasePaddingStays)
{
    // Both rows are four bytes long, so copying by row size instead of 3 x width would carry the
    // fourth 0xEE across.
    BmpImage base = image(1, 1, 0x11);  // 3 pixel bytes, 1 padding byte
    BmpImage over = image(1, 1, 0xEE);  // padding byte 0xEE too
    ASSERT_TRUE(key_blit(base, over, 0, 0));
    EXPECT_EQ(base.pixels, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0x11}));
}

TEST(KeyBlit, EmptyOverlaysChangeNothing)
{
    const int32_t sizes[][2] = {{0, 0}, {0, 5}, {7, 0}};
    for (const auto& s : sizes) {
        BmpImage base = image(7, 5, 0x33);
        const std::vector<uint8_t> before = base.pixels;
        BmpImage over = image(s[0], s[1], 0xFF);
        EXPECT_TRUE(key_blit(base, over, 0, 0)) << s[0] << "x" << s[1];
        EXPECT_EQ(base.pixels, before);
    }
    // Rows of 0 bytes cost no file space, so a header may claim 2^31 - 1 of them.
    BmpImage tall_base = image(0, INT32_MAX, 0);
    EXPECT_TRUE(key_blit(tall_base, image(0, INT32_MAX, 0), 0, 0));
    EXPECT_TRUE(tall_base.pixels.empty());
}

TEST(KeyBlit, RefusesAnOverlayNotWhollyInsideTheBase)
{
    struct Case {
        int32_t w, h, x, y;
        bool inside;
    };
    // The overlay may touch the base's edge but not pass it: 6 + 4 = 10 fits, 7 + 4 = 11 does not.
    // INT32_MAX + 4 would overflow 32-bit arithmetic, and even an empty overlay needs a position
    // from 0 to 10.
    const Case cases[] = {
        {4, 3, 0, 0, true},          {4, 3, 6, 7, true},  // exactly in the corners
        {10, 10, 0, 0, true},                             // as large as the base
        {4, 3, -1, 0, false},        {4, 3, 0, -1, false},        {4, 3, 7, 0, false},
        {4, 3, 0, 8, false},         {11, 1, 0, 0, false},        {1, 11, 0, 0, false},
        {4, 3, INT32_MAX, 0, false}, {4, 3, 0, INT32_MAX, false}, {4, 3, INT32_MIN, INT32_MIN, false},
        {0, 0, 11, 0, false},        {0, 0, 10, 10, true},
    };
    for (const Case& c : cases) {
        BmpImage base = image(10, 10, 0x20);
        const std::vector<uint8_t> before = base.pixels;
        BmpImage over = image(c.w, c.h, 0x99);
        EXPECT_EQ(key_blit(base, over, c.x, c.y), c.inside) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        if (!c.inside) {
            EXPECT_EQ(base.pixels, before);
        }
    }
}

TEST(KeyBlit, RefusesImagesWhoseBuffersAreShorterThanTheirRows)
{
    BmpImage base = image(4, 4, 0);
    BmpImage over = image(2, 2, 0xFF);
    // Two rows of 8 bytes need 16 and 15 remain; the position is valid, so the buffer alone causes
    // the refusal.
    over.pixels.pop_back();
    EXPECT_FALSE(key_blit(base, over, 0, 0));
    BmpImage short_base = image(4, 4, 0);
    // The buffer keeps its 48 bytes, more than 4 rows of 8, so a length check alone would pass; a
    // row must also hold its 12 pixel bytes.
    short_base.row_size = 8;  // less than 3 x width
    EXPECT_FALSE(key_blit(short_base, image(2, 2, 0xFF), 0, 0));
}

}  // namespace
