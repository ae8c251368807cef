/*
 * Checks the BMP writer by comparing whole files byte for byte with files that expected_file lays
 * out separately. A table of accepted calls and a table of refused calls each run twice: through
 * write_bmp, which writes a file or ends the program with one line on stderr, and through
 * encode_bmp, which produces the same bytes in memory or returns false with a reason. Further
 * tests send written files back through read_bmp and cover the file mode and failures to open or
 * write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

#include "bmp_reader.h"
#include "bmp_writer.h"
#include "le_bytes.h"
#include "test_support.h"

namespace {

using testing::Eq;
using testing::ExitedWithCode;

// The file write_bmp should produce: both headers, the palette bytes, the pixel bytes.
Bytes expected_file(uint32_t width, uint32_t height, uint32_t depth, const Bytes& palette, uint32_t clr_used,
                    const Bytes& pixels)
{
    // The fields follow in file order, 14 bytes of file header and 40 of info header, so no append
    // may be moved. The file size and the pixel offset both include the palette: 16 entries put
    // the pixels at 54 + 64 = 118.
    Bytes out = {'B', 'M'};
    append_u32le(out, static_cast<uint32_t>(54 + palette.size() + pixels.size()));
    append_u32le(out, 0);
    append_u32le(out, static_cast<uint32_t>(54 + palette.size()));
    append_u32le(out, 40);
    append_u32le(out, width);
    // The height is written as a positive number, which marks the rows as bottom-up. Flipping
    // moves the rows themselves and leaves this field alone.
    append_u32le(out, height);
    append_u16le(out, 1);
    append_u16le(out, static_cast<uint16_t>(depth * 8));
    for (int field = 0; field < 4; ++field) append_u32le(out, 0);  // compression, size, resolutions
    append_u32le(out, clr_used);
    append_u32le(out, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The 256-entry palette expected when the caller passes none at depth 1. Each entry is three equal
// colour bytes and a zero; reversed puts the zero in front, as BMP_WRITE_REVERSE_BYTES does to
// palette entries.
Bytes grey_ramp(bool reversed)
{
    Bytes ramp;
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<uint8_t>(i);
        if (reversed) ramp.insert(ramp.end(), {0, v, v, v});
        else ramp.insert(ramp.end(), {v, v, v, 0});
    }
    return ramp;
}

// Steps of 5 repeat only after 256 bytes. Calls with the same start share a prefix, so
// numbered(36) begins with the bytes of numbered(32), which the flip case relies on.
Bytes numbered(size_t n, uint8_t start = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 5);
    return b;
}

// One call of the full form and the file it must leave; the source is a heap block of exactly
// its bytes, so a read past it shows under the address sanitizer.
struct WriteCase {
    const char* what;
    Bytes source;
    uint32_t byte_length;
    uint32_t width, height, depth;
    uint32_t palette_count;
    Bytes palette;  // empty: none passed
    unsigned flags;
    Bytes want;
};

// Builds the accepted calls in groups: calls that pass the caller's bytes through, row and byte
// conversions, then palettes. Where a conversion makes a copy, the file holds exactly height rows
// of the padded stride; otherwise byte_length bytes go out as they are.
std::vector<WriteCase> write_cases()
{
    std::vector<WriteCase> cases;
    Bytes two_rows = numbered(32);  // width 5, depth 3: stride 16, two rows
    cases.push_back({"flags 0 writes the caller's bytes",
                     two_rows,
                     32,
                     5,
                     2,
                     3,
                     0,
                     {},
                     0,
                     expected_file(5, 2, 3, {}, 0, two_rows)});
    Bytes two_rows_and_more = numbered(36);
    // The two rows need only 32 bytes, but without a conversion all 36 are written, and the size
    // field in the header counts them.
    cases.push_back({"no copy: byte length decides",
                     two_rows_and_more,
                     36,
                     5,
                     2,
                     3,
                     0,
                     {},
                     0,
                     expected_file(5, 2, 3, {}, 0, two_rows_and_more)});
    // Same source with a flip: the converted copy has 2 rows of 16 bytes, so the last 4 source
    // bytes are dropped. The expectation is therefore built from two_rows.
    cases.push_back({"flip with a copy writes the rows only",
                     two_rows_and_more,
                     36,
                     5,
                     2,
                     3,
                     0,
                     {},
                     BMP_WRITE_FLIP_ROWS,
                     expected_file(5, 2, 3, {}, 0, reversed_rows(two_rows, 16))});
    // Bytes 0 and 2 of each pixel change places, and the two padding bytes stay where they are.
    cases.push_back({"swap at depth 3",
                     Bytes{1, 2, 3, 4, 5, 6, 0, 0},
                     8,
                     2,
                     1,
                     3,
                     0,
                     {},
                     BMP_WRITE_SWAP_RED_BLUE,
                     expected_file(2, 1, 3, {}, 0, Bytes{3, 2, 1, 6, 5, 4, 0, 0})});
    // There is no red and blue to exchange below depth 3, so the flag must not start a copy. That
    // the 2 extra bytes reach the file proves it. Only depth 1 gets a palette in front of them.
    for (uint32_t depth : {1u, 2u}) {
        Bytes src = numbered(10);  // two rows of 4 bytes and 2 more: a copy would write 8
        cases.push_back({"swap below depth 3 makes no copy",
                         src,
                         10,
                         2,
                         2,
                         depth,
                         0,
                         {},
                         BMP_WRITE_SWAP_RED_BLUE,
                         expected_file(2, 2, depth, depth == 1 ? grey_ramp(false) : Bytes{}, 0, src)});
    }
    {
        // Packed rows carry no padding. Each 15-byte row gets one zero to reach the stride of 16,
        // so 30 source bytes become 32 in the file.
        Bytes packed = numbered(30);  // width 5, depth 3, two rows of 15
        Bytes want;
        for (int r = 0; r < 2; ++r) {
            want.insert(want.end(), packed.begin() + r * 15, packed.begin() + (r + 1) * 15);
            want.push_back(0);
        }
        cases.push_back({"packed rows of 15 become 16 with a zero",
                         packed,
                         30,
                         5,
                         2,
                         3,
                         0,
                         {},
                         BMP_WRITE_PACKED_SOURCE,
                         expected_file(5, 2, 3, {}, 0, want)});
        // Padding and flipping must combine to the padded rows in reverse order. Flipping the
        // packed data in steps of 16 would mix bytes of both rows.
        cases.push_back({"packed and flipped",
                         packed,
                         30,
                         5,
                         2,
                         3,
                         0,
                         {},
                         BMP_WRITE_PACKED_SOURCE | BMP_WRITE_FLIP_ROWS,
                         expected_file(5, 2, 3, {}, 0, reversed_rows(want, 16))});
    }
    cases.push_back({"reverse at depth 4",
                     Bytes{1, 2, 3, 4, 5, 6, 7, 8},
                     8,
                     2,
                     1,
                     4,
                     0,
                     {},
                     BMP_WRITE_REVERSE_BYTES,
                     expected_file(2, 1, 4, {}, 0, Bytes{4, 3, 2, 1, 8, 7, 6, 5})});
    // The order of the two conversions shows here: reversing gives B3 B2 B1 B0, and exchanging
    // bytes 0 and 2 then gives B1 B2 B3 B0. The other order would end in B3 B0 B1 B2.
    cases.push_back({"reverse then swap at depth 4",
                     Bytes{0xB0, 0xB1, 0xB2, 0xB3},
                     4,
                     1,
                     1,
                     4,
                     0,
                     {},
                     BMP_WRITE_REVERSE_BYTES | BMP_WRITE_SWAP_RED_BLUE,
                     expected_file(1, 1, 4, {}, 0, Bytes{0xB1, 0xB2, 0xB3, 0xB0})});
    // Nine pixel bytes in a stride of 12: reversing in groups of four, or across the row, would
    // mix neighbouring pixels and pull padding into them.
    cases.push_back({"reverse at depth 3 stays inside each pixel",
                     Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
                     12,
                     3,
                     1,
                     3,
                     0,
                     {},
                     BMP_WRITE_REVERSE_BYTES,
                     expected_file(3, 1, 3, {}, 0, Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0})});
    // The source has 6 packed bytes, so the reversal has to work together with the padding to 8.
    // The two added zeros stay at the end of the row.
    cases.push_back({"reverse at depth 2 stays inside each pixel",
                     Bytes{1, 2, 3, 4, 5, 6},
                     6,
                     3,
                     1,
                     2,
                     0,
                     {},
                     BMP_WRITE_REVERSE_BYTES | BMP_WRITE_PACKED_SOURCE,
                     expected_file(3, 1, 2, {}, 0, Bytes{2, 1, 4, 3, 6, 5, 0, 0})});
    // Above depth 4 only bytes 0 to 3 of a pixel are turned; 5 and 6 keep their places, and so
    // does the padding.
    cases.push_back({"reverse at depth 6 turns the first four bytes",
                     Bytes{1, 2, 3, 4, 5, 6, 0, 0},
                     8,
                     1,
                     1,
                     6,
                     0,
                     {},
                     BMP_WRITE_REVERSE_BYTES,
                     expected_file(1, 1, 6, {}, 0, Bytes{4, 3, 2, 1, 5, 6, 0, 0})});
    // An 8-bit image needs a palette, so with a count of 0 and no palette the full grey ramp is
    // written. The colours-used field then stays 0, which in a BMP stands for all 256.
    cases.push_back({"depth 1 writes the grey ramp",
                     Bytes{9, 8, 7, 0},
                     4,
                     3,
                     1,
                     1,
                     0,
                     {},
                     0,
                     expected_file(3, 1, 1, grey_ramp(false), 0, Bytes{9, 8, 7, 0})});
    // A one-byte pixel has nothing to reverse, but the flag still applies to the four bytes of
    // each palette entry.
    cases.push_back({"reverse at depth 1: pixels as they are, palette entries reversed",
                     Bytes{9, 8, 7, 6},
                     4,
                     3,
                     1,
                     1,
                     0,
                     {},
                     BMP_WRITE_REVERSE_BYTES,
                     expected_file(3, 1, 1, grey_ramp(true), 0, Bytes{9, 8, 7, 6})});
    {
        Bytes sixteen = numbered(64, 100);
        // A short palette is written at its own length of 64 bytes, with 16 in the colours-used
        // field. Nothing pads it to 256 entries.
        cases.push_back({"16-entry palette", Bytes{15, 0, 0, 0}, 4, 1, 1, 1, 16, sixteen, 0,
                         expected_file(1, 1, 1, sixteen, 16, Bytes{15, 0, 0, 0})});
        Bytes reversed = sixteen;
        // Reverses each 4-byte entry on its own, keeping the order of the entries, so pixel
        // indices still select the same colours.
        for (size_t i = 0; i < reversed.size(); i += 4) std::reverse(reversed.begin() + i, reversed.begin() + i + 4);
        cases.push_back({"16-entry palette reversed", Bytes{15, 0, 0, 0}, 4, 1, 1, 1, 16, sixteen,
                         BMP_WRITE_REVERSE_BYTES, expected_file(1, 1, 1, reversed, 16, Bytes{15, 0, 0, 0})});
        // A count without a palette shortens the grey ramp: 3 entries are its first 12 bytes, and
        // the header says 3.
        Bytes short_ramp = grey_ramp(false);
        short_ramp.resize(12);
        cases.push_back({"3 entries of the grey ramp",
                         Bytes{2, 0, 0, 0},
                         4,
                         1,
                         1,
                         1,
                         3,
                         {},
                         0,
                         expected_file(1, 1, 1, short_ramp, 3, Bytes{2, 0, 0, 0})});
        // The full count of 256 is stored as 0 in the colours-used field, the same as for the
        // default ramp.
        Bytes full = numbered(1024, 3);
        cases.push_back({"a given palette of 256", Bytes{2, 0, 0, 0}, 4, 1, 1, 1, 256, full, 0,
                         expected_file(1, 1, 1, full, 0, Bytes{2, 0, 0, 0})});
    }
    // A palette belongs to depth 1 only. At depth 3 the given entries are ignored, the
    // colours-used field is 0 and the pixels start at 54.
    cases.push_back({"other depths write no palette", Bytes{1, 2, 3, 0}, 4, 1, 1, 3, 16, numbered(64), 0,
                     expected_file(1, 1, 3, {}, 0, Bytes{1, 2, 3, 0})});
    // A count above 256 is refused at depth 1 but has no effect here, because no palette is
    // written at depth 4.
    cases.push_back({"palette count is not examined at depth 4",
                     Bytes{1, 2, 3, 4},
                     4,
                     1,
                     1,
                     4,
                     1000,
                     {},
                     0,
                     expected_file(1, 1, 4, {}, 0, Bytes{1, 2, 3, 4})});
    // A null source is accepted when there are no bytes to write, even with a flip requested. The
    // result is the 54 header bytes alone.
    cases.push_back({"empty image", {}, 0, 0, 0, 3, 0, {}, BMP_WRITE_FLIP_ROWS, expected_file(0, 0, 3, {}, 0, {})});
    return cases;
}

// Runs each accepted call through write_bmp and compares the complete file, then checks that
// neither input buffer was altered: conversions must work on a copy.
TEST(WriteBmp, EdgeCaseTableWholeFiles)
{
    for (const WriteCase& c : write_cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.file("out.bmp");
        write_bytes(path, Bytes(5000, 0xCC));  // an existing longer file is truncated
        auto source = std::make_unique<uint8_t[]>(c.source.size());
        std::copy(c.source.begin(), c.source.end(), source.get());
        auto palette = std::make_unique<uint8_t[]>(c.palette.size());
        std::copy(c.palette.begin(), c.palette.end(), palette.get());
        // Empty vectors are passed as null, because make_unique with size 0 returns a pointer that
        // is not null and would not test the case without a palette or pixels.
        write_bmp(path, c.source.empty() ? nullptr : source.get(), c.byte_length, c.width, c.height, c.depth,
                  c.palette_count, c.palette.empty() ? nullptr : palette.get(), c.flags);
        EXPECT_EQ(read_bytes(path), c.want);
        EXPECT_EQ(Bytes(source.get(), source.get() + c.source.size()), c.source) << "caller's pixels changed";
        EXPECT_EQ(Bytes(palette.get(), palette.get() + c.palette.size()), c.palette) << "caller's palette changed";
    }
}

// Leaving out the palette arguments must act like a count of 0 and a null palette. Depth 1 is used
// because only there would a difference show, in the grey ramp.
TEST(WriteBmp, ShortFormIsTheFullFormWithoutPalette)
{
    TempDir dir;
    Bytes src = numbered(8);
    write_bmp(dir.file("a.bmp"), src.data(), 8, 2, 2, 1, BMP_WRITE_FLIP_ROWS);
    write_bmp(dir.file("b.bmp"), src.data(), 8, 2, 2, 1, 0, nullptr, BMP_WRITE_FLIP_ROWS);
    EXPECT_EQ(read_bytes(dir.file("a.bmp")), expected_file(2, 2, 1, grey_ramp(false), 0, reversed_rows(src, 4)));
    EXPECT_EQ(read_bytes(dir.file("a.bmp")), read_bytes(dir.file("b.bmp")));
}

TEST(WriteBmp, OutputIsOwnerReadWriteOnly)
{
    TempDir dir;
    // Clears the process-wide mask so that the mode comes from the writer alone; a usual mask
    // could hide an open with wider rights. It is restored before the first assertion, since a
    // failing ASSERT leaves the test early.
    mode_t old = umask(0);
    write_bmp(dir.file("m.bmp"), nullptr, 0, 0, 0, 3, 0);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("m.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Writes images of depth 1 to 4 and reads them back without expansion, so the sizes, the stride
// and the rows must survive both directions.
TEST(WriteBmp, RoundTripThroughTheReader)
{
    struct Trip {
        uint32_t width, height, depth;
        unsigned flags;
    } trips[] = {{5, 3, 3, 0},
                 {5, 3, 4, 0},
                 {3, 2, 2, 0},
                 {7, 4, 1, 0},
                 {5, 3, 3, BMP_WRITE_FLIP_ROWS},
                 {1, 1, 4, BMP_WRITE_FLIP_ROWS}};
    for (const Trip& t : trips) {
        SCOPED_TRACE(testing::Message() << t.width << "x" << t.height << "x" << t.depth << " flags " << t.flags);
        TempDir dir;
        uint32_t stride = static_cast<uint32_t>(bmp_row_size(t.width, t.depth));
        Bytes src = numbered(size_t{stride} * t.height);
        for (uint32_t r = 0; r < t.height; ++r)  // padding as the writer leaves it
            for (uint32_t i = t.width * t.depth; i < stride; ++i) src[size_t{r} * stride + i] = 0;
        write_bmp(dir.file("t.bmp"), src.data(), static_cast<uint32_t>(src.size()), t.width, t.height, t.depth,
                  t.flags);
        Raster got;
        read_bmp(dir.file("t.bmp"), got, 0);
        EXPECT_EQ(got.width, t.width);
        EXPECT_EQ(got.height, t.height);
        EXPECT_EQ(got.depth, t.depth);
        EXPECT_EQ(got.stride, stride);
        // The reader returns the rows of a bottom-up file as stored and knows nothing of the
        // writer's flip, so a flipped image comes back reversed.
        Bytes want = t.flags & BMP_WRITE_FLIP_ROWS ? reversed_rows(src, stride) : src;
        EXPECT_EQ(Bytes(got.pixels.get(), got.pixels.get() + got.size), want);
    }
}

// The raster from a palette expansion has rows of 3 * 3 = 9 bytes without padding, so it has to be
// written with BMP_WRITE_PACKED_SOURCE. Its 18 bytes are fewer than the two rows of 12 a padded
// source needs, and without the flag the call would be refused. Reading back gives each 9-byte row
// followed by three zeros.
TEST(WriteBmp, ExpandedPaletteImageWrittenPackedRoundTrips)
{
    TempDir dir;
    Bytes indices = {0, 1, 2, 0, 3, 2, 1, 0};  // width 3, two rows of stride 4
    Bytes palette = {10, 11, 12, 0, 20, 21, 22, 0, 30, 31, 32, 0, 40, 41, 42, 0};
    write_bmp(dir.file("p.bmp"), indices.data(), 8, 3, 2, 1, 4, palette.data(), 0);
    Raster expanded;
    read_bmp(dir.file("p.bmp"), expanded, BMP_READ_EXPAND_PALETTE);
    ASSERT_EQ(expanded.stride, 9u);
    write_bmp(dir.file("rgb.bmp"), expanded.pixels.get(), expanded.size, expanded.width, expanded.height, 3,
              BMP_WRITE_PACKED_SOURCE);
    Raster rgb;
    read_bmp(dir.file("rgb.bmp"), rgb, 0);
    EXPECT_EQ(Bytes(rgb.pixels.get(), rgb.pixels.get() + rgb.size),
              (Bytes{10, 11, 12, 20, 21, 22, 30, 31, 32, 0, 0, 0, 40, 41, 42, 30, 31, 32, 20, 21, 22, 0, 0, 0}));
}

// On Linux /dev/full opens normally and fails each write for lack of space, so this reaches the
// error path behind a successful open.
TEST(WriteBmpDeathTest, FailedWriteIsReported)
{
    Bytes src(64, 1);
    EXPECT_EXIT(write_bmp("/dev/full", src.data(), 64, 4, 4, 4, 0), ExitedWithCode(255),
                Eq(std::string("Could not write /dev/full (No space left on device)\n")));
}

TEST(WriteBmpDeathTest, UncreatableFile)
{
    TempDir dir;
    std::string path = dir.file("no/such/dir.bmp");
    // Four bytes are enough for one padded row of a 1 x 1 image at depth 3, so the size checks
    // pass and the failure comes from opening the file.
    Bytes src(4, 1);
    EXPECT_EXIT(write_bmp(path, src.data(), 4, 1, 1, 3, 0), ExitedWithCode(255),
                Eq("Could not open " + path + " (No such file or directory)\n"));
}

// Arguments the writer must turn down, with the bare reason. write_bmp wraps that text in its own
// line with the path; encode_bmp hands it back unchanged.
struct RefusalCase {
    uint32_t byte_length, width, height, depth, palette_count;
    unsigned flags;
    const char* reason;
};

// Values sit just past a limit: depth 8192 is 65536 bits, and UINT32_MAX - 53 bytes plus 54 of
// headers make 2^32. The row with two 0x7FFFFFFF sides at depth 8191 needs about 2^75 bytes, so
// even a 64-bit product would wrap. Several early rows have a byte length of 0 as well, which
// shows that the buffer check comes after the other limits.
std::vector<RefusalCase> refusal_cases()
{
    return {
        {0, 1, 1, 1, 257, 0, "more than 256 palette entries"},
        {0, 0x80000000u, 0, 3, 0, 0, "dimensions beyond 2147483647"},
        {0, 1, 0x80000000u, 3, 0, BMP_WRITE_FLIP_ROWS, "dimensions beyond 2147483647"},
        {0, 0, 0, 8192, 0, 0, "pixel depth beyond 65535 bits"},
        {0, 0x40000000u, 1, 4, 0, BMP_WRITE_FLIP_ROWS, "file size beyond 4294967295 bytes"},
        {0, 0x10000, 0x10000, 1, 0, BMP_WRITE_PACKED_SOURCE, "file size beyond 4294967295 bytes"},
        {UINT32_MAX - 53, 1, 1, 3, 0, 0, "file size beyond 4294967295 bytes"},
        {0, 0x7FFFFFFF, 0x7FFFFFFF, 8191, 0, BMP_WRITE_FLIP_ROWS, "file size beyond 4294967295 bytes"},
        // The buffer that byte_length describes must hold every row the flags make the writer read.
        {20, 5, 2, 3, 0, 0, "pixel buffer of 20 bytes holds less than 2 rows of 16 bytes"},
        {7, 5, 2, 3, 0, BMP_WRITE_FLIP_ROWS, "pixel buffer of 7 bytes holds less than 2 rows of 16 bytes"},
        {31, 5, 2, 3, 0, BMP_WRITE_SWAP_RED_BLUE, "pixel buffer of 31 bytes holds less than 2 rows of 16 bytes"},
        {29, 5, 2, 3, 0, BMP_WRITE_PACKED_SOURCE, "pixel buffer of 29 bytes holds less than 2 rows of 15 bytes"},
        {6, 2, 2, 1, 0, BMP_WRITE_SWAP_RED_BLUE, "pixel buffer of 6 bytes holds less than 2 rows of 4 bytes"},
        {0, 1, 1, 4, 0, BMP_WRITE_REVERSE_BYTES, "pixel buffer of 0 bytes holds less than 1 rows of 4 bytes"},
    };
}

TEST(WriteBmpDeathTest, SizesTheHeadersCannotHoldAreRefusedBeforeTheFileIsOpened)
{
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        std::string path = dir.file("big.bmp");
        // One real byte stands behind lengths of up to UINT32_MAX - 53, so each refusal has to
        // come before any pixel is read.
        uint8_t byte = 0;
        EXPECT_EXIT(
            write_bmp(path, &byte, c.byte_length, c.width, c.height, c.depth, c.palette_count, nullptr, c.flags),
            ExitedWithCode(255), Eq(path + ": Cannot write BMP file (" + c.reason + ")\n"));
        // The death test's child process shares the file system, so a file it had created before
        // exiting would be found here.
        EXPECT_FALSE(file_exists(path));
    }
}

// Runs the same accepted calls as the write_bmp test, so both entry points are held to identical
// bytes.
TEST(EncodeBmp, LaysOutInMemoryTheFileWriteBmpWrites)
{
    for (const WriteCase& c : write_cases()) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<uint8_t[]>(c.source.size());
        std::copy(c.source.begin(), c.source.end(), source.get());
        BmpEncoding encoding;
        // Starts with text in it to show that success clears the reason and does not merely leave
        // it untouched.
        std::string reason = "stale";
        ASSERT_TRUE(encode_bmp(c.source.empty() ? nullptr : source.get(), c.byte_length, c.width, c.height, c.depth,
                               c.palette_count, c.palette.empty() ? nullptr : c.palette.data(), c.flags, encoding,
                               reason));
        EXPECT_EQ(reason, "");
        EXPECT_EQ(bmp_file_bytes(encoding), c.want);
        EXPECT_EQ(Bytes(source.get(), source.get() + c.source.size()), c.source) << "caller's pixels changed";
    }
}

// A refusal returns to the caller here and does not end the process. The encoding must stay empty,
// with no head, no converted copy and no pixel bytes, so that no partial file can be taken from
// it.
TEST(EncodeBmp, RefusalsGiveTheReasonAndNoFile)
{
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.reason);
        uint8_t byte = 0;
        BmpEncoding encoding;
        std::string reason;
        EXPECT_FALSE(encode_bmp(&byte, c.byte_length, c.width, c.height, c.depth, c.palette_count, nullptr, c.flags,
                                encoding, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(encoding.head.empty());
        EXPECT_EQ(encoding.converted, nullptr);
        EXPECT_EQ(encoding.pixel_bytes, 0u);
    }
}

}  // namespace
