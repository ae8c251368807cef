#include "archive_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "arcpack_support.h"
#include "console_text.h"
#include "io_primitives.h"
#include "pac_writer.h"
#include "printable_name.h"
#include "run_messages.h"

namespace {

// Whether the file plainly holds no archive: its entry count needs a directory that cannot fit
// in it even packed at the most a Huffman-tree code can pack (8 directory bytes per byte).
bool directory_cannot_fit(const ArchiveInput& input)
{
    return uint64_t{PAC_ENTRY_SIZE} * input.directory.header.entry_count > 8 * input.size;
}

// What arcpack writes for 0 entries with a packed directory, from the header on: the header
// (its first word and method are the archive's own), the gap up to offset 80 that holds the
// packed marker at 76, and the packed directory of no entries with its length.
std::vector<uint8_t> empty_packed_archive()
{
    PacWriteOptions options;
    options.packed_directory = true;
    std::vector<uint8_t> bytes = pac_head(options, 0);
    std::vector<uint8_t> tail = pac_tail(options, {});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Sorts out an archive of entry_count 0, which the reader takes whatever follows its header:
// it is exactly its 12-byte header (plain), or its header and the empty packed directory
// arcpack writes (packed; the placement is set so). Anything else after a zero count is no
// archive (every picture under 64 KiB has zeros at offsets 4 to 7): false with the reason.
bool empty_archive_sorted(ArchiveInput& input, std::string& why)
{
    if (input.size == PAC_HEADER_SIZE) return true;
    const std::vector<uint8_t> packed = empty_packed_archive();
    if (input.size == packed.size()) {
        std::vector<uint8_t> bytes(packed.size());
        size_t got = 0;
        if (io_pread(input.fd.get(), bytes.data(), bytes.size(), 0, got) && got == bytes.size() &&
            std::equal(bytes.begin() + PAC_HEADER_SIZE, bytes.end(), packed.begin() + PAC_HEADER_SIZE)) {
            input.directory.placement = PAC_PLACEMENT_PACKED;
            return true;
        }
    }
    why = "0 entries, but " + std::to_string(input.size - PAC_HEADER_SIZE) +
          " bytes after the header that are no empty directory (not a .pac archive)";
    return false;
}

}  // namespace

bool read_archive_input(const std::string& name, ArchiveInput& input, std::string& why)
{
    input.fd.reset(io_open_input(name));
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
    if (read_pac_directory(input.fd.get(), input.size, input.directory, why))
        return input.directory.header.entry_count != 0 || empty_archive_sorted(input, why);
    if (directory_cannot_fit(input)) why += " (not a .pac archive?)";
    return false;
}

bool open_archive_input(const std::string& name, ArchiveInput& input)
{
    std::string why;
    if (read_archive_input(name, input, why)) return true;
    io_printf(stderr, ARCPACK_NAME_PROBLEM, printable_name(name).c_str(), why.c_str());
    return false;
}
