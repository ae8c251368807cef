#include "io_primitives.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Windows reads and writes take a 32-bit count: chunks of at most 1 GiB.
constexpr size_t MAX_CHUNK = size_t{1} << 30;

unsigned chunk_length(size_t length) { return static_cast<unsigned>(length < MAX_CHUNK ? length : MAX_CHUNK); }

ssize_t read_chunk(int fd, void* data, size_t length) { return _read(fd, data, chunk_length(length)); }

ssize_t write_chunk(int fd, const void* data, size_t length) { return _write(fd, data, chunk_length(length)); }

// Windows has no pread or pwrite: a transfer at an offset is a ReadFile or WriteFile on the
// descriptor's handle with the offset in an OVERLAPPED record. It shares no state with other
// transfers on the same descriptor, so several threads may read one file at once (extract's
// workers read one archive). On a handle opened for synchronous use, as the C runtime opens
// them, Windows also moves the file position to the end of the transfer; nothing relies on
// that position after a positioned call, and no descriptor is read or written both ways.
template <typename Transfer>
ssize_t at_offset(int fd, uint64_t offset, Transfer transfer)
{
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (transfer(reinterpret_cast<HANDLE>(handle), &at, done)) return static_cast<ssize_t>(done);
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;  // a read that starts at or past the end
    errno = errno_of_windows(error);
    return -1;
}

ssize_t pread_chunk(int fd, void* data, size_t length, uint64_t offset)
{
    return at_offset(fd, offset, [&](HANDLE handle, OVERLAPPED* at, DWORD& done) {
        return ReadFile(handle, data, chunk_length(length), &done, at) != 0;
    });
}

ssize_t pwrite_chunk(int fd, const void* data, size_t length, uint64_t offset)
{
    return at_offset(fd, offset, [&](HANDLE handle, OVERLAPPED* at, DWORD& done) {
        return WriteFile(handle, data, chunk_length(length), &done, at) != 0;
    });
}
#else
ssize_t read_chunk(int fd, void* data, size_t length) { return read(fd, data, length); }

ssize_t write_chunk(int fd, const void* data, size_t length) { return write(fd, data, length); }

ssize_t pread_chunk(int fd, void* data, size_t length, uint64_t offset)
{
    return pread(fd, data, length, static_cast<off_t>(offset));
}

ssize_t pwrite_chunk(int fd, const void* data, size_t length, uint64_t offset)
{
    return pwrite(fd, data, length, static_cast<off_t>(offset));
}
#endif

// Repeats chunk(done) until length bytes have moved, retrying EINTR. A read stops early at the
// end of the file (success); a write that moves nothing fails with ENOSPC. done is the count
// moved either way.
template <typename Chunk>
bool transfer_all(size_t length, bool reading, size_t& done, Chunk chunk)
{
    done = 0;
    while (done < length) {
        ssize_t n = chunk(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            if (reading) return true;
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int io_open(const std::string& name, int flags, int mode)
{
    for (;;) {
#ifdef _WIN32
        int fd = _wopen(io_wide_name(name).c_str(), flags, mode);
        // Windows refuses to open a folder as a file with EACCES; name it as POSIX does.
        if (fd < 0 && errno == EACCES) {
            bool is_folder = false;
            errno = io_folder_status(name, is_folder) && is_folder ? EISDIR : EACCES;
        }
#else
        int fd = open(name.c_str(), flags, mode);
#endif
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int io_open_input(const std::string& name)
{
#ifdef O_NONBLOCK
    int fd = io_open(name, OPEN_READ_FLAGS | O_NONBLOCK);
    if (fd >= 0) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
#else
    return io_open(name, OPEN_READ_FLAGS);
#endif
}

bool io_read(int fd, void* data, size_t length, size_t& got)
{
    auto* p = static_cast<unsigned char*>(data);
    return transfer_all(length, true, got, [&](size_t done) { return read_chunk(fd, p + done, length - done); });
}

bool io_pread(int fd, void* data, size_t length, uint64_t offset, size_t& got)
{
    auto* p = static_cast<unsigned char*>(data);
    return transfer_all(length, true, got,
                        [&](size_t done) { return pread_chunk(fd, p + done, length - done, offset + done); });
}

bool io_write(int fd, const void* data, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    return transfer_all(length, false, done, [&](size_t at) { return write_chunk(fd, p + at, length - at); });
}

bool io_pwrite(int fd, const void* data, size_t length, uint64_t offset)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    return transfer_all(length, false, done,
                        [&](size_t at) { return pwrite_chunk(fd, p + at, length - at, offset + at); });
}

bool io_close(int fd) { return close(fd) == 0 || errno == EINTR; }

bool io_size(int fd, uint64_t& size)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    return true;
}

bool io_read_file(const std::string& name, std::vector<uint8_t>& data)
{
    data.clear();
    UniqueFd fd(io_open(name, OPEN_READ_FLAGS));
    if (!fd) return false;
    // Read in growing steps rather than trusting the reported size: a file may change while it
    // is read, and a pipe reports none.
    size_t got = 0;
    for (;;) {
        size_t step = data.size() < 65536 ? 65536 : data.size();
        data.resize(data.size() + step);
        size_t n = 0;
        if (!io_read(fd.get(), data.data() + got, step, n)) {
            data.clear();
            return false;
        }
        got += n;
        if (n < step) break;
    }
    data.resize(got);
    return true;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) reset(other.release());
    return *this;
}

UniqueFd::~UniqueFd() { reset(); }

int UniqueFd::release()
{
    int descriptor = fd;
    fd = -1;
    return descriptor;
}

void UniqueFd::reset(int descriptor)
{
    if (fd >= 0) close(fd);
    fd = descriptor;
}
