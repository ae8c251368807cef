#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

#include "io_primitives.h"
#include "platform.h"
#include "test_support.h"

namespace {

// Bytes of a given length that differ from offset to offset.
Bytes counted_bytes(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

const IoCopyWay WAYS[] = {IO_COPY_SYSTEM, IO_COPY_BUFFERED};

TEST(PlatformCopy, CopiesTheRangeEitherWay)
{
    // From an offset of one file to an offset of another, around the buffer's size and in a
    // buffer smaller than the range (so the buffered way goes round): the destination holds
    // exactly its old bytes with the range in place, whichever way copies.
    const Bytes source = counted_bytes(3 * 1000 + 17);
    struct Case {
        uint64_t from, to, length;
        size_t buffer;  // 0: the function's own
    } cases[] = {{0, 0, 0, 0}, {5, 9, 1, 0}, {0, 0, 3017, 0}, {17, 100, 3000, 1000}, {1, 2, 2999, 1000}};
    for (IoCopyWay way : WAYS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(way) + ": " + std::to_string(c.from) + " -> " + std::to_string(c.to) + ", " +
                         std::to_string(c.length) + " bytes");
            TempDir dir;
            write_bytes(dir.file("from"), source);
            const Bytes before = counted_bytes(50);
            write_bytes(dir.file("to"), Bytes(before.rbegin(), before.rend()));
            UniqueFd from(io_open(dir.file("from"), O_RDONLY));
            UniqueFd to(io_open(dir.file("to"), O_RDWR));
            ASSERT_TRUE(from && to);
            std::vector<uint8_t> buffer(c.buffer);
            EXPECT_EQ(io_copy_range(from.get(), c.from, to.get(), c.to, c.length, buffer, way), IO_COPY_DONE);
            Bytes expected(before.rbegin(), before.rend());
            if (expected.size() < c.to + c.length) expected.resize(static_cast<size_t>(c.to + c.length), 0);
            std::copy(source.begin() + static_cast<std::ptrdiff_t>(c.from),
                      source.begin() + static_cast<std::ptrdiff_t>(c.from + c.length),
                      expected.begin() + static_cast<std::ptrdiff_t>(c.to));
            EXPECT_TRUE(read_bytes(dir.file("to")) == expected);
            // Neither file's position moved.
            EXPECT_EQ(lseek(from.get(), 0, SEEK_CUR), 0);
            EXPECT_EQ(lseek(to.get(), 0, SEEK_CUR), 0);
        }
    }
}

TEST(PlatformCopy, TellsWhichFileFailed)
{
    // A source shorter than the range, a source that cannot be read, a destination that cannot
    // be written: the outcome names the file, and errno the system's error.
    for (IoCopyWay way : WAYS) {
        SCOPED_TRACE(way);
        TempDir dir;
        write_bytes(dir.file("from"), counted_bytes(1000));
        write_bytes(dir.file("to"), {});
        UniqueFd from(io_open(dir.file("from"), O_RDONLY));
        UniqueFd to(io_open(dir.file("to"), O_RDWR));
        UniqueFd unreadable(io_open(dir.file("from"), O_WRONLY));
        UniqueFd unwritable(io_open(dir.file("to"), O_RDONLY));
        ASSERT_TRUE(from && to && unreadable && unwritable);
        std::vector<uint8_t> buffer;
        EXPECT_EQ(io_copy_range(from.get(), 900, to.get(), 0, 200, buffer, way), IO_COPY_SOURCE_SHORT);
        errno = 0;
        EXPECT_EQ(io_copy_range(unreadable.get(), 0, to.get(), 0, 10, buffer, way), IO_COPY_READ_FAILED);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(io_copy_range(from.get(), 0, unwritable.get(), 0, 10, buffer, way), IO_COPY_WRITE_FAILED);
        EXPECT_EQ(errno, EBADF);
    }
}

}  // namespace
