#include "archive_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "io_primitives.h"

bool open_archive_input(const std::string& name, ArchiveInput& input)
{
    input.fd.reset(io_open(name, OPEN_READ_FLAGS));
    struct stat st {};
    if (!input.fd || fstat(input.fd.get(), &st) != 0) {
        fprintf(stderr, "arcpack: %s: cannot be read (%s)\n", name.c_str(), strerror(errno));
        return false;
    }
    int kind_error = 0;
    if (!pac_file_kind_readable(st.st_mode, kind_error)) {
        fprintf(stderr, "arcpack: %s: cannot be read (%s)\n", name.c_str(), strerror(kind_error));
        return false;
    }
    input.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    std::string message;
    if (!read_pac_directory(input.fd.get(), input.size, input.directory, message)) {
        fprintf(stderr, "arcpack: %s: %s\n", name.c_str(), message.c_str());
        return false;
    }
    return true;
}
