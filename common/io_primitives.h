// The primitive file layer: every call returns whether it succeeded and keeps errno as the
// system set it. Nothing here prints or ends the program; the fatal helpers of file_io.h and
// every caller beyond them (the packer, the archive reader, fuzz harnesses, seed writers)
// decide what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform.h"  // O_BINARY and S_ISSOCK where the system has none

// The two flag pairs every open uses: inputs read-only (mode 0), and outputs created or
// truncated with read and write permission for the owner only.
constexpr int OPEN_READ_FLAGS = O_RDONLY | O_BINARY;
constexpr int OPEN_CREATE_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_BINARY;
constexpr int OPEN_CREATE_MODE = S_IREAD | S_IWRITE;

// Opens name with flags and mode (retrying on EINTR). The descriptor, or -1 with errno set.
int io_open(const std::string& name, int flags, int mode = 0);

// Opens name read-only for an input that must be a file, without waiting: a FIFO with no
// writer opens at once (and is then refused by its kind) instead of blocking the run. The
// descriptor reads as one opened with OPEN_READ_FLAGS; -1 with errno set.
int io_open_input(const std::string& name);

// Reads up to length bytes at the file position, looping over short reads and EINTR. got is
// the number of bytes read either way; reaching the end of the file early is success, a read
// error is false with errno set.
bool io_read(int fd, void* data, size_t length, size_t& got);

// As io_read, at offset (pread): the file position is not used, so threads may read one
// descriptor at once. On POSIX it is not moved either; on Windows (ReadFile at an OVERLAPPED
// offset) it is left after the bytes read: a descriptor read at offsets is never read or
// written at its position as well.
bool io_pread(int fd, void* data, size_t length, uint64_t offset, size_t& got);

// Writes all length bytes at the file position, looping over short writes and EINTR. False
// with errno set on an error; a write that makes no progress sets ENOSPC.
bool io_write(int fd, const void* data, size_t length);

// As io_write, at offset (pwrite; on Windows WriteFile at an OVERLAPPED offset, which leaves
// the file position after the bytes written, as io_pread does).
bool io_pwrite(int fd, const void* data, size_t length, uint64_t offset);

// Closes fd. False with errno set when close reports an error (a delayed write failure);
// EINTR counts as closed, as on Linux the descriptor is gone then.
bool io_close(int fd);

// The size of an open file as fstat reports it. False with errno set when fstat fails.
bool io_size(int fd, uint64_t& size);

// Reads the whole named file into data (replacing what it held). False with errno set when
// the file cannot be opened or read.
bool io_read_file(const std::string& name, std::vector<uint8_t>& data);

// An owned descriptor, closed (result ignored) when it goes out of scope. Close outputs with
// io_close(release()) to see a delayed write error.
struct UniqueFd {
    int fd = -1;

    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : fd(descriptor) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();

    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    int release();
    void reset(int descriptor = -1);
};
