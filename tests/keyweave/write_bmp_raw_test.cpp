/*
 * Checks that write_bmp_raw stores both headers and the pixel bytes in order, replaces an older
 * file, and exits with a message when writing fails.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bmp_image.h"
#include "test_support.h"
#include "write_bmp_raw.h"

namespace {

BmpImage sample()
{
    BmpImage im;
    // The headers hold 1 to 14 and 100 to 139, so a swapped, shifted or lost byte shows in the
    // comparison.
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
    // A umask could hide too wide a mode, so it is cleared for the write. It belongs to the whole
    // process and is restored before an assertion can leave the test.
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
    // Longer than the 62 bytes written, so an old tail would remain without truncation.
    write_bytes(dir.file("old.bmp"), Bytes(500, 0xFF));
    const BmpImage im = sample();
    write_bmp_raw(dir.file("old.bmp"), im);
    EXPECT_EQ(read_bytes(dir.file("old.bmp")), file_bytes(im));
}

TEST(WriteBmpRawDeathTest, FailedWriteIsReported)
{
    // An output name that leads to /dev/full: the header write already fails.
    EXPECT_EXIT(write_bmp_raw("/dev/full", sample()), testing::ExitedWithCode(255),
                "^Could not write /dev/full \\(No space left on device\\)\n$");
}

}  // namespace
