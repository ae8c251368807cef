// End-to-end tests of the program alphaweave on generated PNG and BMP files: exit status, both
// output streams and every file written.
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "blend_reference.h"
#include "le_bytes.h"
#include "png_fixture.h"
#include "test_support.h"

namespace {

// Compared with the whole of standard error, so the blank line and the final newline count as much
// as the words.
const std::string USAGE_TEXT = "alphaweave, v1.0 by quennick\n\nusage: alphaweave <visual.dat>\n";

// Stores the records as visual.dat in the test's folder, replacing an index left by an earlier
// call, and runs the program there. Names in the records are therefore relative to that folder,
// and pictures must be written before this call.
RunResult run_alphaweave(const TempDir& dir, const std::vector<IndexRecord>& records)
{
    write_bytes(dir.file("visual.dat"), visual_index(32, records));
    return run_program("alphaweave", {"visual.dat"}, dir.path);
}

// The blend rule on one pixel of the picture model.
void blend(Rgba& b, const Rgba& o, bool base_alpha)
{
    // The picture model names its channels while reference_blend takes blue, green, red, alpha, as
    // a BMP row holds them, so the channels are reordered here and put back below.
    uint8_t base[4] = {b.b, b.g, b.r, b.a}, overlay[4] = {o.b, o.g, o.r, o.a};
    reference_blend(base, overlay, base_alpha);
    // Without base alpha the fourth byte is no result of the blend, so the model pixel keeps the
    // alpha it had.
    b = {base[2], base[1], base[0], base_alpha ? base[3] : b.a};
}

// Builds the expected picture independently of the program under test. The base is taken by value,
// so a caller's picture stays usable for later comparisons. There is no bounds check: the overlay
// must lie inside the base, as a 3 x 2 overlay at 2,3 does in a 7 x 6 base, covering columns 2 to
// 4 and rows 3 to 4.
Picture composed(Picture base, bool base_alpha, const Picture& overlay, bool overlay_alpha, uint32_t x, uint32_t y)
{
    for (uint32_t r = 0; r < overlay.height; ++r)
        for (uint32_t c = 0; c < overlay.width; ++c) {
            Rgba o = overlay.at(c, r);
            // The model pixel may carry some other alpha, but a file without an alpha channel
            // loses it, so the overlay has to count as opaque.
            if (!overlay_alpha) o.a = 255;
            blend(base.at(x + c, y + r), o, base_alpha);
        }
    return base;
}

// The values index the name table in kind_name, so a new kind must be added at the same place in
// both, and in the switch of file_of.
enum FileKind { PNG_RGBA, PNG_RGB, BMP_32, BMP_24 };
const char* kind_name(FileKind k)
{
    static const char* names[] = {"PNG_RGBA", "PNG_RGB", "BMP_32", "BMP_24"};
    return names[k];
}
bool has_alpha(FileKind k) { return k == PNG_RGBA || k == BMP_32; }
// The extension matters to the program: a .bmp name goes to the BMP loader, while other names,
// even .jpg or none at all, go to the PNG loader.
const char* extension(FileKind k) { return k == PNG_RGBA || k == PNG_RGB ? ".png" : ".bmp"; }
Bytes file_of(const Picture& p, FileKind k)
{
    switch (k) {
    case PNG_RGBA:
        return png_rgba(p);
    case PNG_RGB:
        return png_rgb(p);
    case BMP_32:
        return bmp_of(p, 4);
    case BMP_24:
        return bmp_of(p, 3);
    }
    // Reached only by a value outside the four enumerators, since each case above returns.
    return {};
}

// PNG samples of one value for width x height pixels of the given format.
Bytes png_of_format(uint32_t width, uint32_t height, int color_type, int bit_depth)
{
    // Samples per pixel: a palette image stores one index per pixel and so counts as one channel,
    // like grey.
    int channels = color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_PALETTE ? 1
                   : color_type == PNG_COLOR_TYPE_GRAY_ALPHA                                 ? 2
                   : color_type == PNG_COLOR_TYPE_RGB                                        ? 3
                                                                                             : 4;
    // Rounds the bits of a row up to whole bytes: 4 pixels of 1-bit grey give (4 + 7) / 8 = 1
    // byte, and 4 pixels of 16-bit RGBA give (256 + 7) / 8 = 32.
    size_t row = (static_cast<size_t>(width) * channels * bit_depth + 7) / 8;
    return encode_png(width, height, color_type, bit_depth, Bytes(row * height, 0x61));
}

// Rewrites a PNG file's IHDR width and height and mends the chunk's CRC.
Bytes with_dimensions(Bytes png, uint32_t width, uint32_t height)
{
    // PNG stores its integers with the high byte first: 70000, which is 0x00011170, becomes 00 01
    // 11 70.
    auto store_be = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type,
    // hence offset 16; the height comes 4 bytes later.
    store_be(16, width);
    store_be(20, height);
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12,
    // with the sum stored right behind them at 29. With a stale CRC libpng would reject the header
    // before the program could judge the size.
    store_be(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

TEST(AlphaweaveProgram, WrongArgumentCountPrintsBannerAndUsage)
{
    TempDir dir;
    // One argument is the accepted count, so the cases on both sides of it are tried: none and
    // two.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a.dat", "b.dat"}}) {
        RunResult r = run_program("alphaweave", args, dir.path);
        // The program ends with -1, and an exit status keeps only the low 8 bits, so the parent
        // sees 255.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, USAGE_TEXT);
    }
    // Neither run may leave a file behind, and the test itself put none here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(AlphaweaveProgram, IndexThatCannotBeOpenedIsFatal)
{
    TempDir dir;
    RunResult r = run_program("alphaweave", {"missing.dat"}, dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    // An index that is missing is reported on standard error with the system's own error text, and
    // nothing goes to standard output.
    EXPECT_EQ(r.err, "Could not open missing.dat (No such file or directory)\n");
}

TEST(AlphaweaveProgram, IndexWithoutRecordsWritesNothing)
{
    TempDir dir;
    RunResult r = run_alphaweave(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The empty braces stand for the end iterator, so the distance is the number of entries in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);  // visual.dat alone
}

// Every mix of base and difference file kinds gives the correct, upright picture, in the bit
// depth of the base. The sizes give padded rows; the position is off-centre so that a flip of
// either image shows.
class AlphaweaveMix : public testing::TestWithParam<std::tuple<FileKind, FileKind>> {};

// Runs once for each of the 16 pairs of kinds. When the difference image is a BMP, diff.bmp is
// both the input and the output, so the same check also covers overwriting.
TEST_P(AlphaweaveMix, ComposesUpright)
{
    auto [base_kind, overlay_kind] = GetParam();
    TempDir dir;
    // At 3 bytes per pixel the base rows take 21 bytes padded to 24, and the overlay rows 9 padded
    // to 12.
    Picture base = test_picture(7, 6, 3), overlay = test_picture(3, 2, 8);
    // Both pixels lie outside the overlay, so their zero alpha has to come through unchanged.
    // Turned upside down, row 1 of 6 would become row 4 and put the second of them under the
    // overlay.
    if (base_kind == BMP_32) base.at(0, 0).a = 0, base.at(2, 1).a = 0;
    std::string base_name = std::string("base") + extension(base_kind);
    std::string overlay_name = std::string("diff") + extension(overlay_kind);
    write_bytes(dir.file(base_name), file_of(base, base_kind));
    write_bytes(dir.file(overlay_name), file_of(overlay, overlay_kind));
    RunResult r = run_alphaweave(dir, {{base_name, overlay_name, 2, 3}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Each side's alpha counts only if its file kind can store it, which is why both flags come
    // from the kinds and not from the pictures.
    Picture expected = composed(base, has_alpha(base_kind), overlay, has_alpha(overlay_kind), 2, 3);
    EXPECT_EQ(read_bytes(dir.file("diff.bmp")), bmp_of(expected, has_alpha(base_kind) ? 4 : 3));
    EXPECT_EQ(read_bytes(dir.file(base_name)), file_of(base, base_kind));  // the base is never written
}

INSTANTIATE_TEST_SUITE_P(EveryKind, AlphaweaveMix,
                         testing::Combine(testing::Values(PNG_RGBA, PNG_RGB, BMP_32, BMP_24),
                                          testing::Values(PNG_RGBA, PNG_RGB, BMP_32, BMP_24)),
                         [](const auto& case_info) {
                             return std::string(kind_name(std::get<0>(case_info.param))) + "_under_" +
                                    kind_name(std::get<1>(case_info.param));
                         });

TEST(AlphaweaveProgram, RgbaBaseGivesAThirtyTwoBitBmpWithTheBottomRowFirst)
{
    TempDir dir;
    Picture base = test_picture(3, 2, 1);
    Picture clear = test_picture(1, 1, 0);
    // An overlay pixel of alpha 0 leaves the base as it is, so the output shows the conversion
    // from PNG to BMP alone.
    clear.at(0, 0).a = 0;
    write_bytes(dir.file("b.png"), png_rgba(base));
    write_bytes(dir.file("d.png"), png_rgba(clear));
    ASSERT_EQ(run_alphaweave(dir, {{"b.png", "d.png", 0, 0}}).status, 0);
    Bytes out = read_bytes(dir.file("d.bmp"));
    // 54 header bytes and 2 rows of 3 x 4 = 12 bytes, which need no padding.
    ASSERT_EQ(out.size(), 54u + 24u);
    EXPECT_EQ(load_u32le(&out[2]), 78u);   // bfSize
    EXPECT_EQ(load_u32le(&out[10]), 54u);  // bfOffBits
    EXPECT_EQ(load_i32le(&out[18]), 3);    // biWidth
    EXPECT_EQ(load_i32le(&out[22]), 2);    // biHeight, positive
    EXPECT_EQ(load_u16le(&out[28]), 32u);  // biBitCount
    // The model counts rows from the top, so row 1 of 2 is the bottom one, and its first pixel has
    // to follow the headers directly.
    const Rgba& bottom_left = base.at(0, 1);
    EXPECT_EQ(Bytes(out.begin() + 54, out.begin() + 58),
              (Bytes{bottom_left.b, bottom_left.g, bottom_left.r, bottom_left.a}));
}

TEST(AlphaweaveProgram, OutputNamesKeepTheDirectoryAndReplaceTheExtension)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("cg"));
    std::filesystem::create_directories(dir.file("cg.d"));
    Picture base = test_picture(4, 4, 2), overlay = test_picture(2, 2, 5);
    write_bytes(dir.file("base.png"), png_rgb(base));
    Bytes png = png_rgba(overlay);
    // The three names cover an extension to replace, a name with no extension, and a dot that
    // belongs to the directory. In the last case .bmp must be appended after ev01b; cutting at the
    // final dot of the path would give cg.bmp.
    for (const char* name : {"cg/ev01b.png", "ev01b", "cg.d/ev01b"}) write_bytes(dir.file(name), png);
    // Each record uses another position, so an output written under the wrong name would not match
    // its expected picture.
    RunResult r = run_alphaweave(
        dir, {{"base.png", "cg/ev01b.png", 1, 1}, {"base.png", "ev01b", 0, 2}, {"base.png", "cg.d/ev01b", 2, 0}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_bytes(dir.file("cg/ev01b.bmp")), bmp_of(composed(base, false, overlay, true, 1, 1), 3));
    EXPECT_EQ(read_bytes(dir.file("ev01b.bmp")), bmp_of(composed(base, false, overlay, true, 0, 2), 3));
    EXPECT_EQ(read_bytes(dir.file("cg.d/ev01b.bmp")), bmp_of(composed(base, false, overlay, true, 2, 0), 3));
}

TEST(AlphaweaveProgram, ChainedAndRepeatedRecordsSeeEarlierOutputs)
{
    TempDir dir;
    // The second overlay, 2 x 4, just fits the 6 x 5 base in both places used: at 4,0 it reaches
    // the right edge and at 0,1 the bottom edge.
    Picture base = test_picture(6, 5, 4), first = test_picture(3, 3, 6), second = test_picture(2, 4, 7);
    write_bytes(dir.file("base.png"), png_rgba(base));
    write_bytes(dir.file("d1.png"), png_rgba(first));
    write_bytes(dir.file("d2.png"), png_rgba(second));
    // Record 2 composes onto record 1's output (a BMP file); record 3 reuses overlay d2.png
    // with another base, and its output replaces record 2's.
    RunResult r =
        run_alphaweave(dir, {{"base.png", "d1.png", 1, 1}, {"d1.bmp", "d2.png", 4, 0}, {"base.png", "d2.png", 0, 1}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Kept as the model of d1.bmp, because the chained record further down starts from this
    // picture and not from the original base.
    Picture step1 = composed(base, true, first, true, 1, 1);
    EXPECT_EQ(read_bytes(dir.file("d1.bmp")), bmp_of(step1, 4));
    // The expected picture starts from base.png, so pixels of the first overlay or of the chained
    // output left in d2.bmp would fail here.
    EXPECT_EQ(read_bytes(dir.file("d2.bmp")), bmp_of(composed(base, true, second, true, 0, 1), 4));

    // Without the third record the chained picture stays.
    TempDir again;
    write_bytes(again.file("base.png"), png_rgba(base));
    write_bytes(again.file("d1.png"), png_rgba(first));
    write_bytes(again.file("d2.png"), png_rgba(second));
    // d1.bmp does not exist when the run starts, so the second record can succeed only if the
    // first output is completely written before the next base is opened.
    ASSERT_EQ(run_alphaweave(again, {{"base.png", "d1.png", 1, 1}, {"d1.bmp", "d2.png", 4, 0}}).status, 0);
    EXPECT_EQ(read_bytes(again.file("d2.bmp")), bmp_of(composed(step1, true, second, true, 4, 0), 4));
}

TEST(AlphaweaveProgram, BmpDifferenceImageIsOverwrittenWithTheComposedPicture)
{
    TempDir dir;
    Picture base = test_picture(5, 3, 9), overlay = test_picture(2, 2, 1);
    write_bytes(dir.file("base.bmp"), bmp_of(base, 3));
    write_bytes(dir.file("ev01b.bmp"), bmp_of(overlay, 4));
    // The output name equals the overlay's name, so the overlay has to be read before the file is
    // opened for writing. The file also changes size, from 54 + 16 = 70 bytes at 32 bits to 54 + 3
    // x 16 = 102 at 24 bits.
    ASSERT_EQ(run_alphaweave(dir, {{"base.bmp", "ev01b.bmp", 3, 1}}).status, 0);
    EXPECT_EQ(read_bytes(dir.file("ev01b.bmp")), bmp_of(composed(base, false, overlay, true, 3, 1), 3));
}

TEST(AlphaweaveProgram, MissingDifferenceImageIsSkippedWithoutOpeningTheBase)
{
    TempDir dir;
    Picture base = test_picture(4, 4, 2), overlay = test_picture(2, 2, 3);
    write_bytes(dir.file("base.png"), png_rgba(base));
    write_bytes(dir.file("d.png"), png_rgba(overlay));
    // The first record's base is missing too: it is never opened, so no fatal error.
    RunResult r = run_alphaweave(dir, {{"nobase.png", "gone.png", 0, 0}, {"base.png", "d.png", 1, 1}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // This line has to be the only message: a missing difference image is skipped with exit status
    // 0, whereas a missing base ends the run.
    EXPECT_EQ(r.err, "gone.png: not readable (skipped)\n");
    EXPECT_FALSE(file_exists(dir.file("gone.bmp")));
    EXPECT_EQ(read_bytes(dir.file("d.bmp")), bmp_of(composed(base, true, overlay, true, 1, 1), 4));
}

TEST(AlphaweaveProgram, EmptyOverlayNameIsPassedOverSilently)
{
    TempDir dir;
    // The base is missing as well, so the silence also shows that no base is opened for a record
    // without an overlay name.
    RunResult r = run_alphaweave(dir, {{"nobase.png", "", 0, 0}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Loader failures end the run with -1; the outputs of earlier records stay.
TEST(AlphaweaveProgram, LoaderFailuresAreFatalAfterEarlierOutputs)
{
    Picture base = test_picture(4, 4, 2), overlay = test_picture(2, 2, 3);
    Bytes good_png = png_rgba(base);
    Bytes bad_header = good_png;
    bad_header[17] ^= 0x40;  // IHDR data; its CRC no longer matches
    // The closing IEND chunk takes 12 bytes, so dropping 24 also cuts into the chunk before it.
    // The header stays whole, and the failure comes only when the rows are read.
    Bytes cut(good_png.begin(), good_png.end() - 24);
    // The failures are split over two streams: read_png's own message goes to standard output,
    // while libpng's text and the BMP loader's message go to standard error. A damaged PNG can
    // therefore produce a line on each, and both are checked.
    struct Case {
        const char* base_name;
        Bytes base_file;  // empty: not created
        std::string out;
        std::string err_prefix;  // standard error starts with this
        bool err_exact;
    } cases[] = {
        {"ev01.png", {}, "ev01.png: read_png failed fopen()\n", "", true},
        {"", {}, ": read_png failed fopen()\n", "", true},
        {"ev01.bmp", {}, "", "Could not open ev01.bmp (No such file or directory)\n", true},
        {"ev01.jpg",
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1},
         "ev01.jpg: read_png failed png_sig_cmp()\n",
         "",
         true},
        {"head.png", bad_header, "head.png: read_png failed setjmp(png_jmpbuf())\n", "libpng error: IHDR: CRC error\n",
         true},
        {"cut.png", cut, "cut.png: read_png failed png_read_image()\n", "libpng error: ", false},
        {"huge.png", with_dimensions(good_png, 70000, 70000),
         "huge.png: read_png failed image size (70000 x 70000 pixels, 32 bits per pixel)\n", "", true},
        // 400 MB would fit in 32 bits, but a file of a few dozen bytes cannot hold it.
        {"unbacked.png", with_dimensions(good_png, 10000, 10000),
         "unbacked.png: read_png failed image size (10000 x 10000 pixels, 32 bits per pixel)\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("base ") + c.base_name);
        TempDir dir;
        write_bytes(dir.file("b.png"), good_png);
        write_bytes(dir.file("d1.png"), png_rgba(overlay));
        write_bytes(dir.file("d2.png"), png_rgba(overlay));
        // Cases with no bytes leave the base missing. Among them is the empty base name, which,
        // unlike an empty overlay name, is not passed over but fails to open.
        if (!c.base_file.empty()) write_bytes(dir.file(c.base_name), c.base_file);
        // The third record would compose d1.bmp again at another position, so if the walk went on
        // after the failure, the bytes of d1.bmp would show it.
        RunResult r =
            run_alphaweave(dir, {{"b.png", "d1.png", 0, 0}, {c.base_name, "d2.png", 0, 0}, {"b.png", "d1.png", 1, 1}});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        if (c.err_exact) {
            EXPECT_EQ(r.err, c.err_prefix);
        } else {
            // A search allowed to match only at position 0 is a test for the prefix. The rest of
            // libpng's wording is left open, and the count below still holds it to a single line.
            EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // Record 1 was written; record 2 wrote nothing; record 3 never ran.
        EXPECT_EQ(read_bytes(dir.file("d1.bmp")), bmp_of(composed(base, true, overlay, true, 0, 0), 4));
        EXPECT_FALSE(file_exists(dir.file("d2.bmp")));
    }
}

TEST(AlphaweaveProgram, DifferenceImageThatCannotBeDecodedIsFatal)
{
    TempDir dir;
    Picture base = test_picture(4, 4, 2);
    write_bytes(dir.file("b.png"), png_rgba(base));
    // The text is longer than the 8-byte PNG signature, so the file opens and reads, and it is the
    // signature comparison that fails. A difference image that exists but is no PNG is fatal,
    // unlike one that is missing.
    write_bytes(dir.file("d.png"), bytes_of("not a png at all"));
    RunResult r = run_alphaweave(dir, {{"b.png", "d.png", 0, 0}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "d.png: read_png failed png_sig_cmp()\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(file_exists(dir.file("d.bmp")));
}

// Images whose pixels are not 8-bit blue, green, red (alpha), and difference images that do not
// lie inside their base: one line on standard error, nothing written, the walk goes on, exit 0.
TEST(AlphaweaveProgram, UncomposableRecordsAreSkipped)
{
    Picture base = test_picture(4, 4, 2), overlay = test_picture(2, 2, 3);
    const std::string not_rgb = ": not an 8-bit RGB or RGBA image (skipped)\n";
    BmpFields eight;
    // An 8-bit BMP keeps a colour table of 256 entries of 4 bytes between headers and pixels,
    // which moves the pixels to 54 + 1024.
    eight.width = 4, eight.height = 4, eight.bit_count = 8, eight.off_bits = 54 + 1024;
    Bytes bmp8 = bmp_headers(eight, 16);
    // The 4 x 4 pixels take one byte each in rows of 4 without padding, hence 16. Resizing fills
    // the table and the pixels with one value, which suffices as the image is to be refused for
    // its depth.
    bmp8.resize(54 + 1024 + 16, 0x11);
    // The message has to name the image at fault, so the table puts each unsuitable format on the
    // base side or the overlay side and expects that file's name. The positions miss the base by
    // one pixel on each of the four sides, and the last case uses the extreme values of int32_t,
    // where adding the overlay's size could overflow.
    struct Case {
        const char* label;
        Bytes base_file, overlay_file;
        const char* base_name;
        const char* overlay_name;
        int32_t x, y;
        std::string err;
    } cases[] = {
        {"grey base", png_of_format(4, 4, PNG_COLOR_TYPE_GRAY, 8), png_rgba(overlay), "b.png", "d.png", 0, 0,
         "b.png" + not_rgb},
        {"16-bit grey-alpha base", png_of_format(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 16), png_rgba(overlay), "b.png",
         "d.png", 0, 0, "b.png" + not_rgb},
        {"1-bit base", png_of_format(4, 4, PNG_COLOR_TYPE_GRAY, 1), png_rgba(overlay), "b.png", "d.png", 0, 0,
         "b.png" + not_rgb},
        {"16-bit RGBA base", png_of_format(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 16), png_rgba(overlay), "b.png", "d.png", 0,
         0, "b.png" + not_rgb},
        {"8-bit BMP base", bmp8, png_rgba(overlay), "b.bmp", "d.png", 0, 0, "b.bmp" + not_rgb},
        {"palette overlay", png_rgba(base), png_of_format(2, 2, PNG_COLOR_TYPE_PALETTE, 8), "b.png", "d.png", 0, 0,
         "d.png" + not_rgb},
        {"4-bit palette overlay", png_rgba(base), png_of_format(2, 2, PNG_COLOR_TYPE_PALETTE, 4), "b.png", "d.png", 0,
         0, "d.png" + not_rgb},
        {"grey-alpha overlay", png_rgba(base), png_of_format(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8), "b.png", "d.png", 0,
         0, "d.png" + not_rgb},
        {"16-bit grey-alpha overlay", png_rgba(base), png_of_format(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16), "b.png",
         "d.png", 0, 0, "d.png" + not_rgb},
        {"8-bit BMP overlay", png_rgba(base), bmp8, "b.png", "d.bmp", 0, 0, "d.bmp" + not_rgb},
        {"left of the base", png_rgba(base), png_rgba(overlay), "b.png", "d.png", -1, 0,
         "d.png: 2 x 2 pixels at -1,0 do not lie inside the base of 4 x 4 pixels (skipped)\n"},
        {"above the base", png_rgba(base), png_rgba(overlay), "b.png", "d.png", 0, -1,
         "d.png: 2 x 2 pixels at 0,-1 do not lie inside the base of 4 x 4 pixels (skipped)\n"},
        {"past the right edge", png_rgba(base), png_rgba(overlay), "b.png", "d.png", 3, 0,
         "d.png: 2 x 2 pixels at 3,0 do not lie inside the base of 4 x 4 pixels (skipped)\n"},
        {"past the bottom edge", bmp_of(base, 3), png_rgba(overlay), "b.bmp", "d.png", 0, 3,
         "d.png: 2 x 2 pixels at 0,3 do not lie inside the base of 4 x 4 pixels (skipped)\n"},
        {"far away", png_rgba(base), png_rgba(overlay), "b.png", "d.png", INT32_MAX, INT32_MIN,
         "d.png: 2 x 2 pixels at 2147483647,-2147483648 do not lie inside the base of 4 x 4 pixels (skipped)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_bytes(dir.file(c.base_name), c.base_file);
        write_bytes(dir.file(c.overlay_name), c.overlay_file);
        write_bytes(dir.file("ok.png"), png_rgba(base));
        write_bytes(dir.file("next.png"), png_rgba(overlay));
        // The second record is sound and shares no file with the first, so next.bmp appears only
        // if the walk continues.
        RunResult r = run_alphaweave(dir, {{c.base_name, c.overlay_name, c.x, c.y}, {"ok.png", "next.png", 2, 2}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_bytes(dir.file(c.overlay_name)), c.overlay_file);  // not overwritten
        // With d.bmp as the overlay the output name is that of an input, which exists anyway;
        // there the unchanged bytes above are the proof that nothing was written.
        if (std::string(c.overlay_name) == "d.png") {
            EXPECT_FALSE(file_exists(dir.file("d.bmp")));
        }
        EXPECT_EQ(read_bytes(dir.file("next.bmp")), bmp_of(composed(base, true, overlay, true, 2, 2), 4));
    }
}

TEST(AlphaweaveProgram, OutputThatCannotBeCreatedIsFatal)
{
    TempDir dir;
    Picture base = test_picture(4, 4, 2), overlay = test_picture(2, 2, 3);
    write_bytes(dir.file("b.png"), png_rgba(base));
    write_bytes(dir.file("d.png"), png_rgba(overlay));
    // A directory under the output's name makes opening it for writing fail even for root, whom
    // file permissions would not stop.
    std::filesystem::create_directory(dir.file("d.bmp"));
    RunResult r = run_alphaweave(dir, {{"b.png", "d.png", 0, 0}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Could not open d.bmp (Is a directory)\n");
}

// Every write, reservation, length change and close of a run fails in turn (the Nth such call
// with ENOSPC or EIO, N = 1, 2, ... until a run no longer reaches N). Each failure is reported
// and ends the run with 255; a new output that could not be finished is gone, an existing one
// (here longer than its replacement, with a second link) holds its old bytes in the same file;
// the outputs of earlier records stay and no input changes.
TEST(AlphaweaveProgram, EveryFailedWriteLeavesNoOutputCutShort)
{
    Picture base = test_picture(6, 5, 2), first = test_picture(3, 2, 3), second = test_picture(2, 4, 4);
    // The new picture takes 54 + 6 x 5 x 4 = 174 bytes, so these 700 have to be cut down when it
    // is written over them, which brings a change of length into the sweep.
    const Bytes old_d2 = Bytes(700, 0x3C);
    const std::map<std::string, Bytes> in = {
        {"b.png", png_rgba(base)},
        {"d1.png", png_rgba(first)},
        {"d2.png", png_rgb(second)},
        {"d2.bmp", old_d2},
        {"visual.dat", visual_index(32, {{"b.png", "d1.png", 1, 2}, {"b.png", "d2.png", 3, 0}})},
    };
    const Bytes d1 = bmp_of(composed(base, true, first, true, 1, 2), 4);
    // d2.png is stored without alpha, so its overlay counts as opaque here, while the first one
    // blends with its alpha.
    const Bytes d2 = bmp_of(composed(base, true, second, false, 3, 0), 4);
    ASSERT_LT(d2.size(), old_d2.size());
    for (const char* error : {"ENOSPC", "EIO"}) {
        // These three are shared by the two lambdas: fill sets want and before afresh for each
        // run, check completes want from the outcome, and failed gathers over the whole sweep
        // which outputs were hit.
        std::set<std::string> failed;
        std::map<std::string, Bytes> want;
        struct stat before {};
        auto fill = [&](const TempDir& dir) {
            for (const auto& [name, bytes] : in) write_bytes(dir.file(name), bytes);
            chmod(dir.file("d2.bmp").c_str(), 0640);
            // The second link exposes an output replaced by a new file: the link would then keep
            // the old bytes, and d2.bmp would get another inode.
            ASSERT_EQ(link(dir.file("d2.bmp").c_str(), dir.file("d2-link.bmp").c_str()), 0);
            ASSERT_EQ(stat(dir.file("d2.bmp").c_str(), &before), 0);
            // Starts from the state in which nothing was written; check adds only what the run
            // must have finished.
            want = in;
            want["d2-link.bmp"] = old_d2;
        };
        auto check = [&](const TempDir& dir, const RunResult& r, bool hit) {
            EXPECT_EQ(r.out, "");
            if (!hit) {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                want["d1.bmp"] = d1;
                // In a run without a fault both names must show the new picture, since they are
                // links to one file.
                want["d2.bmp"] = want["d2-link.bmp"] = d2;
            } else {
                // Any message that does not begin with d2.bmp's failure counts as d1.bmp's, and
                // the exact comparison below then rejects a text that is neither.
                const std::string which = r.err.rfind("Could not write d2.bmp", 0) == 0 ? "d2.bmp" : "d1.bmp";
                failed.insert(which);
                EXPECT_EQ(r.status, 255);
                EXPECT_EQ(r.err, "Could not write " + which + " (" + fault_error_text(error) + ")\n");
                // The records run in order, so a failure in d2.bmp means d1.bmp is complete. After
                // a failure in d1.bmp there is no entry for it, and the comparison of the whole
                // folder demands that it be gone.
                if (which == "d2.bmp") want["d1.bmp"] = d1;
            }
            EXPECT_EQ(folder_files(dir.path), want);
            struct stat after {};
            ASSERT_EQ(stat(dir.file("d2.bmp").c_str(), &after), 0);
            // Same inode, mode and number of links, whether the write succeeded or not: the
            // existing file is written in place.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_nlink, 2u);
        };
        const long runs = sweep_write_faults("alphaweave", {"visual.dat"}, error, fill, check);
        // Both outputs must have failed at least once, or the sweep would have tested just one of
        // the two paths, the new file or the existing one.
        EXPECT_EQ(failed, (std::set<std::string>{"d1.bmp", "d2.bmp"})) << error;
        // A sweep that ended too early could still pass every check made inside its runs, so a
        // minimum number of runs is demanded.
        EXPECT_GE(runs, 6) << error;
    }
}

// Names with control bytes are quoted with those bytes as \xNN in every message, on either
// stream; Shift-JIS and other high bytes stay raw, and files keep their names as they are.
TEST(AlphaweaveProgram, ControlBytesInQuotedNamesAreEscaped)
{
    // The byte 5C is a backslash by itself but here the second half of a Shift-JIS pair, so it
    // must be neither escaped nor taken for a path separator. The bytes 1B and 07 are control
    // bytes and appear as \x1B and \x07, with capital hex digits.
    const std::string over = "d\x1b]0;t\x07\x83\x5c.png", over_shown = "d\\x1B]0;t\\x07\x83\x5c.png";
    // 7F lies above the printable ASCII range and not below it like 01, so a test for bytes under
    // 20 alone would miss it.
    const std::string base = "b\x7f\x01.png", base_shown = "b\\x7F\\x01.png";
    // A .bmp base takes the other loader, whose message goes to standard error, so the quoting is
    // checked on both streams.
    const std::string bmp_base = "b\x1b.bmp", bmp_base_shown = "b\\x1B.bmp";
    Picture picture = test_picture(4, 4, 2), overlay = test_picture(2, 2, 3);
    struct Case {
        const char* what;
        std::map<std::string, Bytes> files;
        IndexRecord record;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {"difference image missing", {}, {base, over, 0, 0}, 0, "", over_shown + ": not readable (skipped)\n"},
        {"PNG base missing",
         {{over, png_rgba(overlay)}},
         {base, over, 0, 0},
         255,
         base_shown + ": read_png failed fopen()\n",
         ""},
        {"BMP base missing",
         {{over, png_rgba(overlay)}},
         {bmp_base, over, 0, 0},
         255,
         "",
         "Could not open " + bmp_base_shown + " (No such file or directory)\n"},
        {"base not RGB",
         {{base, png_of_format(4, 4, PNG_COLOR_TYPE_GRAY, 8)}, {over, png_rgba(overlay)}},
         {base, over, 0, 0},
         0,
         "",
         base_shown + ": not an 8-bit RGB or RGBA image (skipped)\n"},
        {"outside the base",
         {{base, png_rgba(picture)}, {over, png_rgba(overlay)}},
         {base, over, 3, 0},
         0,
         "",
         over_shown + ": 2 x 2 pixels at 3,0 do not lie inside the base of 4 x 4 pixels (skipped)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) write_bytes(dir.file(name), bytes);
        RunResult r = run_alphaweave(dir, {c.record});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // The one file beyond the case's own is visual.dat.
        EXPECT_EQ(folder_files(dir.path).size(), c.files.size() + 1);  // nothing written
    }

    // Composed under the name as it is; a failed write names it escaped.
    const std::string out = "d\x1b]0;t\x07\x83\x5c.bmp", out_shown = "d\\x1B]0;t\\x07\x83\x5c.bmp";
    TempDir dir;
    write_bytes(dir.file(base), png_rgba(picture));
    write_bytes(dir.file(over), png_rgba(overlay));
    RunResult r = run_alphaweave(dir, {{base, over, 1, 1}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_bytes(dir.file(out)), bmp_of(composed(picture, true, overlay, true, 1, 1), 4));
    // With the first output gone, the next run has to create the file anew, so its absence
    // afterwards shows that the unfinished file was removed.
    std::filesystem::remove(dir.file(out));
    WriteFault fault;
    bool hit = false;
    r = run_program_with_fault("alphaweave", {"visual.dat"}, dir.path, fault, hit);
    // Without this check a fault that never struck would look like a fault in the program, as the
    // run would simply succeed.
    EXPECT_TRUE(hit);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Could not write " + out_shown + " (No space left on device)\n");
    EXPECT_FALSE(file_exists(dir.file(out)));
}

// A real full disk (a small tmpfs, root only): an existing output keeps its bytes (its new
// size cannot be reserved), a new output that does not fit is removed.
TEST(AlphaweaveProgram, AReallyFullFileSystemCutsNoOutputShort)
{
    // 64 x 48 pixels of 4 bytes are 12288 bytes, and the headers add 54.
    Picture base = test_picture(64, 48, 2), overlay = test_picture(3, 2, 3);  // outputs of 12342 bytes
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing output" : "new output");
        SmallFileSystem fs("256k");
        if (!fs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
        const std::string dir = fs.mount_point + "/";
        write_bytes(dir + "b.png", png_rgba(base));
        // All inputs have to be stored before the file system is filled, as there is no room for
        // them afterwards.
        write_bytes(dir + "d.png", png_rgba(overlay));
        write_bytes(dir + "visual.dat", visual_index(32, {{"b.png", "d.png", 1, 1}}));
        if (existing) write_bytes(dir + "d.bmp", bytes_of("old output"));
        // With nothing left, the 10-byte old output cannot grow to 12342 bytes. For a new output
        // 8192 bytes remain: enough to create the file but too few to complete it.
        ASSERT_TRUE(fs.fill_leaving(existing ? 0 : 8192));
        RunResult r = run_program("alphaweave", {"visual.dat"}, fs.mount_point);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Could not write d.bmp (No space left on device)\n");
        if (existing) EXPECT_EQ(read_bytes(dir + "d.bmp"), bytes_of("old output"));
        else EXPECT_FALSE(file_exists(dir + "d.bmp"));
        EXPECT_EQ(read_bytes(dir + "b.png"), png_rgba(base));
    }
}

// A picture given where the index belongs: its first four bytes, read as the count, claim a
// table that runs past the end of the file.
TEST(AlphaweaveProgram, PictureGivenAsTheIndexIsDamaged)
{
    Picture base = test_picture(4, 4, 2);
    for (const char* name : {"ev.png", "ev.bmp"}) {
        TempDir dir;
        // The bytes are kept for the comparison after the run, as the picture has to survive being
        // read as an index.
        Bytes file = std::string(name) == "ev.png" ? png_rgba(base) : bmp_of(base, 3);
        write_bytes(dir.file(name), file);
        RunResult r = run_program("alphaweave", {name}, dir.path);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        // Offset 4 is the position right after the count, so the damage is found before any record
        // is used.
        EXPECT_EQ(r.err, std::string(name) + ": visual index is truncated at offset 4\n");
        EXPECT_EQ(read_bytes(dir.file(name)), file);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << name;
    }
}

TEST(AlphaweaveProgram, TruncatedIndexEndsWithMinusOneAfterTheWalk)
{
    TempDir dir;
    Picture base = test_picture(4, 4, 2), overlay = test_picture(2, 2, 3);
    write_bytes(dir.file("b.png"), png_rgba(base));
    write_bytes(dir.file("d.png"), png_rgba(overlay));
    Bytes index = visual_index(32, {{"b.png", "d.png", 1, 1}});
    size_t first_record_end = index.size();
    // Builds a second whole index just to borrow its record; the first 4 bytes are left out when
    // it is appended, because the index already has its own.
    Bytes more = visual_index(32, {{"b.png", "d.png", 0, 0}});
    index.insert(index.end(), more.begin() + 4, more.end() - 6);  // the second record loses its y
    write_bytes(dir.file("visual.dat"), index);
    RunResult r = run_program("alphaweave", {"visual.dat"}, dir.path);
    // The damage is fatal only once the sound record has been composed, so status 255 and a
    // correct d.bmp belong together.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    // The reported offset is where the incomplete record begins, not where the bytes run out.
    EXPECT_EQ(r.err, "visual.dat: visual index is truncated at offset " + std::to_string(first_record_end) + "\n");
    EXPECT_EQ(read_bytes(dir.file("d.bmp")), bmp_of(composed(base, true, overlay, true, 1, 1), 4));
}

// The output, the difference image's stem and ".bmp", must stay inside the current directory,
// by the test arcspill applies to its entries: a record whose output name leaves is skipped
// with one line naming that output, nothing is read or written for it (a file of that name
// outside included), and the walk goes on. Only the output is tested: inputs may lie anywhere.
TEST(AlphaweaveProgram, OutputNamesThatLeaveTheCurrentDirectoryAreSkipped)
{
    TempDir dir;  // the run's folder is work/; x.*, abs.* and outer.png lie beside it
    std::filesystem::create_directories(dir.file("work/sub"));
    const struct {
        std::string overlay;  // as the index names it
        std::string output;   // the output name alphaweave would write, as the message shows it
        std::string file;     // where that output lands, relative to dir ("" for nowhere)
    } leaving[] = {
        {"../x.png", "../x.bmp", "x.bmp"},
        {dir.file("abs.png"), dir.file("abs.bmp"), "abs.bmp"},
        {"c:x.png", "c:x.bmp", "work/c:x.bmp"},  // a plain file name on this system
        {"a\\..\\..\\b.png", "a\\..\\..\\b.bmp", "work/a\\..\\..\\b.bmp"},
        {"sub/../../x.bmp", "sub/../../x.bmp", "x.bmp"},
        {"../\x1b]2;t\x07.png", "../\\x1B]2;t\\x07.bmp", "\x1b]2;t\x07.bmp"},
        {"/abs.png", "/abs.bmp", ""},
    };
    const Picture base = test_picture(12, 10, 1), d1 = test_picture(3, 2, 2), d2 = test_picture(4, 3, 3),
                  d3 = test_picture(2, 2, 4);
    std::map<std::string, Bytes> in = {{"work/base.png", png_rgba(base)},
                                       {"work/d1.png", png_rgba(d1)},
                                       {"work/d2.png", png_rgba(d2)},
                                       {"work/d3.png", png_rgba(d3)},
                                       {"outer.png", png_rgba(d2)}};
    // An input outside is read: a record with its output inside is composed.
    std::vector<IndexRecord> records = {{"base.png", "d1.png", 1, 2}, {"../outer.png", "d3.png", 0, 0}};
    std::string err;
    uint32_t seed = 10;
    for (const auto& l : leaving) {
        const std::string source = l.file.empty() ? "" : l.file.substr(0, l.file.size() - 4);
        if (!l.file.empty()) {
            in[l.file] = bmp_of(test_picture(2, 2, seed++), 3);  // an existing picture of the output's name
            if (l.overlay.size() > 4 && l.overlay.substr(l.overlay.size() - 4) == ".png")
                in[source + ".png"] = png_rgba(test_picture(2, 2, seed++));
        }
        records.push_back({"base.png", l.overlay, 1, 1});
        err += l.output + ": name leaves the current directory (not written)\n";
    }
    records.push_back({"base.png", "d2.png", 8, 7});
    for (const auto& [name, data] : in) write_bytes(dir.file(name), data);
    write_bytes(dir.file("work/visual.dat"), visual_index(32, records));

    RunResult r = run_program("alphaweave", {"visual.dat"}, dir.file("work"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    std::map<std::string, Bytes> want = in;
    want["work/visual.dat"] = visual_index(32, records);
    want["work/d1.bmp"] = bmp_of(composed(base, true, d1, true, 1, 2), 4);
    want["work/d2.bmp"] = bmp_of(composed(base, true, d2, true, 8, 7), 4);
    want["work/d3.bmp"] = bmp_of(composed(d2, true, d3, true, 0, 0), 4);
    EXPECT_EQ(tree_files(dir.path), want);
}

}  // namespace
