/*
 * Wraps the system calls for files, folders, locks, signals and random bytes, with a Windows and a
 * POSIX form chosen at compile time. Failures mostly come back as false, -1 or null with the
 * reason in errno; the Windows code translates its own error codes into errno values, so callers
 * can test one set. Names are byte strings: POSIX gets them unchanged, while Windows calls first
 * widen them under one process-wide encoding, which must therefore be set before names are used.
 * Range copies try the kernel first where it offers that, then finish through a caller-owned
 * buffer.
 */
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "io_primitives.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#endif

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#endif

namespace {

// A plain variable with no lock, so set it before starting threads that handle names. Changing it
// later makes the same bytes name a different file on Windows.
IoNameEncoding name_encoding = IO_NAMES_ACTIVE_CODE_PAGE;

// io_copy_range's buffer when its caller gives none.
constexpr size_t COPY_BUFFER = size_t{4} << 20;

// Reads part bytes at offset into buffer: IO_COPY_DONE, or why not.
IoCopyOutcome read_part(int from, uint64_t offset, size_t part, std::vector<uint8_t>& buffer)
{
    size_t got = 0;
    if (!io_pread(from, buffer.data(), part, offset, got)) return IO_COPY_READ_FAILED;
    // A read that succeeds but yields fewer bytes means the source ended inside the part. That
    // gets its own outcome because errno says nothing about it.
    return got == part ? IO_COPY_DONE : IO_COPY_SOURCE_SHORT;
}

// The copy through the buffer, from done bytes into the range on.
IoCopyOutcome copy_buffered(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length, uint64_t done,
                            std::vector<uint8_t>& buffer)
{
    // buffer must not be empty, or part would be 0 and the loop would never end; io_copy_range
    // sees to that. With a 4 MiB buffer and a length of 10 MiB the parts are 4, 4 and 2 MiB. done
    // counts from the start of the range, so it applies to both offsets.
    while (done < length) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
        const IoCopyOutcome read = read_part(from, from_offset + done, part, buffer);
        if (read != IO_COPY_DONE) return read;
        if (!io_pwrite(to, buffer.data(), part, to_offset + done)) return IO_COPY_WRITE_FAILED;
        done += part;
    }
    return IO_COPY_DONE;
}

}  // namespace

void io_set_name_encoding(IoNameEncoding encoding) { name_encoding = encoding; }

IoNameEncoding io_name_encoding() { return name_encoding; }

#ifdef _WIN32
std::wstring io_wide_name(const std::string& name)
{
    // The conversion call treats a length of 0 as an error, so an empty name is answered here.
    if (name.empty()) return std::wstring();
    const UINT code_page = name_encoding == IO_NAMES_UTF8 ? CP_UTF8 : CP_ACP;
    const int size = static_cast<int>(name.size());
    // The first call only measures and the second fills. The length is passed explicitly, so no
    // terminator is counted. A failed conversion gives an empty wide name.
    const int wide_size = MultiByteToWideChar(code_page, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_size > 0 ? wide_size : 0), L'\0');
    if (wide_size > 0) MultiByteToWideChar(code_page, 0, name.data(), size, wide.data(), wide_size);
    return wide;
}

int errno_of_windows(unsigned long error)
{
    // Several Windows codes share one errno value. A missing parent folder and a missing file both
    // give ENOENT, and a file that another process holds open gives EACCES, just like a real lack
    // of permission. Codes not listed become EIO.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    default:
        return EIO;
    }
}

namespace {

// Call this straight after the failing call, since another system call may replace the last error.
// It returns false so that a caller can fail in one statement.
bool fail_windows()
{
    errno = errno_of_windows(GetLastError());
    return false;
}

bool identity_of_handle(HANDLE handle, FileIdentity& id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return fail_windows();
    id.volume = info.dwVolumeSerialNumber;
    // The 64-bit file index arrives in two halves: high 1 and low 2 give 0x100000002. It
    // identifies a file only together with the volume number.
    id.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace

bool io_identity(int fd, FileIdentity& id)
{
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return identity_of_handle(handle, id);
}

bool io_name_identity(const std::string& name, FileIdentity& id)
{
    // No access asked for, every sharing mode allowed: this opens whatever is there without
    // disturbing anyone; backup semantics let it open a folder as well.
    HANDLE handle = CreateFileW(io_wide_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_windows();
    // The result is kept so that the handle is closed whether or not the identity could be read.
    bool known = identity_of_handle(handle, id);
    CloseHandle(handle);
    return known;
}

int io_create_unique(std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // As with mkstemp, the last six characters must be X. They are overwritten in place, so name
    // holds the created file's name on return and cannot serve as a template again.
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    const size_t tail = name.size() - 6;
    // Seeded once per process; mixing in the process id sets apart processes started in the same
    // tick. Uniqueness does not rest on this but on CREATE_NEW below, which fails when the name
    // exists.
    static uint64_t state = GetTickCount64() ^ (uint64_t{GetCurrentProcessId()} << 32);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (size_t i = 0; i < 6; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;  // a 64-bit LCG
            // The low bits of such a generator repeat quickly, so the upper ones are used. sizeof
            // counts the terminator, hence the minus 1, which leaves 62 letters and digits.
            name[tail + i] = letters[(state >> 33) % (sizeof letters - 1)];
        }
        HANDLE handle = CreateFileW(io_wide_name(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            // Only a name already taken is worth another try; a missing folder or a denied access
            // would fail again for each name.
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            errno = errno_of_windows(error);
            return -1;
        }
        // From here the descriptor owns the handle, and closing it closes both. If no descriptor
        // can be had, the handle is closed and the new file deleted, so nothing stays behind.
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(io_wide_name(name).c_str());
            errno = EMFILE;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool io_sync(int fd) { return _commit(fd) == 0; }

bool io_replace(const std::string& from, const std::string& to)
{
    // Without the replace flag the move would fail when the target exists, unlike rename. Copying
    // is not allowed for, so a move to another volume fails with EXDEV, as it does on POSIX.
    if (MoveFileExW(io_wide_name(from).c_str(), io_wide_name(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    return fail_windows();
}

// Does nothing here: io_replace asks for write-through in the move itself.
void io_sync_folder_of(const std::string&) {}

FILE* io_memory_stream(const void* data, size_t size)
{
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "kit", 0, name) == 0) {
        fail_windows();
        return nullptr;
    }
    // GetTempFileName made the file; open it again to be deleted with its last descriptor.
    int fd = _open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY | _O_SHORT_LIVED);
    if (fd < 0) {
        DeleteFileA(name);
        return nullptr;
    }
    const auto* p = static_cast<const char*>(data);
    // _write takes an unsigned count and returns an int, so the data goes out in parts of at most
    // 1 GiB: 2.5 GiB is written as 1, 1 and 0.5.
    for (size_t done = 0; done < size;) {
        size_t part = size - done < (size_t{1} << 30) ? size - done : size_t{1} << 30;
        int n = _write(fd, p + done, static_cast<unsigned>(part));
        // Closing the descriptor also deletes the file, because it was opened as temporary.
        if (n <= 0) {
            _close(fd);
            return nullptr;
        }
        done += static_cast<size_t>(n);
    }
    FILE* stream = nullptr;
    // The position is back at the start before the stream is made. Once _fdopen succeeds the
    // stream owns the descriptor, so it is closed here only when there is no stream.
    if (_lseeki64(fd, 0, SEEK_SET) == 0) stream = _fdopen(fd, "rb");
    if (stream == nullptr) _close(fd);
    return stream;
}

#else

namespace {

// The folder that holds path: "a/b" gives "a", "b" gives "." and "/b" gives "/". Without the
// special case for the root, "/b" would give an empty name.
std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool io_identity(int fd, FileIdentity& id)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.file = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool io_name_identity(const std::string& name, FileIdentity& id)
{
    struct stat st {};
    // stat follows links, so a link and its target have the same identity. The result can be
    // compared with that of io_identity, which fills the same two fields.
    if (stat(name.c_str(), &st) != 0) return false;
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.file = static_cast<uint64_t>(st.st_ino);
    return true;
}

int io_create_unique(std::string& name) { return mkstemp(name.data()); }

bool io_sync(int fd) { return fsync(fd) == 0; }

bool io_replace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

// A rename lasts through a crash only once the folder's own entry list is on disk. This is a best
// effort: failures are not reported.
void io_sync_folder_of(const std::string& path)
{
    int fd = open(folder_of(path).c_str(), O_RDONLY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The stream reads the caller's memory directly, so data must outlive it. The cast is harmless
// because the stream is opened for reading only.
FILE* io_memory_stream(const void* data, size_t size) { return fmemopen(const_cast<void*>(data), size, "rb"); }

#endif

bool io_make_folder(const std::string& name)
{
#ifdef _WIN32
    // Not the runtime's _mkdir, which may take a last byte 0x5C (the second byte of a
    // double-byte character) for a trailing separator.
    return CreateDirectoryW(io_wide_name(name).c_str(), nullptr) ? true : fail_windows();
#else
    return mkdir(name.c_str(), 0777) == 0;
#endif
}

bool io_list_folder(const std::string& folder, std::vector<IoFolderEntry>& entries)
{
    // Cleared first, so after a failure entries may hold the part of the listing read so far.
    entries.clear();
#ifdef _WIN32
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(io_wide_name(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return fail_windows();
    const UINT code_page = name_encoding == IO_NAMES_UTF8 ? CP_UTF8 : CP_ACP;
    do {
        const std::wstring wide = found.cFileName;
        if (wide == L"." || wide == L"..") continue;
        BOOL defaulted = FALSE;
        BOOL* used_default = code_page == CP_UTF8 ? nullptr : &defaulted;
        // Names that cannot be expressed exactly are left out of the listing, since their bytes
        // would lead to another file or none. In UTF-8 the flag makes the conversion fail on
        // malformed names; in a code page, defaulted reports the loss. UTF-8 does not accept that
        // pointer, hence the null.
        const DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
        const int length = static_cast<int>(wide.size());
        const int size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, used_default);
        if (size <= 0 || defaulted) continue;
        IoFolderEntry entry;
        entry.name.resize(static_cast<size_t>(size));
        WideCharToMultiByte(code_page, flags, wide.data(), length, entry.name.data(), size, nullptr, nullptr);
        const DWORD attributes = found.dwFileAttributes;
        // The link test comes first because a junction or a folder link also carries the directory
        // attribute and would otherwise be listed as a plain folder.
        entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? IO_ENTRY_LINK
                     : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? IO_ENTRY_FOLDER
                     : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? IO_ENTRY_OTHER
                                                                      : IO_ENTRY_FILE;
        entries.push_back(entry);
    } while (FindNextFileW(search, &found));
    // Taken before FindClose, which may replace it. Running out of files is the normal end; other
    // codes mean that the listing broke off.
    const DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) {
        errno = errno_of_windows(ended);
        return false;
    }
    return true;
#else
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return false;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It
    // must be 0 before each call, so it is cleared again after the steps that may set it.
    errno = 0;
    while (const dirent* found = readdir(listing)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        IoFolderEntry entry;
        entry.name = name;
        // The entry itself is examined, not what a link points to. If this fails, for instance
        // because the entry has just been removed, it is still listed, with the kind it was
        // constructed with.
        if (fstatat(dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = S_ISLNK(st.st_mode)   ? IO_ENTRY_LINK
                         : S_ISDIR(st.st_mode) ? IO_ENTRY_FOLDER
                         : S_ISREG(st.st_mode) ? IO_ENTRY_FILE
                                               : IO_ENTRY_OTHER;
        }
        entries.push_back(entry);
        errno = 0;
    }
    const int error = errno;
    closedir(listing);
    // closedir may change errno, so the value from the reading loop is put back.
    errno = error;
    return error == 0;
#endif
}

bool io_binary_mode(int fd)
{
#ifdef _WIN32
    return _setmode(fd, _O_BINARY) != -1;
#else
    // POSIX has no text mode to switch off, so only the descriptor's sign is checked.
    return fd >= 0;
#endif
}

bool io_remove(const std::string& name)
{
#ifdef _WIN32
    return DeleteFileW(io_wide_name(name).c_str()) ? true : fail_windows();
#else
    return unlink(name.c_str()) == 0;
#endif
}

bool io_system_case_fold(const std::string& name, std::string& folded)
{
#ifdef _WIN32
    const std::wstring wide = io_wide_name(name);
    // An empty name folds to an empty one, but a non-empty name that widens to nothing has failed
    // to convert.
    if (wide.empty()) return name.empty() ? (folded.clear(), true) : false;
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    // Folding is to capitals under the invariant locale, so it does not depend on the user's
    // language: "a.TXT" and "A.txt" both become "A.TXT".
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length, nullptr,
                      nullptr, 0) != length)
        return false;
    const UINT code_page = name_encoding == IO_NAMES_UTF8 ? CP_UTF8 : CP_ACP;
    // No look-alike: a capital that the code page lacks leaves the name unfolded.
    BOOL defaulted = FALSE;
    BOOL* used_default = code_page == CP_UTF8 ? nullptr : &defaulted;
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // Four bytes per UTF-16 unit leave room to spare, as UTF-8 needs at most three. folded is
    // assigned only after the conversion succeeded, so a failure here leaves it alone.
    std::string out(upper.size() * 4, '\0');
    const int size = WideCharToMultiByte(code_page, flags, upper.data(), length, out.data(),
                                         static_cast<int>(out.size()), nullptr, used_default);
    if (size <= 0 || defaulted) return false;
    out.resize(static_cast<size_t>(size));
    folded = out;
    return true;
#else
    (void)name;
    (void)folded;
    return false;
#endif
}

bool io_double_byte_at(const std::string& name, size_t i)
{
#ifdef _WIN32
    // i must be at the start of a character, since a second byte can itself look like a lead byte.
    // In code page 932 the bytes 0x83 0x5C are one character, though the second equals a
    // backslash. A lead byte at the very end of name does not count as a pair.
    return name_encoding == IO_NAMES_ACTIVE_CODE_PAGE && i + 1 < name.size() &&
           IsDBCSLeadByte(static_cast<BYTE>(name[i])) && name[i + 1] != '\0';
#else
    (void)name;
    (void)i;
    return false;
#endif
}

bool io_folder_status(const std::string& name, bool& is_folder)
{
#ifdef _WIN32
    // GetFileAttributesW, not the runtime's _stat: see io_make_folder.
    const DWORD attributes = GetFileAttributesW(io_wide_name(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail_windows();
    is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat st {};
    // Links are followed, so a link to a folder counts as a folder and a dangling link fails with
    // ENOENT. is_folder is written only on success.
    if (stat(name.c_str(), &st) != 0) return false;
    is_folder = S_ISDIR(st.st_mode);
#endif
    return true;
}

bool io_free_space(const std::string& name, uint64_t& bytes)
{
#ifdef _WIN32
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(io_wide_name(name).c_str(), &available, nullptr, nullptr)) return fail_windows();
    bytes = available.QuadPart;
#else
    struct statvfs st {};
    if (statvfs(name.c_str(), &st) != 0) return false;
    // The free blocks are counted in units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    // f_bavail leaves out the blocks reserved for privileged users. The cast comes first so that
    // the product is formed in 64 bits.
    bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
#endif
    return true;
}

bool io_may_create_in(const std::string& folder)
{
#ifdef _WIN32
    // Here the question is settled by trying: a file is created under a unique name and removed at
    // once.
    std::string probe = folder + "\\.arcpack-XXXXXX";
    const int fd = io_create_unique(probe);
    if (fd < 0) return errno != EACCES && errno != EPERM && errno != EROFS;
    _close(fd);
    io_remove(probe);
    return true;
#else
    // Creating an entry needs both write and search permission on the folder. The effective ids
    // are checked because they are the ones that count when a file is created.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    // Only a denied permission or a read-only file system means no. With other errors, such as a
    // missing folder, the answer is true, so the caller meets the real error when it creates the
    // file.
    return errno != EACCES && errno != EPERM && errno != EROFS;
#endif
}

bool io_no_space(int error)
{
#ifdef EDQUOT
    // A used-up quota counts as a full disk, where the system has such an error.
    if (error == EDQUOT) return true;
#endif
    return error == ENOSPC;
}

bool io_terminal_columns(int fd, unsigned& columns)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) return fail_windows();
    // The window's edges are inclusive, so 0 to 79 is 80 columns. The visible window is measured,
    // not the buffer, which may be wider.
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width <= 0) return false;
    columns = static_cast<unsigned>(width);
#else
    struct winsize size {};
    // A terminal may answer with 0 columns when its size is not known; that counts as a failure,
    // and columns stays as it was.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
    columns = size.ws_col;
#endif
    return true;
}

bool io_console_is_own()
{
#ifdef _WIN32
    DWORD processes[2];
    // The call returns how many processes share the console, even when they do not fit the array,
    // and 0 on failure. Exactly 1 means that this process is alone in it.
    return GetConsoleProcessList(processes, 2) == 1;
#else
    return false;
#endif
}

bool io_lock_exclusive(int fd, bool wait)
{
#ifdef _WIN32
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    // The zeroed offset and the largest length cover the whole file, including what is appended
    // later.
    if (LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &at)) return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION) {
        // A lock held by someone else is reported as flock does. errno_of_windows would turn it
        // into EACCES, which a caller could not tell from a missing permission.
        errno = EWOULDBLOCK;
        return false;
    }
    return fail_windows();
#else
    for (;;) {
        if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        // A signal may interrupt the wait, which then starts again; other errors, including
        // EWOULDBLOCK when not waiting, go to the caller.
        if (errno != EINTR) return false;
    }
#endif
}

bool io_file_keep(int fd, FileKeep& keep)
{
#ifdef _WIN32
    (void)fd;
    keep = FileKeep{};
    return true;
#else
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits,
    // which is the form fchmod takes.
    keep.mode = static_cast<unsigned>(st.st_mode & 07777);
    keep.owner = st.st_uid;
    keep.group = st.st_gid;
    keep.links = static_cast<uint64_t>(st.st_nlink);
    return true;
#endif
}

bool io_apply_keep(int fd, const FileKeep& keep)
{
#ifdef _WIN32
    (void)fd;
    (void)keep;
    return true;
#else
    // The owner first: chown may clear the set-id bits, which the mode then gives back.
    if (fchown(fd, static_cast<uid_t>(keep.owner), static_cast<gid_t>(keep.group)) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(keep.group)) != 0) {
        // Not allowed to give the file away: it stays the writer's.
    }
    // Only the mode decides the result. If owner and group cannot both be set, the group alone is
    // tried, with -1 leaving the owner as it is, and a failure there is accepted.
    return fchmod(fd, static_cast<mode_t>(keep.mode)) == 0;
#endif
}

std::string io_link_target(const std::string& name)
{
#ifdef _WIN32
    return name;
#else
    struct stat st {};
    // A name that is not a link, or cannot be examined, comes back unchanged. This matters before
    // io_replace, because a rename onto a link replaces the link and not the file it points to.
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* resolved = realpath(name.c_str(), nullptr);
    // A dangling link has no path to resolve to, so its own name is returned.
    if (resolved == nullptr) return name;
    std::string target = resolved;
    free(resolved);
    return target;
#endif
}

#ifdef _WIN32
SignalHold::SignalHold() {}
SignalHold::~SignalHold() {}
#else
void io_interrupt_signal_set(sigset_t& set)
{
    sigemptyset(&set);
    for (int s : IO_INTERRUPT_SIGNALS) sigaddset(&set, s);
}

// The signals are blocked for the calling thread only, and one that arrives meanwhile stays
// pending until the destructor runs. The object must therefore be destroyed on the same thread.
// Holds may nest: the inner one restores a mask in which the signals are still blocked.
SignalHold::SignalHold()
{
    sigset_t block;
    io_interrupt_signal_set(block);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
}

SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
#endif

// Asks the kernel to begin writing the file's changed pages without waiting for them. It promises
// nothing about what is on disk, so io_sync is still needed for that.
void io_start_writeback(int fd)
{
#ifdef __linux__
    (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

IoCopyOutcome io_copy_range(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length,
                            std::vector<uint8_t>& buffer, IoCopyWay way)
{
    // Sized even when the kernel is to copy, because both the fallback and the error probe below
    // read into it. A caller that passes the same vector again saves the allocation.
    if (buffer.empty()) buffer.resize(COPY_BUFFER);
    uint64_t done = 0;
#ifdef __linux__
    // At most 1 GiB a call, well below what one call may copy.
    constexpr uint64_t MOST_AT_ONCE = uint64_t{1} << 30;
    while (way == IO_COPY_SYSTEM && done < length) {
        // The offsets are passed by pointer, so the file positions of both descriptors stay where
        // they are.
        loff_t in = static_cast<loff_t>(from_offset + done), out = static_cast<loff_t>(to_offset + done);
        const size_t part = static_cast<size_t>(std::min(length - done, MOST_AT_ONCE));
        const ssize_t copied = copy_file_range(from, &in, to, &out, part, 0);
        if (copied > 0) {
            done += static_cast<uint64_t>(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR) continue;
        // The source's end (0), or no such copy between these files: the buffer goes on, and
        // finds a source that is short.
        if (copied == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        // Other errors do not tell which side failed, so the source is read at the same place. If
        // that works, the target is blamed and the original errno is put back, since the probe may
        // have changed it.
        const int error = errno;
        const size_t probe = static_cast<size_t>(std::min<uint64_t>(buffer.size(), part));
        const IoCopyOutcome read = read_part(from, from_offset + done, probe, buffer);
        if (read != IO_COPY_DONE) return read;
        errno = error;
        return IO_COPY_WRITE_FAILED;
    }
#else
    (void)way;
#endif
    // Goes on from what the kernel has copied: if it stopped after 1 GiB of 3, the buffer copies
    // the remaining 2. Elsewhere done is still 0 and the whole range goes this way.
    return copy_buffered(from, from_offset, to, to_offset, length, done, buffer);
}

bool io_random_bytes(void* data, size_t size)
{
#ifdef _WIN32
    auto* bytes = static_cast<PUCHAR>(data);
    while (size > 0) {
        // The call takes a 32-bit count, so a large size_t request is split into parts of at most
        // 1 MiB.
        const ULONG part = static_cast<ULONG>(std::min<size_t>(size, 1u << 20));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            errno = EIO;
            return false;
        }
        bytes += part;
        size -= part;
    }
    return true;
#else
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the
        // loop runs until the request is filled. On failure data may be partly filled.
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
#endif
}

#ifndef _WIN32
extern char** environ;
#endif

bool io_open_url(const std::string& url)
{
#ifdef _WIN32
    std::wstring wide(url.begin(), url.end());  // an address is ASCII
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; its failure codes are reported here as
    // ENOENT.
    if (result > 32) return true;
    errno = ENOENT;
    return false;
#else
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // The child gets the null device as its standard streams, so it can neither read the program's
    // input nor mix its messages into the output.
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // argv needs writable characters, hence the local strings. No shell is involved, so characters
    // such as & in url reach the program as they are, in one argument.
    std::string program = "xdg-open", argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int status = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        // posix_spawnp returns its error instead of setting errno. Success means that the program
        // was started, not that it opened the address.
        errno = status;
        return false;
    }
    return true;
#endif
}
