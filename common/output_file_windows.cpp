// output_file's system calls on Windows: no descriptor-relative calls; every component is
// checked by its joined path, and a reparse point (a symbolic link or a junction) counts as a
// link.
#ifdef _WIN32

#include <cerrno>
#include <io.h>
#include <windows.h>

#include "output_file_system.h"

namespace output_file_system {

namespace {

std::string joined(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool is_reparse_point(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(io_wide_name(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool open_folder(const std::string& folder, UniqueFd& fd)
{
    fd.reset();  // Windows resolves by path
    bool is_folder = false;
    if (!io_folder_status(folder, is_folder)) return false;
    if (!is_folder) errno = ENOTDIR;
    return is_folder;
}

OutputResult resolve_folders(const std::string& folder, int, const std::vector<std::string>& parts,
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
    if (!io_name_identity(path, leaf.id)) leaf.id = FileIdentity{UINT64_MAX, UINT64_MAX};
    bool is_folder = false;
    return io_folder_status(path, is_folder) || leaf.link;
}

namespace {
std::string leaf_path(const OutputPlace& place) { return place.as_given ? place.leaf : joined(place.path, place.leaf); }
}  // namespace

int open_leaf(const OutputPlace& place, int flags, int mode)
{
    if ((flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) return io_open(leaf_path(place), flags, mode);
    // A new file is opened with delete sharing, as io_create_unique opens one, so that an
    // interrupt handler (arcpack's) can delete it while it is written.
    const std::wstring name = io_wide_name(leaf_path(place));
    const DWORD attributes = (mode & _S_IWRITE) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of_windows(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(name.c_str());
        errno = EMFILE;
    }
    return fd;
}

bool remove_leaf(const OutputPlace& place) { return io_remove(leaf_path(place)); }

int reserve(int, uint64_t) { return EOPNOTSUPP; }

bool set_length(int fd, uint64_t length) { return _chsize_s(fd, static_cast<__int64>(length)) == 0; }

bool punch_hole(int, uint64_t, uint64_t)
{
    errno = EOPNOTSUPP;
    return false;
}

std::vector<std::pair<uint64_t, uint64_t>> data_extents(int, uint64_t length)
{
    if (length == 0) return {};
    return {{0, length}};
}

}  // namespace output_file_system

int output_place_folder(const OutputPlace&) { return -1; }

std::string output_place_name(const OutputPlace& place) { return output_file_system::leaf_path(place); }

#endif
