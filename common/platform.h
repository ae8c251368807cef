// The few file services whose POSIX and Windows forms differ, behind one interface. Each call
// returns whether it succeeded and keeps errno (set from the Windows error where the system
// call is a Win32 one), as the calls of io_primitives.h do. Names are byte strings handed to
// the system as they stand. On Windows they are read in the active code page by default, as
// the ANSI (-A) functions read them, so that Shift-JIS names under a Japanese code page open as
// the games' own tools open them; a program whose names are UTF-8 (arcpack --names utf8) says
// so once with io_set_name_encoding, and every name then reaches the system's wide (-W)
// functions as the Unicode it spells, under any code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef O_BINARY
#define O_BINARY 0  // no text/binary distinction on this platform
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0  // Windows has no sockets in its file system
#endif

// How names are read on Windows: in the active code page (the default) or as UTF-8. Set once,
// before any thread starts; POSIX hands names to the system as bytes either way.
enum IoNameEncoding {
    IO_NAMES_ACTIVE_CODE_PAGE,
    IO_NAMES_UTF8,
};
void io_set_name_encoding(IoNameEncoding encoding);
IoNameEncoding io_name_encoding();

#ifdef _WIN32
// name in UTF-16 for the wide functions, read by io_name_encoding.
std::wstring io_wide_name(const std::string& name);
#endif

// Which file an open descriptor or a name leads to: two names or descriptors lead to the same
// file when their identities are equal (device and inode on POSIX, volume serial number and
// file index on Windows; not stat's st_ino, which Windows leaves 0).
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
bool io_identity(int fd, FileIdentity& id);
bool io_name_identity(const std::string& name, FileIdentity& id);

#ifdef _WIN32
// errno for a Windows error (GetLastError) of the file calls: ENOENT, EACCES, EBADF, EXDEV,
// ENOSPC, EEXIST, EINVAL; anything else reads as EIO.
int errno_of_windows(unsigned long error);
#endif

// Whether the system's file functions take name[i] and name[i + 1] as one character, so that
// the second byte is no separator: on Windows, with names in the active code page, where
// name[i] is a lead byte of it (IsDBCSLeadByte; code page 932 makes 0x95 0x5C one character);
// never elsewhere, nor with UTF-8 names.
bool io_double_byte_at(const std::string& name, size_t i);

// Where the system's file names ignore case (Windows): name as the system compares it, its
// characters (read by io_name_encoding) upper-cased as the file system does (LCMapStringEx,
// LCMAP_UPPERCASE, the invariant locale), given back in the same encoding; two names of one
// file give the same result, and so do two codes of one character (0xED 0x40 and 0xFA 0x5C
// under code page 932). False, folded untouched, where the system has no such folding (POSIX)
// or the name does not convert.
bool io_system_case_fold(const std::string& name, std::string& folded);

// Creates a new file (read and write, owner only, binary mode) from name, whose last six bytes
// are "XXXXXX" and are replaced to make a name no file has (mkstemp). The descriptor, or -1.
// On Windows the file is opened with delete sharing, so that it can be deleted (by an
// interrupt handler) or renamed while it is open, as on POSIX.
int io_create_unique(std::string& name);

// Flushes an open file's data to the disk (fsync).
bool io_sync(int fd);

// Renames from to to, replacing a file named to (which rename does on POSIX, and MoveFileEx
// with MOVEFILE_REPLACE_EXISTING on Windows).
bool io_replace(const std::string& from, const std::string& to);

// Creates a folder (mkdir with mode 0777, the umask applied; Windows has no mode).
bool io_make_folder(const std::string& name);

// What a folder holds, each entry as it is itself (a symbolic link is a link, never what it
// leads to; on Windows every reparse point, a junction included, counts as a link).
enum IoEntryKind {
    IO_ENTRY_FILE,    // a regular file
    IO_ENTRY_FOLDER,  // a folder
    IO_ENTRY_LINK,    // a symbolic link
    IO_ENTRY_OTHER,   // a device, a pipe, a socket
};
struct IoFolderEntry {
    std::string name;  // the entry's name in the folder, read by io_name_encoding on Windows
    IoEntryKind kind = IO_ENTRY_OTHER;
};

// The entries of folder, without "." and "..", in no particular order. On Windows a name
// that has no form in the names' encoding is left out (no look-alike is made of it).
bool io_list_folder(const std::string& folder, std::vector<IoFolderEntry>& entries);

// Makes an open descriptor (standard output) pass bytes as they are: on Windows it leaves text
// mode, in which a line feed would become CR LF; nothing to do elsewhere.
bool io_binary_mode(int fd);

// Whether something is there under name (false with errno when not: ENOENT), and whether it
// is a folder; links are followed.
bool io_folder_status(const std::string& name, bool& is_folder);

// The bytes an unprivileged writer may still put on the file system that holds name
// (statvfs's f_bavail x f_frsize; GetDiskFreeSpaceExW on Windows).
bool io_free_space(const std::string& name, uint64_t& bytes);

// Whether the caller may create files in folder: false with errno (EROFS, EACCES, EPERM) when
// the system refuses it there, for the folder as a whole (a read-only file system, a folder
// that grants its user no writing). POSIX asks faccessat for the effective user; Windows,
// whose access lists only a try can read, creates a file of a new name there and removes it.
// True when the question cannot be answered.
bool io_may_create_in(const std::string& folder);

// Whether a failed write's error means that the file system has no room left for the writer:
// ENOSPC, or EDQUOT (a full quota) where the system has it.
bool io_no_space(int error);

// The width in columns of the terminal that fd writes to (TIOCGWINSZ; on Windows the window
// of the console, GetConsoleScreenBufferInfo). False when fd is no terminal or gives no width.
bool io_terminal_columns(int fd, unsigned& columns);

// Whether the program's console window is its own: one the system opened for it alone, as for
// a program started from Explorer (GetConsoleProcessList counts this process only). False
// when it shares the console of a shell (cmd), and always on POSIX.
bool io_console_is_own();

#ifndef _WIN32
// The signals that end a run by default and that a user or the system sends to stop one: the
// kit holds them back while a step must not stop halfway.
constexpr int IO_INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ};
void io_interrupt_signal_set(sigset_t& set);
#endif

// Holds back IO_INTERRUPT_SIGNALS in the calling thread while it lives (pthread_sigmask): one
// that arrives meanwhile is delivered when it goes, once the step is whole (an existing file
// overwritten in place is then all old or all new, never a mix). Nothing on Windows.
struct SignalHold {
#ifndef _WIN32
    sigset_t previous;
#endif
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

// Takes an exclusive lock on the open file, held until the descriptor is closed (flock; on
// Windows LockFileEx). With wait false, fails at once with EWOULDBLOCK when another holds it.
bool io_lock_exclusive(int fd, bool wait);

// What an existing file is, for a file that replaces it: its permission bits, owner, group
// and hard link count (1 on Windows).
struct FileKeep {
    unsigned mode = 0600;
    uint64_t owner = 0, group = 0;
    uint64_t links = 1;
};
bool io_file_keep(int fd, FileKeep& keep);

// Gives fd the mode of keep, and its owner and group where the system allows (a failed chown,
// as for a user who does not own the group, is passed over). Nothing on Windows.
bool io_apply_keep(int fd, const FileKeep& keep);

// The name that a chain of symbolic links ends at (realpath); name itself when it is no link
// or the chain cannot be followed to an existing file.
std::string io_link_target(const std::string& name);

// Removes a file (unlink).
bool io_remove(const std::string& name);

// A stream that reads size bytes of data (fmemopen "rb"; Windows has none: a temporary file
// deleted when the stream is closed, holding a copy of the bytes). nullptr with errno on
// failure. size must not be 0.
FILE* io_memory_stream(const void* data, size_t size);

// Makes a finished rename in the folder that holds path durable where the system needs it
// (fsync of the folder on POSIX; nothing to do on Windows). Best effort: nothing is reported.
void io_sync_folder_of(const std::string& path);

// Asks the system to start writing the file's changed pages to the disk now, without waiting
// for them (sync_file_range with SYNC_FILE_RANGE_WRITE on Linux; nothing elsewhere), so that a
// long write and the flush after it overlap. A hint: nothing is reported; the flush (io_sync)
// that must follow reports what failed.
void io_start_writeback(int fd);

// What io_copy_range did: copied every byte, or failed to read the source (errno set), found
// the source shorter than the range (it changed meanwhile), or failed to write the
// destination (errno set).
enum IoCopyOutcome {
    IO_COPY_DONE,
    IO_COPY_READ_FAILED,
    IO_COPY_SOURCE_SHORT,
    IO_COPY_WRITE_FAILED,
};

// How io_copy_range may copy: through the system's copy between files where it has one, or
// always through the buffer (tests of that path).
enum IoCopyWay {
    IO_COPY_SYSTEM,
    IO_COPY_BUFFERED,
};

// Copies length bytes at from_offset of the open file from to to_offset of the open file to,
// moving neither file's position. On Linux through copy_file_range (the bytes stay in the
// kernel); where it cannot copy between these two files (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP:
// another kind of file system, an old kernel, a system without it), with IO_COPY_BUFFERED, and
// on Windows, the rest goes through buffer (made 4 MiB when empty) with positional reads and
// writes. copy_file_range cannot say which file another error comes from: the same bytes are
// then read once more, and a read that fails or comes short is the source's failure, else the
// error is the destination's write failure.
IoCopyOutcome io_copy_range(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length,
                            std::vector<uint8_t>& buffer, IoCopyWay way = IO_COPY_SYSTEM);

// Fills size bytes with random bytes from the system's source for keys (getrandom on Linux,
// BCryptGenRandom on Windows). False, errno set, when it gives none.
bool io_random_bytes(void* data, size_t size);

// Opens url in the user's browser, without a shell and with url as one argument: xdg-open on
// POSIX systems (its standard streams on /dev/null), the
// shell's default on Windows (ShellExecuteW). False, errno set, when it cannot be started.
// xdg-open is not waited for: a caller that runs on ignores SIGCHLD, so that it leaves no zombie.
bool io_open_url(const std::string& url);
