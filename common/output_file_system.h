// What output_file needs of the system, in one form per platform: output_file_posix.cpp
// (descriptor-relative calls, openat2 or openat one component at a time) and
// output_file_windows.cpp (joined paths, reparse points as links). Internal to output_file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output_file.h"
#include "platform.h"

namespace output_file_system {

// What the last component of a name is, not following it.
struct LeafStatus {
    bool link = false;
    bool regular = true;  // a regular file (false: a folder, FIFO, socket or device)
    uint64_t links = 1;   // hard links to it
    FileIdentity id;      // matches no protected file when it could not be taken
};

inline OutputResult refused(OutputRefusal refusal)
{
    OutputResult r;
    r.status = OUTPUT_REFUSED;
    r.refusal = refusal;
    return r;
}

inline OutputResult failed(OutputStep step, int error, bool existed = false, bool left_as_before = true)
{
    OutputResult r;
    r.status = OUTPUT_FAILED;
    r.step = step;
    r.error = error;
    r.existed = existed;
    r.left_as_before = left_as_before;
    return r;
}

// Opens (or, with options.create_folders, creates) every folder of parts beneath folder
// without following a link, and leaves the last one in place (its descriptor, or its path).
// folder_fd, when not -1, is folder opened before: resolution starts from it, not the name.
OutputResult resolve_folders(const std::string& folder, int folder_fd, const std::vector<std::string>& parts,
                             const OutputOptions& options, OutputPlace& place);

// Opens folder for resolving names beneath it: its descriptor (-1 where the system resolves
// by path), or -1 with errno.
bool open_folder(const std::string& folder, UniqueFd& fd);

// The last component's status without following it: false when it is not there.
bool leaf_status(const OutputPlace& place, LeafStatus& leaf);

// Opens the last component (never through a link unless the place is as_given); -1 with errno.
int open_leaf(const OutputPlace& place, int flags, int mode);

// Removes the last component.
bool remove_leaf(const OutputPlace& place);

// Reserves length bytes for fd: 0 or the error (EOPNOTSUPP and EINVAL where the file system
// cannot reserve).
int reserve(int fd, uint64_t length);

// Sets fd's length.
bool set_length(int fd, uint64_t length);

// Turns length bytes at offset into a hole (they read as zeros), the file's length unchanged.
// False with EOPNOTSUPP where the system or the file system cannot.
bool punch_hole(int fd, uint64_t offset, uint64_t length);

// The parts of fd's first length bytes that hold data, in order, as [begin, end) pairs: where
// the system tells holes from data (SEEK_DATA, SEEK_HOLE), only those; elsewhere the whole
// range. Moves the file position (output_file writes a regular file at offsets).
std::vector<std::pair<uint64_t, uint64_t>> data_extents(int fd, uint64_t length);

}  // namespace output_file_system
