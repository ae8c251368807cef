#include "archive_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "file_io.h"

bool open_archive_input(const std::string& name, ArchiveInput& input)
{
    input.fd = open(name.c_str(), OPEN_READ_FLAGS);
    if (input.fd < 0) {
        fprintf(stderr, "arcpack: %s: cannot be read (%s)\n", name.c_str(), strerror(errno));
        return false;
    }
    input.size = file_size(input.fd);
    std::string message;
    if (!read_pac_directory(input.fd, input.size, input.directory, message)) {
        fprintf(stderr, "arcpack: %s: %s\n", name.c_str(), message.c_str());
        close_archive_input(input);
        return false;
    }
    return true;
}

void close_archive_input(ArchiveInput& input)
{
    if (input.fd >= 0) close(input.fd);
    input.fd = -1;
}
