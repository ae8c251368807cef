#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/syscall.h>
#ifdef __linux__
#include <linux/falloc.h>
#endif
#if defined(__linux__) && defined(SYS_openat2)
#include <linux/openat2.h>
#define OUTPUT_HAVE_OPENAT2 1
#endif
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

namespace {

constexpr size_t FILL_CHUNK = size_t{1} << 20;

bool is_any_separator(char c) { return c == '/' || c == '\\'; }

// The separators the system itself splits a path at (but on Windows not the second byte of a
// double-byte character: system_separators).
bool is_system_separator(char c)
{
#ifdef _WIN32
    return is_any_separator(c);
#else
    return c == '/';
#endif
}

// The positions of path's system separators, in order.
std::vector<size_t> system_separators(const std::string& path)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < path.size(); ++i) {
        if (io_double_byte_at(path, i)) {
            ++i;
        } else if (is_system_separator(path[i])) {
            at.push_back(i);
        }
    }
    return at;
}

OutputResult refused(OutputRefusal refusal)
{
    OutputResult r;
    r.status = OUTPUT_REFUSED;
    r.refusal = refusal;
    return r;
}

// What the last component of a name is, not following it.
struct LeafStatus {
    bool link = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

OutputResult failed(OutputStep step, int error, bool existed = false, bool left_as_before = true)
{
    OutputResult r;
    r.status = OUTPUT_FAILED;
    r.step = step;
    r.error = error;
    r.existed = existed;
    r.left_as_before = left_as_before;
    return r;
}

// The components of path between system separators, without empty and "." ones.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    std::vector<size_t> ends = system_separators(path);
    ends.push_back(path.size());
    for (size_t end : ends) {
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

#ifdef _WIN32

// Windows: no descriptor-relative calls; every component is checked by its joined path, and a
// reparse point (a symbolic link or a junction) counts as a link.
std::string joined(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool is_reparse_point(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(io_wide_name(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

OutputResult resolve_folders(const std::string& folder, const std::vector<std::string>& parts,
                             const OutputOptions& options, OutputPlace& place)
{
    std::string path = folder;
    for (const std::string& part : parts) {
        path = joined(path, part);
        if (is_reparse_point(path)) return refused(OUTPUT_REFUSAL_LINK);
        bool is_folder = false;
        if (!io_folder_status(path, is_folder)) {
            if (errno != ENOENT || !options.create_folders) return failed(OUTPUT_STEP_FOLDER, errno);
            if (!io_make_folder(path) && errno != EEXIST) return failed(OUTPUT_STEP_FOLDER, errno);
        } else if (!is_folder) {
            return failed(OUTPUT_STEP_FOLDER, ENOTDIR);
        }
    }
    place.path = path;
    return OutputResult{};
}

// The last component's status without following it: false when it is not there.
bool leaf_status(const OutputPlace& place, LeafStatus& leaf)
{
    std::string path = joined(place.path, place.leaf);
    leaf.link = is_reparse_point(path);
    FileIdentity id;
    if (io_name_identity(path, id)) {
        leaf.device = id.volume;
        leaf.inode = id.file;
    } else {
        leaf.device = leaf.inode = UINT64_MAX;  // matches no protected file
    }
    bool is_folder = false;
    return io_folder_status(path, is_folder) || leaf.link;
}

std::string leaf_path(const OutputPlace& place) { return place.as_given ? place.leaf : joined(place.path, place.leaf); }

int open_leaf(const OutputPlace& place, int flags, int mode) { return io_open(leaf_path(place), flags, mode); }

bool remove_leaf(const OutputPlace& place) { return io_remove(leaf_path(place)); }

// Windows' stat has no inode numbers: files are told apart by volume serial number and file
// index (platform.h), which the callers' protect_device and protect_inode hold.
bool is_protected(const LeafStatus& leaf, const OutputOptions& options)
{
    return options.protect && !leaf.link && leaf.device == options.protect_device &&
           leaf.inode == options.protect_inode;
}

bool same_file(int fd, const OutputOptions& options)
{
    FileIdentity id;
    return options.protect && io_identity(fd, id) && id.volume == options.protect_device &&
           id.file == options.protect_inode;
}

int reserve(int, uint64_t) { return EOPNOTSUPP; }

bool set_length(int fd, uint64_t length) { return _chsize_s(fd, static_cast<__int64>(length)) == 0; }

bool punch_hole(int, uint64_t, uint64_t)
{
    errno = EOPNOTSUPP;
    return false;
}

#else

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

OutputResult resolve_folders(const std::string& folder, const std::vector<std::string>& parts,
                             const OutputOptions& options, OutputPlace& place)
{
    UniqueFd start(io_open(folder, FOLDER_FLAGS));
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
    leaf.device = static_cast<uint64_t>(st.st_dev);
    leaf.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool is_protected(const LeafStatus& leaf, const OutputOptions& options)
{
    return options.protect && !leaf.link && leaf.device == options.protect_device &&
           leaf.inode == options.protect_inode;
}

// A name used as it stands is opened like any other open: from the current folder, links followed.
int leaf_folder(const OutputPlace& place) { return place.as_given ? AT_FDCWD : place.folder.get(); }

int open_leaf(const OutputPlace& place, int flags, int mode)
{
    const int follow = place.as_given ? 0 : O_NOFOLLOW;
    for (;;) {
        int fd = openat(leaf_folder(place), place.leaf.c_str(), flags | follow | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool remove_leaf(const OutputPlace& place) { return unlinkat(leaf_folder(place), place.leaf.c_str(), 0) == 0; }

bool same_file(int fd, const OutputOptions& options)
{
    struct stat st {};
    return options.protect && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == options.protect_device &&
           static_cast<uint64_t>(st.st_ino) == options.protect_inode;
}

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

#endif

// Writes content's bytes from offset 0 and, unless the fill becomes a hole, the fill after
// them; positional on a regular file, in sequence on anything else (a device or a pipe).
bool write_content(int fd, const OutputContent& content, bool positional, bool fill_as_data)
{
    auto put = [&](const void* data, size_t length, uint64_t at) {
        return positional ? io_pwrite(fd, data, length, at) : io_write(fd, data, length);
    };
    if (content.size > 0 && !put(content.data, content.size, 0)) return false;
    if (!fill_as_data || content.fill_size == 0) return true;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(FILL_CHUNK, content.fill_size)),
                               content.fill_byte);
    uint64_t at = content.size;
    for (uint64_t left = content.fill_size; left > 0;) {
        size_t part = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        if (!put(chunk.data(), part, at)) return false;
        at += part;
        left -= part;
    }
    return true;
}

// A file this call created: written whole, or removed.
OutputResult write_new(const OutputPlace& place, UniqueFd fd, const OutputContent& content)
{
    const uint64_t total = content.size + content.fill_size;
    const bool hole = content.fill_byte == 0;
    OutputStep step = OUTPUT_STEP_NONE;
    if (!write_content(fd.get(), content, true, !hole)) step = OUTPUT_STEP_WRITE;
    else if (hole && content.fill_size > 0 && !set_length(fd.get(), total)) step = OUTPUT_STEP_SIZE;
    else if (!io_close(fd.release())) step = OUTPUT_STEP_CLOSE;
    if (step == OUTPUT_STEP_NONE) return OutputResult{};
    int error = errno;
    fd.reset();
    return failed(step, error, false, remove_leaf(place));
}

// Something that is not a regular file (a device, a pipe with a reader): written in sequence,
// the fill as bytes; nothing can be reserved or given back.
[[maybe_unused]] OutputResult write_special(UniqueFd fd, const OutputContent& content)
{
    OutputStep step = OUTPUT_STEP_NONE;
    if (!write_content(fd.get(), content, false, true)) step = OUTPUT_STEP_WRITE;
    else if (!io_close(fd.release())) step = OUTPUT_STEP_CLOSE;
    if (step == OUTPUT_STEP_NONE) return OutputResult{};
    return failed(step, errno, true, false);
}

// Whether fd is the file that was first opened (device and inode); without inode numbers
// (Windows) every file counts as it.
bool same_file_as(int fd, const struct stat& first)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
#ifdef _WIN32
    (void)first;
    return true;
#else
    return st.st_dev == first.st_dev && st.st_ino == first.st_ino;
#endif
}

// An existing regular file of old_size bytes, replaced in place: reserve the bytes to be
// written, keep the old bytes, write, turn the old bytes under the zero tail into a hole, set
// the length, close. Every step before the length is set can be undone with the kept bytes;
// the length is set last, in one call. When the whole old file was kept (it is no larger than
// OUTPUT_RESTORE_LIMIT), a failed close is undone too, through the name opened again while it
// still leads to the same file.
OutputResult write_existing(const OutputPlace& place, UniqueFd fd, bool readable, uint64_t old_size,
                            const OutputContent& content)
{
    const bool hole = content.fill_byte == 0;
    const uint64_t data_length = content.size + (hole ? 0 : content.fill_size);
    const uint64_t total = content.size + content.fill_size;
    if (data_length > 0) {
        int error = reserve(fd.get(), data_length);
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL && error != ENOSYS) {
            // A reservation that fails part way may have made the file longer.
            uint64_t now = old_size;
            bool back = io_size(fd.get(), now) && (now == old_size || set_length(fd.get(), old_size));
            return failed(OUTPUT_STEP_RESERVE, error, true, back);
        }
    }
    // Old bytes below the new length are overwritten (by the bytes or the hole); those past it
    // only go with the final length, and are kept as well when the whole file fits the limit.
    const uint64_t at_risk = std::min(old_size, total);
    const uint64_t keep = old_size <= OUTPUT_RESTORE_LIMIT ? old_size : at_risk;
    struct stat first {};
    bool restorable = readable && keep <= OUTPUT_RESTORE_LIMIT && fstat(fd.get(), &first) == 0;
    std::vector<uint8_t> saved;
    if (restorable) {
        saved.resize(static_cast<size_t>(keep));
        size_t got = 0;
        restorable = io_pread(fd.get(), saved.data(), saved.size(), 0, got) && got == saved.size();
    }
    const bool whole = restorable && keep == old_size;
    bool cut = false;  // old bytes past data_length are gone beyond what saved can give back
    auto give_back = [&](int descriptor) {
        if (!restorable || (cut && !whole)) return false;
        if (!saved.empty() && !io_pwrite(descriptor, saved.data(), saved.size(), 0)) return false;
        uint64_t now = 0;
        return io_size(descriptor, now) && (now == old_size || set_length(descriptor, old_size));
    };
    auto fail = [&](OutputStep step) {
        int error = errno;
        return failed(step, error, true, give_back(fd.get()));
    };

    if (!write_content(fd.get(), content, true, !hole)) return fail(OUTPUT_STEP_WRITE);
    if (at_risk > data_length && !punch_hole(fd.get(), data_length, at_risk - data_length)) {
        if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return fail(OUTPUT_STEP_WRITE);
        // No holes can be punched here: cut the old bytes off and extend again.
        if (!set_length(fd.get(), data_length)) return fail(OUTPUT_STEP_SIZE);
        cut = true;
    }
    uint64_t now = 0;
    if (!io_size(fd.get(), now)) return fail(OUTPUT_STEP_SIZE);
    if (now != total && !set_length(fd.get(), total)) return fail(OUTPUT_STEP_SIZE);
    if (!io_close(fd.release())) {
        int error = errno;
        bool back = false;
        if (whole) {
            UniqueFd again(open_leaf(place, O_WRONLY | O_BINARY, 0));
            back = again && same_file_as(again.get(), first) && give_back(again.get()) && io_close(again.release());
        }
        return failed(OUTPUT_STEP_CLOSE, error, true, back);
    }
    OutputResult done;
    done.existed = true;
    return done;
}

// Whether a component of name, cut at every '/' and '\\', is "..".
bool has_parent_component(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_any_separator(name[end])) ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool output_name_leaves(const std::string& name)
{
    return name.empty() || is_any_separator(name[0]) || has_parent_component(name);
}

bool name_leaves_current_directory(const std::string& name)
{
    if (!name.empty() && is_any_separator(name[0])) return true;
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return drive || has_parent_component(name);
}

OutputResult find_output_place(const std::string& folder, const std::string& name, const OutputOptions& options,
                               OutputPlace& place)
{
    place = OutputPlace{};
    if (output_name_leaves(name)) return refused(OUTPUT_REFUSAL_LEAVES);
    const std::vector<size_t> separators = system_separators(name);
    const size_t cut = separators.empty() ? 0 : separators.back() + 1;
    place.leaf = name.substr(cut);
    OutputResult result = resolve_folders(folder, components(name.substr(0, cut)), options, place);
    if (result.status != OUTPUT_DONE) return result;
    if (place.leaf.empty() || place.leaf == ".") return failed(OUTPUT_STEP_OPEN, EISDIR);
    LeafStatus leaf;
    if (leaf_status(place, leaf)) {
        result.existed = true;
        if (leaf.link) return refused(OUTPUT_REFUSAL_LINK);
        if (is_protected(leaf, options)) return refused(OUTPUT_REFUSAL_PROTECTED);
    }
    return result;
}

OutputResult write_output(const OutputPlace& place, const OutputContent& content, const OutputOptions& options)
{
    const int create = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
    UniqueFd fd(open_leaf(place, create, options.mode));
    if (fd) return write_new(place, std::move(fd), content);
    if (errno != EEXIST) return failed(OUTPUT_STEP_OPEN, errno);

    // There already: read and write, so that the overwritten bytes can be kept; write-only
    // when the file grants no reading. Not blocking on a pipe without a reader.
    bool readable = true;
    fd.reset(open_leaf(place, O_RDWR | O_BINARY | O_NONBLOCK, 0));
    if (!fd && errno == EACCES) {
        readable = false;
        fd.reset(open_leaf(place, O_WRONLY | O_BINARY | O_NONBLOCK, 0));
    }
    if (!fd) {
        int error = errno;
        LeafStatus leaf;
        if (error == ELOOP && leaf_status(place, leaf) && leaf.link) return refused(OUTPUT_REFUSAL_LINK);
        return failed(OUTPUT_STEP_OPEN, error, true);
    }
    if (same_file(fd.get(), options)) return refused(OUTPUT_REFUSAL_PROTECTED);
#ifndef _WIN32
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return failed(OUTPUT_STEP_OPEN, errno, true);
    if (!S_ISREG(st.st_mode)) return write_special(std::move(fd), content);
    const uint64_t old_size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
#else
    uint64_t old_size = 0;
    if (!io_size(fd.get(), old_size)) return failed(OUTPUT_STEP_OPEN, errno, true);
#endif
    return write_existing(place, std::move(fd), readable, old_size, content);
}

OutputPlace output_place_as_given(const std::string& name)
{
    OutputPlace place;
    place.leaf = name;
    place.as_given = true;
    return place;
}

OutputResult write_output_as_given(const std::string& name, const OutputContent& content, const OutputOptions& options)
{
    return write_output(output_place_as_given(name), content, options);
}

OutputResult write_output_file(const std::string& folder, const std::string& name, const OutputContent& content,
                               const OutputOptions& options)
{
    OutputPlace place;
    OutputResult result = find_output_place(folder, name, options, place);
    if (result.status != OUTPUT_DONE) return result;
    return write_output(place, content, options);
}

const char* output_refusal_text(OutputRefusal refusal)
{
    switch (refusal) {
    case OUTPUT_REFUSAL_LEAVES:
        return "leaves the folder";
    case OUTPUT_REFUSAL_LINK:
        return "meets a symbolic link";
    case OUTPUT_REFUSAL_PROTECTED:
        return "is the protected file";
    case OUTPUT_REFUSAL_NONE:
        break;
    }
    return "";
}

const char* output_step_text(OutputStep step)
{
    switch (step) {
    case OUTPUT_STEP_FOLDER:
        return "open folder";
    case OUTPUT_STEP_OPEN:
        return "create";
    case OUTPUT_STEP_RESERVE:
        return "reserve space";
    case OUTPUT_STEP_WRITE:
        return "write";
    case OUTPUT_STEP_SIZE:
        return "set length";
    case OUTPUT_STEP_CLOSE:
        return "close";
    case OUTPUT_STEP_NONE:
        break;
    }
    return "";
}
