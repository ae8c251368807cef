/*
 * Opens a file to be packed and reads it, whole or in pieces, against the size recorded at
 * opening. Each read passes its outcome through one check, which turns a system error, a short
 * count or an unexpected extra byte into a reason. A whole read moves the file position; piece
 * reads name their offsets, so they do not depend on it.
 */
#include "pack_input.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "platform.h"

namespace {

// Reads bytes.size() bytes at offset.
bool read_range(int fd, std::vector<uint8_t>& bytes, uint64_t offset, std::string& why)
{
    size_t got = 0;
    const bool read_ok = io_pread(fd, bytes.data(), bytes.size(), offset, got);
    return read_as_expected(read_ok, got, bytes.size(), why);
}

// Whether the file still ends at size: a file that grew would lose its tail without a word.
bool ends_at(int fd, uint64_t size, std::string& why)
{
    uint8_t more = 0;
    size_t got = 0;
    const bool read_ok = io_pread(fd, &more, 1, size, got);
    // No byte is wanted at this offset, so one that does arrive shows that the file grew.
    return read_as_expected(read_ok, got, 0, why);
}

}  // namespace

bool read_as_expected(bool read_ok, size_t got, size_t wanted, std::string& why)
{
    // errno must still be the read's own here, so call this straight after the read.
    if (!read_ok) {
        why = std::string("read failed (") + strerror(errno) + ")";
        return false;
    }
    if (got != wanted) {
        why = "changed while it was read";
        return false;
    }
    return true;
}

bool open_pack_input(const std::string& path, bool archive_exists, uint64_t archive_device, uint64_t archive_inode,
                     UniqueFd& fd, uint64_t& size, std::string& why)
{
    fd.reset(io_open_input(path));
    if (!fd) {
        why = std::string("cannot be read (") + strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    FileIdentity input;
    // Device and inode are compared, not paths, so a link to the archive or another spelling of
    // its path is caught too.
    if (archive_exists && io_identity(fd.get(), input) && input == FileIdentity{archive_device, archive_inode}) {
        why = "is the archive being written";
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    if (size > UINT32_MAX) {
        why = "larger than 4 GiB - 1 bytes";
        return false;
    }
    return true;
}

bool read_pac_piece(int fd, uint64_t size, const PacPieceRange& range, std::vector<uint8_t>& bytes, std::string& why)
{
    bytes.resize(static_cast<size_t>(range.read_end - range.read_begin));
    if (!read_range(fd, bytes, range.read_begin, why)) return false;
    // Pieces before the last skip the end check, since more of the file rightly follows them.
    return range.end != size || ends_at(fd, size, why);
}

bool read_lzss_piece(int fd, uint64_t size, const LzssPieceRange& range, std::vector<uint8_t>& bytes, std::string& why)
{
    return read_pac_piece(fd, size, PacPieceRange{range.begin, range.end, range.read_begin, range.read_end}, bytes,
                          why);
}

bool read_zlib_piece(int fd, uint64_t size, const ZlibPieceRange& range, std::vector<uint8_t>& bytes, std::string& why)
{
    // range.end doubles as the end of the read: nothing behind the piece is fetched.
    return read_pac_piece(fd, size, PacPieceRange{range.begin, range.end, range.read_begin, range.end}, bytes, why);
}

bool read_input(int fd, std::vector<uint8_t>& data, std::string& why)
{
    // Reads from the descriptor's current position, which must be the start of the file.
    size_t got = 0;
    bool read_ok = io_read(fd, data.data(), data.size(), got);
    if (!read_as_expected(read_ok, got, data.size(), why)) return false;
    // A file that grew since its size was taken would lose its tail without a word.
    uint8_t more = 0;
    read_ok = io_read(fd, &more, 1, got);
    return read_as_expected(read_ok, got, 0, why);
}
