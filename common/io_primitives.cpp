#include "io_primitives.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int io_open(const std::string& name, int flags, int mode)
{
    for (;;) {
        int fd = open(name.c_str(), flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool io_read(int fd, void* data, size_t length, size_t& got)
{
    auto* p = static_cast<unsigned char*>(data);
    got = 0;
    while (got < length) {
        ssize_t n = read(fd, p + got, length - got);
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
        ssize_t n = pread(fd, p + got, length - got, static_cast<off_t>(offset + got));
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
        ssize_t n = write(fd, p + done, length - done);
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
        ssize_t n = pwrite(fd, p + done, length - done, static_cast<off_t>(offset + done));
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
