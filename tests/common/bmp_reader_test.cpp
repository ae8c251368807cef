/*
 * Checks how BMP images are decoded into a Raster, both from a path with read_bmp and from bytes
 * in memory with decode_bmp. The tests assemble file images with bmp_file, write them to a
 * temporary directory, load them through load() and compare the size fields and the pixel bytes.
 * The raster holds its rows bottom-up whichever order the file stored, so one expected block
 * serves both signs of the height. Bytes missing from a small image read as zeros, while rejected
 * depths and unsupported sizes end the program in read_bmp and come back as a status and a reason
 * from decode_bmp.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "bmp_reader.h"
#include "le_bytes.h"
#include "test_support.h"

namespace {

using testing::Eq;
using testing::ExitedWithCode;

// A BMP file: the two headers, then `middle` (palette, gaps), then the pixel block at
// bfOffBits = 54 + middle.size().
Bytes bmp_file(int32_t width, int32_t height, uint16_t bits, const Bytes& middle, const Bytes& block)
{
    BmpFields fields;
    fields.width = width;
    fields.height = height;
    fields.bit_count = bits;
    // With no middle the block starts right after the headers at 54; a full 1024-byte palette
    // moves it to 1078.
    fields.off_bits = static_cast<uint32_t>(54 + middle.size());
    // The second argument is the number of bytes that follow the 54 header bytes, so it must match
    // the two inserts below.
    Bytes file = bmp_headers(fields, static_cast<uint32_t>(middle.size() + block.size()));
    file.insert(file.end(), middle.begin(), middle.end());
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

// A pixel block of rows rows of stride bytes, every byte distinct enough to show a misplaced row.
Bytes numbered_block(uint32_t stride, uint32_t rows)
{
    // The product is formed in size_t, so it does not wrap at 32 bits.
    Bytes block(size_t{stride} * rows);
    // The factor 7 is odd, so the values repeat only after 256 bytes. The blocks in these tests
    // are shorter than that, and no two bytes of one block are equal.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
    return block;
}

// Owns one decoded raster. bytes() copies out exactly raster.size bytes, padding included, and
// gives an empty vector for an empty raster whose pixels pointer is null.
struct Loaded {
    Raster raster;
    Bytes bytes() const { return Bytes(raster.pixels.get(), raster.pixels.get() + raster.size); }
};

// Returns only when the file was accepted: on a refusal read_bmp ends the process with code 255,
// so callers that expect one wrap this call in EXPECT_EXIT.
Loaded load(const std::string& path, unsigned flags)
{
    Loaded loaded;
    read_bmp(path, loaded.raster, flags);
    return loaded;
}

// One bit count and width with the layout they must give. depth is bytes per pixel, and stride is
// width * depth rounded up to a multiple of 4: 5 pixels of 24 bits take 15 bytes and a stride of
// 16.
struct DepthCase {
    uint16_t bits;
    int32_t width;
    uint32_t depth;
    uint32_t stride;
};

class ReadBmpDepths : public testing::TestWithParam<DepthCase> {};

// Stores one picture twice, once with a positive height and once with a negative height and its
// rows in reverse order. Both files must load to the identical block, which proves that the reader
// turns top-down rows round.
TEST_P(ReadBmpDepths, BottomUpAsStoredAndTopDownFlippedToTheSameRows)
{
    const DepthCase& c = GetParam();
    const uint32_t rows = 3;
    Bytes block = numbered_block(c.stride, rows);
    // The palette only has to move the pixel block. Flags are 0, so none of its 0x55 bytes may
    // reach the result.
    Bytes palette = c.bits == 8 ? Bytes(1024, 0x55) : Bytes{};
    TempDir dir;
    write_bytes(dir.file("up.bmp"), bmp_file(c.width, static_cast<int32_t>(rows), c.bits, palette, block));
    write_bytes(dir.file("down.bmp"),
                bmp_file(c.width, -static_cast<int32_t>(rows), c.bits, palette, reversed_rows(block, c.stride)));

    for (const char* name : {"up.bmp", "down.bmp"}) {
        SCOPED_TRACE(name);
        Loaded got = load(dir.file(name), 0);
        EXPECT_EQ(got.raster.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(got.raster.height, rows);
        EXPECT_EQ(got.raster.depth, c.depth);
        EXPECT_EQ(got.raster.stride, c.stride);
        EXPECT_EQ(got.raster.size, c.stride * rows);
        // This holds for down.bmp too, because its rows have already been flipped by the time the
        // raster is returned.
        EXPECT_FALSE(got.raster.top_down);
        EXPECT_EQ(got.bytes(), block);
    }
}

// Width 1 and width 5 give each depth a short row and a longer one. Six of the eight need padding,
// for example 16-bit width 5 with 10 bytes in a stride of 12; the 32-bit rows need none.
INSTANTIATE_TEST_SUITE_P(Depths, ReadBmpDepths,
                         testing::Values(DepthCase{8, 1, 1, 4}, DepthCase{8, 5, 1, 8}, DepthCase{16, 1, 2, 4},
                                         DepthCase{16, 5, 2, 12}, DepthCase{24, 1, 3, 4}, DepthCase{24, 5, 3, 16},
                                         DepthCase{32, 1, 4, 4}, DepthCase{32, 5, 4, 20}));

TEST(ReadBmp, OutParameterFormMatchesRasterForm)
{
    TempDir dir;
    Bytes block = numbered_block(16, 2);
    write_bytes(dir.file("a.bmp"), bmp_file(-5, 2, 24, {}, block));  // negative width: its magnitude
    std::unique_ptr<uint8_t[]> pixels;
    // Each value starts at 1, which differs from every expected result, so an output that is left
    // unset fails its check.
    uint32_t size = 1, width = 1, height = 1, depth = 1, stride = 1;
    read_bmp(dir.file("a.bmp"), pixels, size, width, height, depth, stride, 0);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(depth, 3u);
    EXPECT_EQ(stride, 16u);
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size), block);
}

// An 8-bit, 5 x 2 image with a 16-entry palette; entry v is (v, v + 100, v + 200, 0xEE),
// followed by marker bytes (a gap) before the pixel block.
struct PaletteImage {
    Bytes file;
    Bytes indices;  // stored rows, stride 8
    Bytes middle;   // everything from offset 54 to bfOffBits
};

// The middle holds 64 palette bytes and 40 gap bytes, so bfOffBits is 158. The stored rows are
// reversed for a top-down file, which lets indices describe the expected bottom-up rows in both
// cases.
PaletteImage palette_image(bool top_down)
{
    PaletteImage img;
    for (int v = 0; v < 16; ++v)
        for (int b : {v, v + 100, v + 200, 0xEE}) img.middle.push_back(static_cast<uint8_t>(b));
    for (int i = 0; i < 40; ++i) img.middle.push_back(static_cast<uint8_t>(0xA0 + i));  // gap
    // Index 16 reads middle from 4 * 16 = 64, the first gap bytes A0 A1 A2. Index 25 reads from
    // 100, giving C4 C5 C6, and its entry is the last one that fits in the 104 bytes. The trailing
    // 9s and 7s are padding but also valid indices, so expanding them by mistake would show.
    img.indices = {0, 1, 15, 16, 25, 9, 9, 9,  // bottom row; 16 and 25 lie beyond the palette
                   2, 3, 4,  5,  6,  7, 7, 7};
    Bytes stored = top_down ? reversed_rows(img.indices, 8) : img.indices;
    img.file = bmp_file(5, top_down ? -2 : 2, 8, img.middle, stored);
    return img;
}

// Without the expansion flag the raster keeps one byte per pixel and the 4-byte row rounding, so
// the result equals the stored rows, padding and out-of-palette indices included.
TEST(ReadBmp, PaletteIndicesWithoutExpansion)
{
    TempDir dir;
    PaletteImage img = palette_image(false);
    write_bytes(dir.file("p.bmp"), img.file);
    Loaded got = load(dir.file("p.bmp"), 0);
    EXPECT_EQ(got.raster.depth, 1u);
    EXPECT_EQ(got.raster.stride, 8u);
    EXPECT_EQ(got.bytes(), img.indices);
}

TEST(ReadBmp, PaletteExpansionGivesUnroundedRowsAndReadsPastTheShortPalette)
{
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down);
        TempDir dir;
        PaletteImage img = palette_image(top_down);
        write_bytes(dir.file("p.bmp"), img.file);
        Loaded got = load(dir.file("p.bmp"), BMP_READ_EXPAND_PALETTE);
        EXPECT_EQ(got.raster.depth, 3u);
        // Expanded rows are exactly width * 3 bytes, 5 * 3 = 15, and not rounded up to 16. Code
        // that takes such a raster must use its stride and must not assume a multiple of 4.
        EXPECT_EQ(got.raster.stride, 15u);
        EXPECT_EQ(got.raster.size, 30u);
        Bytes want;
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < 5; ++x) {
                // Source rows are 8 bytes apart, but only the first 5 bytes of each are pixels;
                // the loop leaves the 3 padding bytes out of the expectation.
                size_t v = img.indices[static_cast<size_t>(r) * 8 + static_cast<size_t>(x)];
                // The table entry v holds the file's bytes at offset 54 + 4v, palette or not.
                for (size_t k = 0; k < 3; ++k) want.push_back(img.middle[4 * v + k]);
            }
        EXPECT_EQ(got.bytes(), want);
    }
}

TEST(ReadBmp, PaletteIndexPastTheFileEndReadsZeros)
{
    TempDir dir;
    // Eight palette bytes in the file, then the pixel block at 62: the table is filled from
    // 54 with the palette and the pixel bytes themselves; entries beyond the file are zero.
    Bytes middle = {1, 2, 3, 4, 5, 6, 7, 8};
    // Entries 0 and 1 come from the eight palette bytes. Entry 2 starts at 54 + 8 = 62, the pixel
    // block itself, and gives 0, 1, 2. Entry 255 would start at 1074 in a file of 66 bytes, so it
    // is black.
    Bytes block = {0, 1, 2, 255};
    write_bytes(dir.file("p.bmp"), bmp_file(4, 1, 8, middle, block));
    Loaded got = load(dir.file("p.bmp"), BMP_READ_EXPAND_PALETTE);
    EXPECT_EQ(got.bytes(), (Bytes{1, 2, 3, 5, 6, 7, 0, 1, 2, 0, 0, 0}));
}

// The palette table starts at offset 54 even when the info header is longer than 40 bytes. Indices
// 0 and 1 therefore show bytes of the long header, and index 17, at 4 * 17 = 68 bytes further on,
// is the first to reach the real palette.
TEST(ReadBmp, LongInfoHeaderPaletteStillFromOffset54)
{
    TempDir dir;
    BmpFields fields;
    fields.width = 3;
    fields.height = 1;
    fields.bit_count = 8;
    fields.info_size = 108;
    fields.off_bits = 14 + 108 + 8;
    Bytes file = bmp_headers(fields, 68 + 8 + 4);
    for (int i = 0; i < 68; ++i) file.push_back(static_cast<uint8_t>(0x10 + i));  // rest of the long header
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>(0xC0 + i));   // two palette entries
    file.insert(file.end(), {0, 1, 17, 0});
    write_bytes(dir.file("v4.bmp"), file);
    Loaded got = load(dir.file("v4.bmp"), BMP_READ_EXPAND_PALETTE);
    EXPECT_EQ(got.bytes(), (Bytes{0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0xC0, 0xC1, 0xC2}));
}

// The depth is the bit count divided by 8 in whole numbers, so 1 and 4 bits give depth 0 and
// nothing to store. The load succeeds with width and height still reported as magnitudes, and none
// of the four rejection flags matches these bit counts.
TEST(ReadBmp, OneAndFourBitFilesGiveAnEmptyRaster)
{
    for (uint16_t bits : {1, 4}) {
        SCOPED_TRACE(bits);
        TempDir dir;
        write_bytes(dir.file("b.bmp"), bmp_file(7, -3, bits, Bytes(8, 0xFF), Bytes(12, 0xFF)));
        Loaded got = load(dir.file("b.bmp"), BMP_READ_EXPAND_PALETTE | BMP_READ_REJECT_8 | BMP_READ_REJECT_16 |
                                                 BMP_READ_REJECT_24 | BMP_READ_REJECT_32);
        EXPECT_EQ(got.raster.width, 7u);
        EXPECT_EQ(got.raster.height, 3u);
        EXPECT_EQ(got.raster.depth, 0u);
        EXPECT_EQ(got.raster.stride, 0u);
        EXPECT_EQ(got.raster.size, 0u);
    }
}

// The magnitude of INT32_MIN is 2147483648, which does not fit in int32_t, so the raster's sizes
// have to be unsigned. With depth 0 there is no pixel data, and a loop over that many rows would
// stall this test.
TEST(ReadBmp, DepthZeroWithTheLargestDimensionsLoadsAtOnce)
{
    TempDir dir;
    write_bytes(dir.file("b.bmp"), bmp_file(INT32_MIN, INT32_MIN, 4, {}, {}));
    Loaded got = load(dir.file("b.bmp"), BMP_READ_EXPAND_PALETTE);
    EXPECT_EQ(got.raster.width, 2147483648u);
    EXPECT_EQ(got.raster.height, 2147483648u);
    EXPECT_EQ(got.raster.size, 0u);
}

// Here the depth is 3 after expansion and only the width makes the size zero, so the empty result
// cannot come from the depth as it does for 1-bit and 4-bit files.
TEST(ReadBmp, ZeroWidthPaletteImageWithHugeHeightIsEmpty)
{
    TempDir dir;
    write_bytes(dir.file("b.bmp"), bmp_file(0, INT32_MIN, 8, {}, {}));
    Loaded got = load(dir.file("b.bmp"), BMP_READ_EXPAND_PALETTE);
    EXPECT_EQ(got.raster.height, 2147483648u);
    EXPECT_EQ(got.raster.depth, 3u);
    EXPECT_EQ(got.raster.size, 0u);
}

// Rejection compares the exact biBitCount with each flag.
TEST(ReadBmpDeathTest, RejectionFlagsEndTheProgramOnlyForTheirOwnDepth)
{
    const struct {
        unsigned flag;
        uint16_t bits;
    } rejections[] = {
        {BMP_READ_REJECT_8, 8}, {BMP_READ_REJECT_16, 16}, {BMP_READ_REJECT_24, 24}, {BMP_READ_REJECT_32, 32}};
    for (const auto& rejection : rejections) {
        // The last three counts match no flag but share a depth with others: 12 / 8 is 1 like
        // 8-bit, and 25 / 8 is 3 like 24-bit. Comparing depths instead of bit counts would reject
        // them wrongly.
        for (uint16_t bits : {8, 16, 24, 32, 1, 12, 25}) {
            SCOPED_TRACE(testing::Message() << "flag " << rejection.flag << " bits " << bits);
            TempDir dir;
            std::string path = dir.file("d.bmp");
            write_bytes(path, bmp_file(2, 2, bits, Bytes(1024, 0), Bytes(64, 3)));
            if (bits == rejection.bits) {
                // EXPECT_EXIT runs the load in a child process and compares its whole stderr
                // output, so an additional line would fail the test as well.
                EXPECT_EXIT(load(path, rejection.flag), ExitedWithCode(255),
                            Eq(path + ": Unsupported color depth (" + std::to_string(bits) + "-bit)\n"));
            } else {
                Loaded got = load(path, rejection.flag);
                EXPECT_EQ(got.raster.depth, bits / 8u);
            }
        }
    }
}

// An image of this size is also too large to load. Getting the colour depth message shows that the
// flags are tested first.
TEST(ReadBmpDeathTest, RejectionComesBeforeTheSizeTests)
{
    TempDir dir;
    std::string path = dir.file("d.bmp");
    write_bytes(path, bmp_file(INT32_MAX, INT32_MAX, 32, {}, {}));
    EXPECT_EXIT(load(path, BMP_READ_REJECT_32), ExitedWithCode(255), Eq(path + ": Unsupported color depth (32-bit)\n"));
}

// The name in each of the reader's lines shows control bytes as \xNN; other bytes stay raw.
TEST(ReadBmpDeathTest, ControlBytesInTheNameAreEscaped)
{
    TempDir dir;
    const std::string name = "\x1b]0;t\x07\x83\x5c.bmp";
    // Written out by hand, since dir.file(name) holds the raw bytes. ESC and BEL turn into \x1B
    // and \x07, while 0x83 and the backslash 0x5C pass through unchanged.
    const std::string shown = dir.path + "/\\x1B]0;t\\x07\x83\x5c.bmp";
    write_bytes(dir.file(name), bmp_file(2, 2, 32, {}, {}));
    EXPECT_EXIT(load(dir.file(name), BMP_READ_REJECT_32), ExitedWithCode(255),
                Eq(shown + ": Unsupported color depth (32-bit)\n"));
    // The same escaping must hold in the other messages. A row of 4000 * 3 = 12000 bytes times
    // 4000 rows gives the 48000000 in this one.
    write_bytes(dir.file(name), bmp_file(4000, 4000, 24, {}, {}));
    EXPECT_EXIT(load(dir.file(name), 0), ExitedWithCode(255),
                Eq(shown + ": Pixel block of 48000000 bytes exceeds the file (54 bytes)\n"));
    EXPECT_EXIT(load(dir.file("\x7f"), 0), ExitedWithCode(255),
                Eq("Could not open " + dir.path + "/\\x7F (No such file or directory)\n"));
}

TEST(ReadBmp, FileEndingInsideTheHeadersOrPixelsReadsZeros)
{
    TempDir dir;
    // 30 bytes: bfOffBits, width, height and biBitCount are there, the rest of the header and
    // every pixel byte is missing.
    Bytes full = bmp_file(2, -2, 24, {}, numbered_block(8, 2));
    write_bytes(dir.file("head.bmp"), Bytes(full.begin(), full.begin() + 30));
    Loaded head = load(dir.file("head.bmp"), 0);
    EXPECT_EQ(head.raster.depth, 3u);
    EXPECT_EQ(head.bytes(), Bytes(16, 0));

    // Pixel block cut after 11 of its 16 bytes; the file stores the top row first.
    write_bytes(dir.file("rows.bmp"), Bytes(full.begin(), full.begin() + 54 + 11));
    Loaded rows = load(dir.file("rows.bmp"), 0);
    Bytes stored(16, 0);
    // The file holds the whole top row and 3 bytes of the bottom row. The zero fill belongs to the
    // stored order, before the flip, so the bottom row comes out first with 3 real bytes and 5
    // zeros.
    std::copy(full.begin() + 54, full.begin() + 54 + 11, stored.begin());
    EXPECT_EQ(rows.bytes(), reversed_rows(stored, 8));

    // An empty file reads as all-zero headers: an empty raster.
    write_bytes(dir.file("empty.bmp"), {});
    Loaded empty = load(dir.file("empty.bmp"), BMP_READ_EXPAND_PALETTE);
    EXPECT_EQ(empty.raster.width, 0u);
    EXPECT_EQ(empty.raster.size, 0u);

    // Headers of an 8-bit file and nothing else: palette and pixels are zero.
    Bytes pal = bmp_file(3, 2, 8, Bytes(1024, 9), Bytes(8, 9));
    write_bytes(dir.file("pal.bmp"), Bytes(pal.begin(), pal.begin() + 54));
    Loaded zeros = load(dir.file("pal.bmp"), BMP_READ_EXPAND_PALETTE);
    EXPECT_EQ(zeros.bytes(), Bytes(18, 0));
}

// An offset behind the end of the file is no error for a small image: the 16 pixel bytes are all
// missing and read as zeros.
TEST(ReadBmp, PixelBlockBeyondTheFileEndIsZero)
{
    TempDir dir;
    Bytes file = bmp_file(2, 2, 24, {}, numbered_block(8, 2));
    store_u32le(file.data() + 10, 1000);  // bfOffBits past the end
    write_bytes(dir.file("far.bmp"), file);
    EXPECT_EQ(load(dir.file("far.bmp"), 0).bytes(), Bytes(16, 0));
}

// An image that must be refused. Two tests share the table: one expects the message on stderr
// after the path, the other expects it bare as the reason from decode_bmp.
struct HugeCase {
    const char* what;
    int32_t width;
    int32_t height;
    uint16_t bits;
    unsigned flags;
    const char* message;  // after "<path>: "
};

class ReadBmpHugeDeathTest : public testing::TestWithParam<HugeCase> {};

TEST_P(ReadBmpHugeDeathTest, RefusedWithOneLineNamingTheFile)
{
    const HugeCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("huge.bmp");
    // The 54 header bytes and these 64 make the 118 bytes quoted in the messages about an unbacked
    // pixel block.
    write_bytes(path, bmp_file(c.width, c.height, c.bits, {}, Bytes(64, 1)));
    EXPECT_EXIT(load(path, c.flags), ExitedWithCode(255), Eq(path + ": " + c.message + "\n"));
}

// The byte count must fit in 32 bits. A 24-bit row of 0x55555555 pixels takes 4294967295 bytes,
// which fits until it is rounded up to a multiple of 4. The expanded case needs 3221225472 bytes a
// row, which fits, but two rows do not; unexpanded, the same image takes 2147483648 bytes and
// fails only for want of file data. Test names use the index, because GoogleTest allows no spaces
// in them.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadBmpHugeDeathTest,
    testing::Values(
        HugeCase{"row bytes", INT32_MAX, 1, 32, 0, "Unsupported image size (2147483647 x 1 pixels, 32-bit)"},
        HugeCase{"row bytes of a 65535-bit depth", 0x100000, 1, 0xFFFF, 0,
                 "Unsupported image size (1048576 x 1 pixels, 65535-bit)"},
        HugeCase{"stride rounding", 0x55555555, 1, 24, 0, "Unsupported image size (1431655765 x 1 pixels, 24-bit)"},
        HugeCase{"block, top-down INT32_MIN", 1, INT32_MIN, 24, 0,
                 "Unsupported image size (1 x 2147483648 pixels, 24-bit)"},
        HugeCase{"block 2^32", 65536, -65536, 8, 0, "Unsupported image size (65536 x 65536 pixels, 8-bit)"},
        HugeCase{"expanded", 0x40000000, 2, 8, BMP_READ_EXPAND_PALETTE,
                 "Unsupported image size (1073741824 x 2 pixels, 8-bit)"},
        HugeCase{"not backed by the file", 1000, 1000, 24, 0,
                 "Pixel block of 3000000 bytes exceeds the file (118 bytes)"},
        HugeCase{"not backed, unexpanded 8-bit", 0x40000000, 2, 8, 0,
                 "Pixel block of 2147483648 bytes exceeds the file (118 bytes)"}),
    [](const testing::TestParamInfo<HugeCase>& case_info) { return "case" + std::to_string(case_info.index); });

// A refusal must also reset the raster, so size starts at 7 to show that it is overwritten.
TEST_P(ReadBmpHugeDeathTest, DecodeGivesTheSameReasonAndNoPixels)
{
    const HugeCase& c = GetParam();
    Bytes file = bmp_file(c.width, c.height, c.bits, {}, Bytes(64, 1));
    Raster raster;
    raster.size = 7;  // replaced
    std::string reason;
    BmpStatus status = decode_bmp(file.data(), file.size(), c.flags, raster, reason);
    // The expected status follows from the start of the message; rfind with position 0 tests for a
    // prefix only.
    EXPECT_EQ(status,
              std::string(c.message).rfind("Unsupported", 0) == 0 ? BMP_SIZE_UNSUPPORTED : BMP_BLOCK_NOT_BACKED);
    EXPECT_EQ(reason, c.message);
    EXPECT_EQ(raster.pixels, nullptr);
    EXPECT_EQ(raster.size, 0u);
}

// The reason carries neither path nor line end; the line that read_bmp prints has both around the
// same text.
TEST(DecodeBmp, RejectedDepthGivesTheMessageText)
{
    Bytes file = bmp_file(2, 2, 24, {}, numbered_block(8, 2));
    Raster raster;
    std::string reason;
    EXPECT_EQ(decode_bmp(file.data(), file.size(), BMP_READ_REJECT_24, raster, reason), BMP_REJECTED_DEPTH);
    EXPECT_EQ(reason, "Unsupported color depth (24-bit)");
    EXPECT_EQ(raster.pixels, nullptr);
}

// Runs each image through both entry points and requires equal results, including for truncated
// input, which decode_bmp must accept with BMP_OK.
TEST(DecodeBmp, BytesInMemoryDecodeAsTheSameFileReads)
{
    TempDir dir;
    Bytes palette(1024);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 3);
    // Rows of 16 bytes make this file 54 + 48 = 102 bytes. The copy cut at 70 keeps exactly the
    // first stored row, and the other two read as zeros.
    const Bytes rgb = bmp_file(5, 3, 24, {}, numbered_block(16, 3));
    struct Case {
        const char* what;
        Bytes file;
        unsigned flags;
    } cases[] = {
        {"24-bit bottom-up", rgb, 0},
        {"32-bit top-down", bmp_file(3, -4, 32, {}, numbered_block(12, 4)), 0},
        {"8-bit expanded", bmp_file(5, -2, 8, palette, numbered_block(8, 2)), BMP_READ_EXPAND_PALETTE},
        {"cut inside the rows", Bytes(rgb.begin(), rgb.begin() + 70), 0},
        {"cut inside the headers", Bytes(10, 'B'), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("m.bmp");
        write_bytes(path, c.file);
        Loaded from_file = load(path, c.flags);
        // An exact heap copy, so a read past the end shows under the address sanitizer.
        auto bytes = std::make_unique<uint8_t[]>(c.file.size());
        std::copy(c.file.begin(), c.file.end(), bytes.get());
        Loaded from_memory;
        std::string reason;
        // ASSERT stops the test here, since comparing pixels has no meaning once decoding has
        // failed.
        ASSERT_EQ(decode_bmp(bytes.get(), c.file.size(), c.flags, from_memory.raster, reason), BMP_OK);
        EXPECT_EQ(from_memory.bytes(), from_file.bytes());
        EXPECT_EQ(from_memory.raster.width, from_file.raster.width);
        EXPECT_EQ(from_memory.raster.height, from_file.raster.height);
        EXPECT_EQ(from_memory.raster.depth, from_file.raster.depth);
        EXPECT_EQ(from_memory.raster.stride, from_file.raster.stride);
        EXPECT_FALSE(from_memory.raster.top_down);
    }
}

// A file that cannot be opened ends the program with the system's error text, unlike an empty
// file, which loads as an empty raster.
TEST(ReadBmpDeathTest, MissingFile)
{
    TempDir dir;
    std::string path = dir.file("none.bmp");
    EXPECT_EXIT(load(path, 0), ExitedWithCode(255), Eq("Could not open " + path + " (No such file or directory)\n"));
}

}  // namespace
