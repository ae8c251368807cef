#include "archive_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "arcpack_support.h"
#include "io_primitives.h"
#include "printable_name.h"

namespace {

// Whether the file plainly holds no archive: its entry count needs a directory that cannot fit
// in it even packed at the most a Huffman-tree code can pack (8 directory bytes per byte).
bool directory_cannot_fit(const ArchiveInput& input)
{
    return uint64_t{PAC_ENTRY_SIZE} * input.directory.header.entry_count > 8 * input.size;
}

}  // namespace

bool read_archive_input(const std::string& name, ArchiveInput& input, std::string& why)
{
    input.fd.reset(io_open(name, OPEN_READ_FLAGS));
    struct stat st {};
    if (!input.fd || fstat(input.fd.get(), &st) != 0) {
        why = std::string("cannot be read (") + strerror(errno) + ")";
        return false;
    }
    int kind_error = 0;
    if (!pac_file_kind_readable(st.st_mode, kind_error)) {
        // A pipe or a socket cannot be read at the entries' offsets; a file it is saved to can.
        why = std::string("cannot be read (") + strerror(kind_error) +
              (kind_error == ESPIPE ? "; save the stream to a file first)" : ")");
        return false;
    }
    input.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    if (input.size < PAC_HEADER_SIZE) {
        why = "shorter than the 12-byte header (" + std::to_string(input.size) + " bytes; not a .pac archive?)";
        return false;
    }
    if (read_pac_directory(input.fd.get(), input.size, input.directory, why)) return true;
    if (directory_cannot_fit(input)) why += " (not a .pac archive?)";
    return false;
}

bool open_archive_input(const std::string& name, ArchiveInput& input)
{
    std::string why;
    if (read_archive_input(name, input, why)) return true;
    fprintf(stderr, "arcpack: %s: %s\n", printable_name(name).c_str(), why.c_str());
    return false;
}
