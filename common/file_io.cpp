#include "file_io.h"

#include "io_primitives.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void fatal_exit() { exit(-1); }

int open_or_exit(const std::string& name, int flags, int mode)
{
    int fd = io_open(name, flags, mode);
    if (fd < 0) {
        fprintf(stderr, "Could not open %s (%s)\n", name.c_str(), strerror(errno));
        fatal_exit();
    }
    return fd;
}

uint64_t file_size(int fd)
{
    uint64_t size = 0;
    if (!io_size(fd, size)) return 0;
    return size;
}

bool is_readable(const std::string& name)
{
    UniqueFd fd(io_open(name, O_RDONLY));
    return static_cast<bool>(fd);
}

size_t read_full(int fd, void* data, size_t length)
{
    size_t got = 0;
    io_read(fd, data, length, got);
    return got;
}

[[noreturn]] static void write_failed(const std::string& name, int error)
{
    fprintf(stderr, "Could not write %s (%s)\n", name.c_str(), strerror(error));
    fatal_exit();
}

void write_all_or_exit(int fd, const void* data, size_t length, const std::string& name)
{
    if (!io_write(fd, data, length)) write_failed(name, errno);
}

void close_output_or_exit(int fd, const std::string& name)
{
    if (!io_close(fd)) write_failed(name, errno);
}

void write_file(const std::string& name, const void* data, size_t length)
{
    int fd = open_or_exit(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE);
    write_all_or_exit(fd, data, length, name);
    close_output_or_exit(fd, name);
}
