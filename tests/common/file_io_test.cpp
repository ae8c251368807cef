#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "test_support.h"

namespace {

TEST(FileIo, WriteFileCreatesOwnerOnlyAndTruncates)
{
    TempDir dir;
    std::string path = dir.file("out.bin");
    write_bytes(path, Bytes(100, 7));
    write_file(path, "abc", 3);
    EXPECT_EQ(string_of(read_bytes(path)), "abc");
    write_file(path, "", 0);
    EXPECT_TRUE(file_exists(path));
    EXPECT_TRUE(read_bytes(path).empty());

    std::string fresh = dir.file("fresh.bin");
    mode_t old = umask(0);
    write_file(fresh, "x", 1);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileIo, FileSizeAndReadFull)
{
    TempDir dir;
    std::string path = dir.file("f");
    write_bytes(path, Bytes(1234, 1));
    int fd = open_or_exit(path, OPEN_READ_FLAGS, 0);
    EXPECT_EQ(file_size(fd), 1234u);
    Bytes buf(2000, 9);
    EXPECT_EQ(read_full(fd, buf.data(), buf.size()), 1234u);
    EXPECT_EQ(buf[1233], 1);
    EXPECT_EQ(buf[1234], 9);  // past the end: untouched, the caller decides
    close(fd);
}

TEST(FileIo, IsReadableIsSilent)
{
    TempDir dir;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(is_readable(dir.file("missing")));
    write_bytes(dir.file("here"), Bytes{1});
    EXPECT_TRUE(is_readable(dir.file("here")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FileIoDeathTest, OpenOrExitReportsAndExits)
{
    TempDir dir;
    std::string path = dir.file("missing");
    EXPECT_EXIT(open_or_exit(path, OPEN_READ_FLAGS, 0), testing::ExitedWithCode(255),
                "^Could not open " + path + " \\(No such file or directory\\)\n$");
}

TEST(FileIoDeathTest, FailedWriteReportsAndExits)
{
    EXPECT_EXIT(write_file("/dev/full", "abc", 3), testing::ExitedWithCode(255),
                "^Could not write /dev/full \\(No space left on device\\)\n$");
}

}  // namespace
