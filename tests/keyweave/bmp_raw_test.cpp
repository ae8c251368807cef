/*
 * Checks reading a BMP into its two headers and raw rows, and writing such an image back. The read
 * cases go through read_file(), which compares reading from a file with parsing the same bytes in
 * memory, so both paths must agree on status and fields. Accepted images are uncompressed,
 * bottom-up and 24-bit, with a 40-byte info header and rows at offset 54; others return a status
 * instead of ending the process. The write cases compare the stored bytes and also check the
 * permissions of a new file, replacement of a longer one and the exit on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "bmp_raw.h"
#include "file_io.h"
#include "test_support.h"

namespace {

// Reads data through a file with read_bmp_raw, and checks that parse_bmp_raw takes the same
// image from an exact heap copy of the bytes (a read past them shows under the sanitizer).
BmpRawStatus read_file(const TempDir& dir, const Bytes& data, BmpImage& image)
{
    std::string path = dir.file("image.bmp");
    write_bytes(path, data);
    BmpRawStatus status = read_bmp_raw(open_or_exit(path, OPEN_READ_FLAGS, 0), image);
    auto copy = std::make_unique<uint8_t[]>(data.size());
    std::copy(data.begin(), data.end(), copy.get());
    BmpImage parsed;
    // The comparison with image.pixels below also runs for refused images, so a parse that
    // returned early and left these three bytes in place would fail.
    parsed.pixels.assign(3, 7);  // replaced
    EXPECT_EQ(parse_bmp_raw(copy.get(), data.size(), parsed), status);
    EXPECT_EQ(parsed.file_header, image.file_header);
    EXPECT_EQ(parsed.info_header, image.info_header);
    EXPECT_EQ(parsed.width, image.width);
    EXPECT_EQ(parsed.height, image.height);
    EXPECT_EQ(parsed.bit_count, image.bit_count);
    EXPECT_EQ(parsed.row_size, image.row_size);
    EXPECT_EQ(parsed.pixels, image.pixels);
    return status;
}

BmpFields fields(int32_t width, int32_t height)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    return f;
}

// pixel_bytes sets both the size given to the headers and the bytes appended, independently of
// width and height. Cases can therefore claim more rows than the file stores.
Bytes with_pixels(const BmpFields& fields, size_t pixel_bytes, uint8_t fill)
{
    Bytes out = bmp_headers(fields, static_cast<uint32_t>(pixel_bytes));
    out.resize(out.size() + pixel_bytes, fill);
    return out;
}

TEST(ReadBmpRaw, KeepsHeadersAndRowsAsStored)
{
    TempDir dir;
    // Three pixels take 9 bytes, padded to 12 per row, so two rows need the 24 bytes supplied.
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
    // Indexed by width: 3 * w rounded up to a multiple of 4. Width 4 needs exactly 12 bytes and no
    // padding, while width 5 needs 15 and takes 16.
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
    // 20 of the 48 pixel bytes remain: one whole 12-byte row and 8 bytes of the next. The claim is
    // still within twice the 74-byte file, so the gap is filled rather than refused.
    file.resize(54 + 20);
    BmpImage im;
    ASSERT_EQ(read_file(dir, file, im), BMP_RAW_OK);
    Bytes want(48, 0);
    std::fill(want.begin(), want.begin() + 20, 0x7F);
    EXPECT_EQ(im.pixels, want);

    // Headers cut short: the rest of them is zero, so the image is not one we compose.
    BmpImage cut;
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
    // A claim of exactly twice the file size is accepted, as 2 * 160 = 320 shows. The largest pair
    // claims about 1.38e19 bytes, more than a signed 64-bit integer holds, so a plain int64_t
    // product of row size and height would overflow before it could be compared.
    const Case cases[] = {
        {10, 10, 0, BMP_RAW_TOO_LARGE},  // 320 bytes claimed, more than twice the 54 stored
        {10, 10, 266, BMP_RAW_OK},       // all 320 bytes there
        {10, 10, 106, BMP_RAW_OK},       // 160-byte file: twice that backs 320
        {4, 4, 0, BMP_RAW_OK},           // 48 claimed, within twice 54
        {1000, 100000, 0, BMP_RAW_TOO_LARGE},
        {INT32_MAX, INT32_MAX, 0, BMP_RAW_TOO_LARGE},  // far beyond 32 bits
        {0, INT32_MAX, 0, BMP_RAW_OK},                 // rows of zero bytes
        {INT32_MAX, 0, 0, BMP_RAW_OK},
    };
    for (const Case& c : cases) {
        const BmpFields f = fields(c.width, c.height);
        BmpImage im;
        EXPECT_EQ(read_file(dir, with_pixels(f, c.stored, 0), im), c.want)
            << c.width << "x" << c.height << " " << c.stored;
    }
}

TEST(ReadBmpRaw, RefusesEveryOtherKindOfImage)
{
    TempDir dir;
    struct Case {
        const char* what;
        BmpFields fields;
    };
    // Starts from an acceptable 2 x 2 image and changes one field. The 16 bytes stored later fill
    // its two 8-byte rows, so only the changed field can cause the refusal.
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

// ---- write_bmp_raw

BmpImage sample()
{
    // The header bytes are arbitrary and width, height and row_size are not set here. The writer
    // must copy what it holds without validating or rebuilding the headers.
    BmpImage im;
    for (size_t i = 0; i < im.file_header.size(); ++i) im.file_header[i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < im.info_header.size(); ++i) im.info_header[i] = static_cast<uint8_t>(100 + i);
    im.pixels = {9, 8, 7, 6, 5, 4, 3, 2};
    return im;
}

Bytes file_bytes(const BmpImage& im)
{
    Bytes want(im.file_header.begin(), im.file_header.end());
    want.insert(want.end(), im.info_header.begin(), im.info_header.end());
    want.insert(want.end(), im.pixels.begin(), im.pixels.end());
    return want;
}

TEST(WriteBmpRaw, WritesBothHeadersAndTheRowsAsHeld)
{
    TempDir dir;
    const BmpImage im = sample();
    // With the mask cleared, the mode seen below is the one the writer asked for; a usual mask
    // could hide wider permissions. The mask belongs to the whole process, so it is restored
    // straight after the write.
    const mode_t old_mask = umask(0);
    write_bmp_raw(dir.file("new.bmp"), im);
    umask(old_mask);
    EXPECT_EQ(read_bytes(dir.file("new.bmp")), file_bytes(im));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("new.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a new file is for its owner only";
}

TEST(WriteBmpRaw, ReplacesALongerFileWhole)
{
    TempDir dir;
    // The new image takes 14 + 40 + 8 = 62 bytes, so any 0xFF left from the old 500 would show up
    // in the comparison.
    write_bytes(dir.file("old.bmp"), Bytes(500, 0xFF));
    const BmpImage im = sample();
    write_bmp_raw(dir.file("old.bmp"), im);
    EXPECT_EQ(read_bytes(dir.file("old.bmp")), file_bytes(im));
}

// A failed write ends the process instead of returning a status as the reader does, so the call
// has to run in the child process that EXPECT_EXIT starts.
TEST(WriteBmpRawDeathTest, FailedWriteIsReported)
{
    // An output name that leads to /dev/full: the header write already fails.
    EXPECT_EXIT(write_bmp_raw("/dev/full", sample()), testing::ExitedWithCode(255),
                "^Could not write /dev/full \\(No space left on device\\)\n$");
}

}  // namespace
