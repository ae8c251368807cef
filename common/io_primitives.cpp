#include "io_primitives.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

#ifdef _WIN32
#include <climits>
#include <io.h>
#endif

namespace {

#ifdef _WIN32
// Windows reads and writes take an unsigned int count and have no pread or pwrite: chunks of
// at most 1 GiB, and a positioned transfer moves to the offset and back (the programs are
// single-threaded, so nothing sees the file position in between).
constexpr size_t MAX_CHUNK = size_t{1} << 30;

ssize_t read_chunk(int fd, void* data, size_t length)
{
    return _read(fd, data, static_cast<unsigned>(length < MAX_CHUNK ? length : MAX_CHUNK));
}

ssize_t write_chunk(int fd, const void* data, size_t length)
{
    return _write(fd, data, static_cast<unsigned>(length < MAX_CHUNK ? length : MAX_CHUNK));
}

template <typename Transfer>
ssize_t at_offset(int fd, uint64_t offset, Transfer transfer)
{
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    __int64 position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
    ssize_t n = transfer();
    int error = errno;
    _lseeki64(fd, position, SEEK_SET);
    errno = error;
    return n;
}

ssize_t pread_chunk(int fd, void* data, size_t length, uint64_t offset)
{
    return at_offset(fd, offset, [&] { return read_chunk(fd, data, length); });
}

ssize_t pwrite_chunk(int fd, const void* data, size_t length, uint64_t offset)
{
    return at_offset(fd, offset, [&] { return write_chunk(fd, data, length); });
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

}  // namespace

int io_open(const std::string& name, int flags, int mode)
{
    for (;;) {
        int fd = open(name.c_str(), flags, mode);
#ifdef _WIN32
        // Windows refuses to open a folder as a file with EACCES; name it as POSIX does.
        struct stat st {};
        if (fd < 0 && errno == EACCES && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
#endif
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool io_read(int fd, void* data, size_t length, size_t& got)
{
    auto* p = static_cast<unsigned char*>(data);
    got = 0;
    while (got < length) {
        ssize_t n = read_chunk(fd, p + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool io_pread(int fd, void* data, size_t length, uint64_t offset, size_t& got)
{
    auto* p = static_cast<unsigned char*>(data);
    got = 0;
    while (got < length) {
        ssize_t n = pread_chunk(fd, p + got, length - got, offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool io_write(int fd, const void* data, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = write_chunk(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool io_pwrite(int fd, const void* data, size_t length, uint64_t offset)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite_chunk(fd, p + done, length - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool io_close(int fd)
{
    return close(fd) == 0 || errno == EINTR;
}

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
