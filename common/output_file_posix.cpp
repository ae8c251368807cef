// output_file's system calls on POSIX: every folder is opened relative to the one before it
// without following a link (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the
// kernel has it, else openat one component at a time with O_NOFOLLOW).
#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/falloc.h>
#endif
#if defined(__linux__) && defined(SYS_openat2)
#include <linux/openat2.h>
#define OUTPUT_HAVE_OPENAT2 1
#endif

#include "output_file_system.h"

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace output_file_system {

namespace {

#ifdef O_PATH
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool is_link_at(int folder, const std::string& name)
{
    struct stat st {};
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens one folder component beneath folder without following it; creates it when asked.
OutputResult open_component(int folder, const std::string& part, const OutputOptions& options, UniqueFd& next)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = openat(folder, part.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
        if (fd >= 0) {
            next.reset(fd);
            struct stat st {};
            if (fstat(fd, &st) != 0) return failed(OUTPUT_STEP_FOLDER, errno);
            if (S_ISLNK(st.st_mode)) return refused(OUTPUT_REFUSAL_LINK);
            if (!S_ISDIR(st.st_mode)) return failed(OUTPUT_STEP_FOLDER, ENOTDIR);
            return OutputResult{};
        }
        int error = errno;
        if (is_link_at(folder, part)) return refused(OUTPUT_REFUSAL_LINK);
        if (error != ENOENT || !options.create_folders || attempt > 0) return failed(OUTPUT_STEP_FOLDER, error);
        if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) return failed(OUTPUT_STEP_FOLDER, errno);
    }
    return failed(OUTPUT_STEP_FOLDER, ENOENT);
}

// openat2 of the whole folder part. Returns false when the caller should walk the components
// instead (no openat2, a missing folder to create, a rename race).
bool resolve_with_openat2([[maybe_unused]] int start, [[maybe_unused]] const std::string& folders,
                          [[maybe_unused]] const OutputOptions& options, [[maybe_unused]] OutputResult& result,
                          [[maybe_unused]] UniqueFd& opened)
{
#ifdef OUTPUT_HAVE_OPENAT2
    if (options.walk_components) return false;
    open_how how{};
    how.flags = static_cast<uint64_t>(FOLDER_FLAGS);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, start, folders.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        opened.reset(static_cast<int>(fd));
        return true;
    }
    switch (errno) {
    case ENOSYS:  // an older kernel
    case EPERM:   // a seccomp filter that does not know the call
    case EAGAIN:  // a concurrent rename; the walk does not need to retry
        return false;
    case ENOENT:
        if (options.create_folders) return false;
        result = failed(OUTPUT_STEP_FOLDER, ENOENT);
        return true;
    case ELOOP:
        result = refused(OUTPUT_REFUSAL_LINK);
        return true;
    case EXDEV:
        result = refused(OUTPUT_REFUSAL_LEAVES);
        return true;
    default:
        result = failed(OUTPUT_STEP_FOLDER, errno);
        return true;
    }
#else
    return false;
#endif
}

}  // namespace

bool open_folder(const std::string& folder, UniqueFd& fd)
{
    fd.reset(io_open(folder, FOLDER_FLAGS));
    return static_cast<bool>(fd);
}

OutputResult resolve_folders(const std::string& folder, int folder_fd, const std::vector<std::string>& parts,
                             const OutputOptions& options, OutputPlace& place)
{
    UniqueFd start(folder_fd >= 0 ? fcntl(folder_fd, F_DUPFD_CLOEXEC, 0) : io_open(folder, FOLDER_FLAGS));
    if (!start) return failed(OUTPUT_STEP_FOLDER, errno);
    place.path = folder;
    if (parts.empty()) {
        place.folder = std::move(start);
        return OutputResult{};
    }
    std::string folders;
    for (const std::string& part : parts) folders += (folders.empty() ? "" : "/") + part;
    OutputResult result;
    UniqueFd opened;
    if (resolve_with_openat2(start.get(), folders, options, result, opened)) {
        place.folder = std::move(opened);
        return result;
    }
    UniqueFd current = std::move(start);
    for (const std::string& part : parts) {
        UniqueFd next;
        result = open_component(current.get(), part, options, next);
        if (result.status != OUTPUT_DONE) return result;
        current = std::move(next);
    }
    place.folder = std::move(current);
    return OutputResult{};
}

bool leaf_status(const OutputPlace& place, LeafStatus& leaf)
{
    struct stat st {};
    if (fstatat(place.folder.get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    leaf.link = S_ISLNK(st.st_mode);
    leaf.regular = S_ISREG(st.st_mode);
    leaf.links = static_cast<uint64_t>(st.st_nlink);
    leaf.id = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

// A name used as it stands is opened like any other open: from the current folder, links followed.
namespace {
int leaf_folder(const OutputPlace& place) { return place.as_given ? AT_FDCWD : place.folder.get(); }
}  // namespace

int open_leaf(const OutputPlace& place, int flags, int mode)
{
    const int follow = place.as_given ? 0 : O_NOFOLLOW;
    for (;;) {
        int fd = openat(leaf_folder(place), place.leaf.c_str(), flags | follow | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool remove_leaf(const OutputPlace& place) { return unlinkat(leaf_folder(place), place.leaf.c_str(), 0) == 0; }

}  // namespace output_file_system

int output_place_folder(const OutputPlace& place) { return output_file_system::leaf_folder(place); }

std::string output_place_name(const OutputPlace& place) { return place.leaf; }

namespace output_file_system {

// 0 or the error; EOPNOTSUPP and EINVAL where the file system cannot reserve.
int reserve(int fd, uint64_t length) { return posix_fallocate(fd, 0, static_cast<off_t>(length)); }

bool set_length(int fd, uint64_t length)
{
    for (;;) {
        if (ftruncate(fd, static_cast<off_t>(length)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Turns length bytes at offset into a hole (they read as zeros), the file's length unchanged.
// False with EOPNOTSUPP where the system or the file system cannot.
bool punch_hole([[maybe_unused]] int fd, [[maybe_unused]] uint64_t offset, [[maybe_unused]] uint64_t length)
{
#if defined(__linux__) && defined(FALLOC_FL_PUNCH_HOLE)
    return fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
#else
    errno = EOPNOTSUPP;
    return false;
#endif
}

std::vector<std::pair<uint64_t, uint64_t>> data_extents(int fd, uint64_t length)
{
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    if (length == 0) return extents;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    for (uint64_t at = 0; at < length;) {
        const off_t data = lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // no data after at
        const off_t hole = data < 0 ? -1 : lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return {{0, length}};  // the file system cannot tell: all of it
        if (static_cast<uint64_t>(data) >= length) break;
        const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(hole), length);
        extents.emplace_back(static_cast<uint64_t>(data), end);
        at = end;
    }
    return extents;
#else
    return {{0, length}};
#endif
}

}  // namespace output_file_system

#endif
