#include "pack_create.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_output.h"
#include "file_io.h"

namespace {

// The archive as it stands before the run (when it exists): a file that is the same file (by
// device and inode, whatever name or link leads to it) is refused, so an archive never takes
// in its own old self.
struct ArchiveIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

ArchiveIdentity identity_of(const std::string& archive)
{
    ArchiveIdentity id;
    struct stat st {};
    if (stat(archive.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

// Opens a file to pack and gives its size; false with a reason when it is not a readable
// regular file of at most 4 GiB - 1 bytes, or when it is the archive itself.
bool open_input(const std::string& name, const ArchiveIdentity& archive, int& fd, uint64_t& size, std::string& why)
{
    fd = open(name.c_str(), OPEN_READ_FLAGS);
    if (fd < 0) {
        why = std::string("cannot be read (") + strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        close(fd);
        fd = -1;
        return false;
    }
    if (archive.exists && st.st_dev == archive.device && st.st_ino == archive.inode) {
        why = "is the archive being written";
        close(fd);
        fd = -1;
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    if (size > UINT32_MAX) {
        why = "larger than 4 GiB - 1 bytes";
        close(fd);
        fd = -1;
        return false;
    }
    return true;
}

bool check_inputs(const CreateRequest& request, const ArchiveIdentity& archive)
{
    bool sound = true;
    if (request.files.size() > PAC_MAX_ENTRIES) {
        fprintf(stderr, "arcpack: too many files (%zu; an archive holds at most %u)\n", request.files.size(),
                PAC_MAX_ENTRIES);
        return false;
    }
    for (const std::string& name : request.files) {
        std::string why = pac_name_refusal(name);
        int fd = -1;
        uint64_t size = 0;
        if (why.empty() && open_input(name, archive, fd, size, why)) close(fd);
        if (!why.empty()) {
            fprintf(stderr, "arcpack: %s: %s\n", name.c_str(), why.c_str());
            sound = false;
        }
    }
    return sound;
}

[[noreturn]] void fail(ArchiveOutput& out, const std::string& name, const std::string& why)
{
    fprintf(stderr, "arcpack: %s: %s\n", name.c_str(), why.c_str());
    fprintf(stderr, "arcpack: %s not written\n", out.target.c_str());
    discard_archive_output(out);
    exit(1);
}

// Appends one file's entry to the archive at offset and returns its directory record.
PacEntry pack_file(ArchiveOutput& out, const PacWriteOptions& options, const ArchiveIdentity& archive,
                   const std::string& name, uint64_t offset)
{
    int fd = -1;
    uint64_t size = 0;
    std::string why;
    if (!open_input(name, archive, fd, size, why)) fail(out, name, why);
    PacEntry entry;
    // Stored entries keep their size: a file that cannot fit is refused before it is read.
    bool kept_as_is = options.method == PAC_METHOD_STORED || options.method > PAC_METHOD_ZLIB_OR_STORED;
    if (kept_as_is && !make_pac_entry(name, offset, size, size, entry, why)) fail(out, name, why);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    bool read_whole = read_input(fd, data, why);
    close(fd);
    if (!read_whole) fail(out, name, why);
    std::vector<uint8_t> stored;
    encode_pac_entry(options.method, data.data(), data.size(), stored);
    if (!make_pac_entry(name, offset, size, stored.size(), entry, why)) fail(out, name, why);
    write_all_or_exit(out.fd, stored.data(), stored.size(), out.temp_name);
    return entry;
}

}  // namespace

bool read_input(int fd, std::vector<uint8_t>& data, std::string& why)
{
    errno = 0;
    size_t got = read_full(fd, data.data(), data.size());
    if (got < data.size()) {
        why = errno != 0 ? std::string("read failed (") + strerror(errno) + ")" : "changed while it was read";
        return false;
    }
    // A file that grew since its size was taken would lose its tail without a word.
    uint8_t more = 0;
    if (read_full(fd, &more, 1) != 0) {
        why = "changed while it was read";
        return false;
    }
    return true;
}

int pack_create(const CreateRequest& request)
{
    const ArchiveIdentity archive = identity_of(request.archive);
    if (!check_inputs(request, archive)) {
        fprintf(stderr, "arcpack: %s not written\n", request.archive.c_str());
        return 1;
    }
    ArchiveOutput out;
    std::string message;
    if (!open_archive_output(out, request.archive, message)) {
        fprintf(stderr, "arcpack: %s\n", message.c_str());
        return 1;
    }
    const PacWriteOptions& options = request.options;
    std::vector<uint8_t> head = pac_head(options, static_cast<uint32_t>(request.files.size()));
    write_all_or_exit(out.fd, head.data(), head.size(), out.temp_name);
    uint64_t offset = head.size();
    std::vector<PacEntry> entries;
    entries.reserve(request.files.size());
    for (const std::string& name : request.files) {
        entries.push_back(pack_file(out, options, archive, name, offset));
        offset += entries.back().stored_size;
    }
    if (options.packed_directory) {
        std::vector<uint8_t> tail = pac_tail(options, entries);
        write_all_or_exit(out.fd, tail.data(), tail.size(), out.temp_name);
    } else {
        std::vector<uint8_t> directory = pac_directory_bytes(entries);
        if (lseek(out.fd, PAC_HEADER_SIZE, SEEK_SET) < 0) fail(out, out.temp_name, strerror(errno));
        write_all_or_exit(out.fd, directory.data(), directory.size(), out.temp_name);
    }
    if (!commit_archive_output(out, message)) {
        fprintf(stderr, "arcpack: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
