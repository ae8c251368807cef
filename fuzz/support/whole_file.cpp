/*
 * Moves whole byte buffers to and from named files, and into one reused in-memory file.
 */
#include "whole_file.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "io_primitives.h"

bool write_whole_file(const std::string& path, const uint8_t* data, size_t size)
{
    UniqueFd fd(io_open(path, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
    if (!fd || !io_write(fd.get(), data, size)) return false;
    // Closed explicitly so that an error reported only at close still yields false.
    return io_close(fd.release());
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data)
{
    return write_whole_file(path, data.data(), data.size());
}

std::vector<uint8_t> read_whole_file(const std::string& path)
{
    std::vector<uint8_t> data;
    // An unreadable file and an empty one look alike to the caller.
    if (!io_read_file(path, data)) data.clear();
    return data;
}

int memory_file_holding(const uint8_t* data, size_t size)
{
    // Created on the first call and shared by later ones, so callers must not close it.
    static int fd = memfd_create("fuzz_input", 0);
    if (fd < 0) {
        perror("memfd_create");
        abort();
    }
    // Truncating first drops a longer predecessor's tail: 4 bytes after 10 leave 4. pwrite does
    // not move the file offset.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    return fd;
}
