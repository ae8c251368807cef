/*
 * Checks read_bmp_raw by writing small BMP files to a temporary folder and reading them back. The
 * helpers build headers and pixel bytes separately, so a file can claim more than it stores. The
 * tests then compare the returned status and the filled BmpImage for padded rows, files cut short,
 * oversized claims and refused image kinds.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

#include "bmp_image.h"
#include "file_io.h"
#include "read_bmp_raw.h"
#include "test_support.h"

namespace {

// The file name is the same for each call, and write_bytes truncates, so one folder serves several
// reads without bytes left from a longer file.
BmpRawStatus read_file(const TempDir& dir, const Bytes& data, BmpImage& image)
{
    std::string path = dir.file("image.bmp");
    write_bytes(path, data);
    return read_bmp_raw(open_or_exit(path, OPEN_READ_FLAGS, 0), image);
}

BmpFields fields(int32_t width, int32_t height)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    return f;
}

// The header's size fields follow pixel_bytes, not width and height, so they agree with the stored
// bytes even when the dimensions claim more.
Bytes with_pixels(const BmpFields& fields, size_t pixel_bytes, uint8_t fill)
{
    Bytes out = bmp_headers(fields, static_cast<uint32_t>(pixel_bytes));
    out.resize(out.size() + pixel_bytes, fill);
    return out;
}

TEST(ReadBmpRaw, KeepsHeadersAndRowsAsStored)
{
    TempDir dir;
    const BmpFields f = fields(3, 2);
    Bytes file = with_pixels(f, 24, 0x5A);
    file[6] = 0xC3;  // a reserved header byte, kept as read
    BmpImage im;
    ASSERT_EQ(read_file(dir, file, im), BMP_RAW_OK);
    EXPECT_EQ(Bytes(im.file_header.begin(), im.file_header.end()), Bytes(file.begin(), file.begin() + 14));
    EXPECT_EQ(Bytes(im.info_header.begin(), im.info_header.end()), Bytes(file.begin() + 14, file.begin() + 54));
    EXPECT_EQ(im.width, 3);
    EXPECT_EQ(im.height, 2);
    EXPECT_EQ(im.bit_count, 24);
    EXPECT_EQ(im.row_size, 12);
    EXPECT_EQ(im.pixels, Bytes(24, 0x5A));
}

TEST(ReadBmpRaw, RowSizeRoundsUpToFourBytes)
{
    TempDir dir;
    // Widths 0 to 5 need 0, 3, 6, 9, 12 and 15 bytes before rounding; width 4 shows that an exact
    // multiple gains no padding.
    const int64_t expected[] = {0, 4, 8, 12, 12, 16};
    for (int32_t w = 0; w <= 5; ++w) {
        const BmpFields f = fields(w, 1);
        BmpImage im;
        ASSERT_EQ(read_file(dir, with_pixels(f, static_cast<size_t>(expected[w]), 1), im), BMP_RAW_OK);
        EXPECT_EQ(im.row_size, expected[w]) << w;
        EXPECT_EQ(im.pixels.size(), static_cast<size_t>(expected[w]));
    }
}

TEST(ReadBmpRaw, MissingBytesReadAsZero)
{
    TempDir dir;
    const BmpFields f = fields(4, 4);
    Bytes file = with_pixels(f, 48, 0x7F);
    // All 54 header bytes and 20 of 48 pixel bytes remain. The 48 claimed are within twice the
    // 74-byte file, so the read succeeds and the last 28 are zero.
    file.resize(54 + 20);
    BmpImage im;
    ASSERT_EQ(read_file(dir, file, im), BMP_RAW_OK);
    Bytes want(48, 0);
    std::fill(want.begin(), want.begin() + 20, 0x7F);
    EXPECT_EQ(im.pixels, want);

    // Headers cut short: the rest of them is zero, so the image is not one we compose.
    BmpImage cut;
    // 26 bytes end just after the height, so the bit count at offset 28 reads as 0 and not 24.
    EXPECT_EQ(read_file(dir, Bytes(file.begin(), file.begin() + 26), cut), BMP_RAW_NOT_SUPPORTED);  // no bit count
    EXPECT_EQ(cut.info_header[39], 0);
    EXPECT_EQ(read_file(dir, Bytes(), cut), BMP_RAW_NOT_SUPPORTED);
    EXPECT_TRUE(cut.pixels.empty());
}

TEST(ReadBmpRaw, RefusesPixelBlocksTheFileCannotBack)
{
    TempDir dir;
    struct Case {
        int32_t width, height;
        size_t stored;
        BmpRawStatus want;
    };
    // Claimed pixel bytes may be at most twice the file size: width 10 pads to 32, times 10 rows
    // is 320, just allowed at 160 bytes. With both sides at INT32_MAX the product exceeds even a
    // signed 64-bit integer.
    const Case cases[] = {
        {10, 10, 0, BMP_RAW_TOO_LARGE},           // 320 bytes claimed, more than twice the 54 stored
        {10, 10, 266, BMP_RAW_OK},                // all 320 bytes there
        {10, 10, 106, BMP_RAW_OK},                // 160-byte file: twice that backs 320
        {4, 4, 0, BMP_RAW_OK},                    // 48 claimed, within twice 54
        {1000, 100000, 0, BMP_RAW_TOO_LARGE},
        {INT32_MAX, INT32_MAX, 0, BMP_RAW_TOO_LARGE},  // far beyond 32 bits
        {0, INT32_MAX, 0, BMP_RAW_OK},            // rows of zero bytes
        {INT32_MAX, 0, 0, BMP_RAW_OK},
    };
    for (const Case& c : cases) {
        const BmpFields f = fields(c.width, c.height);
        BmpImage im;
        EXPECT_EQ(read_file(dir, with_pixels(f, c.stored, 0), im), c.want) << c.width << "x" << c.height << " " << c.stored;
    }
}

TEST(ReadBmpRaw, RefusesEveryOtherKindOfImage)
{
    TempDir dir;
    struct Case {
        const char* what;
        BmpFields fields;
    };
    // Alters one field of a 2x2 image, so a refusal points to that field; the 16 bytes stored
    // below match two padded rows of 8.
    auto changed = [](auto change) {
        BmpFields f = fields(2, 2);
        change(f);
        return f;
    };
    const Case cases[] = {
        {"32 bits", changed([](BmpFields& f) { f.bit_count = 32; })},
        {"8 bits", changed([](BmpFields& f) { f.bit_count = 8; })},
        {"compression 1", changed([](BmpFields& f) { f.compression = 1; })},
        {"bitfields", changed([](BmpFields& f) { f.compression = 3; })},
        {"info header 124", changed([](BmpFields& f) { f.info_size = 124; })},
        {"rows at 138", changed([](BmpFields& f) { f.off_bits = 138; })},
        {"top-down", changed([](BmpFields& f) { f.height = -2; })},
        {"negative width", changed([](BmpFields& f) { f.width = -2; })},
    };
    for (const Case& c : cases) {
        BmpImage im;
        EXPECT_EQ(read_file(dir, with_pixels(c.fields, 16, 1), im), BMP_RAW_NOT_SUPPORTED) << c.what;
        EXPECT_TRUE(im.pixels.empty()) << c.what;
    }
}

}  // namespace
