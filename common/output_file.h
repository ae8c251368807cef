// Writing one output file under a name taken from untrusted input, beneath a folder the user
// chose, without ever leaving that folder and without losing what the name held before.
//
// Resolution: the name is relative to the folder; every component of it, the last one
// included, is resolved beneath the folder without following a symbolic link (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else openat one component at
// a time with O_NOFOLLOW). A name that is empty, absolute or holds a ".." component ('/' and
// '\\' both count as separators for that test), or that meets a symbolic link, is refused
// before anything is opened for writing. For resolution itself '/' separates folders; on
// Windows '\\' does as well (elsewhere a backslash is an ordinary file-name byte, as in a
// Shift-JIS character whose second byte is 0x5C).
//
// Writing: the content is bytes followed by a fill of one repeated byte. A zero fill is
// written as a hole (the file is extended with ftruncate): the same bytes on reading, no disk
// blocks, no time. A new file is created with the caller's mode (the umask applies); a new
// file that cannot be finished is removed. An existing file is replaced in place (same file,
// mode and links, as an O_TRUNC open would keep them): the space its new content needs is
// reserved first (posix_fallocate, before any byte changes), so that a full disk fails while
// the old file is still whole; where the file system cannot reserve (EOPNOTSUPP, EINVAL) the
// write goes on without. The old bytes below the new length (up to OUTPUT_RESTORE_LIMIT of
// them) are kept in memory, the content is written over them, old bytes under the zero tail
// become a hole (fallocate's PUNCH_HOLE), and the length is set last: a failure at any step is
// undone with the kept bytes. Where no hole can be punched the file is cut to the written
// bytes and extended again; a failure after that cut cannot be undone unless the whole old
// file was kept. The whole old file is kept when it is no larger than OUTPUT_RESTORE_LIMIT;
// then a failed close is undone as well, through the name opened again.
//
// Nothing here prints or ends the program: every call returns an OutputResult that tells a
// refusal from a system error (with the step and errno).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "io_primitives.h"

enum OutputStatus {
    OUTPUT_DONE,
    OUTPUT_REFUSED,  // not written, nothing opened for writing: refusal tells why
    OUTPUT_FAILED,   // a system call failed: step and error tell which and why
};

enum OutputRefusal {
    OUTPUT_REFUSAL_NONE,
    OUTPUT_REFUSAL_LEAVES,       // empty, absolute (a leading separator), or a ".." component
    OUTPUT_REFUSAL_LINK,         // a component of the name, the last one included, is a symbolic link
    OUTPUT_REFUSAL_PROTECTED,    // the name leads to the protected file (OutputOptions::protect)
    OUTPUT_REFUSAL_SHARED,       // an existing file that other hard links lead to (OUTPUT_SHARED_REFUSE)
    OUTPUT_REFUSAL_NOT_REGULAR,  // an existing FIFO, socket or device (OUTPUT_SHARED_REFUSE)
};

// What becomes of an existing output that is not a regular file of its own: another hard link
// leads to it (writing would change that name too, a pristine copy made with cp -al say), or
// it is a FIFO, a socket or a device (writing could hang, or reach something else).
enum OutputShared {
    OUTPUT_SHARED_WRITE,    // written into, as an O_TRUNC open would (a device or pipe in sequence)
    OUTPUT_SHARED_REFUSE,   // refused, nothing opened for writing
    OUTPUT_SHARED_REPLACE,  // unlinked, and a new regular file created in its place
};

enum OutputStep {
    OUTPUT_STEP_NONE,
    OUTPUT_STEP_FOLDER,   // opening the start folder or a folder of the name, or creating one
    OUTPUT_STEP_OPEN,     // creating or opening the file itself
    OUTPUT_STEP_RESERVE,  // reserving the new content's space in an existing file
    OUTPUT_STEP_WRITE,    // writing the content
    OUTPUT_STEP_SIZE,     // setting the exact length (ftruncate)
    OUTPUT_STEP_CLOSE,    // closing (a delayed write error)
};

struct OutputResult {
    OutputStatus status = OUTPUT_DONE;
    OutputRefusal refusal = OUTPUT_REFUSAL_NONE;
    OutputStep step = OUTPUT_STEP_NONE;
    int error = 0;         // errno of the failed call (OUTPUT_FAILED)
    bool existed = false;  // a file of that name was there and is (or was to be) replaced in place
    // After OUTPUT_FAILED: true when the name holds what it held before (a new file removed,
    // an existing one untouched or given back its bytes and length); false when that could not
    // be done (a device or pipe, a file that grants no reading or is larger than
    // OUTPUT_RESTORE_LIMIT, or a give-back that failed too).
    bool left_as_before = true;
};

struct OutputPlace;

// Told of a file that a write creates (a new name, or a new file in place of a shared one), so
// that the caller can arrange its removal should the program be stopped while it is written
// (arcpack's extract arms an interrupt handler): before_create right before the file is made,
// created right after, with its place, or with nullptr when it was not made; done once the
// file is whole or removed again. created returning false stops the write: the file is removed
// and the write fails at OUTPUT_STEP_OPEN with the errno created left.
struct OutputCreateWatch {
    std::function<void()> before_create;
    std::function<bool(const OutputPlace* place)> created;
    std::function<void()> done;
};

struct OutputOptions {
    int mode = 0600;              // for a file that is created; the umask applies
    bool create_folders = false;  // create missing folders of the name (mode 0777, umask applied)
    bool protect = false;         // refuse the file of protect_device / protect_inode
    uint64_t protect_device = 0;  // (io_identity of that file, e.g. the input archive: st_dev
                                  // and st_ino on POSIX)
    uint64_t protect_inode = 0;
    bool walk_components = false;               // resolve with openat step by step even where openat2 works
    OutputShared shared = OUTPUT_SHARED_WRITE;  // for a place beneath a folder (not as given)
    const OutputCreateWatch* watch = nullptr;   // told of each file the write creates
};

// Hands the bytes of a content to put in order, size bytes in all; false when put returned
// false or the bytes could not all be made (errno set).
using OutputProducer = std::function<bool(const std::function<bool(const uint8_t* data, size_t size)>& put)>;

struct OutputContent {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t fill_size = 0;  // then fill_size copies of fill_byte (a zero fill becomes a hole)
    uint8_t fill_byte = 0;
    // When set, the size bytes come from produce, a chunk at a time, instead of from data: a
    // content larger than memory is written as it is made. Fewer or more bytes than size fail
    // the write (EIO).
    OutputProducer produce;
};

// An existing file is given back at most this many of its overwritten bytes after a failure;
// past it a failed write (not a full disk, which the reservation catches) leaves it mixed
// (left_as_before false).
constexpr uint64_t OUTPUT_RESTORE_LIMIT = uint64_t{64} << 20;

// Where a name resolved to: the open folder that holds the file and the file's own name in it.
struct OutputPlace {
    UniqueFd folder;
    std::string leaf;
    std::string path;       // folder and name joined, for systems without openat
    bool as_given = false;  // leaf is a whole name, opened from the current folder, links followed
};

// What names the file of a place to the system: the descriptor of the folder that holds it
// (AT_FDCWD for a place as given; -1 on Windows, which resolves by path) and the name in it (on
// Windows the whole path), as the place's own calls use them.
int output_place_folder(const OutputPlace& place);
std::string output_place_name(const OutputPlace& place);

// The lexical test: true for an empty name, one that starts with '/' or '\\', and one with a
// ".." component between separators ('/' or '\\').
bool output_name_leaves(const std::string& name);

// The lexical test arcspill applies to the names it writes (pac_name_escapes without the
// Windows rules), for any name taken from a file: true for a name that starts with '/' or
// '\\', one that starts with a drive designation (an ASCII letter and ':', as in "c:x"), and
// one with a ".." component between separators ('/' or '\\'). An empty name is not caught
// here.
bool name_leaves_current_directory(const std::string& name);

// Resolves name beneath folder (opened as given, "." for the current folder) into place:
// every folder of the name is opened (created when options.create_folders is set) without
// following a link; the last component must not be a symbolic link nor the protected file.
// A missing folder (ENOENT), a component that is a file (ENOTDIR) and the like fail at
// OUTPUT_STEP_FOLDER; a last component that is empty or "." fails at OUTPUT_STEP_OPEN with EISDIR.
OutputResult find_output_place(const std::string& folder, const std::string& name, const OutputOptions& options,
                               OutputPlace& place);

// Writes content to the file of a resolved place, as described at the top.
OutputResult write_output(const OutputPlace& place, const OutputContent& content, const OutputOptions& options);

// A place for a name used as it stands: relative to the current folder, every link followed as
// any open follows it, nothing refused. For names that are the user's own to aim (the
// composers' outputs, which replace the files their index names, links and all).
OutputPlace output_place_as_given(const std::string& name);

// write_output at output_place_as_given(name).
OutputResult write_output_as_given(const std::string& name, const OutputContent& content, const OutputOptions& options);

// find_output_place, then write_output.
OutputResult write_output_file(const std::string& folder, const std::string& name, const OutputContent& content,
                               const OutputOptions& options);

// A folder opened once, for writing many names beneath it: a symbolic link or another folder
// put in place of its name later changes nothing (on Windows, which resolves by path, the name
// is used each time).
struct OutputFolder {
    UniqueFd fd;
    std::string path;
};

// Opens folder for write_output_file_in; fails at OUTPUT_STEP_FOLDER.
OutputResult open_output_folder(const std::string& folder, OutputFolder& opened);

// find_output_place beneath the opened folder, then write_output.
OutputResult write_output_file_in(const OutputFolder& folder, const std::string& name, const OutputContent& content,
                                  const OutputOptions& options);

// Short texts for messages: "leaves the folder", "meets a symbolic link", "is the protected
// file", "has other hard links", "is not a regular file"; "open folder", "create", "reserve
// space", "write", "set length", "close".
const char* output_refusal_text(OutputRefusal refusal);
const char* output_step_text(OutputStep step);
