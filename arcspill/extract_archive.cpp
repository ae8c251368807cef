#include "extract_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

#include "file_io.h"
#include "io_primitives.h"
#include "pac_messages.h"
#include "pac_names.h"
#include "pac_reader.h"

namespace {

constexpr size_t FILL_CHUNK = size_t{1} << 20;

// Writes the entry's content: through write_file when it is whole in memory, else the bytes
// and then the fill in chunks.
void write_entry(const std::string& name, const PacEntryData& data)
{
    if (data.fill_size == 0) {
        write_file(name, data.bytes.data(), data.bytes.size());
        return;
    }
    int fd = open_or_exit(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE);
    write_all_or_exit(fd, data.bytes.data(), data.bytes.size(), name);
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(FILL_CHUNK, data.fill_size)), data.fill_byte);
    for (uint64_t left = data.fill_size; left > 0;) {
        size_t part = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        write_all_or_exit(fd, chunk.data(), part, name);
        left -= part;
    }
    close_output_or_exit(fd, name);
}

// Whether name already leads (by any path or link) to the archive's own file.
bool names_archive(const std::string& name, const struct stat& archive)
{
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && st.st_dev == archive.st_dev && st.st_ino == archive.st_ino;
}

}  // namespace

int extract_archive(const std::string& archive_name)
{
    UniqueFd archive_fd(open_or_exit(archive_name, OPEN_READ_FLAGS, 0));
    const int fd = archive_fd.get();
    struct stat archive {};
    if (fstat(fd, &archive) != 0) {
        fprintf(stderr, MSG_ARCHIVE_NOT_OPENED, archive_name.c_str(), strerror(errno));
        return -1;
    }
    int kind_error = 0;
    if (!pac_file_kind_readable(archive.st_mode, kind_error)) {
        fprintf(stderr, MSG_ARCHIVE_NOT_OPENED, archive_name.c_str(), strerror(kind_error));
        return -1;
    }
    const uint64_t archive_size = archive.st_size < 0 ? 0 : static_cast<uint64_t>(archive.st_size);

    PacDirectory directory;
    std::string reason;
    if (!read_pac_directory(fd, archive_size, directory, reason)) {
        fprintf(stderr, MSG_DIRECTORY_FAILED, archive_name.c_str(), reason.c_str());
        return -1;
    }

    int status = 0;
    PacEntryData data;
    for (const PacEntry& entry : directory.entries) {
        if (entry.stored_size == 0) continue;
        const std::string name = pac_entry_name(entry);
        if (pac_name_escapes(name)) {
            fprintf(stderr, MSG_ENTRY_ESCAPES, name.c_str());
            continue;
        }
        if (names_archive(name, archive)) {
            fprintf(stderr, MSG_ENTRY_IS_ARCHIVE, name.c_str());
            status = -1;
            continue;
        }
        read_pac_entry(fd, archive_size, directory.header.method, entry, data);
        if (data.status == PAC_ENTRY_TOO_LARGE) {
            fprintf(stderr, MSG_ENTRY_TOO_LARGE, name.c_str(), entry.stored_size);
            status = -1;
            continue;
        }
        if (data.status == PAC_ENTRY_TRUNCATED) {
            fprintf(stderr, MSG_ENTRY_TRUNCATED, name.c_str());
            status = -1;
        }
        if (data.zlib_status != Z_OK) {
            fprintf(stderr, MSG_ENTRY_ZLIB, name.c_str(), zError(data.zlib_status));
            status = -1;
        }
        write_entry(name, data);
    }
    return status;
}
