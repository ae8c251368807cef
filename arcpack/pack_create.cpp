#include "pack_create.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "archive_output.h"
#include "io_primitives.h"
#include "platform.h"

namespace {

// The archive as it stands before the run (when it exists): a file that is the same file (by
// device and inode, whatever name or link leads to it) is refused, so an archive never takes
// in its own old self.
struct ArchiveIdentity {
    bool exists = false;
    FileIdentity id;
};

ArchiveIdentity identity_of(const std::string& archive)
{
    ArchiveIdentity id;
    id.exists = io_name_identity(archive, id.id);
    return id;
}

bool open_input(const std::string& name, const ArchiveIdentity& archive, UniqueFd& fd, uint64_t& size,
                std::string& why)
{
    return open_pack_input(name, archive.exists, archive.id.volume, archive.id.file, fd, size, why);
}

bool check_inputs(const CreateRequest& request, const ArchiveIdentity& archive)
{
    bool sound = true;
    if (request.sources.size() > PAC_MAX_ENTRIES) {
        fprintf(stderr, "arcpack: too many files (%zu; an archive holds at most %u)\n", request.sources.size(),
                PAC_MAX_ENTRIES);
        return false;
    }
    for (const PackSource& source : request.sources) {
        std::string why = pac_name_refusal(source.name);
        UniqueFd fd;
        uint64_t size = 0;
        if (why.empty()) open_input(source.path, archive, fd, size, why);
        if (!why.empty()) {
            fprintf(stderr, "arcpack: %s: %s\n", source.file.c_str(), why.c_str());
            sound = false;
        }
    }
    return sound;
}

// Why a run stopped half way: a file that could not be packed (its name and the reason), or a
// write to the temporary file that failed (the whole line in message).
struct CreateFailure {
    std::string file;
    std::string why;
    std::string message;
};

// Appends one file's entry to the archive at offset and fills its directory record.
bool pack_file(ArchiveOutput& out, const PacWriteOptions& options, const ArchiveIdentity& archive,
               const PackSource& source, uint64_t offset, PacEntry& entry, CreateFailure& failure)
{
    failure.file = source.file;
    const std::string& name = source.name;
    UniqueFd fd;
    uint64_t size = 0;
    if (!open_input(source.path, archive, fd, size, failure.why)) return false;
    // Stored entries keep their size: a file that cannot fit is refused before it is read.
    bool kept_as_is = options.method == PAC_METHOD_STORED || options.method > PAC_METHOD_ZLIB_OR_STORED;
    if (kept_as_is && !make_pac_entry(name, offset, size, size, entry, failure.why)) return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (!read_input(fd.get(), data, failure.why)) return false;
    fd.reset();
    std::vector<uint8_t> stored;
    if (!encode_pac_entry(options.method, data.data(), data.size(), stored, failure.why)) return false;
    if (!make_pac_entry(name, offset, size, stored.size(), entry, failure.why)) return false;
    return write_archive_output(out, offset, stored.data(), stored.size(), failure.message);
}

// Writes the whole archive into the temporary file.
bool write_archive(ArchiveOutput& out, const CreateRequest& request, const ArchiveIdentity& archive,
                   CreateFailure& failure)
{
    const PacWriteOptions& options = request.options;
    std::vector<uint8_t> head = pac_head(options, static_cast<uint32_t>(request.sources.size()));
    if (!write_archive_output(out, 0, head.data(), head.size(), failure.message)) return false;
    uint64_t offset = head.size();
    std::vector<PacEntry> entries(request.sources.size());
    for (size_t i = 0; i < request.sources.size(); ++i) {
        if (!pack_file(out, options, archive, request.sources[i], offset, entries[i], failure)) return false;
        offset += entries[i].stored_size;
    }
    if (options.packed_directory) {
        std::vector<uint8_t> tail = pac_tail(options, entries);
        return write_archive_output(out, offset, tail.data(), tail.size(), failure.message);
    }
    std::vector<uint8_t> directory = pac_directory_bytes(entries);
    return write_archive_output(out, PAC_HEADER_SIZE, directory.data(), directory.size(), failure.message);
}

}  // namespace

bool open_pack_input(const std::string& path, bool archive_exists, uint64_t archive_device, uint64_t archive_inode,
                     UniqueFd& fd, uint64_t& size, std::string& why)
{
    fd.reset(io_open(path, OPEN_READ_FLAGS));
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

bool read_input(int fd, std::vector<uint8_t>& data, std::string& why)
{
    size_t got = 0;
    if (!io_read(fd, data.data(), data.size(), got)) {
        why = std::string("read failed (") + strerror(errno) + ")";
        return false;
    }
    if (got < data.size()) {
        why = "changed while it was read";
        return false;
    }
    // A file that grew since its size was taken would lose its tail without a word.
    uint8_t more = 0;
    if (!io_read(fd, &more, 1, got)) {
        why = std::string("read failed (") + strerror(errno) + ")";
        return false;
    }
    if (got != 0) {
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
    CreateFailure failure;
    if (!write_archive(out, request, archive, failure)) {
        // A failed write has its own line; a file that could not be packed is named.
        discard_archive_output(out);
        if (!failure.message.empty()) {
            fprintf(stderr, "%s\n", failure.message.c_str());
        } else {
            fprintf(stderr, "arcpack: %s: %s\n", failure.file.c_str(), failure.why.c_str());
            fprintf(stderr, "arcpack: %s not written\n", request.archive.c_str());
        }
        return 1;
    }
    if (!commit_archive_output(out, message)) {
        fprintf(stderr, "arcpack: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
